#include "foundation/regexp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/support/regexp_reference.h"

namespace {

struct FindCase {
  const char* pattern;
  std::string text;
  unsigned from;
  int found;   // Find
  int length;  // FindEx's length when found
};

class RegExpFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(RegExpFind, FindAndLength) {
  const FindCase& c = GetParam();
  CRegExp re(c.pattern);
  ASSERT_EQ(re.GetStatus(), CRegExp::Compiled) << c.pattern;
  int length = -7;
  EXPECT_EQ(re.FindEx(c.text.c_str(), &length, c.from), c.found) << c.pattern << " in " << c.text;
  if (c.found >= 0) {
    EXPECT_EQ(length, c.length) << c.pattern << " in " << c.text;
  }
  EXPECT_EQ(re.Find(c.text.c_str(), c.from), c.found);
  EXPECT_EQ(re.Matches(c.text.c_str(), c.from), c.found >= 0 ? TRUE : FALSE);
  // The bounded form gives the same answers on a text without its NUL.
  std::string copy = c.text;
  EXPECT_EQ(re.Find(copy.data(), copy.size(), c.from), c.found) << c.pattern << " in " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegExpFind,
    ::testing::Values(
        FindCase{"^[a-z]+://", "HTTP://x", 0, 0, 7},
        FindCase{"[^:@/]+:[^:@/]+@", "user:secret@host.example", 0, 0, 12},
        FindCase{"[^:@/]+:[^:@/]+@", "host:80", 0, -1, 0},
        FindCase{"a*", "", 0, -1, 0},  // nothing is searched in an empty text...
        FindCase{"$", "", 0, 0, 0},    // ...but a lone anchor matches there
        FindCase{"^", "", 0, 0, 0}, FindCase{"^$", "", 0, 0, 0},
        FindCase{"$", "abc", 0, -1, 0},  // the NUL is not a start position
        FindCase{"c$", "abc", 0, 2, 1},
        FindCase{"b$", "ab\ncd", 0, 1, 1},  // the end anchor also holds before LF
        FindCase{"a?a", "a", 0, -1, 0},     // '?' takes the 'a' and never gives it back
        FindCase{"ab?b", "abb", 0, 0, 3}, FindCase{"ab?b", "ab", 0, -1, 0}, FindCase{"a*a", "aaa", 0, 0, 3},
        FindCase{"a*", "baa", 0, 0, 0},  // an empty match at the first position
        FindCase{"a+", "baaa", 0, 1, 3},
        FindCase{"x[a-z]*z", "xabzcz-", 0, 0, 6},  // the longest closure wins
        FindCase{"a.", "a", 0, -1, 0},             // '.' does not take the end of the text
        FindCase{"a.", "a\nb", 0, -1, 0},          // nor an LF
        FindCase{"[^x]", "", 0, -1, 0}, FindCase{"[^x]", "\n", 0, 0, 1},  // a negated class holds LF
        FindCase{"a^b", "xa^b", 0, 1, 3}, FindCase{"a$b", "a$b", 0, 0, 3},
        FindCase{"a(b)|{c}", "za(b)|{c}", 0, 1, 8}, FindCase{"[-a]", "b-", 0, 1, 1},
        FindCase{"[-a]", "xa", 0, 1, 1},
        FindCase{"[a-]x", "x", 0, 0, 1},  // "]x" belongs to the unclosed class
        FindCase{"[a-]x", "_", 0, 0, 1},  // ']'..'a' minus ']'
        FindCase{"[a-]x", "]", 0, -1, 0}, FindCase{"[]", "abc", 0, -1, 0}, FindCase{"[]a", "a", 0, -1, 0},
        FindCase{"[^]", "\n", 0, 0, 1}, FindCase{"[^]", "", 0, -1, 0}, FindCase{"[e-a]", "a", 0, -1, 0},
        FindCase{"[e-a]", "ab", 0, 1, 1}, FindCase{"[e-a]", "e", 0, 0, 1},
        FindCase{"[a-c-e]", "d", 0, 0, 1},  // the second range starts after 'c'
        FindCase{"\\x41", "zA", 0, 1, 1}, FindCase{"\\x41", "za", 0, 1, 1},  // ignoring case
        FindCase{"a\\xZb", "ya", 0, 1, 1},       // \x alone is 0: the program ends there
        FindCase{"a\\x*b", "ya", 0, 1, 1},       // also under a closure
        FindCase{"\\x141", "zA", 0, 1, 1},       // three digits, low 8 bits
        FindCase{"[\\x1C1]", "A\xC1", 0, 1, 1},  // a member keeps the low 8 bits too, not 'A'
        FindCase{"\\.", "a.b", 0, 1, 1}, FindCase{"[\\]]", "a]", 0, 1, 1},
        FindCase{"\\s\\t", "x \t", 0, 1, 2}, FindCase{"\\^a", "x\x01", 0, 1, 1},
        FindCase{"\\101", "xA", 0, 1, 1},      // octal
        FindCase{"ab\\", "ab\\", 0, 0, 3},     // a trailing backslash is itself
        FindCase{"ab\ncd", "xab", 0, 1, 2},    // an LF ends the pattern
        FindCase{"ab$\ncd", "ab\n", 0, 0, 2},  // '$' just before it is the anchor
        FindCase{"ab$\ncd", "abc", 0, -1, 0}, FindCase{"url[ \\t\\r\\n\\f]*(", "x url\r\n(", 0, 2, 6},
        FindCase{"url[ \t\r\n\f]*(", "x url\r\n(", 0, 2, 6},  // raw LF inside a class is a member
        FindCase{"[\n]x", "\nx", 0, 0, 2},
        FindCase{"$", "abc", 3, 3, 0},  // from at the end searches the empty rest
        FindCase{"a*", "abc", 3, -1, 0}, FindCase{"$", "abc", 4, -1, 0},  // from beyond the end
        FindCase{"^b", "ab", 0, -1, 0}, FindCase{"^b", "ab", 1, 1, 1},    // the start anchor holds at from
        FindCase{"b", "abcb", 2, 3, 1}));

TEST(RegExp, CaseFoldingIsAsciiOnly) {
  EXPECT_EQ(CRegExp("[A]").Find("a"), 0);
  EXPECT_EQ(CRegExp("[a]").Find("A"), 0);
  EXPECT_EQ(CRegExp("\xC1").Find("\xE1"), -1);    // literals fold ASCII letters only
  EXPECT_EQ(CRegExp("[\xC1]").Find("\xE1"), -1);  // and so do classes
  EXPECT_EQ(CRegExp("[A-Z]").Find("q"), 0);
  EXPECT_EQ(CRegExp("[A-Z]", FALSE).Find("q"), -1);
  CRegExp re("abc", FALSE);
  EXPECT_EQ(re.Find("ABC"), -1);
  re.SetIgnoreCase(TRUE);
  EXPECT_EQ(re.Find("ABC"), 0);

  const CRegExp upperA("[A]");
  const BYTE* prog = upperA.GetProgram();
  ASSERT_NE(prog, nullptr);
  EXPECT_EQ(prog[0], CRegExp::OpClass);
  EXPECT_EQ(prog[1 + 8], 0x02);
}

struct ByteCase {
  const char* pattern;
  std::string text;
  int found;  // Find, with and without ignoring case
};

// A byte above 127 is one of a class's members only when the class names
// it: as a raw byte, an escape or inside a range, or by leaving it out of a
// negated class. Its low seven bits never stand for an ASCII character, so
// 0xA0 is no blank, 0xA7 no apostrophe, 0xC0 no '@' and 0xC1 no 'A'.
TEST(RegExp, ClassesHoldBytesAbove127OnlyWhenTheyNameThem) {
  const ByteCase cases[] = {
      {"[ ]", "\xA0", -1},
      {"[ \\t\\r\\n\\f]", "\xA0\x89\x8A\x8C\x8D", -1},
      {"['\"]", "\xA2\xA7", -1},
      {"[:@/]", "\xBA\xC0\xAF", -1},
      {"[A]", "\xC1", -1},
      {"[a]", "\xE1", -1},
      {"[ -~]", "\x80\xA0\xC1\xFE\xFF", -1},
      {"[^ ]", "\xA0", 0},
      {"[^a-zA-Z]", "\xC1", 0},
      {"[^:@/]+:", "n\xBA\xC0\xAF:", 0},
      {"'[^'\"]+'",
       "'a\xA7"
       "b\xA2"
       "c'",
       0},
      {"[^\\xE9]", "\xE9i", 1},           // an escape names the byte itself...
      {"[\\xE9]", "i\xE9", 1},            // ...not 'i' (0x69)
      {"[\\x1E9]", "i\xE9", 1},           // a value above 255 keeps its low 8 bits
      {"[\\351]", "i\xE9", 1},            // so does an octal one
      {"[\xC3\xA9]+", "caf\xC3\xA9", 3},  // raw bytes in the pattern
      {"[\x80-\xFF]", "a\x7F\x80", 2},    // a range between raw bytes
      {"[\x80-\xFF]", "\xFF", 0},
      {"[a-\xFF]", "\x7F", 0},  // a range across 127
      {"[^\x80-\xFF]", "\xC3\xA9!", 2},
      {"[^]", "\xFF", 0},
      {"[]", "\xA0", -1},
  };
  for (const ByteCase& c : cases) {
    for (BOOL noCase : {TRUE, FALSE}) {
      const CRegExp re(c.pattern, noCase);
      ASSERT_EQ(re.GetStatus(), CRegExp::Compiled) << c.pattern;
      EXPECT_EQ(re.Find(c.text.c_str()), c.found) << c.pattern << " in " << c.text << " case " << noCase;
      EXPECT_EQ(re.Find(c.text.data(), c.text.size(), 0), c.found) << c.pattern << " in " << c.text;
    }
  }
  // A closure moves its class up one byte; the class's high members move with it.
  const CRegExp star("x[\\xE9]*y");
  EXPECT_EQ(star.Find("x\xE9\xE9y"), 0);
  EXPECT_EQ(star.Find("xiiy"), -1);
  const CRegExp negated("[^a]+b[^c]?$");
  int length = 0;
  EXPECT_EQ(negated.FindEx("\xE1\xC1"
                           "b\xE3",
                           &length),
            0);
  EXPECT_EQ(length, 4);
}

struct MatchCase {
  const char* pattern;
  std::string text;
  unsigned offset;
  int last;
};

class RegExpMatchAt : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegExpMatchAt, LastCharacter) {
  const MatchCase& c = GetParam();
  CRegExp re(c.pattern);
  EXPECT_EQ(re.MatchAt(c.text.c_str(), c.offset), c.last)
      << c.pattern << " at " << c.offset << " in " << c.text;
  std::string copy = c.text;
  EXPECT_EQ(re.MatchAt(copy.data(), copy.size(), c.offset), c.last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegExpMatchAt,
    ::testing::Values(
        MatchCase{"url[ \\t\\r\\n\\f]*(", "url(", 0, 3}, MatchCase{"url[ \t\r\n\f]*(", "url(", 0, 3},
        MatchCase{"url[ \\t\\r\\n\\f]*(", "a url(", 0, -1},  // no search
        MatchCase{"url[ \\t\\r\\n\\f]*(", "a url \t(", 2, 7}, MatchCase{"^a", "aa", 0, 0},
        MatchCase{"^a", "aa", 1, -1},  // the start anchor holds only at offset 0
        MatchCase{"a*", "bbb", 0, 0},  // empty at 0 reports 0
        MatchCase{"a*", "bbb", 2, 1},  // empty elsewhere reports the offset before it
        MatchCase{"a*", "", 0, 0}, MatchCase{"x.*y", "xaayby", 0, 5},
        MatchCase{"[^+ \\r\\n\\t\\f][ "
                  "\\r\\n\\t\\f]*'[^'?\\\\:*\"<>|\\r\\n\\t\\f]+\\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?'",
                  "('page.htm')", 0, 10},
        MatchCase{"window.open[ \\r\\n\\t\\f]*([ \\r\\n\\t\\f]*'[^']+'[ \\r\\n\\t\\f]*[,)/]",
                  "window.open('page.htm','w')", 0, 22},
        MatchCase{"['\"][^'\"]+['\"] *)? */[*]nca=[^*]+[*]/", "'a.gif') /*nca=http://h/a.gif*/;", 0, 30},
        MatchCase{"c$", "abc", 2, 2}, MatchCase{"$", "abc", 3, 2}));  // empty at the end

TEST(RegExp, CompileStatus) {
  const std::string lit255(255, 'a');
  const std::string lit256(256, 'a');
  std::string classes15;
  for (int i = 0; i < 15; ++i) classes15 += "[ab]";
  struct {
    std::string pattern;
    int status;
  } cases[] = {
      {"", CRegExp::EmptyPattern},
      {"*a", CRegExp::EmptyPattern},
      {"+a", CRegExp::EmptyPattern},
      {"?a", CRegExp::EmptyPattern},
      {"\na", CRegExp::EmptyPattern},
      {"^*", CRegExp::TooLong},
      {"^?", CRegExp::TooLong},
      {"a**", CRegExp::TooLong},
      {"a*+", CRegExp::TooLong},
      {"a$*", CRegExp::Compiled},  // '$' not last is a literal
      {"a^*", CRegExp::Compiled},
      {lit255, CRegExp::Compiled},
      {lit256, CRegExp::TooLong},
      {lit255 + "*", CRegExp::TooLong},
      {std::string(254, 'a') + "*", CRegExp::Compiled},
      {classes15, CRegExp::Compiled},
      {classes15 + "a", CRegExp::TooLong},
      {std::string(238, 'a') + "[a]", CRegExp::Compiled},  // class bytes 238..254, end byte 255
      {std::string(239, 'a') + "[a]", CRegExp::TooLong},   // no room left for the end byte
      {std::string(238, 'a') + "[a]*", CRegExp::TooLong},
      {std::string(237, 'a') + "[a]*", CRegExp::Compiled},
      {std::string(253, 'a') + "\xAA", CRegExp::Compiled},  // an operator byte as a literal takes two
      {std::string(254, 'a') + "\xAA", CRegExp::TooLong},
  };
  for (const auto& c : cases) {
    CRegExp re(c.pattern.c_str());
    EXPECT_EQ(re.GetStatus(), c.status) << c.pattern.size() << ": " << c.pattern.substr(0, 20);
    if (c.status != CRegExp::Compiled) {
      EXPECT_EQ(re.Find("aaaa"), -1);
      EXPECT_EQ(re.MatchAt("aaaa", 0u), -1);
      EXPECT_EQ(re.GetProgram(), nullptr);
    }
  }
  EXPECT_EQ(CRegExp(nullptr).GetStatus(), CRegExp::EmptyPattern);

  CRegExp unset;
  EXPECT_EQ(unset.GetStatus(), CRegExp::EmptyPattern);
  EXPECT_EQ(unset.Find("abc"), -1);
  EXPECT_EQ(unset.MatchAt("abc", 0u), -1);
  EXPECT_EQ(&unset.SetPattern("b"), &unset);
  EXPECT_EQ(unset.Find("abc"), 1);
  EXPECT_EQ(unset.Compile("**"), CRegExp::EmptyPattern);
  EXPECT_EQ(unset.Find("abc"), -1);  // a failed compile replaces the working one

  // 255 literals fill the block exactly, the end byte being the last.
  CRegExp full(lit255.c_str());
  EXPECT_EQ(full.GetProgram()[255], 0);
  EXPECT_EQ(full.Find((std::string("x") + lit255).c_str()), 1);
}

TEST(RegExp, ProgramLayout) {
  const CRegExp anchored("^a*$");
  const BYTE* p = anchored.GetProgram();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], CRegExp::OpStartAnchor);
  EXPECT_EQ(p[1], CRegExp::OpStar);
  EXPECT_EQ(p[2], 'a');
  EXPECT_EQ(p[3], CRegExp::OpEndAnchor);
  EXPECT_EQ(p[4], 0);

  CRegExp cls("[^x]+");
  p = cls.GetProgram();
  EXPECT_EQ(p[0], CRegExp::OpPlus);
  EXPECT_EQ(p[1], CRegExp::OpClass);
  EXPECT_EQ(p[2 + 'x' / 8], static_cast<BYTE>(~(1u << ('x' % 8))));
  EXPECT_EQ(p[2], 0xFF);  // negated: also code 0 and LF
  EXPECT_EQ(p[18], 0);
}

