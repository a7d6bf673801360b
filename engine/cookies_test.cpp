/*
 * Checks the cookie functions from header text to jar to Cookie header. Most behaviour sits in one
 * table of JarCase rows, each parsed into a new jar, compared as text through Dump, and then sent
 * to several addresses. Separate tests cover what a single parse cannot show: repeated stores, the
 * record after a refusal, the project settings, the size limits and the browser's text. The last
 * test calls DomainMatches directly. Time is a fixed number, so expected expiry values can be
 * written out.
 */
#include "engine/cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Passed as the moment of the reply, so "MAX-AGE=60" must show up in a dump as e1000060.
constexpr LONG kNow = 1000000;

CUrlParts Url(const char* text) { return CUrlParts(text, g_DefaultUrl); }

CProjectProperties Properties(BOOL noCookies = FALSE, BOOL browserCookies = FALSE) {
  CProjectProperties p;
  p.NoCookies = noCookies ? 1 : 0;
  p.BrowserCookies = browserCookies ? 1 : 0;
  return p;
}

// Built from pointer and size rather than as a C string, so a zero byte inside would not cut the
// comparison short; an empty string never reaches PtrAt.
std::string Text(const CByteString& s) { return std::string(s.IsEmpty() ? "" : s.PtrAt(0), s.GetSize()); }

// "name=value domain path", then " secure", " v<version>" and " e<expiry>"
// when set; cookies joined by " | ".
std::string Dump(const CVector<CCookie>& jar) {
  // Fields that are zero are left out, so an expected text without " secure", " v" or " e" also
  // asserts that those were not set.
  std::string out;
  for (const CCookie& c : jar) {
    if (!out.empty()) out += " | ";
    out += Text(c.Name) + "=" + Text(c.Value) + " " + Text(c.Domain) + " " + Text(c.Path);
    if (c.Secure) out += " secure";
    if (c.Version) out += " v" + std::to_string(c.Version);
    if (c.Expires.GetTime()) out += " e" + std::to_string(c.Expires.GetTime());
  }
  return out;
}

// One row of the table. The count is what ParseSetCookies must return, which can differ from the
// number of pairs in the headers because some are dropped or refused. A row with nothing in sent
// checks the jar alone.
struct JarCase {
  const char* what;
  const char* headers;  // the reply's header block
  const char* reply;    // the address that replied
  int count;
  const char* jar;
  std::vector<std::pair<const char*, const char*>> sent;  // request address, Cookie value
};

// GoogleTest finds this overload by the argument's type and shows the row's description when a
// case fails, instead of its raw bytes.
void PrintTo(const JarCase& c, std::ostream* os) { *os << c.what; }

class CookieJar : public ::testing::TestWithParam<JarCase> {};

TEST_P(CookieJar, StoresAndSends) {
  const JarCase& c = GetParam();
  CVector<CCookie> jar;
  CProjectProperties props = Properties();
  // Runs first because the dump and the requests below all read the jar it fills.
  EXPECT_EQ(ParseSetCookies(c.headers, Url(c.reply), jar, props, kNow), c.count);
  EXPECT_EQ(Dump(jar), c.jar);
  for (const auto& [address, line] : c.sent)
    EXPECT_EQ(Text(BuildCookieHeader(Url(address), jar, props)), line) << "to " << address;
}

