#include "network/http.h"

#include "network/fetchjob.h"
#include "tests/support/job_runner.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Text(const CByteString& s) { return std::string(s.PtrAt(0), s.GetSize()); }

CByteString Bytes(const std::string& s) { return CByteString(s.data(), static_cast<int>(s.size())); }

CUrlParts Address(const char* text) { return CUrlParts(text, g_DefaultUrl, FALSE); }

const std::string kDefaults = "Accept: */*\r\nAccept-Language: en-us\r\n";

}  // namespace

TEST(HttpRequest, Texts) {
  struct Case {
    const char* name;
    CHttpRequestValues values;
    std::string text;
  };
  auto values = [](const char* url) {
    CHttpRequestValues v;
    v.Url = Address(url);
    return v;
  };
  std::vector<Case> cases;
  {
    Case c{"direct: escaped path and file, default port left out",
           values("http://www.server.test/a b/x y.htm?q=1 2"), ""};
    c.text = "GET /a%20b/x%20y.htm?q=1%202 HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" +
             kDefaults + "\r\n";
    cases.push_back(c);
  }
  {
    Case c{"through a proxy: the absolute address and the proxy's credentials",
           values("http://www.server.test/a b/x.htm"), ""};
    c.values.ThroughProxy = TRUE;
    c.values.ProxyUser = "proxyuser";
    c.values.ProxyPassword = "proxy pass";
    c.text =
        "GET http://www.server.test/a%20b/x.htm HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: "
        "www.server.test\r\n" +
        kDefaults + "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5IHBhc3M=\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"proxy credentials never go straight to a server", values("http://www.server.test/"), ""};
    c.values.ProxyUser = "proxyuser";
    c.text = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults + "\r\n";
    cases.push_back(c);
  }
  {
    Case c{"an ftp address through a proxy: a blank in its path is escaped too",
           values("ftp://ftp.server.test/pub/a b.txt"), ""};
    c.values.ThroughProxy = TRUE;
    c.text =
        "GET ftp://ftp.server.test/pub/a%20b.txt HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: "
        "ftp.server.test\r\n" +
        kDefaults + "\r\n";
    cases.push_back(c);
  }
  {
    Case c{"a port other than the default is in the Host line; the account prefix is in no line",
           values("http://user:pw@www.server.test:8080/x"), ""};
    c.values.ThroughProxy = TRUE;
    c.text =
        "GET http://www.server.test:8080/x HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: "
        "www.server.test:8080\r\n" +
        kDefaults + "\r\n";
    cases.push_back(c);
  }
  {
    Case c{"https on 443 has no port, on 8443 it has", values("https://secure.server.test:8443/"), ""};
    c.text =
        "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: secure.server.test:8443\r\n" + kDefaults + "\r\n";
    cases.push_back(c);
  }
  {
    Case c{"agent, referer, and the not-before date winning over if-modified-since",
           values("http://www.server.test/"), ""};
    c.values.UserAgent = "netcrane/1.0";
    c.values.Referer = "http://www.server.test/from.htm";
    c.values.IfModifiedSince = CTimeStamp(1700000000);
    c.values.NotBefore = CTimeStamp(784111777);
    c.text = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults +
             "User-Agent: netcrane/1.0\r\nReferer: http://www.server.test/from.htm\r\n"
             "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"if-modified-since alone", values("http://www.server.test/"), ""};
    c.values.IfModifiedSince = CTimeStamp(1700000000);
    c.text = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults +
             "If-Modified-Since: Tue, 14 Nov 2023 22:13:20 GMT\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"credentials of 61 bytes stay one token on one line", values("http://www.server.test/"), ""};
    c.values.Account = std::string(30, 'a').c_str();
    c.values.Password = std::string(30, 'b').c_str();
    c.text = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults +
             "Authorization: Basic "
             "YWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhYWFhOmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYmJiYg==\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"extra lines with blank lines around them end the request once", values("http://www.server.test/"),
           ""};
    c.values.ExtraHeaders = "\r\nX-One: 1\r\n\r\n";
    TrimExtraHeaders(c.values.ExtraHeaders);
    c.text = "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults +
             "X-One: 1\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"an Accept line of their own in lower case replaces the default one",
           values("http://www.server.test/"), ""};
    c.values.ExtraHeaders = "accept: text/html\r\nCookie: a=b";
    c.text =
        "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\nAccept-Language: en-us\r\n"
        "accept: text/html\r\nCookie: a=b\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"an Accept-Language line further down replaces that default; empty inner lines and bare LF",
           values("http://www.server.test/"), ""};
    c.values.ExtraHeaders = "X-A: 1\n\r\nACCEPT-LANGUAGE: de\r\n";
    c.text =
        "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\nAccept: */*\r\n"
        "X-A: 1\r\nACCEPT-LANGUAGE: de\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"a POST of 11 bytes", values("http://www.server.test/form.cgi"), ""};
    c.values.Post = TRUE;
    c.values.FormData = "hello=world";
    c.values.Account = "user";
    c.values.Password = "secret";
    c.text =
        "POST /form.cgi HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: www.server.test\r\n" + kDefaults +
        "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\nPragma: No-Cache\r\n\r\n"
        "hello=world\r\n\r\n";
    cases.push_back(c);
  }
  {
    Case c{"no host, no Host line", CHttpRequestValues(), ""};
    c.values.Url = CUrlParts(UrlScheme::Http, 80, "", "/", "x");
    c.text = "GET /x HTTP/1.0\r\nConnection: Keep-Alive\r\n" + kDefaults + "\r\n";
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CByteString out;
    ASSERT_TRUE(BuildHttpRequest(c.values, out));
    EXPECT_EQ(Text(out), c.text);
  }
}

