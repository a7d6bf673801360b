#include "network/http.h"

#include "foundation/encoders.h"

#include <cstdio>

namespace {

BOOL IsBlank(char c) { return c == ' ' || c == '\t'; }

BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendNumber(CByteString& out, std::uint64_t value) {
  char number[24];
  std::snprintf(number, sizeof number, "%llu", static_cast<unsigned long long>(value));
  out += number;
}

void AppendHeader(CByteString& out, const char* name, const CByteString& value) {
  out += name;
  out += value;
  out += "\r\n";
}

// A request target carries no blank or control byte, whatever the address
// held: those are written as %XX. The address's own escaping already covers
// http paths; this also covers ftp addresses sent to a proxy and queries.
void AppendEscapedTarget(CByteString& out, const CByteString& target) {
  const UINT size = target.GetSize();
  UINT run = 0;  // start of the bytes not yet appended
  for (UINT i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(*target.PtrAt(i));
    if (c > 0x20 && c != 0x7F) continue;
    out.AppendBytes(target.PtrAt(run), i - run);
    out.AppendChar('%');
    out.AppendChar(HexDigit(c >> 4));
    out.AppendChar(HexDigit(c & 0xF));
    run = i + 1;
  }
  out.AppendBytes(target.PtrAt(run), size - run);
}

BOOL IsSafeHeaderBytes(const char* bytes, UINT size) {
  for (UINT i = 0; i < size; ++i)
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0') return FALSE;
  return TRUE;
}

// The bytes of the host that StripUserInfo would leave.
UINT HostSizeWithoutUserInfo(const CUrlParts& url) {
  return url.Host.GetSize() - static_cast<UINT>(url.GetHostWithoutUserInfo() - url.Host.GetText());
}

// The Host line's value (see GetHostHeaderValue), appended, read in place.
void AppendHostValue(CByteString& out, const CUrlParts& url) {
  out.AppendBytes(url.GetHostWithoutUserInfo(), HostSizeWithoutUserInfo(url));
  if (url.Port != CUrlParts::GetDefaultPort(url.Scheme)) {
    out.AppendChar(':');
    AppendNumber(out, url.Port);
  }
}

// The extra header lines as CR LF terminated lines, without empty ones
// (an empty line would end the request's header early). FALSE when a line
// holds a lone CR or a NUL.
BOOL NormaliseExtraHeaders(const CByteString& lines, CByteString& out) {
  UINT start = 0;
  const UINT size = lines.GetSize();
  while (start < size) {
    int lf = lines.FindChar('\n', start);
    UINT end = lf < 0 ? size : static_cast<UINT>(lf);
    UINT next = lf < 0 ? size : end + 1;
    if (end > start && *lines.PtrAt(end - 1) == '\r') --end;
    CByteString line = lines.Mid(start, end - start);
    if (!IsSafeHeaderValue(line)) return FALSE;
    if (!line.IsEmpty()) {
      out += line;
      out += "\r\n";
    }
    start = next;
  }
  return TRUE;
}

}  // namespace

CByteString MakeBasicCredentials(const CByteString& account, const CByteString& password) {
  CByteString text(account);
  text.AppendChar(':');
  text += password;
  Base64Encode(text);
  return text;
}

BOOL IsSafeHeaderValue(const CByteString& value) {
  return IsSafeHeaderBytes(value.GetText(), value.GetSize());
}

CByteString GetHostHeaderValue(const CUrlParts& url) {
  CByteString value;
  AppendHostValue(value, url);
  return value;
}

void TrimExtraHeaders(CByteString& lines) {
  UINT end = lines.GetSize();
  while (end >= 2 && *lines.PtrAt(end - 2) == '\r' && *lines.PtrAt(end - 1) == '\n') end -= 2;
  lines.SetSize(end);
  UINT start = 0;
  while (start + 2 <= end && *lines.PtrAt(start) == '\r' && *lines.PtrAt(start + 1) == '\n') start += 2;
  lines.RemoveAt(0, start);
}