TEST(RegExp, OperatorBytesInPatternsAreLiterals) {
  for (int b : {0xA4, 0xAA, 0xAB, 0xAE, 0xBF, 0xDB, 0xDE}) {
    const char pat[] = {'x', static_cast<char>(b), '*', 'y', 0};
    CRegExp re(pat);
    ASSERT_EQ(re.GetStatus(), CRegExp::Compiled) << b;
    const char one[] = {'x', static_cast<char>(b), 'y', 0};
    const char two[] = {'x', static_cast<char>(b), static_cast<char>(b), 'y', 0};
    int length = 0;
    EXPECT_EQ(re.FindEx(one, &length), 0) << b;
    EXPECT_EQ(length, 3);
    EXPECT_EQ(re.FindEx(two, &length), 0) << b;
    EXPECT_EQ(length, 4);
    EXPECT_EQ(re.Find("xzy"), -1) << b;  // never "any character" or a class
    EXPECT_EQ(re.Find("xy"), 0) << b;
    const char alone[] = {static_cast<char>(b), 0};
    EXPECT_EQ(CRegExp(alone).Find("a"), -1) << b;
    EXPECT_EQ(CRegExp(alone).Find(one), 1) << b;
  }
}

// Closures that would take exponential time by plain backtracking finish
// quickly, with the result backtracking would give.
TEST(RegExp, NestedClosuresStayPolynomial) {
  const std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 20; ++i) pattern += "a*";
  CRegExp re((pattern + "b").c_str());
  EXPECT_EQ(re.Find(text.c_str()), -1);
  EXPECT_EQ(re.MatchAt(text.c_str(), 0u), -1);
  CRegExp ok((pattern + "a$").c_str());
  int length = 0;
  EXPECT_EQ(ok.FindEx(text.c_str(), &length), 0);
  EXPECT_EQ(length, 20000);
}

