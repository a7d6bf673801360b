/*
 * Checks the byte string against fixed inputs and expected bytes, from searching and editing
 * through escapes, code pages and archives to files and kept storage. Most tests walk a table of
 * cases, apply one operation to a fresh string and compare the result by size, so that embedded
 * NULs and bytes past the first NUL count. Small helpers turn strings into standard ones and back,
 * test the terminator, collect archive output and provide a scratch folder. The storage test at
 * the end depends on blocks kept for the whole process, so it empties that store before and after
 * its steps.
 */
#include "foundation/bytestring.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocator.h"

namespace {

// Copies by size, not up to the first NUL, so a comparison of the result sees every byte the
// string holds.
std::string Str(const CByteString& s) { return std::string(s.pBegin, s.GetSize()); }
// Passes the length along with the pointer; the constructor from a plain text would stop at the
// first NUL and lose the rest.
CByteString Bs(const std::string& s) { return CByteString(s.data(), static_cast<int>(s.size())); }

TEST(ByteString, EmbeddedNulCountsInSizeNotInComparisons) {
  CByteString s = Bs(std::string("a\0b", 3));
  EXPECT_EQ(s.GetSize(), 3u);
  EXPECT_TRUE(s.Equals("a"));
  EXPECT_TRUE(s == "a");
  EXPECT_FALSE(s != "a");
  EXPECT_FALSE(s.Equals(nullptr));
  EXPECT_EQ(s.Find("b"), 2);
  // The last item counts although no NUL within the size ends it: "a\0b" holds "a" and "b".
  EXPECT_EQ(s.CountItems(), 2u);
  EXPECT_STREQ(s.GetMultiItem(1), "b");
  // An item number past the last one yields the end of the string, where the terminator reads as
  // an empty text.
  EXPECT_STREQ(s.GetMultiItem(5), "");
}

// SameBytes compares every byte, the NULs too, where Equals stops at the first.
TEST(ByteString, SameBytesComparesPastNuls) {
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0b", 3), "a", false},
      {"", "", true},
      {"", std::string("\0", 1), false},
      {"abc", "abd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bs(c.a).SameBytes(Bs(c.b)), c.same) << c.a.size() << " against " << c.b.size() << " bytes";
    // Compared both ways round, since either side may be the longer one.
    EXPECT_EQ(Bs(c.b).SameBytes(Bs(c.a)), c.same);
  }
  // With both sizes 0 the answer comes before memcmp, so a string without storage does not hand it
  // a null pointer.
  EXPECT_TRUE(CByteString().SameBytes(Bs("")));
}

// The byte just past the end is a NUL inside the storage (no storage at all
// for a string that never had any).
bool KeepsTerminator(const CByteString& s) {
  if (!s.pBegin) return s.IsEmpty();
  // The limit is tested first, so the byte at the end is read only when it lies inside the
  // storage.
  return s.pEnd < s.pLimit && *s.pEnd == '\0';
}

TEST(ByteString, EveryChangeKeepsTheTerminator) {
  // Each case starts from a string whose whole storage holds 'x', so a stale
  // byte past the new end shows.
  struct Case {
    const char* what;
    std::function<void(CByteString&)> change;
    std::string expect;
  } cases[] = {
      {"filled to its capacity",
       [](CByteString& s) {
         s.RemoveAll();
         s.AppendText("abcdefgh");
       },
       "abcdefgh"},
      {"append one byte at a time",
       [](CByteString& s) {
         // Seventeen bytes on top of the sixteen present make 33, so the storage has to grow along
         // the way and the terminator has to move with each byte.
         for (char c : std::string("yyyyyyyyyyyyyyyyy")) s.AppendChar(c);
       },
       std::string(16, 'x') + std::string(17, 'y')},
      {"Truncate", [](CByteString& s) { s.Truncate(3); }, "xxx"},
      {"SetEnd", [](CByteString& s) { s.SetEnd(s.pBegin + 2); }, "xx"},
      {"RemoveAll", [](CByteString& s) { s.RemoveAll(); }, ""},
      {"RemoveAt", [](CByteString& s) { s.RemoveAt(1, 4); }, std::string(12, 'x')},
      {"RemoveTail", [](CByteString& s) { s.RemoveTail(5); }, std::string(11, 'x')},
      {"Pop", [](CByteString& s) { s.Pop(); }, std::string(15, 'x')},
      {"SetSize smaller", [](CByteString& s) { s.SetSize(4); }, "xxxx"},
      {"SetSize larger",
       [](CByteString& s) {
         s.SetSize(4);
         // Bytes 4 to 15 still held 'x' when the size was cut to 4, so growing to 40 must clear
         // them as well as the new room: 4 kept bytes and 36 NULs.
         s.SetSize(40);
       },
       "xxxx" + std::string(36, '\0')},
      {"SetCapacity below the size", [](CByteString& s) { s.SetCapacity(6); }, "xxxxxx"},
      {"InsertAt and Insert",
       [](CByteString& s) {
         s.Truncate(2);
         s.InsertAt('a', 0);
         // The end pointer is turned into offset 3 before anything is written, so it stays usable
         // even if the insertion moves the storage: "axx" becomes "axxb".
         s.Insert('b', s.pEnd);
       },
       "axxb"},
      {"Assign", [](CByteString& s) { s.Assign("ab", 2); }, "ab"},
      {"Assign a part of itself", [](CByteString& s) { s.Assign(s.pBegin + 10, 2); }, "xx"},
      {"TrimRight",
       [](CByteString& s) {
         // Two bytes at offset 14 are swapped for two others, which keeps the size at 16; the trim
         // then has exactly those two to remove.
         s.ReplaceAt("  ", 2, 14);
         s.TrimRight(" ");
       },
       std::string(14, 'x')},
      {"RemoveNonPrintable",
       [](CByteString& s) {
         s.ReplaceAt("\t\t", 2, 14);
         s.RemoveNonPrintable(FALSE);
       },
       std::string(14, 'x')},
      {"Format", [](CByteString& s) { s.Format("%s", "ab"); }, "ab"},
      {"Unescape",
       [](CByteString& s) {
         // The three bytes "%41" shrink to the single byte 0x41, 'A', so the end moves back by two
         // and the old tail must be cut off with a new terminator.
         s = "a%41";
         s.Unescape("%");
       },
       "aA"},
      {"copy", [](CByteString& s) { s = CByteString(s); }, std::string(16, 'x')},
      {"assignment into a full string",
       [](CByteString& s) {
         // The small string must first grow to take 16 bytes; the second assignment then copies
         // them back into a string that is already full.
         CByteString t(4, 0);
         t.AppendText("ab");
         t = s;
         s = t;
       },
       std::string(16, 'x')},
      {"sized construction", [](CByteString& s) { s = CByteString(4, 0, 4); }, std::string(4, '\0')},
  };
  for (const Case& c : cases) {
    CByteString s(16, 0);
    s.SetSize(16);
    // Fills up to the capacity rather than the size, which also overwrites the terminator. A
    // change that relies on an old NUL instead of writing its own therefore fails the check below.
    std::memset(s.pBegin, 'x', s.GetCapacity());
    c.change(s);
    EXPECT_EQ(Str(s), c.expect) << c.what;
    EXPECT_TRUE(KeepsTerminator(s)) << c.what;
  }

  // Bytes read straight into the free room up to the capacity, then the size
  // set over them: they are kept when the storage grows for the terminator.
  CByteString read(8, 0);
  read.AppendText("ab");
  const UINT room = read.GetCapacity();
  // Overwrites the NUL after "ab" and leaves no byte free. With a capacity of 8 the storage would
  // hold "ab" and six 'r'.
  std::memset(read.PtrAt(2), 'r', room - 2);
  // The new size equals the capacity, so there is no room for the terminator until the storage
  // grows. Bytes beyond the old size of 2 must survive that move.
  ASSERT_TRUE(read.SetSize(room));
  EXPECT_EQ(Str(read), "ab" + std::string(room - 2, 'r'));
  EXPECT_TRUE(KeepsTerminator(read));

  CByteString copy;
  {
    // Lives only in this inner block, so the copy checked after it must own its bytes. Four
    // characters in a requested capacity of 4 also leave no spare byte for the NUL.
    CByteString full(4, 0);
    full.AppendText("abcd");
    EXPECT_TRUE(full.IsTerminated());
    copy = full;
  }
  EXPECT_TRUE(KeepsTerminator(copy));

  // A loaded string is terminated too.
  std::vector<BYTE> stored = {4, 0, 0, 0, 'a', 'b', 'c', 'd'};
  // The stored form is a four-byte length, lowest byte first, and then the text without a
  // terminator, so loading has to add one.
  CMemFile mem(stored.data(), stored.size());
  CArchive ar(&mem, CArchive::load);
  CByteString loaded;
  ASSERT_TRUE(loaded.Load(ar));
  EXPECT_TRUE(KeepsTerminator(loaded));
  // The cast selects the const overload, which cannot create storage and returns what loading left
  // behind.
  EXPECT_STREQ(static_cast<const CByteString&>(loaded).c_str(), "abcd");
}

TEST(ByteString, ConstAccessOnlyReads) {
  CByteString full(4, 0);
  full.AppendText("abcd");
  const CByteString copy(full);
  // Remembers the storage address so that a reallocation by either const accessor would show.
  const char* before = copy.pBegin;
  EXPECT_STREQ(copy.c_str(), "abcd");
  EXPECT_STREQ(copy.GetText(), "abcd");
  EXPECT_EQ(copy.pBegin, before);
  const CByteString empty;
  EXPECT_STREQ(empty.c_str(), "");
  // Reading gave "" without allocating, so the begin pointer is still null.
  EXPECT_EQ(empty.pBegin, nullptr);
}

// Under the thread sanitizer: one const string read by several threads at
// once, as a shared default address is.
TEST(ByteStringThreads, SharedConstStringIsReadConcurrently) {
  CByteString built(8, 0);
  built.AppendText("http://127.0.0.1/");
  // One string is made by copying and the other from a text, so both ways of building are covered
  // before the threads start.
  const CByteString shared(built);
  const CByteString literal("http://127.0.0.1/");
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so the counters need no lock; they are read only after
  // the joins.
  std::vector<int> mismatches(6, 0);
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 2000; ++k) {
        if (std::strcmp(shared.c_str(), "http://127.0.0.1/") != 0) ++mismatches[t];
        if (!literal.Equals(shared.GetText())) ++mismatches[t];
      }
    });
  // The threads refer to locals of this test and must end before those go out of scope.
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// An empty pattern is found at the start offset when bytes remain there (3 in "abcde"), but not in
// an empty string. The end bound limits only where a match begins: "bc" in "abc" begins at 1, so
// an end of 2 admits it and an end of 1 does not.
TEST(ByteString, Find) {
  struct Case {
    const char* s;
    const char* text;
    UINT start, end;
    bool noCase;
    int result;
  } cases[] = {
      {"abcde", "", 3, CByteString::npos, false, 3},
      {"ab", "abc", 0, CByteString::npos, false, -1},  // longer than the string: no wrap
      {"", "", 0, CByteString::npos, false, -1},
      {"abc", "bc", 0, 2, false, 1},  // a match may end past the end bound
      {"abc", "bc", 0, 1, false, -1},
      {"abcabc", "abc", 1, CByteString::npos, false, 3},
      {"abcabc", "ABC", 1, CByteString::npos, true, 3},
      {"abcabc", "ABC", 0, CByteString::npos, false, -1},
      {"abc", "c", 7, CByteString::npos, false, -1},
      // Positions whose first byte matches but not the rest are passed over.
      {"abxabc", "abc", 0, CByteString::npos, false, 3},
      {"ABxaBC", "abc", 0, CByteString::npos, true, 3},
      {"xxABc", "abc", 0, CByteString::npos, true, 2},
      {"a-B-b", "-b", 0, CByteString::npos, true, 1},
      // Only a letter's two cases match it: not the byte 0x80 above either.
      {"\xE1\xC1@`a", "A", 0, CByteString::npos, true, 4},
      {"xab", "ab", 0, 1, false, -1},  // the first byte lies past the end bound
  };
  for (const Case& c : cases) {
    CByteString s(c.s);
    int r = c.noCase ? s.FindNoCase(c.text, c.start, c.end) : s.Find(c.text, c.start, c.end);
    EXPECT_EQ(r, c.result) << c.s << " / " << c.text;
  }
  EXPECT_TRUE(CByteString("Hello").ContainsNoCase("ELL"));
  EXPECT_FALSE(CByteString("Hello").Contains("ELL"));
}

