#include "foundation/url.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

std::string Str(const CByteString& s) { return std::string(s.GetSize() ? s.PtrAt(0) : "", s.GetSize()); }

struct ResolveCase {
  const char* base;  // parsed against g_DefaultUrl; null: g_DefaultUrl itself
  const char* text;
  BOOL addHttp;
  BOOL ok;
  const char* printed;  // GetUrl when ok
};

class UrlResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(UrlResolve, PrintsResolvedAddress) {
  const ResolveCase& c = GetParam();
  CUrlParts base = g_DefaultUrl;
  if (c.base != nullptr) {
    ASSERT_TRUE(base.Parse(c.base, g_DefaultUrl)) << c.base;
  }
  CUrlParts url;
  EXPECT_EQ(url.Parse(c.text, base, c.addHttp), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(Str(url.GetUrl()), c.printed) << c.text;
  }
  // The constructor parses the same way.
  CUrlParts constructed(c.text, base, c.addHttp);
  EXPECT_TRUE(constructed.IsSameAs(url)) << c.text;
}

const char* const kPage = "http://h/d/p.htm";

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlResolve,
    ::testing::Values(
        ResolveCase{kPage, "x.htm", FALSE, TRUE, "http://h/d/x.htm"},
        ResolveCase{kPage, "sub/x.htm", FALSE, TRUE, "http://h/d/sub/x.htm"},
        ResolveCase{kPage, "/x.htm", FALSE, TRUE, "http://h/x.htm"},
        ResolveCase{kPage, "../x.htm", FALSE, TRUE, "http://h/x.htm"},
        ResolveCase{kPage, "../../../x", FALSE, TRUE, "http://h/x"},
        ResolveCase{kPage, "//other/x", FALSE, TRUE, "http://other/x"},
        ResolveCase{kPage, "?q=1", FALSE, TRUE, "http://h/d/p.htm?q=1"},
        ResolveCase{"http://h/d/p.htm?old=1", "?y=2", FALSE, TRUE, "http://h/d/p.htm?y=2"},
        ResolveCase{"http://h/d/p.htm?old=1", "x.htm", FALSE, TRUE, "http://h/d/x.htm"},
        ResolveCase{"http://h:8080/d/p.htm", "x.htm", FALSE, TRUE, "http://h:8080/d/x.htm"},
        ResolveCase{kPage, "", FALSE, FALSE, ""},
        ResolveCase{kPage, "HTTP://Host.X:8080", FALSE, TRUE, "http://host.x:8080/"},
        ResolveCase{kPage, "http://h:80/", FALSE, TRUE, "http://h/"},
        ResolveCase{kPage, "https://h:443/a", FALSE, TRUE, "https://h/a"},
        ResolveCase{kPage, "https://h:80/a", FALSE, TRUE, "https://h:80/a"},
        ResolveCase{kPage, "gopher://G/", FALSE, TRUE, "gopher://g/"},
        ResolveCase{kPage, "ftp:x.htm", FALSE, TRUE, "ftp://h:80/d/x.htm"},  // no "//": relative
        ResolveCase{kPage, "http://User:PW@Host.X/a", FALSE, TRUE, "http://User:PW@host.x/a"},
        ResolveCase{kPage, "http://user@H/", FALSE, TRUE, "http://user@h/"},
        ResolveCase{kPage, "http://h:/x", FALSE, TRUE, "http://h/x"},  // empty port
        ResolveCase{kPage, "http://h:", FALSE, TRUE, "http://h/"},
        ResolveCase{kPage, "http://h:65535/", FALSE, TRUE, "http://h:65535/"},
        ResolveCase{kPage, "http://h:65536/", FALSE, FALSE, ""},  // no silent wrap to port 0
        ResolveCase{kPage, "http://h:99999999999999999999999/", FALSE, FALSE, ""},
        ResolveCase{kPage, "http://h/a/.", FALSE, TRUE, "http://h/a/."},
        ResolveCase{kPage, "http://h/./a/", FALSE, TRUE, "http://h/a/"},
        ResolveCase{kPage, "http://h/a#top", FALSE, TRUE, "http://h/a#top"},  // '#' is not special
        ResolveCase{kPage, "http://h/a%20b", FALSE, TRUE, "http://h/a%20b"},
        ResolveCase{kPage, "  http://h/a\tb\r\n  ", FALSE, TRUE, "http://h/ab"},
        ResolveCase{kPage, "\n  x.htm \r\n", FALSE, TRUE,
                    "http://h/d/x.htm"},  // spaces go after the line breaks
        ResolveCase{kPage, "http:\\\\h\\d\\f", FALSE, TRUE, "http://h/d/f"},
        ResolveCase{kPage, "c:\\dir\\f.htm", FALSE, TRUE, "c:/dir/f.htm"},
        ResolveCase{kPage, "d:/x?y", FALSE, TRUE, "d:/x"},  // the query means nothing locally
        ResolveCase{"c:/dir/f.htm", "g.htm", FALSE, TRUE, "c:/dir/g.htm"},
        ResolveCase{"c:/dir/f.htm", "../g.htm", FALSE, TRUE, "c:/g.htm"},
        ResolveCase{kPage, "mailto:a@b", FALSE, TRUE, "a@b"},
        ResolveCase{kPage, "mailto:nobody", FALSE, FALSE, ""},
        ResolveCase{kPage, "javascript:go()", FALSE, FALSE, ""},
        ResolveCase{nullptr, "h2", TRUE, TRUE, "http://h2/"},
        ResolveCase{nullptr, "h2", FALSE, TRUE, "http:///h2"},  // a file name on the empty base
        ResolveCase{nullptr, "h/a", TRUE, TRUE, "http://h/a"},
        ResolveCase{nullptr, "Http://h/a", TRUE, TRUE, "http://h/a"},
        ResolveCase{nullptr, "https://h", TRUE, TRUE, "https://h/"},
        ResolveCase{nullptr, "ftp://h/f", TRUE, TRUE, "ftp://h/f"},
        ResolveCase{nullptr, "host:8080/x", TRUE, FALSE, ""},         // reads as the scheme "host:"
        ResolveCase{"ftp://f/d/", "x", TRUE, TRUE, "ftp://f/d/x"}));  // only an http base adds http