// Some rows need tracing. In "a=1; domain=other.com; b=2; c=3" the pair b=2 makes the parser store
// a=1, which is refused and resets the record; b=2 is dropped, and c=3 is then stored with the
// default host, so the count is 1. In "b=2; c=3; HttpOnly" b=2 is accepted at c=3, which is
// dropped in turn. A line holding only "domain=." has no pair and so stores nothing. The path "/x"
// is accepted from "/x/y.html" and also goes to "/xyz/", since paths compare as prefixes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieJar,
    ::testing::Values(
        JarCase{"no attributes: the replying host and directory",
                "HTTP/1.0 200 OK\r\nSet-Cookie: sid=42\r\n\r\n",
                "http://www.x.com/x/y.html",
                1,
                "sid=42 www.x.com /x/",
                {{"http://www.x.com/x/z.html", "sid=42"},
                 {"http://www.x.com/x/q/r.html", "sid=42"},
                 {"http://www.x.com/y.html", ""},
                 {"http://www.y.com/x/z.html", ""},
                 {"http://evilwww.x.com/x/z.html", ""}}},
        JarCase{"parent domain reaches siblings, not look-alikes",
                "Set-Cookie: a=1; domain=example.com; path=/\r\n",
                "http://www.example.com/",
                1,
                "a=1 example.com /",
                {{"http://img.example.com/p.gif", "a=1"},
                 {"http://example.com/", "a=1"},
                 {"http://badexample.com/", ""},
                 {"http://example.com.evil.net/", ""}}},
        JarCase{"leading dot and capitals in the domain",
                "Set-Cookie: a=1; Domain=.Example.COM; Path=/\r\n",
                "http://www.example.com/",
                1,
                "a=1 .Example.COM /",
                {{"http://www.example.com/", "a=1"}, {"http://badexample.com/", ""}}},
        JarCase{"unrelated domain refused; a later pair starts afresh",
                "Set-Cookie: a=1; domain=other.com; b=2; c=3\r\n",
                "http://www.example.com/d/",
                1,
                "c=3 www.example.com /d/",
                {{"http://www.other.com/d/", ""}, {"http://www.example.com/d/", "c=3"}}},
        JarCase{"top-level, empty and partial-label domains refused",
                "Set-Cookie: a=1; domain=com\r\nSet-Cookie: b=1; domain=.com\r\n"
                "Set-Cookie: c=1; domain=\r\nSet-Cookie: d=1; domain=ample.com\r\n",
                "http://www.example.com/",
                0,
                "",
                {{"http://www.example.com/", ""}}},
        JarCase{"an IP address has no parent domain",
                "Set-Cookie: a=1; domain=0.0.1\r\nSet-Cookie: b=2\r\n",
                "http://127.0.0.1:8080/",
                1,
                "b=2 127.0.0.1 /",
                {{"http://127.0.0.1/", "b=2"}, {"http://10.0.0.1/", ""}}},
        JarCase{"a single-label host keeps its own cookies",
                "Set-Cookie: a=1\r\nSet-Cookie: b=2; domain=localhost\r\n",
                "http://localhost/",
                2,
                "a=1 localhost / | b=2 localhost /",
                {{"http://localhost/", "a=1; b=2"}, {"http://otherlocalhost/", ""}}},
        JarCase{"attribute names in any case",
                "Set-Cookie: a=1; PATH=/; SECURE; VERSION=1; MAX-AGE=60; DOMAIN=example.com\r\n",
                "https://www.example.com/x/",
                1,
                "a=1 example.com / secure v1 e1000060",
                {{"https://www.example.com/", "$Version=1; a=1"}, {"http://www.example.com/", ""}}},
        JarCase{"expires as an HTTP date; a bad date gives none",
                "Set-Cookie: a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT\r\nSet-Cookie: b=2; expires=soon\r\n",
                "http://h.example.com/",
                2,
                "a=1 h.example.com / e1623233894 | b=2 h.example.com /",
                {}},
        JarCase{"attributes this jar does not keep are no cookies",
                "Set-Cookie: a=1; HttpOnly; SameSite=Lax; Path=/\r\nSet-Cookie: b=2; c=3; HttpOnly; "
                "Partitioned\r\n",
                "http://h.example.com/x/",
                2,
                "a=1 h.example.com / | b=2 h.example.com /x/",
                {{"http://h.example.com/x/", "a=1; b=2"}}},
        JarCase{"two pairs and a path: the first pair with the default path",
                "Set-Cookie: a=1; b=2; path=/\r\n",
                "http://h.example.com/x/y.html",
                1,
                "a=1 h.example.com /x/",
                {{"http://h.example.com/", ""}}},
        JarCase{"a path the reply is not under is refused",
                "Set-Cookie: a=1; path=/z/\r\nSet-Cookie: b=2; path=/x\r\n",
                "http://h.example.com/x/y.html",
                1,
                "b=2 h.example.com /x",
                {{"http://h.example.com/xyz/", "b=2"}}},
        JarCase{"set-cookie: only at a line start",
                "X-Set-Cookie: a=1\r\nWarning: set-cookie: b=2\r\nset-COOKIE:c=3\r\n",
                "http://h.example.com/",
                1,
                "c=3 h.example.com /",
                {}},
        JarCase{"one pair per line, and lines ended by LF alone",
                "Set-Cookie: a=1\nset-cookie: b=2\n",
                "http://h.example.com/",
                2,
                "a=1 h.example.com / | b=2 h.example.com /",
                {{"http://h.example.com/", "a=1; b=2"}}},
        JarCase{"versioned and unversioned cookies",
                "Set-Cookie: x=1\r\nSet-Cookie: y=2; Version=1\r\n",
                "http://h.example.com/",
                2,
                "x=1 h.example.com / | y=2 h.example.com / v1",
                {{"http://h.example.com/", "x=1; $Version=1; y=2"}}},
        JarCase{"a bare word, blank parts and blanks around '='",
                "Set-Cookie: token\r\nSet-Cookie: a = 1 ; ; path = / \r\nSet-Cookie: domain=.\r\n",
                "http://h.example.com/x/",
                2,
                "token=token h.example.com /x/ | a=1 h.example.com /",
                {{"http://h.example.com/x/", "token=token; a=1"}}},
        JarCase{"domain=. gives the replying host",
                "Set-Cookie: a=1; domain=.\r\n",
                "http://user:pw@h.example.com/",
                1,
                "a=1 h.example.com /",
                {{"http://h.example.com/", "a=1"}}}));

