#include "scanning/scantext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "platform/allocator.h"

namespace {

std::string Str(const CByteString& s) {
  return s.IsEmpty() ? std::string() : std::string(s.PtrAt(0), s.GetSize());
}

// The whole text, the buffer and its gap left as they are.
std::string All(CScanText& t) { return Str(t.Mid(0, t.GetSize())); }

// The whole text as Store hands it over, the buffer emptied.
std::string Stored(CScanText& t) {
  CByteString s;
  t.Store(s);
  EXPECT_EQ(t.GetSize(), 0u);
  return Str(s);
}

// Edits against a plain string doing the same: anywhere, in any order, and
// only ever ahead of the last one, as a scan makes them (the text after the
// gap then stays where it was given, also when the buffer grows). On a short
// text, and on a long one whose first edit lands far from either end and
// whose growths move a long text behind the gap.
// Edited in its own storage, the text may have room past its end or none.
TEST(ScanText, EditsAgreeWithAPlainString) {
  for (const int mode : {0, 1, 2}) {
    for (const bool forward : {false, true}) {
      for (const size_t length : {size_t{0}, size_t{300000}}) {
        SCOPED_TRACE(testing::Message()
                     << (forward ? "forward" : "anywhere") << " " << length << " mode " << mode);
        std::mt19937 rng(12345);
        std::string model = "<a href=x.htm>text</a>";
        for (size_t i = 0; model.size() < length; ++i) model += static_cast<char>('A' + i % 23);
        CByteString page(model.c_str());
        if (mode == 2) {
          ASSERT_TRUE(page.SetCapacity(page.GetSize() + 5000));
        }
        CScanText t;
        if (mode == 0) {
          t.Load(page);
        } else {
          t.LoadToEdit(page);
          ASSERT_TRUE(page.IsEmpty());
        }
        const int steps = length ? 600 : 3000;
        unsigned last = 0;  // the end of the last edit
        for (int step = 0; step < steps; ++step) {
          const unsigned size = static_cast<unsigned>(model.size());
          const unsigned p =
              forward ? std::min<unsigned>(size, last + rng() % (length ? 900 : 4)) : rng() % (size + 1);
          const unsigned old = std::min<unsigned>(rng() % 6, size - p);
          std::string text(rng() % (step % 100 == 0 ? 9000 : 12), static_cast<char>('a' + step % 26));
          t.Replace(p, old, text.data(), static_cast<UINT>(text.size()));
          model.replace(p, old, text);
          last = p + static_cast<unsigned>(text.size());
          ASSERT_EQ(t.GetSize(), model.size());
          // A forward scan reads the rest of the text from its place on.
          const unsigned q = rng() % (static_cast<unsigned>(model.size()) + 1);
          const unsigned from = forward ? std::max(q, last) : q;
          ASSERT_EQ(std::string(t.From(from)), model.substr(from)) << step;
          ASSERT_EQ(t.At(q), q < model.size() ? model[q] : 0);
          // Comparisons and copies of a few bytes there, wherever the gap lies.
          const std::string piece = model.substr(q, 1 + rng() % 5);
          std::string upper = piece;
          for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          ASSERT_EQ(t.StartsWithAt(q, piece.c_str(), FALSE), !piece.empty()) << step;
          ASSERT_TRUE(t.StartsWithAt(q, upper.c_str(), TRUE) || piece.empty()) << step;
          ASSERT_EQ(t.StartsWithAt(q, (piece + "!").c_str(), FALSE), false) << step;
          CByteString copy("stale");
          t.CopyTo(q, static_cast<UINT>(piece.size()), copy);
          ASSERT_EQ(std::string(copy.GetText()), piece) << step;
          const int hit = t.FindChar(model[0], 1, static_cast<UINT>(model.size()));
          ASSERT_EQ(hit, static_cast<int>(model.find(model[0], 1))) << step;
        }
        EXPECT_EQ(Stored(t), model);
      }
    }
  }
}

// A text edited in its own storage is given back in it, edited or not, as
// long as its edits fit in the room it had; not edited, with all that room.
TEST(ScanText, ATextEditedInPlaceKeepsItsStorage) {
  const std::string given = "<a href=a.htm>" + std::string(70000, 'x');
  struct Case {
    const char* name;
    UINT room, at, old, n;
  } const cases[] = {
      {"not edited", 0, 0, 0, 0},
      {"not edited, with room", 3000, 0, 0, 0},
      {"shrunk", 0, 8, 5, 1},
      {"grown into its room", 3000, 8, 5, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CByteString page(given.data(), static_cast<int>(given.size()));
    ASSERT_TRUE(page.SetCapacity(page.GetSize() + 1 + c.room));
    const char* storage = page.PtrAt(0);
    const UINT capacity = page.GetCapacity();
    CScanText t;
    t.LoadToEdit(page);
    const std::string text(c.n, 'e');
    if (c.old || c.n) t.Replace(c.at, c.old, text.data(), c.n);
    std::string model = given;
    model.replace(c.at, c.old, text);
    t.Store(page);
    EXPECT_EQ(Str(page), model);
    EXPECT_EQ(*page.PtrAt(page.GetSize()), 0);
    EXPECT_EQ(page.PtrAt(0), storage);
    EXPECT_EQ(page.GetCapacity(), capacity);
  }
}

// The first copy and each growth of a long text go into kept blocks where
// they serve, which hold the bytes of earlier pages: only the text's own
// bytes show, before and after Store, and the page it was loaded from is
// let go to be kept in its turn.
TEST(ScanText, TextsInKeptBlocksHoldOnlyTheirOwnBytes) {
  FreeKeptBlocks();
  for (const size_t size : {size_t{340} << 10, size_t{700} << 10, size_t{1400} << 10}) {
    void* dirty = std::malloc(size);
    std::memset(dirty, 'Z', size);
    KeepLargeBlock(dirty, size);
  }
  std::mt19937 rng(777);
  std::string model(300000, 'p');
  for (size_t i = 0; i < model.size(); i += 97) model[i] = '<';
  CByteString page(model.data(), static_cast<int>(model.size()));
  const size_t given = page.GetCapacity();
  CScanText t;
  t.Load(page);
  for (int step = 0; step < 400; ++step) {
    const unsigned size = static_cast<unsigned>(model.size());
    const unsigned p = rng() % (size + 1);
    const unsigned old = std::min<unsigned>(rng() % 6, size - p);
    // Insertions of 4,000 bytes or so, to grow it twice.
    const std::string text(step % 2 ? 4000 : 3, static_cast<char>('a' + step % 26));
    t.Replace(p, old, text.data(), static_cast<UINT>(text.size()));
    model.replace(p, old, text);
    ASSERT_EQ(std::string(t.From(size / 2)), model.substr(size / 2)) << step;
  }
  // The copy took the smallest, each growth the next, giving back the one
  // it grew out of.
  EXPECT_EQ(KeptBlockBytes(), size_t{1040} << 10);
  t.Store(page);
  EXPECT_EQ(Str(page), model);
  EXPECT_EQ(*page.PtrAt(page.GetSize()), 0);
  EXPECT_EQ(KeptBlockBytes(), (size_t{1040} << 10) + given) << "the page as given is kept";
  FreeKeptBlocks();
}

// A text in storage too large to be kept grows where it lies: the blocks
// kept for other pages stay kept (taken, one would be grown for the text and
// the text's own storage given back to the system).
TEST(ScanText, ATextTooLargeToKeepGrowsInItsOwnStorage) {
  FreeKeptBlocks();
  std::string model(kLargeBlockKept, 'q');
  for (size_t i = 0; i < model.size(); i += 89) model[i] = '<';
  CByteString page(model.data(), static_cast<int>(model.size()));
  CScanText t;
  t.Load(page);
  t.Insert(10, "first", 5);
  model.insert(10, "first");
  const size_t other = size_t{1} << 20;
  void* dirty = std::malloc(other);
  std::memset(dirty, 'Z', other);
  KeepLargeBlock(dirty, other);
  // More than the first block's room, in the middle and at the end.
  const std::string text(model.size() / 6, 'g');
  for (const size_t at : {model.size() / 2, model.size()}) {
    t.Insert(static_cast<UINT>(at), text.data(), static_cast<UINT>(text.size()));
    model.insert(at, text);
    ASSERT_EQ(std::string(t.From(0)), model);
  }
  EXPECT_EQ(KeptBlockBytes(), other);
  CByteString out;
  t.Store(out);
  EXPECT_EQ(Str(out), model);
  FreeKeptBlocks();
}

// The loaded text is read in place and never edited: until Store it is the
// page as it was given, whatever edits were made and however often the
// buffer grew. Store into it then gives the edited text, terminated.
TEST(ScanText, EditsLeaveTheLoadedTextAsItWas) {
  const std::string given = "<a href=a.htm><img src=b.gif>" + std::string(70000, 'x');
  struct Case {
    const char* name;
    UINT at, old, n;
  } const cases[] = {
      {"a deletion", 3, 5, 0},
      {"an insertion at the start", 0, 0, 3},
      {"an insertion at the end", static_cast<UINT>(given.size()), 0, 7},
      {"a replacement larger than the first gap", 9, 5, 20000},
  };
  for (const Case& c : cases) {
    CByteString page(given.c_str());
    CScanText t;
    t.Load(page);
    std::string model = given;
    const std::string text(c.n, 'N');
    for (int round = 0; round < 4; ++round) {
      t.Replace(c.at, c.old, text.data(), c.n);
      model.replace(c.at, c.old, text);
      ASSERT_EQ(Str(page), given) << c.name;
    }
    EXPECT_STREQ(t.From(0), model.c_str()) << c.name;
    t.Store(page);
    EXPECT_EQ(Str(page), model) << c.name;
    EXPECT_EQ(*page.PtrAt(page.GetSize()), 0) << c.name;
    EXPECT_EQ(t.GetSize(), 0u) << c.name;
  }
  // Unedited, Store leaves the loaded text or copies it into another.
  CByteString page(given.c_str());
  CScanText t;
  t.Load(page);
  EXPECT_STREQ(t.From(5), given.c_str() + 5);
  CByteString other("old");
  t.Store(other);
  EXPECT_EQ(Str(other), given);
  EXPECT_EQ(Str(page), given);
}

TEST(ScanText, SearchesSeeAcrossTheGap) {
  CScanText t;
  CByteString page("<!-- a --> <b>");
  t.Load(page);
  t.Replace(6, 0, "x", 1);  // the gap now splits the text
  EXPECT_EQ(t.Find("-->", 0, 100, FALSE), 8);
  EXPECT_EQ(t.Find("<B>", 0, 100, TRUE), 12);
  EXPECT_EQ(t.Find("<b>", 0, 12, FALSE), -1);  // may begin only before 12
  EXPECT_EQ(t.FindBackward("a", 20, 0, FALSE), 5);
  EXPECT_EQ(t.FindBackward("<!", 20, 1, FALSE), -1);
  EXPECT_EQ(t.FindChar('>', 0, 100), 10);
  EXPECT_FALSE(t.StartsWithAt(5, "AX", FALSE));
  EXPECT_TRUE(t.StartsWithAt(5, "AX", TRUE));
  EXPECT_EQ(std::string(t.Mid(4, 6).GetText()), " ax --");
  EXPECT_EQ(t.At(100), 0);
}

// Every window of a short text, with the gap at every place: a bounded
// search answers from its window alone.
TEST(ScanText, BoundedSearchesAnswerFromTheirWindow) {
  const std::string text = "a>b'c>>d'";
  for (UINT gap = 0; gap <= text.size(); ++gap) {
    CScanText t;
    CByteString page(text.c_str());
    t.Load(page);
    t.Replace(gap, 1, text.c_str() + std::min<size_t>(gap, text.size() - 1), gap < text.size() ? 1 : 0);
    ASSERT_EQ(All(t), text);
    for (UINT from = 0; from <= text.size(); ++from) {
      for (UINT to = from; to <= text.size(); ++to) {
        for (const char c : {'>', '\'', 'z'}) {
          const size_t hit = text.find(c, from);
          const int want = hit != std::string::npos && hit < to ? static_cast<int>(hit) : -1;
          ASSERT_EQ(t.FindChar(c, from, to), want) << gap << " " << from << " " << to << " " << c;
        }
        const size_t two = text.find(">>", from);
        const int want = two != std::string::npos && two < to ? static_cast<int>(two) : -1;
        ASSERT_EQ(t.Find(">>", from, to, FALSE), want) << gap << " " << from << " " << to;
      }
    }
  }
}

TEST(ScanText, EmptyText) {
  CScanText t;
  CByteString page;
  t.Load(page);
  EXPECT_STREQ(t.From(0), "");
  t.Insert(0, "ab", 2);
  EXPECT_EQ(All(t), "ab");
  EXPECT_EQ(Stored(t), "ab");
}

}  // namespace