// Only an edge that is itself a letter or digit is held to the rule. "-" is found at 0 in "-x-"
// although a letter follows, while "b:" fails in "ab:" because its 'b' touches 'a'. A rejected
// place does not end the search: "concat cat" goes on from 3 to 7.
TEST(ByteString, FindWord) {
  struct Case {
    const char* s;
    const char* text;
    int result;
  } cases[] = {
      {"a cat", "cat", 2}, {"concat cat", "cat", 7}, {"cats cat", "cat", 5}, {"cat", "cat", 0},
      {"x-cat", "cat", 2}, {"xcat", "cat", -1},      {"-x-", "-", 0},        {"ab:", "b:", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CByteString(c.s).FindWord(c.text), c.result) << c.s;
  EXPECT_EQ(CByteString("A CAT").FindWordNoCase("cat"), 2);
}

TEST(ByteString, CharAndSetSearches) {
  CByteString s("a.b.c/d");
  EXPECT_EQ(s.FindChar('.'), 1);
  EXPECT_EQ(s.FindChar('.', 2), 3);
  // The end bound is exclusive, so the dot at offset 1 is out of range here.
  EXPECT_EQ(s.FindChar('.', 0, 1), -1);
  EXPECT_EQ(s.FindLastChar('.'), 3);
  // An end of 3 shuts out the dot at offset 3, which leaves the one at 1.
  EXPECT_EQ(s.FindLastChar('.', 0, 3), 1);
  EXPECT_EQ(s.FindLastChar('a', 1), -1);
  // The earliest position in the string wins, not the order within the set: 'c' at 4 comes before
  // '/' at 5.
  EXPECT_EQ(s.FindOneOf("/c"), 4);
  EXPECT_EQ(s.FindLastOf("./"), 5);
  EXPECT_TRUE(s.ContainsOneOf("xyz/"));
  EXPECT_FALSE(s.ContainsOneOf(""));
  EXPECT_TRUE(s.HasChar('d'));
  CByteString nul = Bs(std::string("ab\0", 3));
  EXPECT_EQ(nul.FindOneOf("xyz"), -1);  // the set's NUL is no member
  // A NUL inside the size is an ordinary byte for this search, unlike in the set searches.
  EXPECT_EQ(nul.FindChar('\0'), 2);
}

TEST(ByteString, Comparisons) {
  CByteString s("Index.HTML");
  EXPECT_TRUE(s.EqualsNoCase("index.html"));
  EXPECT_TRUE(s.StartsWith("Ind"));
  EXPECT_FALSE(s.StartsWith("ind"));
  EXPECT_TRUE(s.StartsWithNoCase("ind"));
  EXPECT_TRUE(s.EndsWith(".HTML"));
  EXPECT_TRUE(s.EndsWithNoCase(".html"));
  // The lengths have to be compared first, because size minus text length would wrap around for a
  // text longer than the string.
  EXPECT_FALSE(s.EndsWith("a longer text than the string"));
  EXPECT_FALSE(s.StartsWith(nullptr));
  EXPECT_FALSE(s.EndsWith(nullptr));
  EXPECT_TRUE(s.EndsWithChar('L'));
  // The terminator past the end is not part of the value, so an empty string does not end with a
  // NUL.
  EXPECT_FALSE(CByteString().EndsWithChar('\0'));
}

TEST(ByteString, Editing) {
  CByteString s("world");
  EXPECT_EQ(s.PrependText("hello "), 0);
  s += "!";
  s.AppendChar('?');
  EXPECT_EQ(Str(s), "hello world!?");
  // The string has 13 bytes, so offset 100 is refused and the text stays as it was.
  EXPECT_EQ(s.InsertText("X", 100), -1);
  EXPECT_EQ(s.Insert("big ", 6), 6);
  EXPECT_EQ(Str(s), "hello big world!?");
  s.ReplaceAt("small", 3, 6);
  EXPECT_EQ(Str(s), "hello small world!?");
  // The count of 100 is cut to the 8 bytes that follow offset 11, so " world!?" goes and nothing
  // beyond the end is touched.
  s.ReplaceAt("", 100, 11);
  EXPECT_EQ(Str(s), "hello small");
  // Without regard to case the first match is the 'l' at 2; the result 3 is the offset just after
  // the one byte inserted.
  EXPECT_EQ(s.ReplaceOnce("L", "_", 0, CByteString::npos, FALSE), 3);
  EXPECT_EQ(Str(s), "he_lo small");
  EXPECT_EQ(s.ReplaceOnce("zz", "_"), -1);
  EXPECT_EQ(s.ReplaceChar('l', 'L'), 3);
  // The previous call turned three 'l' into 'L', and with the one 'e' that makes four bytes of the
  // set.
  EXPECT_EQ(s.ReplaceChars("Le", '-'), 4);
  EXPECT_EQ(Str(s), "h-_-o sma--");

  CByteString list;
  list.AddItem("b");
  list.PrependItem("a");
  list.AddItem("c");
  EXPECT_EQ(Str(list), std::string("a\0b\0c\0", 6));
  // The final NUL ends the third item and does not begin an empty fourth one.
  EXPECT_EQ(list.CountItems(), 3u);

  // Inserting a string into itself.
  CByteString self("ab");
  // Source and target share storage that may move or shift while the gap is opened, yet the
  // original "ab" must land between 'a' and 'b': "a", "ab", "b".
  self.InsertString(self, 1);
  EXPECT_EQ(Str(self), "aabb");
  self.AppendString(self);
  EXPECT_EQ(Str(self), "aabbaabb");
  self.Prepend(CByteString("<"));
  EXPECT_EQ(Str(self), "<aabbaabb");
  // The source begins one byte into the storage being overwritten, so the copy must cope with
  // overlap and must not free the storage before reading it.
  self = self.c_str() + 1;  // a text inside the string itself
  EXPECT_EQ(Str(self), "aabbaabb");
  self = self.c_str();
  EXPECT_EQ(Str(self), "aabbaabb");
  self = nullptr;
  EXPECT_TRUE(self.IsEmpty());
}

// Replacements may join with the text after them: in "abb", "ab" becomes "xa", giving "xab", and
// the "ab" made of the inserted 'a' and the next 'b' is replaced too, giving "xxa" and a count of
// 2. Matches lying wholly within inserted text are not taken, so "a" to "aa" comes to an end. An
// empty pattern changes nothing.
TEST(ByteString, Replace) {
  struct Case {
    const char* s;
    const char* pattern;
    const char* replacement;
    const char* result;
    int count;
  } cases[] = {
      {"aXa", "a", "aa", "aaXaa", 2}, {"abb", "ab", "xa", "xxa", 2}, {"aaaa", "aa", "b", "bb", 2},
      {"abc", "", "x", "abc", 0},     {"a.b.c", ".", "", "abc", 2},  {"xyz", "y", "yyy", "xyyyz", 1},
  };
  for (const Case& c : cases) {
    CByteString s(c.s);
    EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << c.s;
    EXPECT_EQ(Str(s), c.result) << c.s;
  }
}

TEST(ByteString, TrimAndRemove) {
  CByteString s(" \t ab c \r\n");
  // Three bytes go from each side, though the result counts only the trailing space, CR and LF.
  EXPECT_EQ(s.Trim(" \t\r\n"), 3);
  EXPECT_EQ(Str(s), "ab c");
  EXPECT_EQ(s.TrimLeft("a"), 1);
  EXPECT_EQ(s.TrimRight("xyz"), 0);
  EXPECT_EQ(Str(s), "b c");

  // Tab, NUL and LF go in either mode; 0x7F and 0xE9 go only when the flag is set. A leading NUL
  // must not end the scan, so the inputs carry their length.
  struct Case {
    std::string in;
    BOOL all;
    std::string out;
    int removed;
  } cases[] = {
      {"a\tb\xE9\x7F", FALSE, "ab\xE9\x7F", 1},
      {"a\tb\xE9\x7F", TRUE, "ab", 3},
      {std::string("\0x\n", 3), FALSE, "x", 2},
  };
  for (const Case& c : cases) {
    CByteString t = Bs(c.in);
    EXPECT_EQ(t.RemoveNonPrintable(c.all), c.removed);
    EXPECT_EQ(Str(t), c.out);
  }

  CByteString menu("&File &&Edit");
  EXPECT_EQ(menu.Remove("&"), 3);
  EXPECT_EQ(Str(menu), "File Edit");
  CByteString r("aaa");
  // Matches do not overlap: the first two bytes go and the single 'a' left is no match.
  EXPECT_EQ(r.Remove("aa"), 1);
  EXPECT_EQ(Str(r), "a");
  EXPECT_EQ(r.Remove(""), 0);
}

// The apostrophe, hyphen and parenthesis count as punctuation, so the letter after them becomes a
// capital. Byte 0xE9 does not, which keeps the 't' after it small. Only "Mcc" gets its inner
// capital, so "mcdab" becomes "Mcdab".
TEST(ByteString, TitleCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"mccab o'zed", "McCab O'Zed"},   {"mcdab", "Mcdab"}, {"OPEN WITH", "Open With"},
      {"print-to (x)", "Print-To (X)"}, {"", ""},           {"\xE9t\xE9", "\xE9t\xE9"},
  };
  for (const Case& c : cases) {
    CByteString s(c.in);
    s.MakeTitleCase();
    EXPECT_EQ(Str(s), c.out) << c.in;
  }
}