BOOL BuildHttpRequest(const CHttpRequestValues& values, CByteString& out) {
  const CUrlParts& url = values.Url;
  CByteString extra;
  if (!NormaliseExtraHeaders(values.ExtraHeaders, extra)) return FALSE;
  CByteString target;
  if (values.ThroughProxy) {
    CUrlParts server(url);
    server.StripUserInfo();
    target = server.GetEscapedUrl();
  } else {
    target = url.GetEscapedPathAndFile();
  }

  out.RemoveAll();
  // Room for the whole text at once; the program's own lines and the
  // credentials fit in the allowance.
  out.Reserve(512 + target.GetSize() + url.Host.GetSize() + values.UserAgent.GetSize() +
              values.Referer.GetSize() + extra.GetSize() + values.FormData.GetSize() +
              2 * (values.Account.GetSize() + values.Password.GetSize() + values.ProxyUser.GetSize() +
                   values.ProxyPassword.GetSize()));
  out += values.Post ? "POST " : "GET ";
  AppendEscapedTarget(out, target);
  out += " HTTP/1.0\r\n";
  out += "Connection: Keep-Alive\r\n";
  if (HostSizeWithoutUserInfo(url) != 0) {
    if (!IsSafeHeaderBytes(url.GetHostWithoutUserInfo(), HostSizeWithoutUserInfo(url))) return FALSE;
    out += "Host: ";
    AppendHostValue(out, url);
    out += "\r\n";
  }
  if (!HasHeaderField(extra, "Accept:")) out += "Accept: */*\r\n";
  if (!HasHeaderField(extra, "Accept-Language:")) out += "Accept-Language: en-us\r\n";
  if (!values.UserAgent.IsEmpty()) {
    if (!IsSafeHeaderValue(values.UserAgent)) return FALSE;
    AppendHeader(out, "User-Agent: ", values.UserAgent);
  }
  if (!values.Referer.IsEmpty()) {
    if (!IsSafeHeaderValue(values.Referer)) return FALSE;
    AppendHeader(out, "Referer: ", values.Referer);
  }
  const CTimeStamp since = values.NotBefore.GetTime() != 0 ? values.NotBefore : values.IfModifiedSince;
  if (since.GetTime() != 0)
    AppendHeader(out, "If-Modified-Since: ", since.FormatGmt("%a, %d %b %Y %H:%M:%S GMT"));
  if (values.ThroughProxy && !values.ProxyUser.IsEmpty())
    AppendHeader(out, "Proxy-Authorization: Basic ",
                 MakeBasicCredentials(values.ProxyUser, values.ProxyPassword));
  if (!values.Account.IsEmpty())
    AppendHeader(out, "Authorization: Basic ", MakeBasicCredentials(values.Account, values.Password));
  out += extra;
  if (values.Post) {
    out += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
    AppendNumber(out, values.FormData.GetSize());
    out += "\r\nPragma: No-Cache\r\n";
  }
  out += "\r\n";
  if (values.Post) {
    out += values.FormData;
    out += "\r\n\r\n";
  }
  return TRUE;
}

BOOL BuildConnectRequest(const CUrlParts& url, const CByteString& userAgent, const CByteString& proxyUser,
                         const CByteString& proxyPassword, CByteString& out) {
  CUrlParts server(url);
  server.StripUserInfo();
  // The host is the request line's target: nothing that would end it.
  if (server.Host.IsEmpty() || !IsSafeHeaderValue(server.Host) || server.Host.ContainsOneOf(" \t"))
    return FALSE;
  if (!IsSafeHeaderValue(userAgent)) return FALSE;
  out.RemoveAll();
  out += "CONNECT ";
  out += server.Host;
  out.AppendChar(':');
  AppendNumber(out, server.Port);
  out += " HTTP/1.0\r\n";
  AppendHeader(out, "Host: ", GetHostHeaderValue(server));
  if (!userAgent.IsEmpty()) AppendHeader(out, "User-Agent: ", userAgent);
  if (!proxyUser.IsEmpty())
    AppendHeader(out, "Proxy-Authorization: Basic ", MakeBasicCredentials(proxyUser, proxyPassword));
  out += "\r\n";
  return TRUE;
}

BOOL FindHeaderEnd(const CByteString& received, UINT& blockSize) {
  CHeaderEndFinder finder;
  return finder.Find(received, blockSize);
}

namespace {

// What the bytes at one position say about an end beginning there.
enum class EndAt { Never, NotYet, Found };

// Whether the pattern stands at `at`, cannot, or might once more bytes come.
EndAt Match(const char* bytes, UINT size, UINT at, const char* pattern, UINT length) {
  for (UINT k = 0; k < length; ++k) {
    if (at + k >= size) return EndAt::NotYet;
    if (bytes[at + k] != pattern[k]) return EndAt::Never;
  }
  return EndAt::Found;
}

}  // namespace

