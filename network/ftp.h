// The parts of passive FTP retrieval that need no connection: reading one
// reply off the control connection's bytes, the passive reply's port, the
// path as RETR and LIST send it, and the anonymous password.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

// Reply lines and whole replies are bounded, so a server cannot make the
// control connection's buffer grow without end.
inline constexpr UINT MaxFtpLine = 4096;
inline constexpr UINT MaxFtpReply = 64 * 1024;

enum class FtpReplyScan {
  Incomplete,  // more bytes are needed
  Complete,    // replySize and code are set
  Malformed,   // no reply code, or a line or the reply over its bound
};

// Looks for one complete reply at the start of the received bytes. A reply
// is complete at the end (LF) of its last line: its only line, or, when its
// first line is "ddd-...", the first later line that begins with the same
// three digits followed by a blank or the line end. replySize counts every
// byte up to that LF; bytes after it belong to the next reply.
FtpReplyScan ScanFtpReply(const CByteString& received, UINT& replySize, LONG& code);

// The data port of a PASV reply: the six numbers between its last '(' and
// its last ')', each 0 to 255, separated by ',' and blanks; the port is the
// fifth times 256 plus the sixth and may not be 0. address (network byte
// order) is the one the reply names, for logs only: the data connection
// goes to the control connection's peer.
BOOL ParsePasvReply(const CByteString& reply, DWORD& address, WORD& port);

// The path with every "%XX" escape decoded; FALSE when it would carry CR,
// LF or NUL into a command.
BOOL DecodeFtpPath(const CByteString& escaped, CByteString& path);

// The password of the anonymous login: an e-mail address of 15 characters
// unless the settings give another. Safe from any thread.
CByteString GetFtpAnonymousPassword();
void SetFtpAnonymousPassword(const CByteString& password);
inline constexpr const char* DefaultFtpAnonymousPassword = "guest@localhost";