TEST(ByteString, Extensions) {
  struct Case {
    const char* in;
    BOOL stripped;
    const char* after;
    const char* ext;
  } cases[] = {
      {"dir.x\\file", FALSE, "dir.x\\file", ""},
      {"dir\\file.txt", TRUE, "dir\\file", "txt"},
      {"a/b.HTM", TRUE, "a/b", "htm"},
      {"a.b/c", FALSE, "a.b/c", ""},
      {"a\\b.c/d", TRUE, "a\\b", "c/d"},  // '/' is a separator only without any '\'
      {"noext", FALSE, "noext", ""},
  };
  for (const Case& c : cases) {
    CByteString s(c.in);
    // Read before the strip below, which cuts the extension off. The result is in lower case, so
    // "a/b.HTM" gives "htm".
    EXPECT_EQ(Str(s.GetExtension()), c.ext) << c.in;
    EXPECT_EQ(s.StripExtension(), c.stripped) << c.in;
    EXPECT_EQ(Str(s), c.after) << c.in;
  }
  EXPECT_STREQ(GetExtensionPtr("a.b.gz"), "gz");
  EXPECT_STREQ(GetExtensionPtr("abc"), "");
}

TEST(ByteString, Format) {
  struct Case {
    const char* format;
    const char* a1;
    const char* a2;
    const char* out;
  } cases[] = {
      {"%-20s|", "x", nullptr, "x                   |"},
      {"%5s|%s", "ab", "cd", "   ab|cd"},
      {"%.2s", "abcdef", nullptr, "ab"},
      {"100%% %s", "done", nullptr, "100% done"},
      {"%s and %s", "one", nullptr, "one and "},
      {"%d %s", "x", nullptr, "%d x"},  // not a string conversion: copied, no argument used
      {"tail %", nullptr, nullptr, "tail %"},
      {"%s", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    CByteString s;
    // The result is the number of bytes written, checked here against the expected text, including
    // the cases where an argument is missing or a conversion is copied.
    EXPECT_EQ(s.Format(c.format, c.a1, c.a2), static_cast<int>(std::strlen(c.out))) << c.format;
    EXPECT_EQ(Str(s), c.out) << c.format;
  }
  EXPECT_EQ(Str(FormatByteString("%s=%s;", "a", "b")), "a=b;");
  // Eight arguments, and a large width stays bounded by what is written.
  CByteString big;
  // The ninth conversion has no argument left and prints as empty, padded to its width: 8 digits
  // and 300 blanks make 308 bytes.
  big.Format("%s%s%s%s%s%s%s%s%300s", "1", "2", "3", "4", "5", "6", "7", "8");
  EXPECT_EQ(big.GetSize(), 308u);
}

// Decoded bytes are not decoded again: in "%2541" the "%25" becomes '%', and the "41" after it
// stays, giving "%41". Sequences with too few digits, or with bytes such as ':' just above '9',
// are left as they are.
TEST(ByteString, Escapes) {
  struct Case {
    const char* in;
    const char* out;
  } unescapes[] = {
      {"a%41b", "aAb"}, {"%4", "%4"}, {"%zz", "%zz"}, {"%:;", "%:;"}, {"%2541", "%41"},
      {"%4A", "J"},     {"%4a", "J"}, {"a%4", "a%4"}, {"%41", "A"},   {"", ""},
  };
  for (const Case& c : unescapes) {
    CByteString s(c.in);
    s.Unescape("%");
    EXPECT_EQ(Str(s), c.out) << c.in;
  }
  CByteString m("a=3Db=3d=3");
  // Both "=3D" and "=3d" become '='; the last "=3" lacks a second digit and stays.
  m.Unescape("=");
  EXPECT_EQ(Str(m), "a=b==3");
  CByteString w("xAB41");
  w.Unescape("ab");  // a longer prefix, matched without regard to case
  EXPECT_EQ(Str(w), "xA");
  CByteString e("it's \"q\"\n");
  e.EscapeChars("%", "'\"\n");
  EXPECT_EQ(Str(e), "it%27s %22q%22%0a");
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_GE(HexDigitValue('g'), 16);
  // Where char is signed this byte is negative, and it must still be reported as no digit.
  EXPECT_GE(HexDigitValue('\xFF'), 16);
}

TEST(ByteString, GetField) {
  const char* block =
      "HTTP/1.0 301 Moved\r\n"
      "Content-Location: /wrong\r\n"
      "X-Content-Type: x\r\n"
      "Location:   http://127.0.0.1/right \r\n"
      "Content-Type:  text/html\r\n"
      "Set-Cookie: a=1\r\n"
      "Set-Cookie: b=2\r\n"
      "X-High: \xE9t\xE9\r\n"
      "\r\n";
  // The block puts "Content-Location" before "Location" and "X-Content-Type" before
  // "Content-Type", so a search that ignored line starts would return the wrong value. The blank
  // after "right" is part of the expected value, since only leading blanks are skipped.
  CByteString h(block);
  struct Case {
    const char* name;
    BOOL high;
    const char* value;
  } cases[] = {
      {"location:", FALSE, "http://127.0.0.1/right "},
      {"content-type:", FALSE, "text/html"},
      {"set-cookie:", FALSE, "a=1"},
      {"x-high:", FALSE, "t"},
      {"x-high:", TRUE, "t\xE9"},  // leading bytes that are not printable are skipped
      {"missing:", FALSE, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(h.GetField(c.name, 0, CByteString::npos, c.high)), c.value) << c.name;
  // Searching from one byte past the first match finds the next header of the same name; its
  // offset then serves as the start for reading that field.
  int second = h.FindNoCase("set-cookie:", static_cast<UINT>(h.FindNoCase("set-cookie:")) + 1);
  EXPECT_EQ(Str(h.GetField("set-cookie:", static_cast<UINT>(second))), "b=2");

  // The very beginning of the string counts as the start of a line.
  EXPECT_EQ(Str(CByteString("Content-Type:  text/html\r\n").GetField("content-type:")), "text/html");
  EXPECT_EQ(Str(CByteString("XContent-Type: a").GetField("content-type:")), "");
  // A name inside another header's name is not that header.
  EXPECT_EQ(Str(CByteString("\r\nX-Content-Type: a").GetField("content-type:")), "");
  // An empty value ends at its own line break; skipping blanks must not run on into the next
  // header.
  EXPECT_EQ(Str(CByteString("Location:\r\nNext: v").GetField("location:")), "");
}

TEST(ByteString, Tokens) {
  CByteString s("  a, b  c");
  // Leading separators are skipped and a run of them counts as one, so "  a, b  c" has the tokens
  // "a", "b" and "c", numbered from 0.
  EXPECT_STREQ(s.GetTokenPtr(2, " ,"), "c");
  // The pointer form does not cut the token off: it shows the rest of the string, where GetToken
  // returns only the token.
  EXPECT_STREQ(s.GetTokenPtr(0, " ,"), "a, b  c");
  EXPECT_STREQ(s.GetTokenPtr(3, " ,"), "");
  EXPECT_EQ(Str(s.GetToken(1, " ,")), "b");
  EXPECT_EQ(Str(s.GetToken(9, " ,")), "");
}

TEST(ByteString, LooksLikeTextAndWide) {
  std::string sixteen(16, 'a');
  std::string two = sixteen, three = sixteen, nul = sixteen;
  // Two control bytes among sixteen are still accepted as text, three are not, and a single NUL is
  // enough to refuse.
  two[1] = two[5] = '\x01';
  three[1] = three[5] = three[9] = '\x02';
  nul[3] = '\0';
  EXPECT_TRUE(Bs(two).LooksLikeText(FALSE));
  EXPECT_FALSE(Bs(three).LooksLikeText(FALSE));
  EXPECT_FALSE(Bs(nul).LooksLikeText(TRUE));
  EXPECT_TRUE(Bs("\xE9\xE9\xE9").LooksLikeText(TRUE));
  EXPECT_FALSE(Bs("\xE9\xE9\xE9").LooksLikeText(FALSE));
  // Tab, CR and LF do not count against a text here, while HasControlChar below does report a tab.
  EXPECT_TRUE(Bs("a\tb\r\n").LooksLikeText(FALSE));
  EXPECT_TRUE(CByteString().LooksLikeText(FALSE));
  EXPECT_TRUE(Bs("a\tb").HasControlChar());
  EXPECT_FALSE(Bs("ab\xE9").HasControlChar());

  EXPECT_TRUE(Bs(std::string("a\0b\0", 4)).IsWide());
  EXPECT_FALSE(Bs("ab").IsWide());
  // A single byte has no second byte that could be other than zero, so nothing speaks against wide
  // text; the same holds for the empty string.
  EXPECT_TRUE(Bs("a").IsWide());
  EXPECT_TRUE(CByteString().IsWide());
}

TEST(ByteString, CodePages) {
  CByteString s("caf\xC3\xA9");
  ASSERT_TRUE(s.ToWide(65001));
  // Wide text is UTF-16 with the low byte first, so the two UTF-8 bytes C3 A9 become E9 00.
  EXPECT_EQ(Str(s), std::string("c\0a\0f\0\xE9\0", 8));
  EXPECT_TRUE(s.IsWide());
  ASSERT_TRUE(s.WideToCodePage(0));
  EXPECT_EQ(Str(s), "caf\xC3\xA9");
  CByteString bad("a\xFF");
  // 0xFF cannot occur in UTF-8, so the conversion fails, and it must leave the string as it was.
  EXPECT_FALSE(bad.ToWide(65001));
  EXPECT_EQ(Str(bad), "a\xFF");
  CByteString odd = Bs(std::string("a\0b", 3));  // odd last byte ignored
  ASSERT_TRUE(odd.WideToCodePage(0));
  EXPECT_EQ(Str(odd), "a");
  // The pairs read as 0x20AC and 0xD83D. The first becomes three UTF-8 bytes; the second, half of
  // a surrogate pair, becomes '?'.
  CByteString euro = Bs(std::string("\xAC\x20\x3D\xD8", 4));  // euro, then an unpaired surrogate
  ASSERT_TRUE(euro.WideToCodePage(0));
  EXPECT_EQ(Str(euro), "\xE2\x82\xAC?");
  CByteString empty;
  EXPECT_TRUE(empty.ToWide(65001));
  EXPECT_TRUE(empty.IsEmpty());
}

// Writes the string in both stored forms, one after the other, and returns the bytes.
std::vector<BYTE> StoreBytes(const CByteString& s) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    // Store is not a const member, so a copy is stored in place of the const argument.
    CByteString copy(s);
    EXPECT_TRUE(copy.Store(ar));
    StoreCountedText(ar, s);
    // The archive is closed, and leaves its scope, before the memory file gives up its bytes.
    ar.Close();
  }
  return mem.Detach();
}

