#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Utf16(std::u16string s) {
  std::string out;
  for (char16_t u : s) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

TEST(CodePage, ToUtf16) {
  struct Case {
    UINT cp;
    std::string in;
    BOOL ok;
    std::u16string out;
  } cases[] = {
      {CP_UTF8, "abc", TRUE, u"abc"},
      {CP_ACP, "caf\xC3\xA9", TRUE, u"caf\u00E9"},
      {CP_UTF8, "\xF0\x9F\x98\x80", TRUE, u"\U0001F600"},  // one pair from 4 bytes
      {CP_UTF8, "bad \xC3(", FALSE, u""},
      {CP_UTF8, "cut \xE2\x82", FALSE, u""},
      {1252, "\x80 \xE9", TRUE, u"\u20AC \u00E9"},
      {28591, "\xE9", TRUE, u"\u00E9"},
      {99999, "a", FALSE, u""},
      // ASCII bytes keep their values in UTF-8 and ASCII, not in every page.
      {CP_UTF8, std::string("a\0\x7F", 3), TRUE, std::u16string(u"a\0\u007F", 3)},
      {20127, "plain", TRUE, u"plain"},
      {20127, "\xE9", FALSE, u""},
      {65000, "a+AOk-", TRUE, u"a\u00E9"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(CodePageToUtf16(c.cp, c.in.data(), c.in.size(), out), c.ok) << c.cp << " " << c.in;
    if (c.ok) {
      EXPECT_EQ(out, Utf16(c.out)) << c.in;
    }
  }
}

TEST(CodePage, FromUtf16) {
  struct Case {
    UINT cp;
    std::u16string in;
    std::string out;
  } cases[] = {
      {CP_ACP, u"abc", "abc"},
      {CP_UTF8, u"\u20AC\u00E9", "\xE2\x82\xAC\xC3\xA9"},                // 3 bytes from one unit
      {CP_UTF8, u"\U0001F600!", "\xF0\x9F\x98\x80!"},                    // 4 bytes from a pair
      {CP_UTF8, std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},  // unpaired surrogate
      {1252, u"\u20AC\u4E2D!", "\x80?!"},                                // unmappable becomes '?'
      {28591, u"\U0001F600x", "?x"},                                     // a pair is one character
      {20127, u"\u00E9\u00E9", "??"},
      {CP_UTF8, u"\u0141A",
       "\xC5\x81"
       "A"},  // a unit whose low byte is ASCII
      {65000, u"a+", "a+-"},
  };
  for (const Case& c : cases) {
    std::string in = Utf16(c.in);
    std::string out;
    EXPECT_TRUE(Utf16ToCodePage(c.cp, in.data(), in.size() / 2, out)) << c.cp;
    EXPECT_EQ(out, c.out) << c.cp;
  }
  std::string out;
  EXPECT_FALSE(Utf16ToCodePage(99999, "a\0", 1, out));
}

TEST(CodePage, LongTextKeepsEveryCharacter) {
  // Many 3-byte characters: a fixed 2-bytes-per-unit buffer would cut them.
  std::u16string wide(5000, u'\u20AC');
  std::string in = Utf16(wide);
  std::string out;
  ASSERT_TRUE(Utf16ToCodePage(CP_UTF8, in.data(), wide.size(), out));
  EXPECT_EQ(out.size(), 15000u);
  std::string back;
  ASSERT_TRUE(CodePageToUtf16(CP_UTF8, out.data(), out.size(), back));
  EXPECT_EQ(back, in);
}

}  // namespace