BOOL CHeaderEndFinder::Find(const CByteString& received, UINT& blockSize) {
  const UINT size = received.GetSize();
  const char* bytes = received.PtrAt(0);
  // Positions before the first undecided one are passed for good. An
  // undecided one (an end that the next bytes may complete) lies within the
  // last five bytes and is looked at again on the next call, but the
  // positions after it are still tried now.
  UINT next = m_Next;
  BOOL passing = TRUE;
  for (UINT at = next; at < size; ++at) {
    // The bytes of a line up to its end are passed in one go.
    while (at < size && bytes[at] != '\r' && bytes[at] != '\n') ++at;
    if (passing) next = at;
    if (at == size) break;
    const char c = bytes[at];
    EndAt end = EndAt::Never;
    UINT length = 0;
    if (at + 1 == size) {
      end = EndAt::NotYet;
    } else if (c == '\n') {
      if (bytes[at + 1] == '\n') {
        end = EndAt::Found;
        length = 2;
      } else {
        end = Match(bytes, size, at, "\n\r\n\r", 4);
        length = 4;
      }
    } else if (bytes[at + 1] == '\n') {
      end = Match(bytes, size, at, "\r\n\r\n", 4);
      length = 4;
    } else if (bytes[at + 1] == '\r') {
      // Only the first "\r\r" can end the block, and only when no '\n'
      // follows it (then it is a "\r\r\n" line end); at the very end of the
      // bytes it waits for the next one.
      if (m_FirstCrCr < 0) m_FirstCrCr = static_cast<int>(at);
      if (m_FirstCrCr == static_cast<int>(at) && at + 2 == size) {
        end = EndAt::NotYet;
      } else if (m_FirstCrCr == static_cast<int>(at) && bytes[at + 2] != '\n') {
        end = EndAt::Found;
        length = 2;
      } else {
        end = Match(bytes, size, at, "\r\r\n\r\r\n", 6);
        length = 6;
      }
    }
    if (end == EndAt::Found) {
      m_Next = next;
      blockSize = at + length;
      return TRUE;
    }
    if (end == EndAt::NotYet) passing = FALSE;
    if (passing) next = at + 1;
  }
  m_Next = next;
  return FALSE;
}

int ParseStatusCode(const CByteString& block) {
  UINT i = 0;
  const UINT size = block.GetSize();
  auto lineGoesOn = [&](UINT at) {
    return at < size && *block.PtrAt(at) != '\r' && *block.PtrAt(at) != '\n';
  };
  while (lineGoesOn(i) && IsBlank(*block.PtrAt(i))) ++i;
  while (lineGoesOn(i) && !IsBlank(*block.PtrAt(i))) ++i;
  while (lineGoesOn(i) && IsBlank(*block.PtrAt(i))) ++i;
  int code = 0;
  UINT digits = 0;
  while (lineGoesOn(i) && IsDigit(*block.PtrAt(i))) {
    if (++digits > 3) return -1;
    code = code * 10 + (*block.PtrAt(i) - '0');
    ++i;
  }
  return digits == 3 && code >= 100 ? code : -1;
}

BOOL HasHeaderField(const CByteString& block, const char* name) {
  int p = block.FindNoCase(name);
  while (p > 0 && *block.PtrAt(static_cast<UINT>(p) - 1) != '\n' &&
         *block.PtrAt(static_cast<UINT>(p) - 1) != '\r')
    p = block.FindNoCase(name, static_cast<UINT>(p) + 1);
  return p >= 0 ? TRUE : FALSE;
}

CByteString GetContentType(const CByteString& block) {
  CByteString type = block.GetField("content-type:");
  int semicolon = type.FindChar(';');
  if (semicolon >= 0) type.SetSize(static_cast<UINT>(semicolon));
  type.MakeLower();
  type.Trim(" \t");
  type.RemoveNonPrintable(TRUE);
  return type;
}

std::uint64_t ParseContentLength(const CByteString& block) {
  CByteString text = block.GetField("content-length:");
  std::uint64_t value = 0;
  for (UINT i = 0; i < text.GetSize() && IsDigit(*text.PtrAt(i)); ++i) {
    const unsigned digit = static_cast<unsigned>(*text.PtrAt(i) - '0');
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

UINT GetSniffWindow(DWORD announced) {
  return announced != 0 && announced < SniffBytes ? static_cast<UINT>(announced) : SniffBytes;
}

BOOL LooksLikeUntypedPage(const CByteString& body, DWORD announced) {
  const UINT window = GetSniffWindow(announced);
  const UINT end = body.GetSize() < window ? body.GetSize() : window;
  const CByteString start = body.Mid(0, end);
  if (start.StartsWithNoCase("<html>")) return TRUE;
  return start.FindChar('<') >= 0 && start.FindChar('>') >= 0 && start.LooksLikeText(TRUE);
}

BOOL StartsLikeXml(const CByteString& body, DWORD announced) {
  const CByteString start = body.Mid(0, GetSniffWindow(announced));
  return start.StartsWithNoCase("<?xml") || start.StartsWithNoCase("<xml");
}

ConnectReply ParseConnectReply(const CByteString& received, UINT& replySize) {
  UINT size = 0;
  if (!FindHeaderEnd(received, size)) return ConnectReply::Incomplete;
  replySize = size;
  CByteString reply = received.Mid(0, size);
  if (!reply.StartsWithNoCase("http/")) return ConnectReply::Refused;
  const int code = ParseStatusCode(reply);
  return code >= 200 && code <= 299 ? ConnectReply::Open : ConnectReply::Refused;
}