TEST(Url, PartsOfParsedAddresses) {
  CUrlParts u("HTTP://Host.X:8080", g_DefaultUrl);
  EXPECT_EQ(u.Scheme, UrlScheme::Http);
  EXPECT_EQ(u.Port, 8080);
  EXPECT_EQ(Str(u.Host), "host.x");
  EXPECT_EQ(Str(u.Path), "/");
  EXPECT_EQ(Str(u.File), "");

  CUrlParts other("//other/x", CUrlParts("http://h:8080/d/", g_DefaultUrl));
  EXPECT_EQ(other.Port, 80);  // a new host takes the scheme's port

  CUrlParts drive("c:\\dir\\f.htm", g_DefaultUrl);
  EXPECT_EQ(drive.Scheme, UrlScheme::LocalDrive);
  EXPECT_EQ(drive.Port, 2);
  EXPECT_EQ(Str(drive.Path), "/dir/");
  EXPECT_EQ(Str(drive.File), "f.htm");
  EXPECT_EQ(Str(drive.GetSchemeText()), "c:");

  CUrlParts mail("mailto:Some.One@Example.Test", g_DefaultUrl);
  EXPECT_EQ(Str(mail.File), "Some.One");
  EXPECT_EQ(Str(mail.Host), "Example.Test");  // not lower-cased
  EXPECT_TRUE(mail.Path.IsEmpty());

  CUrlParts news("news:comp.lang", g_DefaultUrl);
  EXPECT_EQ(news.Scheme, UrlScheme::News);
  EXPECT_TRUE(news.Host.IsEmpty());
  EXPECT_EQ(news.Port, 0);

  CUrlParts bad;
  EXPECT_FALSE(bad.Parse("javascript:x", g_DefaultUrl));
  EXPECT_TRUE(bad.IsEmpty());
  EXPECT_FALSE(bad.Parse(nullptr, g_DefaultUrl));

  CUrlParts user("http://Me:Secret@Host.X:81/a/", g_DefaultUrl);
  EXPECT_EQ(Str(user.Host), "Me:Secret@host.x");
  EXPECT_STREQ(user.GetHostWithoutUserInfo(), "host.x");
  EXPECT_EQ(Str(user.Host), "Me:Secret@host.x");  // only looked at
  user.StripUserInfo();
  EXPECT_EQ(Str(user.Host), "host.x");
  EXPECT_EQ(user.Port, 81);
  CUrlParts plain("http://user@h/", g_DefaultUrl);
  EXPECT_EQ(Str(plain.Host), "user@h");
  plain.StripUserInfo();
  EXPECT_EQ(Str(plain.Host), "h");
  CUrlParts mailUser("mailto:a@b", g_DefaultUrl);
  mailUser.StripUserInfo();  // only for http, https, ftp and gopher
  EXPECT_EQ(Str(mailUser.Host), "b");
  const struct {
    CUrlParts url;
    const char* shown;
  } shownHosts[] = {
      {CUrlParts(UrlScheme::Ftp, 21, "a:b@h", "/", ""), "h"},
      {CUrlParts(UrlScheme::Gopher, 70, "a@b@h", "/", ""), "b@h"},
      {CUrlParts(UrlScheme::Https, 443, "h", "/", ""), "h"},
      {CUrlParts(UrlScheme::News, 0, "a@h", "/", ""), "a@h"},
      {CUrlParts(UrlScheme::LocalDrive, 2, "a@h", "/", ""), "a@h"},
      {CUrlParts(), ""},
  };
  for (const auto& c : shownHosts) {
    EXPECT_STREQ(c.url.GetHostWithoutUserInfo(), c.shown);
    CUrlParts stripped = c.url;
    stripped.StripUserInfo();
    EXPECT_EQ(Str(stripped.Host), c.shown);
  }

  // The default base itself.
  EXPECT_EQ(g_DefaultUrl.Scheme, UrlScheme::Http);
  EXPECT_EQ(g_DefaultUrl.Port, 80);
  EXPECT_EQ(Str(g_DefaultUrl.Path), "/");
  EXPECT_FALSE(g_DefaultUrl.IsEmpty());
}

