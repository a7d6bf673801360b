// The parts of the HTTP/1.0 client that need no connection: the request
// text, the CONNECT request for a proxy tunnel, Basic credentials, and the
// readers of a reply's header block and of a proxy's CONNECT reply.
//
// Every value that comes from outside (the address's host, the referer, the
// user agent, the extra header lines after their substitutions) is checked
// before it goes into a header line: a value that would carry CR, LF or NUL
// makes the builder answer FALSE, and the job fails instead of sending it.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "foundation/url.h"
#include "platform/types.h"

#include <cstdint>

// What a request is built from (a fetch job's request values and its copy
// of the proxy settings).
struct CHttpRequestValues {
  CUrlParts Url;              // its host may begin with "user:password@"
  BOOL ThroughProxy = FALSE;  // sent to an HTTP proxy (never for https, which tunnels)
  BOOL Post = FALSE;
  CByteString FormData;
  CByteString Referer;         // empty sends none
  CByteString UserAgent;       // empty sends none
  CTimeStamp IfModifiedSince;  // 0 for none
  CTimeStamp NotBefore;        // 0 for none; wins over IfModifiedSince
  CByteString Account;         // empty sends no Authorization line
  CByteString Password;
  CByteString ProxyUser;  // empty sends no Proxy-Authorization line
  CByteString ProxyPassword;
  CByteString ExtraHeaders;  // header lines, separated by CR LF (or LF)
};

// "account:password" in base64, one unbroken token however long.
CByteString MakeBasicCredentials(const CByteString& account, const CByteString& password);

// TRUE when the text can stand in a header line: no CR, LF or NUL.
BOOL IsSafeHeaderValue(const CByteString& value);

// The value of the Host line: the address's host without any account
// prefix, with ":port" when the port is not the scheme's default.
CByteString GetHostHeaderValue(const CUrlParts& url);

// Removes every CR LF pair at the end of the extra header lines, then every
// CR LF pair at their beginning.
void TrimExtraHeaders(CByteString& lines);

// The request text: request line, the program's header lines, the extra
// lines, the blank line and, for a POST, the form data. FALSE (out then
// undefined) when an outside value would break a header line.
BOOL BuildHttpRequest(const CHttpRequestValues& values, CByteString& out);

// The CONNECT request that opens a tunnel to the address's host and port.
// FALSE when the host is empty or would break the request.
BOOL BuildConnectRequest(const CUrlParts& url, const CByteString& userAgent, const CByteString& proxyUser,
                         const CByteString& proxyPassword, CByteString& out);

// ---- replies

// Where the header block of the received bytes ends. TRUE with the block's
// size (terminator included) once it is complete; FALSE while it may still
// grow. The block ends at the first of "\r\n\r\n", "\n\r\n\r", "\n\n", the
// first "\r\r" unless a '\n' follows it, and "\r\r\n\r\r\n" (the blank line
// of servers that end their lines with "\r\r\n").
BOOL FindHeaderEnd(const CByteString& received, UINT& blockSize);

// FindHeaderEnd for bytes that arrive in pieces: ask again after each read
// with everything received so far (the earlier bytes unchanged at its
// start). Each byte is looked at about once however the bytes were split,
// where a fresh look would read the whole of a first block that may hold
// most of a page; the answers are FindHeaderEnd's.
class CHeaderEndFinder {
 public:
  BOOL Find(const CByteString& received, UINT& blockSize);
  // For the next reply.
  void Reset() { *this = CHeaderEndFinder(); }

 private:
  UINT m_Next = 0;       // no position before it can begin an end, whatever follows
  int m_FirstCrCr = -1;  // where the first "\r\r" lies, once it has been seen
};

// A header block, or the bytes of one still arriving, that never ended
// within this many bytes is refused.
inline constexpr UINT MaxHeaderBlock = 256u * 1024;

// The status code of the header block's status line: the number that starts
// its second blank-separated token, or -1 when there is none or it is not a
// three-digit code (100 to 999).
int ParseStatusCode(const CByteString& block);

// TRUE when a line of the block starts with the name (with its colon),
// ignoring case.
BOOL HasHeaderField(const CByteString& block, const char* name);

// The media type of the block's Content-Type: cut at ';', lower case,
// without blanks at its ends and without unprintable bytes.
CByteString GetContentType(const CByteString& block);

// The block's Content-Length (0 when absent), saturating at the 64-bit top.
std::uint64_t ParseContentLength(const CByteString& block);

// How much of a body the page tests look at: its first 1,024 bytes, and
// never more than the announced length (0 for none), so the answer is the
// same however the bytes arrived and whatever came beyond the length.
inline constexpr UINT SniffBytes = 1024;
UINT GetSniffWindow(DWORD announced);

// The test for a reply without a usable media type: within the window it
// starts with "<html>", or holds a '<' and a '>' and looks like text.
BOOL LooksLikeUntypedPage(const CByteString& body, DWORD announced);
// The body starts with an XML declaration ("<?xml", or "<xml"), within the
// window.
BOOL StartsLikeXml(const CByteString& body, DWORD announced);

// A proxy's reply to CONNECT.
enum class ConnectReply {
  Incomplete,  // its header block has not ended yet
  Open,        // a 2xx status: the tunnel is open
  Refused,     // anything else
};
// Reads the reply from the first received bytes; replySize becomes the size
// of its header block once it has ended.
ConnectReply ParseConnectReply(const CByteString& received, UINT& replySize);