// Works on one jar through four replies, since replacement only shows when a cookie is already
// there.
TEST(CookieJarStore, SameValueChangesNothingNewValueReplacesInPlace) {
  CVector<CCookie> jar;
  CProjectProperties props = Properties();
  CUrlParts reply = Url("http://h.example.com/");
  EXPECT_EQ(ParseSetCookies("Set-Cookie: a=1\r\nSet-Cookie: b=1\r\n", reply, jar, props, kNow), 2);
  // The count is 0 although the line is valid: it counts changes to the jar, not lines read.
  EXPECT_EQ(ParseSetCookies("Set-Cookie: a=1\r\n", reply, jar, props, kNow), 0);
  // Names and domains compare without regard to case; the new record replaces every field.
  EXPECT_EQ(ParseSetCookies("Set-Cookie: A=2; domain=H.EXAMPLE.COM\r\n", reply, jar, props, kNow), 1);
  // A=2 stands first, where a=1 was, because a replacement keeps its place in the jar.
  EXPECT_EQ(Dump(jar), "A=2 H.EXAMPLE.COM / | b=1 h.example.com /");
  // Another domain is another cookie.
  EXPECT_EQ(ParseSetCookies("Set-Cookie: a=3; domain=example.com\r\n", reply, jar, props, kNow), 1);
  // Here a=3 joins the other two: example.com is also allowed for this host, but it differs from
  // H.EXAMPLE.COM, so nothing is replaced.
  EXPECT_EQ(jar.GetSize(), 3u);
}

// Calls StoreCookie directly, because the reset happens in the caller's record, which
// ParseSetCookies does not hand out.
TEST(CookieJarStore, RefusalResetsTheRecord) {
  CVector<CCookie> jar;
  CUrlParts reply = Url("http://h.example.com/a/b.html");
  CCookie cookie = MakeDefaultCookie(reply);
  cookie.Name = "n";
  cookie.Value = "v";
  // This domain causes the refusal; the secure flag and version set below are there to prove that
  // the reset clears them too.
  cookie.Domain = "other.com";
  cookie.Secure = 1;
  cookie.Version = 3;
  EXPECT_FALSE(StoreCookie(reply, cookie, jar));
  EXPECT_EQ(Dump(jar), "");
  // Dump takes a jar, so the record is put into one of its own. The expected text begins with "="
  // because name and value are both empty again.
  CVector<CCookie> fresh;
  fresh.Append(cookie);
  EXPECT_EQ(Dump(fresh), "= h.example.com /a/");
}

TEST(CookieJarStore, NoCookiesSettingStoresAndSendsNothing) {
  CVector<CCookie> jar;
  CUrlParts reply = Url("http://h.example.com/");
  EXPECT_EQ(ParseSetCookies("Set-Cookie: a=1\r\n", reply, jar, Properties(TRUE), kNow), 0);
  EXPECT_TRUE(jar.IsEmpty());
  // Fills the jar with the setting off, so that the empty header below comes from the setting and
  // not from an empty jar.
  ParseSetCookies("Set-Cookie: a=1\r\n", reply, jar, Properties(), kNow);
  EXPECT_EQ(Text(BuildCookieHeader(reply, jar, Properties(TRUE))), "");
}

