/*
 * Checks a found link on its own, with no scanner or handler running. One table drives the kind
 * tests through the constructor that takes a ready address, so no parsing is involved there; a
 * second table drives the parsing constructor against a fixed base and looks at both the resolved
 * address and the fields that must start empty.
 */
#include "scanning/foundlink.h"

#include <gtest/gtest.h>

namespace {

// Every code with the expected answers of IsEmbedded, IsBackground,
// IsJavaClass, IsObject, IsServerMap and IsPageComponent.
struct KindCase {
  LinkKind kind;
  int number;
  // The component column is written out rather than computed from the other five, so a kind
  // dropped from IsPageComponent fails here even when its own test still holds.
  bool embedded, background, javaClass, object, serverMap, component;
};

const KindCase kKinds[] = {
    {LinkKind::None, 0, 0, 0, 0, 0, 0, 0},
    {LinkKind::Link, 1, 0, 0, 0, 0, 0, 0},
    {LinkKind::Image, 2, 1, 0, 0, 0, 0, 1},
    {LinkKind::Background, 3, 0, 1, 0, 0, 0, 1},
    {LinkKind::Frame, 4, 0, 0, 0, 0, 0, 0},
    {LinkKind::FormGet, 5, 0, 0, 0, 0, 0, 0},
    {LinkKind::JavaClass, 6, 0, 0, 1, 0, 0, 1},
    {LinkKind::RedirectTarget, 7, 0, 0, 0, 0, 0, 0},
    {LinkKind::MetaRefresh, 8, 0, 0, 0, 0, 0, 0},
    {LinkKind::BaseHref, 9, 0, 0, 0, 0, 0, 0},
    {LinkKind::CodeBase, 10, 0, 0, 0, 0, 0, 0},
    {LinkKind::ServerMap, 11, 0, 0, 0, 0, 1, 1},
    {LinkKind::AppCode, 12, 0, 0, 1, 0, 0, 1},
    {LinkKind::AppCodeBase, 13, 0, 0, 0, 0, 0, 0},
    {LinkKind::LowSrc, 14, 1, 0, 0, 0, 0, 1},
    {LinkKind::DynSrc, 15, 1, 0, 0, 0, 0, 1},
    {LinkKind::Reserved16, 16, 0, 0, 0, 0, 0, 0},
    {LinkKind::FormOther, 17, 0, 0, 0, 0, 0, 0},
    {LinkKind::ObjectData, 18, 0, 0, 0, 1, 0, 1},
    {LinkKind::Archive, 19, 0, 0, 0, 0, 0, 0},
    {LinkKind::Resource, 20, 0, 0, 0, 0, 0, 0},
    {LinkKind::CodeBaseResource, 21, 0, 0, 0, 0, 0, 0},
    {LinkKind::AppletResource, 22, 0, 0, 0, 0, 0, 0},
    {LinkKind::AppletClass, 23, 0, 0, 0, 0, 0, 0},  // a Java class only for the URL entry's tests
    {LinkKind::StyleUrl, 24, 1, 0, 0, 0, 0, 1},
    {LinkKind::ScriptTagOther, 25, 0, 0, 0, 0, 0, 0},
    {LinkKind::LinkHref, 26, 1, 0, 0, 0, 0, 1},
    {LinkKind::ScriptSrc, 27, 0, 0, 0, 0, 0, 0},  // embedded only for the URL entry's tests
    {LinkKind::ScriptString, 28, 0, 0, 0, 0, 0, 0},
    {LinkKind::ScriptFile, 29, 0, 0, 0, 0, 0, 0},
    {LinkKind::StyleImport, 30, 1, 0, 0, 0, 0, 1},
};

TEST(LinkKind, EveryCodeAgainstTheSixKindTests) {
  static_assert(sizeof(LinkKind) == 1, "stored as one byte in URL entries");
  // Codes 0 to 30 make 31 rows; the next test takes up at 31, the first code without a name.
  ASSERT_EQ(std::size(kKinds), 31u);
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(static_cast<int>(c.kind), c.number);  // the numbers are part of the file format
    CFoundLink link(CUrlParts(), c.kind, 0);
    // BOOL is an integer, so comparing with 0 first lets any nonzero answer count as true.
    EXPECT_EQ(link.IsEmbedded() != 0, c.embedded);
    EXPECT_EQ(link.IsBackground() != 0, c.background);
    EXPECT_EQ(link.IsJavaClass() != 0, c.javaClass);
    EXPECT_EQ(link.IsObject() != 0, c.object);
    EXPECT_EQ(link.IsServerMap() != 0, c.serverMap);
    EXPECT_EQ(link.IsPageComponent() != 0, c.component);
  }
}

TEST(LinkKind, UnnamedCodesAreKeptAndAreNoComponent) {
  // 255 must come back as 255, which holds only while the one-byte code is unsigned; the kind
  // tests answer FALSE for it by falling through to their default.
  for (int code : {31, 127, 255}) {
    CFoundLink link(CUrlParts(), static_cast<LinkKind>(code), 0);
    EXPECT_EQ(static_cast<int>(link.Kind), code);
    EXPECT_FALSE(link.IsPageComponent());
  }
}

TEST(FoundLink, ParsesAgainstTheBaseAndStartsEmpty) {
  const CUrlParts base("http://127.0.0.1/a/page.htm", g_DefaultUrl);
  // The relative cases below mean nothing without a parsed base, so the test stops here if it
  // fails.
  ASSERT_EQ(base.GetScheme(), UrlScheme::Http);
  struct {
    const char* text;
    const char* url;  // null: dropped (scheme 0)
  } const cases[] = {
      {"b/c.htm", "http://127.0.0.1/a/b/c.htm"},
      {"../x.gif", "http://127.0.0.1/x.gif"},
      {"ftp://127.0.0.1/f.zip", "ftp://127.0.0.1/f.zip"},
      {"javascript:go()", nullptr},
      {"mailto:nobody", nullptr},  // no '@': whatever was parsed is dropped
      {"", nullptr},
  };
  // "b/c.htm" replaces page.htm and lands in /a/b/, "../x.gif" climbs out of /a/ to the root, and
  // the ftp address brings its own scheme and host.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CFoundLink link(c.text, base, LinkKind::Image, 1);
    if (c.url == nullptr) {
      EXPECT_EQ(link.Url.GetScheme(), UrlScheme::Unknown);
      EXPECT_TRUE(link.Url.IsEmpty());
    } else {
      EXPECT_TRUE(link.Url.GetUrl().Equals(c.url)) << link.Url.GetUrl();
    }
    // These hold for dropped links too: the constructor stores kind and relink flag before it
    // parses, and a failed parse clears only Url.
    EXPECT_EQ(link.Kind, LinkKind::Image);
    EXPECT_EQ(link.RelinkOnly, 1);
    EXPECT_TRUE(link.NewText.IsEmpty());
    EXPECT_EQ(link.AppletLink, -1);
    EXPECT_EQ(link.Scanner, nullptr);
  }
  CFoundLink copied(base, LinkKind::Frame, 0);
  EXPECT_TRUE(copied.Url.IsSameAs(base));
  EXPECT_EQ(copied.AppletLink, -1);
  EXPECT_EQ(copied.Scanner, nullptr);
}

}  // namespace