// What the authority of odd addresses gives: a "name:password@" prefix only
// when both are there and hold no ':', '@' or '/' (nor a byte whose low
// seven bits are one of them), kept as written; the host after it lower-cased
// up to ':' or '/'; what is left goes to the port, path and file.
TEST(Url, OddAuthorities) {
  const struct {
    const char* text;
    const char* host;
    WORD port;
    const char* path;
    const char* file;
  } cases[] = {
      {"http://user:pw@Host.X:8080/a/b.htm", "user:pw@host.x", 8080, "/a/", "b.htm"},
      {"HTTP://USER:PW@WWW.Site.TEST", "USER:PW@www.site.test", 80, "/", ""},
      {"http://User@Host/", "user@host", 80, "/", ""},  // no password: all of it is the host
      {"http://:pw@Host/", "", 80, "/:pw@Host/", ""},   // no name
      {"http://user:@Host/", "user", 80, "/:@Host/", ""},
      {"http://a:b:c@Host/", "a", 80, "/:b:c@Host/", ""},
      {"http://a:b@C@Host/x", "a:b@c@host", 80, "/", "x"},  // only the first '@' ends the prefix
      {"http://a/b:c@Host/", "a", 80, "/b:c@Host/", ""},
      {"http://a:b/@Host/", "a", 80, "/:b/@Host/", ""},
      {"http://U:P@", "U:P@", 80, "/", ""},
      {"http://U:P@:81/", "U:P@", 81, "/", ""},
      {"http://", "", 80, "/", ""},
      {"http:///x", "", 80, "/", "x"},
      {"http://a b:c d@H/", "a b:c d@h", 80, "/", ""},
      {"http://n\xC3\xA9:p\xC3\xA9@H\xC3\x89/", "n\xC3\xA9:p\xC3\xA9@h\xC3\x89", 80, "/", ""},
      // Bytes above 127 whose low seven bits are ':', '@' or '/' are name
      // bytes like any other.
      {"http://n\xBA:p@H/", "n\xBA:p@h", 80, "/", ""},
      {"http://n:p\xC0@H/", "n:p\xC0@h", 80, "/", ""},
      {"http://n:p\xAF@H/", "n:p\xAF@h", 80, "/", ""},
      {"http://n\xAF:p\xBA@H\xC0/", "n\xAF:p\xBA@h\xC0", 80, "/", ""},
      {"ftp://Anon:Mail@FTP.Site/pub/", "Anon:Mail@ftp.site", 21, "/pub/", ""},
      {"https://u:p@h:444/q?a=b@c:d", "u:p@h", 444, "/", "q?a=b@c:d"},
      {"http://h?u:p@x", "h", 80, "/", "?u:p@x"},  // a query is cut off first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CUrlParts u(c.text, g_DefaultUrl);
    EXPECT_EQ(Str(u.Host), c.host);
    EXPECT_EQ(u.Port, c.port);
    EXPECT_EQ(Str(u.Path), c.path);
    EXPECT_EQ(Str(u.File), c.file);
  }
  // A host of its own ends the base's: "//" on a relative text too.
  CUrlParts relative("//U:P@Other.Test/x", CUrlParts("https://h:444/d/f", g_DefaultUrl));
  EXPECT_EQ(relative.Scheme, UrlScheme::Https);
  EXPECT_EQ(Str(relative.Host), "U:P@other.test");
  EXPECT_EQ(relative.Port, 443);
}

