// robots.txt exclusion: the request for a server's robots file, the parse
// of its reply into the server's exclusion text (the Disallow values of the
// groups for every robot or for this program, one per line, each ended by
// '\n'), and the test of a path against that text. User-interface thread.
#pragma once

#include "foundation/bytestring.h"
#include "network/fetchjob.h"
#include "platform/types.h"

// The request id and thread-bar slot of robots.txt requests.
inline constexpr LONG REQ_ROBOTS_TXT = -1;
inline constexpr LONG kRobotsSlot = 11;

// The program's own token in User-agent lines (matched in any case).
inline constexpr const char* kRobotsToken = "netcrane";

// Only this much of a robots file is read; the rest is ignored from the end
// of the last whole line within it.
inline constexpr UINT kRobotsBodyLimit = 500 * 1024;

// The request for the robots file of a server: the scheme (http or https),
// port and host given, path "/", file "robots.txt"; the cached server
// address; the notify window; slot 11 and id -1. Nothing else: no referer,
// user agent, dates, sizes, account, POST, extra header lines (so no
// cookies) or spill folder.
CFetchRequest MakeRobotsRequest(BYTE scheme, WORD port, const char* host, DWORD serverAddress,
                                const CNotifyWindow& notify);

// Turns a robots.txt body, in place, into the exclusion text of its server.
// A UTF-8 byte-order mark is skipped; CR, LF and CR LF all end lines.
// Consecutive User-agent lines form one group, which applies when any of
// them holds '*' or the program's token; its Disallow values (cut at '#',
// trimmed, control bytes removed) each give one line, an empty value an
// empty line.
void ParseRobotsTxt(CByteString& text);

// Whether the path (an entry's path followed by its file name) begins,
// bytes compared exactly, with one of the non-empty lines of the exclusion
// text. FALSE for a null or empty text.
BOOL IsPathRobotsExcluded(const CByteString* robotsText, const char* pathAndFile);