// No value from outside may add a line, end the header early or cut it.
TEST(HttpRequest, OutsideValuesThatWouldBreakALineAreRefused) {
  struct Case {
    const char* name;
    void (*set)(CHttpRequestValues&);
  } cases[] = {
      {"referer with CR LF", [](CHttpRequestValues& v) { v.Referer = "http://a.test/\r\nX-Injected: 1"; }},
      {"referer with a lone LF", [](CHttpRequestValues& v) { v.Referer = "http://a.test/\nX: 1"; }},
      {"user agent with NUL", [](CHttpRequestValues& v) { v.UserAgent = Bytes(std::string("agent\0x", 7)); }},
      {"host with LF",
       [](CHttpRequestValues& v) { v.Url = CUrlParts(UrlScheme::Http, 80, "a.test\nX: 1", "/", ""); }},
      {"extra line with a lone CR", [](CHttpRequestValues& v) { v.ExtraHeaders = "X-A: 1\rX-B: 2"; }},
      {"extra line with NUL",
       [](CHttpRequestValues& v) { v.ExtraHeaders = Bytes(std::string("X-A: 1\0\r\n", 9)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHttpRequestValues v;
    v.Url = Address("http://www.server.test/");
    c.set(v);
    CByteString out;
    EXPECT_FALSE(BuildHttpRequest(v, out));
  }

  // A request target never carries a control byte, whatever the address
  // was built from.
  CHttpRequestValues v;
  v.Url = CUrlParts(UrlScheme::Http, 80, "a.test", "/", "x?a\r\nX-Injected: 1");
  CByteString out;
  ASSERT_TRUE(BuildHttpRequest(v, out));
  EXPECT_EQ(Text(out).substr(0, Text(out).find("\r\n")), "GET /x?a%0D%0AX-Injected:%201 HTTP/1.0");
}

TEST(HttpRequest, TrimExtraHeaders) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\r\n\r\nX: 1\r\n\r\n", "X: 1"},
      {"X: 1\r\nY: 2\r\n", "X: 1\r\nY: 2"},
      {"\r\n", ""},
      {"\n\nX: 1\n", "\n\nX: 1\n"},  // only CR LF pairs are trimmed
      {"", ""},
  };
  for (const Case& c : cases) {
    CByteString s(c.in);
    TrimExtraHeaders(s);
    EXPECT_EQ(Text(s), c.out) << c.in;
  }
}

TEST(HttpRequest, ConnectTexts) {
  struct Case {
    const char* name;
    const char* url;
    const char* agent;
    const char* user;
    const char* password;
    BOOL ok;
    std::string text;
  } cases[] = {
      {"plain", "https://secure.server.test/x", "", "", "", TRUE,
       "CONNECT secure.server.test:443 HTTP/1.0\r\nHost: secure.server.test\r\n\r\n"},
      {"agent, proxy credentials and another port", "https://u:p@secure.server.test:8443/", "netcrane/1.0",
       "proxyuser", "proxy pass", TRUE,
       "CONNECT secure.server.test:8443 HTTP/1.0\r\nHost: secure.server.test:8443\r\nUser-Agent: "
       "netcrane/1.0\r\n"
       "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5IHBhc3M=\r\n\r\n"},
      {"an agent with CR LF", "https://secure.server.test/", "a\r\nX: 1", "", "", FALSE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CByteString out;
    EXPECT_EQ(BuildConnectRequest(Address(c.url), c.agent, c.user, c.password, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(Text(out), c.text);
    }
  }
  const char* hosts[] = {"", "a.test\r\nX: 1", "a.test 443 HTTP/1.0\r\n", "a.test\tb"};
  for (const char* host : hosts) {
    CByteString out;
    EXPECT_FALSE(BuildConnectRequest(CUrlParts(UrlScheme::Https, 443, host, "/", ""), "", "", "", out))
        << host;
  }
}

TEST(HttpReply, ConnectReplies) {
  struct Case {
    std::string reply;
    ConnectReply state;
    UINT size;
  } cases[] = {
      {"HTTP/1.0 200 Connection established\r\nProxy-agent: tinyproxy\r\n\r\n", ConnectReply::Open, 63},
      {"HTTP/1.1 204 OK\n\n", ConnectReply::Open, 17},
      {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n<html>", ConnectReply::Refused, 46},
      {"HTTP/1.0 403 Access violation\r\n\r\n", ConnectReply::Refused, 33},
      {"SSH-2.0-OpenSSH\r\n\r\n", ConnectReply::Refused, 19},
      {"HTTP/1.0 2000 Big\r\n\r\n", ConnectReply::Refused, 21},
      {"HTTP/1.0 200 Connection established\r\n", ConnectReply::Incomplete, 0},
      {"", ConnectReply::Incomplete, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    UINT size = 0;
    EXPECT_EQ(ParseConnectReply(Bytes(c.reply), size), c.state);
    EXPECT_EQ(size, c.size);
  }
}

TEST(HttpReply, HeaderPieces) {
  struct StatusCase {
    const char* block;
    int code;
  } statuses[] = {
      {"HTTP/1.0 200 OK\r\n", 200},   {"HTTP/1.1   404\r\n", 404}, {"HTTP/1.0 999 x\r\n", 999},
      {"HTTP/1.0 OK\r\n\r\n", -1},    {"HTTP/1.0 1000 x\r\n", -1}, {"HTTP/1.0 20 x\r\n", -1},
      {"HTTP/1.0\r\n200 OK\r\n", -1}, {"HTTP/1.0 099 x\r\n", -1},  {"", -1},
  };
  for (const StatusCase& c : statuses) EXPECT_EQ(ParseStatusCode(c.block), c.code) << c.block;

  const CByteString block =
      "HTTP/1.0 200 OK\r\nContent-Location: /a\r\nX-Content-Length: 5\r\n"
      "Content-Type:  Text/HTML ; charset=utf-8\r\nContent-Length: 12\r\n\r\n";
  EXPECT_FALSE(HasHeaderField(block, "location:")) << "names match at line starts only";
  EXPECT_TRUE(HasHeaderField(block, "CONTENT-location:"));
  EXPECT_EQ(ParseContentLength(block), 12u);
  EXPECT_EQ(Text(GetContentType(block)), "text/html");
  EXPECT_EQ(ParseContentLength("HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n"),
            UINT64_MAX);
  EXPECT_EQ(ParseContentLength("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"), 0u);
}

TEST(HttpReply, HeaderEnds) {
  struct Case {
    std::string bytes;
    BOOL found;
    UINT size;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nA: b\r\n\r\nbody", TRUE, 25},
      {"HTTP/1.0 200 OK\nA: b\n\nbody", TRUE, 22},
      {"HTTP/1.0 200 OK\r\r\nA: b\r\r\n\r\r\nbody", TRUE, 28},
      {"HTTP/1.0 200 OK\r\rbody", TRUE, 17},
      {"HTTP/1.0 200 OK\r\r", FALSE, 0},  // may still be a "\r\r\n" line end
      {"HTTP/1.0 200\n\nbody\r\r", TRUE, 14},
      {"HTTP/1.0 200 OK\r\r\nA: b", FALSE, 0},
      {"HTTP/1.0 200 OK\n\r\n\rbody", TRUE, 19},
      {"HTTP/1.0 200 OK\r\nA: b\r\n", FALSE, 0},
      {"HTTP/1.0 200 OK\r\n\r\n", TRUE, 19},  // ends with the last byte received
      {"HTTP/1.0 200 OK\n\n", TRUE, 17},
      {"HTTP/1.0 200 OK\r\r\nA: b\r\r\n\r\r\n", TRUE, 28},
      {"HTTP/1.0 200 OK\r\r\nA: b\r\r\n\r\r", FALSE, 0},
      {"HTTP/1.0 200 OK\r\r\r", TRUE, 17},  // "\r\r" followed by anything but '\n'
      // Only the first "\r\r" counts: after a "\r\r\n" line end a later
      // "\r\r" ends nothing.
      {"HTTP/1.0 200 OK\r\r\nA: b\r\rbody", FALSE, 0},
      {"HTTP/1.0 200 OK\r\r\nA: b\r\r\nbody\n\nmore", TRUE, 31},
      {"HTTP/1.0 200 OK\r\nA: b\n\r\n\r\n\r\nbody", TRUE, 25},  // the earliest end wins
      {"", FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    UINT size = 0;
    EXPECT_EQ(FindHeaderEnd(Bytes(c.bytes), size), c.found);
    EXPECT_EQ(size, c.size);
  }
}

namespace {

// The end of the header block by its definition: a search for each
// terminator over all the bytes, the earliest found winning.
BOOL HeaderEndBySearches(const std::string& bytes, UINT& blockSize) {
  auto first = [&](const char* text) {
    const size_t at = bytes.find(text);
    return at == std::string::npos ? -1 : static_cast<int>(at);
  };
  int crcr = first("\r\r");
  if (crcr >= 0 && crcr == first("\r\r\n")) crcr = -1;
  const std::pair<int, UINT> ends[] = {{first("\r\n\r\n"), 4},
                                       {first("\n\r\n\r"), 4},
                                       {crcr, 2},
                                       {first("\n\n"), 2},
                                       {first("\r\r\n\r\r\n"), 6}};
  std::pair<int, UINT> best{-1, 0};
  for (const auto& end : ends)
    if (end.first >= 0 && (best.first < 0 || end.first < best.first)) best = end;
  if (best.first < 0 || (best.first == crcr && static_cast<size_t>(crcr) + 2 == bytes.size())) return FALSE;
  blockSize = static_cast<UINT>(best.first) + best.second;
  return TRUE;
}

}  // namespace

// Every text of up to nine bytes of CR, LF and one other byte (all the
// others behave alike), given whole, in two pieces split at every byte and
// one byte at a time, as the receive loop asks after each read until the
// end is found: each answer is the definition's for the bytes so far.
TEST(HttpReply, HeaderEndFoundInPiecesAsByTheDefinition) {
  const char alphabet[] = {'\r', '\n', 'a'};
  auto check = [](CHeaderEndFinder& finder, const std::string& bytes) {
    UINT want = 0, got = 0;
    const BOOL wanted = HeaderEndBySearches(bytes, want);
    const BOOL found = finder.Find(Bytes(bytes), got);
    EXPECT_EQ(found, wanted);
    if (found && wanted) {
      EXPECT_EQ(got, want);
    }
    return found;
  };
  for (size_t length = 0; length <= 9; ++length) {
    size_t count = 1;
    for (size_t i = 0; i < length; ++i) count *= 3;
    for (size_t n = 0; n < count; ++n) {
      std::string bytes;
      for (size_t i = 0, v = n; i < length; ++i, v /= 3) bytes.push_back(alphabet[v % 3]);
      SCOPED_TRACE(testing::PrintToString(bytes));
      CHeaderEndFinder whole;
      check(whole, bytes);
      for (size_t cut = 1; cut < length; ++cut) {
        CHeaderEndFinder split;
        if (!check(split, bytes.substr(0, cut))) check(split, bytes);
      }
      CHeaderEndFinder each;
      for (size_t end = 1; end <= length; ++end)
        if (check(each, bytes.substr(0, end))) break;
      if (HasFailure()) return;
    }
  }
}

namespace {

// What the job keeps of a reply's header.
struct CParsed {
  WORD Status = 0;
  std::string HeaderBlock;
  std::string Body;
  std::string ContentType;
  DWORD ContentLength = 0;
  BOOL NoHeader = FALSE;
  std::string Redirect;
  LONG Date = 0;
  bool operator==(const CParsed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const CParsed& p) {
  return os << "status " << p.Status << ", type '" << p.ContentType << "', length " << p.ContentLength
            << ", no header " << p.NoHeader << ", redirect '" << p.Redirect << "', date " << p.Date
            << ", header " << p.HeaderBlock.size() << " bytes, body '" << p.Body << "'";
}

constexpr LONG kRequestTime = 1600000000;

// Feeds the bytes to a job in pieces as the receive loop does: appended to
// the body, the header parser asked after every piece until it answers
// TRUE, the end of the stream told when it never did. The page test is run
// at the end as the engine runs it.
CParsed Feed(const CFetchRequest& request, const std::string& bytes, const std::vector<size_t>& cuts) {
  CFetchJob job(nullptr, request);
  job.RequestTime = CTimeStamp(kRequestTime);
  job.RedirectUrl.Clear();  // as the socket set-up leaves it
  job.SpillFolder = "/nonexistent/spill";
  job.SpillThreshold = request.SpillThreshold;
  BOOL parsed = FALSE;
  size_t from = 0;
  std::vector<size_t> ends(cuts);
  ends.push_back(bytes.size());
  for (size_t end : ends) {
    if (end <= from && end != bytes.size()) continue;
    job.Body.AppendBytes(bytes.data() + from, static_cast<UINT>(end - from));
    job.Received = job.Received + static_cast<DWORD>(end - from);
    from = end;
    if (!parsed) parsed = job.ParseHeaders();
  }
  if (!parsed) job.ParseHeadersAtEnd();
  job.IsScannablePage();
  CParsed p;
  p.Status = job.Status;
  p.HeaderBlock = Text(job.HeaderBlock);
  p.Body = Text(job.Body);
  p.ContentType = Text(job.ContentType);
  p.ContentLength = job.ContentLength;
  p.NoHeader = job.NoHeader;
  p.Redirect = job.RedirectUrl.GetScheme() == UrlScheme::Unknown ? "" : Text(job.RedirectUrl.GetUrl());
  p.Date = job.Date.GetTime();
  return p;
}

}  // namespace

// Each reply is fed whole, in two pieces split at every byte, and one byte at
// a time: the job must read the same from all of them.
TEST(HttpReply, HeadersFedSplitAtEveryByte) {
  const std::string lastModified = "Sun, 06 Nov 1994 08:49:37 GMT";
  const LONG modified = 784111777;
  struct Case {
    const char* name;
    std::string reply;
    void (*set)(CFetchRequest&);
    CParsed want;
  };
  auto none = [](CFetchRequest&) {};
  const std::vector<Case> cases = {
      {"page with a length",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<html></html>",
       none,
       {200, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n", "<html></html>",
        "text/html", 13, FALSE, "", kRequestTime}},
      {"bare line feeds",
       "HTTP/1.0 200 OK\nContent-Type: text/plain\n\nhello",
       none,
       {200, "HTTP/1.0 200 OK\nContent-Type: text/plain\n\n", "hello", "text/plain", 0, FALSE, "",
        kRequestTime}},
      {"no status line",
       "<html>no header</html>",
       none,
       {0, "", "<html>no header</html>", "text/html", 0, TRUE, "", 0}},
      {"a short reply without a status line", "hi", none, {0, "", "hi", "", 0, TRUE, "", 0}},
      {"last-modified equal to if-modified-since: 304",
       "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\n\r\n",
       [](CFetchRequest& r) { r.IfModifiedSince = CTimeStamp(784111777); },
       {304, "HTTP/1.0 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "", "", 0, FALSE, "",
        modified}},
      {"last-modified one second newer: 200",
       "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\n\r\nx",
       [](CFetchRequest& r) { r.IfModifiedSince = CTimeStamp(784111776); },
       {200, "HTTP/1.0 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "x", "", 0, FALSE, "",
        modified}},
      {"the Date line when there is no Last-Modified",
       "HTTP/1.0 200 OK\r\nDate: " + lastModified + "\r\n\r\n",
       none,
       {200, "HTTP/1.0 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "", "", 0, FALSE, "",
        modified}},
      {"below the minimum: 802",
       "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nabc",
       [](CFetchRequest& r) { r.MinSize = 2000; },
       {802, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n", "abc", "", 1000, FALSE, "", kRequestTime}},
      {"above the maximum: 801",
       "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nabc",
       [](CFetchRequest& r) { r.MaxSize = 500; },
       {801, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n", "abc", "", 1000, FALSE, "", kRequestTime}},
      {"only pages and an image: 803",
       "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 10\r\n\r\nGIF89a",
       [](CFetchRequest& r) {
         r.OnlyPages = TRUE;
         r.MaxSize = 5;
       },
       {803, "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 10\r\n\r\n", "GIF89a",
        "image/gif", 10, FALSE, "", kRequestTime}},
      {"only pages and an untyped page found by its bytes",
       "HTTP/1.0 200 OK\r\n\r\n<p>a paragraph of " + std::string(40, 'x') + "</p>",
       [](CFetchRequest& r) { r.OnlyPages = TRUE; },
       {200, "HTTP/1.0 200 OK\r\n\r\n", "<p>a paragraph of " + std::string(40, 'x') + "</p>", "text/html", 0,
        FALSE, "", kRequestTime}},
      {"only pages and untyped binary bytes",
       "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n\x01\x02<>",
       [](CFetchRequest& r) { r.OnlyPages = TRUE; },
       {803, "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n", "\x01\x02<>", "", 4, FALSE, "", kRequestTime}},
      {"plain text with a charset that is a page",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n<html>",
       [](CFetchRequest& r) { r.OnlyPages = TRUE; },
       {200, "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n", "<html>", "text/html", 0,
        FALSE, "", kRequestTime}},
      {"an XML declaration is a page",
       "HTTP/1.0 200 OK\r\nContent-Type: application/rss\r\n\r\n<?xml version=\"1.0\"?>",
       [](CFetchRequest& r) { r.OnlyPages = TRUE; },
       {200, "HTTP/1.0 200 OK\r\nContent-Type: application/rss\r\n\r\n", "<?xml version=\"1.0\"?>",
        "application/rss", 0, FALSE, "", kRequestTime}},
      {"not before the file's date: 810",
       "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\n\r\n",
       [](CFetchRequest& r) { r.NotBefore = CTimeStamp(784111778); },
       {810, "HTTP/1.0 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "", "", 0, FALSE, "",
        modified}},
      {"not after the file's date: 811",
       "HTTP/1.0 200 OK\r\nLast-Modified: " + lastModified + "\r\n\r\n",
       [](CFetchRequest& r) { r.NotAfter = CTimeStamp(784111777); },
       {811, "HTTP/1.0 200 OK\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n", "", "", 0, FALSE, "",
        modified}},
      {"a redirect without Location: 812 (Content-Location is another header)",
       "HTTP/1.0 302 Found\r\nContent-Location: /b.htm\r\n\r\n",
       none,
       {812, "HTTP/1.0 302 Found\r\nContent-Location: /b.htm\r\n\r\n", "", "", 0, FALSE, "", 0}},
      {"a redirect to itself in another case: 813",
       "HTTP/1.0 301 Moved\r\nLocation: http://WWW.Server.Test/a.htm\r\n\r\n",
       none,
       {813, "HTTP/1.0 301 Moved\r\nLocation: http://WWW.Server.Test/a.htm\r\n\r\n", "", "", 0, FALSE,
        "http://www.server.test/a.htm", 0}},
      {"a redirect elsewhere keeps its status and target",
       "HTTP/1.0 302 Found\r\nLocation: /b.htm\r\n\r\n",
       none,
       {302, "HTTP/1.0 302 Found\r\nLocation: /b.htm\r\n\r\n", "", "", 0, FALSE,
        "http://www.server.test/b.htm", 0}},
      {"an empty Location names the address itself",
       "HTTP/1.0 303 See Other\r\nLocation: \r\n\r\n",
       none,
       {303, "HTTP/1.0 303 See Other\r\nLocation: \r\n\r\n", "", "", 0, FALSE, "http://www.server.test/a.htm",
        0}},
      {"an announced length of 2 GiB: 800",
       "HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n",
       none,
       {800, "HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\n", "", "", 0x7FFFFFFF, FALSE, "",
        kRequestTime}},
      {"CR CR LF line ends",
       "HTTP/1.0 200 OK\r\r\nContent-Type: text/html\r\r\n\r\r\n<html>",
       none,
       {200, "HTTP/1.0 200 OK\r\r\nContent-Type: text/html\r\r\n\r\r\n", "<html>", "text/html", 0, FALSE, "",
        kRequestTime}},
      {"a status line without a number",
       "HTTP/1.0 OK\r\nContent-Type: text/html\r\n\r\n<html>",
       none,
       {806, "HTTP/1.0 OK\r\nContent-Type: text/html\r\n\r\n", "<html>", "text/html", 0, FALSE, "", 0}},
      {"a status above 999",
       "HTTP/1.0 2000 OK\r\n\r\n<html>",
       none,
       {806, "HTTP/1.0 2000 OK\r\n\r\n", "<html>", "text/html", 0, FALSE, "", 0}},
      {"a header block that never ends",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n<html>",
       none,
       {806, "", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n<html>", "text/html", 0, FALSE, "", 0}},
      {"the start of a status line and nothing more", "HTTP/", none, {806, "", "HTTP/", "", 0, FALSE, "", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFetchRequest request;
    request.Url = Address("http://www.server.test/a.htm");
    c.set(request);
    CParsed whole = Feed(request, c.reply, {});
    EXPECT_EQ(whole, c.want);
    for (size_t cut = 1; cut < c.reply.size(); ++cut)
      ASSERT_EQ(Feed(request, c.reply, {cut}), whole) << "split at " << cut;
    std::vector<size_t> every;
    for (size_t cut = 1; cut < c.reply.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(Feed(request, c.reply, every), whole) << "one byte at a time";
  }
}

// A body that spills is tested for a page before any of it can spill.
TEST(HttpReply, AnUntypedPageIsNeverSpilled) {
  const std::string page = "<p>" + std::string(3000, 'x') + "</p>";
  const std::string reply = "HTTP/1.0 200 OK\r\n\r\n" + page;
  for (size_t cut : {size_t{19}, size_t{20}, size_t{600}}) {
    SCOPED_TRACE(cut);
    CFetchRequest request;
    request.Url = Address("http://www.server.test/a");
    CFetchJob job(nullptr, request);
    job.SpillFolder = "/nonexistent/spill";
    job.SpillThreshold = 1000;
    job.Body.AppendBytes(reply.data(), static_cast<UINT>(cut));
    BOOL parsed = job.ParseHeaders();
    if (!parsed) {
      EXPECT_NE(job.SpillThreshold, 0u) << "undecided while too little has come";
      job.Body.AppendBytes(reply.data() + cut, static_cast<UINT>(reply.size() - cut));
      parsed = job.ParseHeaders();
    }
    EXPECT_TRUE(parsed);
    EXPECT_EQ(job.SpillThreshold, 0u);
    EXPECT_TRUE(job.SpillFolder.IsEmpty());
    EXPECT_EQ(Text(job.ContentType), "text/html");
  }
}

TEST(HttpReply, PageTest) {
  struct Case {
    const char* type;
    std::string body;
    BOOL page;
    const char* typeAfter;
  } cases[] = {
      {"", "<HTML><body>", TRUE, "text/html"},
      {"text/plain", "a <b> c", TRUE, "text/html"},
      {"text/plain", "no angle brackets", FALSE, "text/plain"},
      {"", std::string(1024, 'x') + "<b>", FALSE, ""},  // beyond the first 1,024 bytes
      {"", std::string("<\0>", 3), FALSE, ""},          // not text
      {"text/html", "", TRUE, "text/html"},
      {"text/xml", "", TRUE, "text/xml"},
      {"application/xml", "<?XML version=\"1.0\"?>", TRUE, "application/xml"},
      {"image/png", "<html>", FALSE, "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 20));
    CFetchJob job(nullptr, CFetchRequest());
    job.ContentType = c.type;
    job.Body = Bytes(c.body);
    job.SpillThreshold = 65536;
    EXPECT_EQ(job.IsScannablePage(), c.page);
    EXPECT_EQ(Text(job.ContentType), c.typeAfter);
    EXPECT_EQ(job.SpillThreshold, c.page ? 0u : 65536u);
  }
}

// ---- through a connection ---------------------------------------------------

namespace {

struct CProxyJobCase {
  const char* name;
  std::string url;  // "%PORT%" stands for the scripted server's port
  CServerScript script;
  void (*set)(CFetchRequest&, CFetchManager&);
  WORD status;
  std::string request;  // what the server read; "%PORT%" as above
  std::string headerBlock;
};

std::string WithPort(std::string text, WORD port) {
  for (size_t at; (at = text.find("%PORT%")) != std::string::npos;) text.replace(at, 6, std::to_string(port));
  return text;
}

void NoChange(CFetchRequest&, CFetchManager&) {}

}  // namespace

TEST(HttpJob, RequestsAndTunnelsThroughAProxy) {
  const std::string page = HttpReply(200, "text/html", "<html>via proxy</html>");
  const std::string refused =
      "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n";
  const std::vector<CProxyJobCase> cases = {
      {"http through the proxy: the absolute address and the proxy's credentials",
       "http://www.server.test/a b/x.htm", CServerScript().Expect().Send(page),
       [](CFetchRequest&, CFetchManager& m) {
         m.ProxyUser = "proxyuser";
         m.ProxyPassword = "proxy pass";
       },
       200,
       "GET http://www.server.test/a%20b/x.htm HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: "
       "www.server.test\r\n" +
           kDefaults + "Proxy-Authorization: Basic cHJveHl1c2VyOnByb3h5IHBhc3M=\r\n\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 22\r\n\r\n"},
      {"ftp through the proxy is an HTTP request", "ftp://ftp.server.test/pub/f.txt",
       CServerScript().Expect().Send(HttpReply(200, "text/plain", "file")), NoChange, 200,
       "GET ftp://ftp.server.test/pub/f.txt HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: ftp.server.test\r\n" +
           kDefaults + "\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n"},
      {"a tunnel the proxy refuses: its reply is kept", "https://secure.server.test:8443/",
       CServerScript().Expect().Send(refused),
       [](CFetchRequest& r, CFetchManager&) { r.UserAgent = "netcrane/1.0"; }, 808,
       "CONNECT secure.server.test:8443 HTTP/1.0\r\nHost: secure.server.test:8443\r\nUser-Agent: "
       "netcrane/1.0\r\n\r\n",
       refused},
      {"a proxy that closes before its reply has ended", "https://secure.server.test/",
       CServerScript().Expect().Send("HTTP/1.0 200 Connection established\r\n").Close(), NoChange, 808,
       "CONNECT secure.server.test:443 HTTP/1.0\r\nHost: secure.server.test\r\n\r\n",
       "HTTP/1.0 200 Connection established\r\n"},
      {"bytes beyond an accepted tunnel's reply", "https://secure.server.test/",
       CServerScript().Expect().Send("HTTP/1.0 200 Connection established\r\n\r\nstray").WaitForClientClose(),
       NoChange, 808, "CONNECT secure.server.test:443 HTTP/1.0\r\nHost: secure.server.test\r\n\r\n",
       "HTTP/1.0 200 Connection established\r\n\r\nstray"},
      {"a tunnel target that would break the CONNECT line is never sent", "https://a.test/",
       CServerScript().Expect(),
       [](CFetchRequest& r, CFetchManager&) {
         r.Url = CUrlParts(UrlScheme::Https, 443, "a.test 1 HTTP/1.0", "/", "");
       },
       808, "", ""},
  };
  LONG id = 1;
  for (const CProxyJobCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer proxy;
    proxy.Add(c.script);
    CJobRunner runner;
    runner.Manager.UseProxy = TRUE;
    runner.Manager.ProxyHost = "127.0.0.1";
    runner.Manager.ProxyPort = proxy.Port();
    CFetchRequest r = runner.Request(c.url, id++);
    c.set(r, runner.Manager);
    CJobResult got = runner.Run(r);
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status);
    EXPECT_EQ(got.HeaderBlock, c.headerBlock);
    ASSERT_TRUE(proxy.WaitForConnectionsDone(1));
    std::vector<std::string> requests = proxy.Requests();
    EXPECT_EQ(requests.empty() ? "" : requests[0], c.request);
  }
}

// Straight to a server: the Host line's port, refusals before anything is
// sent, and replies that cannot be read as one.
TEST(HttpJob, RequestsAndRepliesOverAConnection) {
  const std::vector<CProxyJobCase> cases = {
      {"a port other than 80 is in the Host line", "http://127.0.0.1:%PORT%/a.htm",
       CServerScript().Expect().Send(HttpReply(200, "text/html", "<html></html>")), NoChange, 200,
       "GET /a.htm HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: 127.0.0.1:%PORT%\r\n" + kDefaults + "\r\n",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"},
      {"a referer with a line break: nothing is sent", "http://127.0.0.1:%PORT%/a.htm",
       CServerScript().Expect(),
       [](CFetchRequest& r, CFetchManager&) { r.Referer = "http://127.0.0.1/\r\nX-Injected: 1"; }, 808, "",
       ""},
      {"extra header lines with a lone CR: nothing is sent", "http://127.0.0.1:%PORT%/a.htm",
       CServerScript().Expect(),
       [](CFetchRequest& r, CFetchManager&) { r.ExtraHeaders = "Cookie: a=b\rX-Injected: 1"; }, 808, "", ""},
      {"a status line without a number ends the job at once", "http://127.0.0.1:%PORT%/a.htm",
       CServerScript()
           .Expect()
           .Send("HTTP/1.0 OK\r\nContent-Type: text/html\r\n\r\n<html>")
           .WaitForClientClose(),
       NoChange, 806,
       "GET /a.htm HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: 127.0.0.1:%PORT%\r\n" + kDefaults + "\r\n",
       "HTTP/1.0 OK\r\nContent-Type: text/html\r\n\r\n"},
      {"a header block that never ends is no 200", "http://127.0.0.1:%PORT%/a.htm",
       CServerScript().Expect().Send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n<html>body</html>"),
       NoChange, 806,
       "GET /a.htm HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: 127.0.0.1:%PORT%\r\n" + kDefaults + "\r\n",
       ""},
      {"a POST", "http://127.0.0.1:%PORT%/form.cgi",
       CServerScript().Expect().Send(HttpReply(200, "text/html", "<html></html>")),
       [](CFetchRequest& r, CFetchManager&) {
         r.Post = TRUE;
         r.FormData = "hello=world";
       },
       200,
       "POST /form.cgi HTTP/1.0\r\nConnection: Keep-Alive\r\nHost: 127.0.0.1:%PORT%\r\n" + kDefaults +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\nPragma: No-Cache\r\n\r\n"
           "hello=world",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n"},
  };
  LONG id = 1;
  for (const CProxyJobCase& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer server;
    server.Add(c.script);
    CJobRunner runner;
    CFetchRequest r = runner.Request(WithPort(c.url, server.Port()), id++);
    c.set(r, runner.Manager);
    CJobResult got = runner.Run(r);
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status);
    EXPECT_EQ(got.HeaderBlock, c.headerBlock);
    ASSERT_TRUE(server.WaitForConnectionsDone(1));
    std::vector<std::string> requests = server.Requests();
    EXPECT_EQ(requests.empty() ? "" : requests[0], WithPort(c.request, server.Port()));
  }
}