TEST(ByteString, StoreAndLoad) {
  // The first form has a 32-bit length, lowest byte first; the counted form spends one byte on the
  // length 3. The NUL is stored as data in both.
  std::vector<BYTE> expect = {3, 0, 0, 0, 'a', 0, 'b', 3, 'a', 0, 'b'};
  EXPECT_EQ(StoreBytes(Bs(std::string("a\0b", 3))), expect);

  CMemFile mem(expect.data(), expect.size());
  CArchive ar(&mem, CArchive::load);
  // Starts with a value to show that loading replaces the contents and does not append to them.
  CByteString s("old");
  ASSERT_TRUE(s.Load(ar));
  EXPECT_EQ(Str(s), std::string("a\0b", 3));
  CByteString t;
  LoadCountedText(ar, t);
  EXPECT_EQ(Str(t), std::string("a\0b", 3));

  struct Case {
    const char* what;
    std::vector<BYTE> data;
  } cases[] = {
      {"length 100, 40 bytes",
       [] {
         std::vector<BYTE> b = {100, 0, 0, 0};
         // Four length bytes and 40 bytes of data, where the length promises 100.
         b.resize(44, 'x');
         return b;
       }()},
      {"length 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}},
      {"no length", {1, 0}},
  };
  for (const Case& c : cases) {
    CMemFile m(c.data.data(), c.data.size());
    CArchive in(&m, CArchive::load);
    CByteString u("previous");
    // A length that is cut short or exceeds the data must fail as a whole: neither the old value
    // nor a partial one remains, and no storage is held.
    EXPECT_FALSE(u.Load(in)) << c.what;
    EXPECT_TRUE(u.IsEmpty()) << c.what;
    EXPECT_EQ(u.GetCapacity(), 0u) << c.what;
  }
}

// A scratch folder with a unique name, removed with its contents when the object goes out of
// scope.
class TempDir {
 public:
  TempDir() {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char tmpl[] = "/tmp/netcrane-bs-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    // A test takes write permission away from the folder; without it the files inside could not be
    // deleted.
    chmod(path_.c_str(), 0700);
    std::system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const char* name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadAll(const std::string& path) {
  // Binary mode keeps the line ends exactly as they were written.
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(ByteString, SaveToFile) {
  TempDir dir;
  std::string path = dir.File("out.txt");
  // The lone LF gains a CR, the existing CR LF is not doubled, and the NUL ends the output
  // although the string has 13 bytes.
  CByteString s = Bs(std::string("a\nb\r\nc\0hidden", 13));
  ASSERT_TRUE(s.SaveToFile(path.c_str()));
  EXPECT_EQ(ReadAll(path), "a\r\nb\r\nc");
  ASSERT_TRUE(CByteString("\n\n").SaveToFile(path.c_str()));
  EXPECT_EQ(ReadAll(path), "\r\n\r\n");

  EXPECT_FALSE(s.SaveToFile(dir.File("no/such/dir/f").c_str()));
  EXPECT_FALSE(s.SaveToFile(""));
  // The superuser is not held back by permission bits, so this step would prove nothing there.
  if (geteuid() != 0) {
    // A folder that cannot be written: FALSE, and the old file is intact.
    chmod(dir.Path().c_str(), 0500);
    EXPECT_FALSE(CByteString("new").SaveToFile(path.c_str()));
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(ReadAll(path), "\r\n\r\n");
  }
  {
    // Writing fails part-way (file size limit): FALSE, and the old file is intact.
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with an error instead.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The text of
    // 5000 bytes is far over 100.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BOOL saved = CByteString(std::string(5000, 'z').c_str()).SaveToFile(path.c_str());
    // Limit and handler are put back before the checks, so that output of the test program itself
    // is not subject to them.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(path), "\r\n\r\n");
  }
  // A link is followed: the file it names is replaced, the link stays.
  std::string link = dir.File("link");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(CByteString("via link").SaveToFile(link.c_str()));
  struct stat st {};
  // Unlike stat, lstat looks at the link itself and so shows whether it was replaced by a plain
  // file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(path), "via link");
}

TEST(ByteString, AccessAndHelpers) {
  CByteString s("hello");
  EXPECT_EQ(Str(s.Mid(1, 3)), "ell");
  EXPECT_EQ(Str(s.Mid(3)), "lo");
  EXPECT_EQ(Str(s.Mid(9, 2)), "");
  EXPECT_EQ(*s.SafeAt(4), 'o');
  EXPECT_EQ(*s.SafeAt(5), 'h');
  // Without storage there is no first byte to fall back on, so the pointer must still lead to a
  // readable NUL.
  EXPECT_EQ(*CByteString().SafeAt(3), '\0');
  EXPECT_EQ(s.CountChar('l'), 2u);
  CByteString copy(s);
  EXPECT_EQ(copy.growBy, 32);
  // A null source sets the size but leaves the bytes unspecified, so only the size is checked.
  CByteString raw(nullptr, 4);
  EXPECT_EQ(raw.GetSize(), 4u);
  CByteString lower = LowerCopy("MiXeD");
  EXPECT_EQ(Str(lower), "mixed");
  std::ostringstream os;
  os << Bs(std::string("a\0b", 3));
  EXPECT_EQ(os.str(), std::string("a\0b", 3));

  EXPECT_EQ(SafeStrLen(nullptr), 0u);
  EXPECT_EQ(SafeStrChr("abc", '\0'), nullptr);
  EXPECT_STREQ(SafeStrChr("abc", 'b'), "bc");
  EXPECT_EQ(*StrEnd("abc"), '\0');
  EXPECT_EQ(StrToLong("123abc"), 123u);
  // The number needs more than 32 bits and is held at the maximum instead of wrapping.
  EXPECT_EQ(StrToLong("99999999999"), 0xFFFFFFFFu);
  EXPECT_EQ(StrToLong(nullptr), 0u);
  EXPECT_STREQ(StrIStr("Hello World", "WORLD"), "World");
  // "lo" matches at the end of the text, and the comparison must stop at the NUL there.
  EXPECT_EQ(StrIStr("Hello", "lox"), nullptr);
  EXPECT_EQ(StrIStr(nullptr, "a"), nullptr);
  EXPECT_TRUE(StrStartsWith("abc", "ab"));
  EXPECT_FALSE(StrStartsWith("abc", "AB"));
  EXPECT_TRUE(StrIStartsWith("abc", "AB"));
  EXPECT_FALSE(StrIStartsWith("a", "ab"));
}

}  // namespace

// Large storage let go is kept and taken again, already written: the bytes
// a string holds are its own, never those the block held before.
TEST(ByteStringStorage, LargeStorageIsKeptAndTakenAgain) {
  // Kept blocks outlive the strings that used them, so any left by earlier work would upset the
  // byte counts below.
  FreeKeptBlocks();
  CByteString page = Bs(std::string(300000, 'z'));
  // Kept only to compare addresses later; the page gives this storage up below.
  const char* block = page.PtrAt(0);
  const UINT capacity = page.GetCapacity();
  page.FreeForReuse();
  EXPECT_EQ(page.GetCapacity(), 0u);
  // This non-const call gives the string new storage for its NUL, so the capacity is checked
  // before it. That small request must leave the kept block alone, as the next check shows.
  EXPECT_STREQ(page.GetText(), "");
  EXPECT_EQ(KeptBlockBytes(), capacity);
  // Small storage is only freed.
  CByteString small("small");
  small.FreeForReuse();
  EXPECT_EQ(small.GetCapacity(), 0u);
  EXPECT_EQ(KeptBlockBytes(), capacity);

  // A body about to be read into it keeps what it has and its terminator.
  CByteString body("head");
  ASSERT_TRUE(body.ReserveToFill(280000));
  // The request of 280000 fits the block kept from the 300000-byte page, so the same address comes
  // back and "head" is copied into it.
  EXPECT_EQ(body.PtrAt(0), block);
  EXPECT_GE(body.GetCapacity(), 280000u);
  EXPECT_EQ(Str(body), "head");
  // The block still held 'z' here from the page, so the terminator must be written anew after the
  // copied text.
  EXPECT_EQ(*body.PtrAt(4), '\0');
  // The block now belongs to the string and no longer counts as kept.
  EXPECT_EQ(KeptBlockBytes(), 0u);
  // With nothing kept it gets exactly what it asks for; enough room is kept.
  CByteString other("head");
  ASSERT_TRUE(other.ReserveToFill(280000));
  EXPECT_EQ(other.GetCapacity(), 280000u);
  EXPECT_EQ(Str(other), "head");
  ASSERT_TRUE(other.ReserveToFill(1000));
  // A smaller request neither shrinks nor exchanges storage that is already large enough.
  EXPECT_EQ(other.GetCapacity(), 280000u);
  FreeKeptBlocks();
}