// Random small patterns and texts against the plain backtracking matcher.
TEST(RegExp, AgreesWithBacktrackingOnRandomInput) {
  std::mt19937 rng(12345);
  const char patternBytes[] = "ab.*+?[]^$-\\x\nAB\xC1\xE1";
  const char textBytes[] = "abAB\n-x\xC1\xE1";
  auto pick = [&](const char* set, std::size_t n) { return set[rng() % n]; };
  int compared = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    std::string pattern, text;
    const int pl = 1 + static_cast<int>(rng() % 8), tl = static_cast<int>(rng() % 9);
    for (int i = 0; i < pl; ++i) pattern += pick(patternBytes, sizeof patternBytes - 1);
    for (int i = 0; i < tl; ++i) text += pick(textBytes, sizeof textBytes - 1);
    CRegExp re(pattern.c_str(), (rng() & 1) ? TRUE : FALSE);
    if (re.GetStatus() != CRegExp::Compiled) continue;
    for (std::size_t from = 0; from <= text.size() + 1; ++from) {
      regexp_reference::Budget budget;
      long refLength = 0;
      const long expected = regexp_reference::Find(re, text.c_str(), from, &refLength, budget);
      int length = 0;
      ASSERT_EQ(re.FindEx(text.c_str(), &length, static_cast<unsigned>(from)), expected)
          << "pattern [" << pattern << "] text [" << text << "] from " << from;
      if (expected >= 0) {
        ASSERT_EQ(length, refLength) << "pattern [" << pattern << "] text [" << text << "]";
      }
      if (from <= text.size()) {
        ASSERT_EQ(re.MatchAt(text.c_str(), static_cast<unsigned>(from)),
                  regexp_reference::MatchAt(re, text.c_str(), from, budget))
            << "pattern [" << pattern << "] text [" << text << "] offset " << from;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 50000);
}

}  // namespace