TEST(CookieJarBounds, JarCookieAndHeaderAreBounded) {
  CVector<CCookie> jar;
  CProjectProperties props = Properties();
  CUrlParts reply = Url("http://h.example.com/");
  // ASSERT ends the test at the first failure; the later checks make sense only with a jar filled
  // exactly to the limit.
  for (UINT i = 0; i < CookieLimit::JarCookies; ++i)
    ASSERT_EQ(
        ParseSetCookies(("Set-Cookie: c" + std::to_string(i) + "=1\r\n").c_str(), reply, jar, props, kNow),
        1);
  // Full: a new cookie is refused, a known one still changes.
  EXPECT_EQ(ParseSetCookies("Set-Cookie: extra=1\r\n", reply, jar, props, kNow), 0);
  // A known name is looked up before the jar's size is tested, so c7 can change while extra is
  // turned away.
  EXPECT_EQ(ParseSetCookies("Set-Cookie: c7=2\r\n", reply, jar, props, kNow), 1);
  EXPECT_EQ(jar.GetSize(), CookieLimit::JarCookies);
  // The 3000 pairs would need more than 25000 bytes when joined, so this header has to be cut at
  // the limit.
  CByteString header = BuildCookieHeader(reply, jar, props);
  EXPECT_LE(header.GetSize(), CookieLimit::HeaderBytes);
  // rfind with position 0 tests only the start of the text, which must hold the oldest cookies in
  // jar order.
  EXPECT_EQ(Text(header).rfind("c0=1; c1=1; ", 0), 0u);

  CVector<CCookie> small;
  // The value alone has 4096 bytes, and the three of the name push the sum to 4099, just over the
  // limit.
  std::string huge = "Set-Cookie: big=" + std::string(CookieLimit::CookieBytes, 'x') + "\r\n";
  EXPECT_EQ(ParseSetCookies(huge.c_str(), reply, small, props, kNow), 0);
  // Pairs that do not fit are left out; a later short one still goes.
  std::string long1 = "Set-Cookie: l1=" + std::string(4000, 'a') + "\r\n";
  // Each long pair takes 4003 bytes as "name=value". Two of them joined make 8008; a third would
  // make 12013 and is left out, while "s=1" brings the header to 8013 and still fits under 8192.
  std::string long2 = "Set-Cookie: l2=" + std::string(4000, 'b') + "\r\n";
  std::string long3 = "Set-Cookie: l3=" + std::string(4000, 'c') + "\r\nSet-Cookie: s=1\r\n";
  // All four are stored, since each is within the limit for one cookie; the header limit applies
  // only when sending.
  EXPECT_EQ(ParseSetCookies((long1 + long2 + long3).c_str(), reply, small, props, kNow), 4);
  std::string line = Text(BuildCookieHeader(reply, small, props));
  EXPECT_LE(line.size(), CookieLimit::HeaderBytes);
  EXPECT_EQ(line.find("l3="), std::string::npos);
  // The last five characters show that the short cookie follows after the skipped one, with its
  // separator.
  EXPECT_EQ(line.substr(line.size() - 5), "; s=1");
}

// These stand in for the browser through the function pointer BuildCookieHeader accepts, so no
// real cookie store is needed.
CByteString BrowserSays(const char*) { return "pref=blue"; }
CByteString BrowserSilent(const char*) { return CByteString(); }
// Carries a line break that would start a header line of its own if it were passed on unchanged.
CByteString BrowserBreaksLines(const char*) { return "p=1\r\nX-Injected: 1"; }

TEST(CookieJarBrowser, BrowserTextJoinsTheJarsPairs) {
  CUrlParts address = Url("http://h.example.com/");
  CVector<CCookie> empty;
  CVector<CCookie> jar;
  ParseSetCookies("Set-Cookie: a=1\r\n", address, jar, Properties(), kNow);
  // The rows pair an empty and a filled jar with different sources. "; " may appear only when both
  // sides have text, and the source must be ignored when the setting is off. In the line-break row
  // CR and LF are removed and the rest is joined, giving "p=1X-Injected: 1" on one line.
  struct {
    const CVector<CCookie>* jar;
    BOOL browserCookies;
    CBrowserCookieSource source;
    const char* line;
  } cases[] = {
      {&empty, TRUE, BrowserSays, "pref=blue"},
      {&jar, TRUE, BrowserSays, "a=1; pref=blue"},
      {&jar, TRUE, BrowserSilent, "a=1"},
      {&jar, FALSE, BrowserSays, "a=1"},
      {&empty, TRUE, BrowserBreaksLines, "p=1X-Injected: 1"},
      // The Linux stand-in: no browser store, an empty text.
      {&jar, TRUE, GetBrowserCookies, "a=1"},
      {&empty, TRUE, GetBrowserCookies, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(BuildCookieHeader(address, *c.jar, Properties(FALSE, c.browserCookies), c.source)),
              c.line);
}

TEST(CookieDomain, Matches) {
  struct {
    const char* host;
    const char* domain;
    BOOL matches;
  } cases[] = {
      {"example.com", "example.com", TRUE},
      {"www.example.com", "example.com", TRUE},
      {"www.example.com", ".example.com", TRUE},
      {"WWW.Example.com", "example.COM", TRUE},
      {"badexample.com", "example.com", FALSE},
      {"example.com", "www.example.com", FALSE},
      {"example.com", "com", FALSE},
      {"example.com", ".com", FALSE},
      {"example.com", "", FALSE},
      {"example.com", ".", FALSE},
      {"", "", FALSE},
      {"localhost", "localhost", TRUE},
      {"localhost", ".localhost", TRUE},
      {"127.0.0.1", "127.0.0.1", TRUE},
      {"127.0.0.1", "0.0.1", FALSE},
      {"[::1]", "[::1]", TRUE},
      {"a.b.c", "b.c", TRUE},
      {"x.a.b.c", "a.b.c", TRUE},
  };
  // The rows share one EXPECT, so host and domain are added to the message to tell which row
  // failed.
  for (const auto& c : cases)
    EXPECT_EQ(DomainMatches(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
}

}  // namespace