TEST(Url, SchemeTextsPortsAndErrors) {
  const char* texts[] = {
      "(unknown)", "http:", "ftp:", "news:", "mailto:", "gopher:", "c:", "https:", "(Error)"};
  const WORD ports[] = {0, 80, 21, 215, 110, 70, 2, 443, 0};
  for (BYTE s = 0; s <= 8; ++s) {
    CUrlParts u(s, 2, "h", "/", "f");
    EXPECT_EQ(Str(u.GetSchemeText()), texts[s]) << int(s);
    EXPECT_EQ(CUrlParts::GetDefaultPort(s), ports[s]) << int(s);
  }
  EXPECT_EQ(Str(CUrlParts(9, 0, "h", "/", "").GetUrl()), "(error)");
  EXPECT_EQ(Str(CUrlParts(UrlScheme::LocalDrive, 0, "", "/x/", "y").GetUrl()), "a:/x/y");
}

TEST(Url, IsSameAs) {
  const CUrlParts a("http://Host/a/b?x", g_DefaultUrl);
  struct {
    CUrlParts other;
    bool same;
  } cases[] = {
      {CUrlParts(UrlScheme::Http, 80, "HOST", "/a/", "b?x"), true},  // host without case
      {CUrlParts(UrlScheme::Http, 81, "host", "/a/", "b?x"), false},
      {CUrlParts(UrlScheme::Https, 80, "host", "/a/", "b?x"), false},
      {CUrlParts(UrlScheme::Http, 80, "host", "/A/", "b?x"), false},  // paths exactly
      {CUrlParts(UrlScheme::Http, 80, "host", "/a/", "b?X"), false},  // queries too
      {CUrlParts(UrlScheme::Http, 80, "host", "/a/", "b"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(a.IsSameAs(c.other) != FALSE, c.same) << Str(c.other.GetUrl());
}

TEST(Url, CopiesAreIndependent) {
  CUrlParts a("http://h/a/b", g_DefaultUrl);
  CUrlParts b = a;
  b.Host = "x";
  b.Path.AppendText("c/");
  EXPECT_EQ(Str(a.GetUrl()), "http://h/a/b");
  EXPECT_EQ(Str(b.GetUrl()), "http://x/a/c/b");
  const CUrlParts& same = a;
  a = same;  // assigning an object to itself changes nothing
  EXPECT_EQ(Str(a.GetUrl()), "http://h/a/b");
}

struct EscapeCase {
  CUrlParts url;
  const char* path;
  const char* file;
  const char* full;
};

TEST(Url, EscapingForRequests) {
  const EscapeCase cases[] = {
      {CUrlParts(UrlScheme::Http, 80, "h", "/a b/", "f"), "/a%20b/", "f", "http://h/a%20b/f"},
      {CUrlParts(UrlScheme::Http, 80, "h", "/", "\xE9t\xE9.htm"), "/", "%E9t%E9.htm", "http://h/%E9t%E9.htm"},
      {CUrlParts(UrlScheme::Http, 80, "h", "/", "f?x=a b"), "/", "f?x=a%20b", "http://h/f?x=a%20b"},
      {CUrlParts(UrlScheme::Http, 80, "h", "/", "f?q=\"a\"&b=\xE9"), "/", "f?q=\"a\"&b=\xE9",
       "http://h/f?q=\"a\"&b=\xE9"},
      {CUrlParts(UrlScheme::Http, 80, "h", "/\"x\x7F/", "a b?"), "/\"x%7F/", "a%20b?",
       "http://h/\"x%7F/a%20b?"},
      {CUrlParts(UrlScheme::Http, 80, "h", "/%41/", "%20?%20"), "/%41/", "%20?%20", "http://h/%41/%20?%20"},
      {CUrlParts(UrlScheme::Https, 8443, "h", "/a b/", "c d"), "/a%20b/", "c%20d",
       "https://h:8443/a%20b/c%20d"},
      {CUrlParts(UrlScheme::Ftp, 21, "h", "/a b/", "c d"), "/a b/", "c d", "ftp://h/a b/c d"},  // as stored
      {CUrlParts(UrlScheme::Mailto, 110, "b c", "", "a b"), "", "a b", "a b@b c"},
      {CUrlParts(UrlScheme::LocalDrive, 3, "", "/a b/", "c"), "/a b/", "c", "d:/a b/c"},
      {CUrlParts(9, 80, "h", "/a b/", "c"), "/a b/", "c", "(error)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Str(c.url.GetEscapedPath()), c.path) << Str(c.url.GetUrl());
    EXPECT_EQ(Str(c.url.GetEscapedFile()), c.file) << Str(c.url.GetUrl());
    EXPECT_EQ(Str(c.url.GetEscapedPathAndFile()), std::string(c.path) + c.file);
    EXPECT_EQ(Str(c.url.GetEscapedUrl()), c.full);
  }

  CByteString out("x");
  PercentEscape(out, "a\x01 b\xFF", "b", 31, 127);
  EXPECT_EQ(Str(out), "xa%01 %62%FF");
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(16), '0');
}

TEST(Url, RemoveDotSegments) {
  struct {
    const char* in;
    const char* out;
    char sep;
  } cases[] = {
      {"/../a/", "/a/", '/'},
      {"/a/b/../c/", "/a/c/", '/'},
      {"/a/../../b/", "/b/", '/'},
      {"/././", "/", '/'},
      {"/a/./b/./", "/a/b/", '/'},
      {"/a//../b/", "/a/b/", '/'},
      {"/a///../b/", "/a///b/", '/'},  // a '/' before an empty segment: only "/.." goes
      {"/a/b/c/../../d/", "/a/d/", '/'},
      {"/a/..b/", "/a/..b/", '/'},
      {"\\a\\..\\b\\", "\\b\\", '\\'},
      {"", "", '/'},
      // A dot segment only counts with a separator after it, and only the
      // given separator counts.
      {"/a/.", "/a/.", '/'},
      {"/a/b/..", "/a/b/..", '/'},
      {"/a/b/../", "/a/", '/'},
      {"/a/./", "/a/", '/'},
      {"\\a/../b\\", "\\a/../b\\", '\\'},
      {"/a\\..\\b/", "/a\\..\\b/", '/'},
  };
  for (const auto& c : cases) {
    CByteString path(c.in);
    RemoveDotSegments(path, c.sep);
    EXPECT_EQ(Str(path), c.out) << c.in;
  }
  // Long runs take one pass, not one pass per segment.
  CByteString longPath("/");
  for (int i = 0; i < 100000; ++i) longPath.AppendText("a/../");
  RemoveDotSegments(longPath);
  EXPECT_EQ(Str(longPath), "/");
}

TEST(Url, NonPageExtensions) {
  for (const char* e : {"jpg", "JPEG", "Gif", "mp3", "class", "rar", "midi", "mp3.x"})
    EXPECT_TRUE(IsNonPageExtension(e)) << e;
  for (const char* e : {"htm", "html", "jp", "jpex", "midx", "mpex", "mp34", "", "cla"})
    EXPECT_FALSE(IsNonPageExtension(e)) << e;
}

// Fetch jobs and page scanners parse at once against shared, read-only
// bases; the first parse also builds the shared pattern and word list.
TEST(Url, ParallelParsesShareOnlyReadOnlyState) {
  const CUrlParts base("http://User:PW@h:8080/d/p.htm?x", g_DefaultUrl);
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        CUrlParts a("http://u:p@Other/a/../b/c.gif", base);
        CUrlParts b("?q=1", base);
        CUrlParts c("x y.htm", g_DefaultUrl, TRUE);
        if (Str(a.GetUrl()) != "http://u:p@other/b/c.gif" ||
            Str(b.GetEscapedUrl()) != "http://User:PW@h:8080/d/p.htm?q=1" ||
            Str(c.GetEscapedUrl()) != "http://x y.htm/" || !IsNonPageExtension("gif") ||
            !b.IsSameAs(CUrlParts(b)))
          ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
