/*
 * Checks how addresses become numbered entries in the URL database and how the record table
 * beneath finds them again by key. The database tests go through Add and Find, which parse a text
 * against g_DefaultUrl and return an entry number, or -1 when there is none. Entry methods look
 * for their database in g_pUrlDatabase, not in the entry, so a test that reads an entry's texts
 * needs its database set there. The table tests build records with Init and need no database;
 * records filled in place must be followed by RebuildIndex before a lookup.
 */
#include "model/urldatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "tests/support/record_layout.h"
#include "tests/support/url_db.h"

namespace {

// Callers that expect FALSE in added clear it beforehand, so the check would also catch a call
// that set it wrongly without relying on AddUrl to reset it.
int Add(CUrlDatabase& db, const char* url, LONG parent, BOOL& added, LinkKind kind = LinkKind::Link) {
  return db.AddUrl(CUrlParts(url, g_DefaultUrl), kind, parent, added);
}

int Find(CUrlDatabase& db, const char* url) { return db.FindUrl(CUrlParts(url, g_DefaultUrl)); }

// The seeded numbers carry meaning: file number 0 is the empty name and MIME number 0 the unknown
// type, so a cleared record already names valid texts, and CUrlEntry::IsHtml compares the MIME
// number with 1 directly.
TEST(UrlDatabase, ClearedDatabaseIsSeeded) {
  CUrlDatabase db;
  ASSERT_EQ(db.FilePool.GetSize(), 2u);
  EXPECT_STREQ(db.FilePool.GetAt(0), "");
  EXPECT_STREQ(db.FilePool.GetAt(1), "index.htm");
  const char* mime[] = {"unknown", "text/html", "text/plain", "image/jpeg", "image/gif"};
  ASSERT_EQ(db.MimePool.GetSize(), 5u);
  for (UINT i = 0; i < 5; ++i) EXPECT_STREQ(db.MimePool.GetAt(i), mime[i]);
  EXPECT_EQ(db.HostPool.GetTextGrowBy(), 64 * 32);
  EXPECT_EQ(db.PathPool.GetTextGrowBy(), 1024 * 32);
  EXPECT_EQ(db.FilePool.GetTextGrowBy(), 1024 * 16);
  EXPECT_EQ(db.MimePool.GetTextGrowBy(), 64 * 16);
  EXPECT_TRUE(db.UrlTable.IsEmpty());
  EXPECT_EQ(db.OwnerThread, std::this_thread::get_id());
}

TEST(UrlDatabase, AddingOneAddressTwice) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  BOOL added = FALSE;
  int root = Add(db, "http://h.test/", -1, added);
  EXPECT_TRUE(added);
  added = FALSE;
  int page = Add(db, "http://h.test/a.htm", root, added);
  EXPECT_TRUE(added);
  EXPECT_EQ(Value(s[root].ChildCount), 1);
  added = FALSE;
  // A repeat answers with the first number and must not raise the parent's child count a second
  // time.
  EXPECT_EQ(Add(db, "http://h.test/a.htm", root, added), page);
  EXPECT_FALSE(added);
  EXPECT_EQ(Value(s[root].ChildCount), 1);
  // The first link's kind and parent stay.
  added = FALSE;
  EXPECT_EQ(Add(db, "http://h.test/a.htm", page, added, LinkKind::Image), page);
  EXPECT_EQ(Value(s[page].LinkKind), LinkKind::Link);
  EXPECT_EQ(Value(s[page].Parent), root);
  EXPECT_EQ(Find(db, "http://h.test/a.htm"), page);
  EXPECT_EQ(Find(db, "http://h.test/b.htm"), -1);
  EXPECT_EQ(Find(db, "http://other.test/a.htm"), -1);
  // Port and scheme are part of the key.
  added = FALSE;
  int other = Add(db, "http://h.test:8080/a.htm", root, added);
  EXPECT_TRUE(added);
  EXPECT_NE(other, page);
  EXPECT_NE(Add(db, "https://h.test/a.htm", root, added), page);
  // The three children are a.htm on the default port, the one on 8080 and the https one; the two
  // repeats counted for nothing.
  EXPECT_EQ(Value(s[root].ChildCount), 3);
  // An "index.htm" file shares the seeded file number.
  int index = Add(db, "http://h.test/index.htm", root, added);
  EXPECT_EQ(Value(s[index].FileNo), 1u);
}

// With http and https, the part from '#' on is dropped, so both forms share one entry. An ftp name
// keeps it as part of the file text, so f#1 and f#2 are two files.
TEST(UrlDatabase, FragmentsAndSchemes) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  BOOL added = FALSE;
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"http://h.test/p.htm#top", "http://h.test/p.htm#end", true},
      {"http://h.test/q.htm#top", "http://h.test/q.htm", true},
      {"https://h.test/p.htm#a", "https://h.test/p.htm", true},
      {"http://h.test/r.htm?x=1#a", "http://h.test/r.htm?x=1", true},
      {"ftp://h.test/f#1", "ftp://h.test/f#2", false},
      {"ftp://h.test/g#1", "ftp://h.test/g", false},
  };
  for (const auto& c : cases) {
    int a = Add(db, c.first, -1, added);
    int b = Add(db, c.second, -1, added);
    ASSERT_GE(a, 0) << c.first;
    ASSERT_GE(b, 0) << c.second;
    EXPECT_EQ(a == b, c.same) << c.first << " / " << c.second;
    EXPECT_EQ(Find(db, c.first), a);
  }
  // Both adds land on entries the loop made, so the file names show what was stored the first
  // time: '#' kept for ftp, cut for http.
  EXPECT_STREQ(s[Add(db, "ftp://h.test/f#1", -1, added)].GetFileName(), "f#1");
  EXPECT_STREQ(s[Add(db, "http://h.test/p.htm#z", -1, added)].GetFileName(), "p.htm");

  // News and mailto are never recorded; an empty value neither.
  UINT before = db.UrlTable.GetSize();
  for (const char* url : {"news:comp.lang.c", "mailto:someone@h.test"}) {
    added = FALSE;
    EXPECT_EQ(Add(db, url, 0, added), -1) << url;
    EXPECT_FALSE(added);
    EXPECT_EQ(Find(db, url), -1) << url;
  }
  EXPECT_EQ(db.AddUrl(CUrlParts(), LinkKind::Link, -1, added), -1);
  EXPECT_EQ(db.FindUrl(CUrlParts()), -1);
  EXPECT_EQ(db.UrlTable.GetSize(), before);
  // Other schemes stay in the table (judged later).
  EXPECT_GE(Add(db, "gopher://h.test/1", -1, added), 0);
  EXPECT_GE(Add(db, "c:/dir/file.htm", -1, added), 0);
}

// Addresses that differ in one text or value only, looked up again and
// again in turns: each is its own entry, found or added alike.
TEST(UrlDatabase, AddressesAlikeButForOnePartAreEntriesOfTheirOwn) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  // The first address is the base for the short ones. x.ht and x.html are a shorter and a longer
  // form of x.htm, so a comparison over the shorter length alone would merge them.
  const char* const urls[] = {
      "http://a.test/p/x.htm",
      "http://b.test/p/x.htm",
      "https://a.test/p/x.htm",
      "http://a.test:81/p/x.htm",
      "http://a.test/q/x.htm",
      "http://a.test/p/y.htm",
      "http://a.test/p/x.htm?1",
      "http://a.test/p/x.ht",
      "http://a.test/p/x.html",
      "http://a.test/p/",
      "http://a.test/",
      // Longer texts alike at both ends, unlike in their middle words.
      "http://www.a.test/p/x.htm",
      "http://www.b.test/p/x.htm",
      "http://a.test/abcdefghXjklmnopqr/x.htm",
      "http://a.test/abcdefghYjklmnopqr/x.htm",
      "http://a.test/p/0123456789abcdefXhijklmnop.htm",
      "http://a.test/p/0123456789abcdefYhijklmnop.htm",
  };
  std::map<std::string, int> numbers;
  BOOL added = FALSE;
  for (const char* url : urls) numbers[url] = Add(db, url, -1, added);
  // The map folds a text listed twice, so this size proves the list itself has no repeats before
  // the numbers are compared.
  ASSERT_EQ(numbers.size(), std::size(urls));
  std::set<int> distinct;
  for (const auto& [url, number] : numbers) distinct.insert(number);
  EXPECT_EQ(distinct.size(), std::size(urls));
  // Round 1 walks the list backwards: with 17 addresses, k = 0 takes index 16. Each address thus
  // follows a different neighbour, which matters because lookups remember the texts of the address
  // before and could mistake them for the next one's.
  for (int round = 0; round < 3; ++round) {
    for (size_t k = 0; k < std::size(urls); ++k) {
      const char* url = urls[round == 1 ? std::size(urls) - 1 - k : k];
      EXPECT_EQ(Find(db, url), numbers[url]) << url;
      added = FALSE;
      EXPECT_EQ(Add(db, url, 0, added), numbers[url]) << url;
      EXPECT_FALSE(added) << url;
    }
  }
  // What follows a '#' names no other entry.
  EXPECT_EQ(Find(db, "http://a.test/p/x.htm#part"), numbers["http://a.test/p/x.htm"]);
  EXPECT_EQ(db.UrlTable.GetSize(), std::size(urls));
}

TEST(UrlDatabase, AliasHostsAreStoredUnderTheStartingHost) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  int start = s.AddStart("http://www.site.test/");
  // The first text lists inclusions, the second aliases, separated by ';'. The wildcard has to
  // cover img.cdn.site.test below.
  s.Start(start).GetPatternSet()->SetTexts("", "mirror.site.test;*.cdn.site.test");
  BOOL added = FALSE;
  // The aliased addresses are added under page and not directly under entry 0, so the starting
  // address has to be found through page's ancestors.
  int page = Add(db, "http://www.site.test/a.htm", 0, added);
  int viaAlias = Add(db, "http://mirror.site.test/b.htm", page, added);
  EXPECT_STREQ(s[viaAlias].GetHost(), "www.site.test");
  EXPECT_EQ(Value(s[viaAlias].HostNo), Value(s[0].HostNo));
  int viaWildcard = Add(db, "http://img.cdn.site.test/c.gif", page, added, LinkKind::Image);
  EXPECT_STREQ(s[viaWildcard].GetHost(), "www.site.test");
  int unrelated = Add(db, "http://elsewhere.test/d.htm", page, added);
  EXPECT_STREQ(s[unrelated].GetHost(), "elsewhere.test");
  // The same address reached under its own name is the same entry.
  EXPECT_EQ(Add(db, "http://www.site.test/b.htm", page, added), viaAlias);
  // FindUrl is given no parent, yet it must reach the entry through the alias.
  EXPECT_EQ(Find(db, "http://mirror.site.test/b.htm"), viaAlias);
  // A new root (parent -1) has no starting address to take aliases from.
  int root = Add(db, "http://mirror.site.test/", -1, added);
  EXPECT_STREQ(s[root].GetHost(), "mirror.site.test");
}

TEST(UrlDatabase, ApplyServerAliasChecksTheEntry) {
  CScopedUrlDatabase s;
  s.AddStart("http://www.site.test/");
  s.Start(0).GetPatternSet()->SetTexts("", "alias.test");
  // The table holds entry 0 alone, so 1 is the first number past its end; the last two are the
  // highest and lowest 32-bit signed values. A refused entry number must leave the host text as it
  // was.
  for (LONG entry : {-1, 1, 0x7FFFFFFF, static_cast<LONG>(0x80000000u)}) {
    CByteString host("alias.test");
    EXPECT_FALSE(s.Db.ApplyServerAlias(host, entry)) << entry;
    EXPECT_EQ(std::string(host.GetText()), "alias.test");
  }
  CByteString host("alias.test");
  EXPECT_TRUE(s.Db.ApplyServerAlias(host, 0));
  EXPECT_EQ(std::string(host.GetText()), "www.site.test");
  // No starting addresses at all: nothing to apply.
  CScopedUrlDatabase bare;
  // Entry 0 exists here, so the refusal comes from the empty list of starting addresses and not
  // from a bad number.
  bare.Add("http://h.test/");
  CByteString h("alias.test");
  EXPECT_FALSE(bare.Db.ApplyServerAlias(h, 0));
}

TEST(UrlDatabase, PlaceholderIsTakenUpAgain) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  BOOL added = FALSE;
  int root = Add(db, "http://h.test/", -1, added);
  int other = Add(db, "http://h.test/other.htm", root, added);
  int held = Add(db, "http://h.test/held.htm", root, added, LinkKind::Image);
  // A placeholder keeps its record, number and parent but is hidden from FindUrl.
  s[held].Status = UrlStatus::Placeholder;
  s[held].Size = 77;
  EXPECT_EQ(Find(db, "http://h.test/held.htm"), -1);
  EXPECT_FALSE(s[held].IsRoot());
  added = FALSE;
  // Taking up a placeholder counts as adding: the number stays, the status returns to Untried, and
  // kind and parent come from the new link. A plain repeat would keep the first link's.
  EXPECT_EQ(Add(db, "http://h.test/held.htm", other, added, LinkKind::Frame), held);
  EXPECT_TRUE(added);
  EXPECT_EQ(Value(s[held].Status), UrlStatus::Untried);
  EXPECT_EQ(Value(s[held].LinkKind), LinkKind::Frame);
  EXPECT_EQ(Value(s[held].Parent), other);
  EXPECT_EQ(Find(db, "http://h.test/held.htm"), held);
}

TEST(UrlDatabase, EntryLimitTurnsAddIntoLookup) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  EXPECT_EQ(db.GetEntryLimit(), 40000000u);
  db.SetEntryLimit(3);
  BOOL added = FALSE;
  int a = Add(db, "http://h.test/a", -1, added);
  Add(db, "http://h.test/b", a, added);
  EXPECT_FALSE(db.IsFull());
  Add(db, "http://h.test/c", a, added);
  EXPECT_TRUE(db.IsFull());
  UINT paths = db.PathPool.GetSize(), files = db.FilePool.GetSize(), hosts = db.HostPool.GetSize();
  added = FALSE;
  // The first address would need new path and file texts, the second a new host. A refusal that
  // came only after storing them would show in the pool sizes compared below.
  EXPECT_EQ(Add(db, "http://h.test/new/d", a, added), -1);
  EXPECT_EQ(Add(db, "http://new.test/", -1, added), -1);
  EXPECT_FALSE(added);
  EXPECT_EQ(Add(db, "http://h.test/b", a, added), 1);
  EXPECT_FALSE(added);
  EXPECT_EQ(db.UrlTable.GetSize(), 3u);
  // Nothing grows while the table is full.
  EXPECT_EQ(db.PathPool.GetSize(), paths);
  EXPECT_EQ(db.FilePool.GetSize(), files);
  EXPECT_EQ(db.HostPool.GetSize(), hosts);
  EXPECT_EQ(Value(s[a].ChildCount), 2);
}

// Lookups remember the texts of the address before; once the pools have
// let their numbers go, a remembered number names nothing.
TEST(UrlDatabase, LookupsAfterThePoolsWereEmptied) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  BOOL added = FALSE;
  ASSERT_EQ(Add(db, "http://a.test/p/x", -1, added), 0);
  ASSERT_EQ(Find(db, "http://a.test/p/x"), 0);
  // The add and the lookup just before leave this very address remembered, so asking for it right
  // after Clear would give 0 instead of -1 if the remembered numbers were still believed.
  db.Clear();
  EXPECT_EQ(Find(db, "http://a.test/p/x"), -1);
  added = FALSE;
  ASSERT_EQ(Add(db, "http://a.test/p/x", -1, added), 0);
  EXPECT_TRUE(added);
  EXPECT_STREQ(s[0].GetUrl().GetText(), "http://a.test/p/x");
  EXPECT_EQ(Find(db, "http://a.test/p/x"), 0);
}

TEST(UrlDatabase, HostNumbersStopAt0xFFFE) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  // Names in ascending order go to the end of the pool's index.
  char host[32];
  // MaxHostNo is itself a usable number, so the loop stores 0xFFFF names, numbered 0 to 0xFFFE
  // (65534).
  for (UINT i = 0; i <= CUrlDatabase::MaxHostNo; ++i) {
    // Five digits with leading zeros make text order follow number order: h00009 sorts before
    // h00010.
    std::snprintf(host, sizeof host, "h%05u.test", i);
    ASSERT_EQ(db.HostPool.Add(host), static_cast<int>(i));
  }
  BOOL added = FALSE;
  int last = Add(db, "http://h65534.test/", -1, added);
  ASSERT_GE(last, 0);
  EXPECT_EQ(Value(s[last].HostNo), 0xFFFE);
  added = FALSE;
  // A new host would need number 0xFFFF, one past the limit. The add must fail without leaving the
  // name in the pool, while hosts already there still accept entries.
  EXPECT_EQ(Add(db, "http://z-one-too-many.test/", -1, added), -1);
  EXPECT_FALSE(added);
  EXPECT_EQ(db.HostPool.GetSize(), 0xFFFFu);
  EXPECT_GE(Add(db, "http://h00000.test/x", -1, added), 0);
}

TEST(UrlDatabase, ChildCountHoldsAtItsLimit) {
  CScopedUrlDatabase s;
  BOOL added = FALSE;
  int root = Add(s.Db, "http://h.test/", -1, added);
  // The first child brings the count to 0xFFFF. The second would need 0x10000, which cut to 16
  // bits is 0, so the count has to stay where it is.
  s[root].ChildCount = 0xFFFE;
  Add(s.Db, "http://h.test/1", root, added);
  Add(s.Db, "http://h.test/2", root, added);
  EXPECT_EQ(Value(s[root].ChildCount), 0xFFFF);
}

TEST(UrlDatabase, ServerDataByHostNumber) {
  CUrlDatabase db;
  EXPECT_EQ(db.GetServerAddress(3), 0u);
  db.SetServerAddress(3, 0x0100007F);
  EXPECT_EQ(db.GetServerAddress(3), 0x0100007Fu);
  EXPECT_EQ(db.GetServerAddress(2), 0u);
  // Cut to 16 bits this number would be 0 and overwrite the address of host 0, so it has to be
  // refused whole.
  db.SetServerAddress(0x10000, 1);  // no such host number
  EXPECT_EQ(db.GetServerAddress(0x10000), 0u);
  db.ClearServerAddresses();
  EXPECT_EQ(db.GetServerAddress(3), 0u);

  EXPECT_EQ(db.GetRobotsText(1), nullptr);
  db.SetRobotsText(1, CByteString("/private\n"));
  ASSERT_NE(db.GetRobotsText(1), nullptr);
  EXPECT_EQ(std::string(db.GetRobotsText(1)->GetText()), "/private\n");
  // Storing a text for host 1 gives none to host 0 below it; that still reads as null, as does a
  // number far past the end.
  EXPECT_EQ(db.GetRobotsText(0), nullptr);
  EXPECT_EQ(db.GetRobotsText(500), nullptr);
}

TEST(UrlDatabase, EntriesReachServerData) {
  CScopedUrlDatabase s;
  int n = s.Add("http://h.test/x");
  s.Db.SetServerAddress(s[n].HostNo, 0x0100007F);
  s.Db.SetRobotsText(s[n].HostNo, CByteString("/x\n"));
  EXPECT_EQ(s[n].GetCachedAddress(), 0x0100007Fu);
  ASSERT_NE(s[n].GetRobotsExclusions(), nullptr);
  EXPECT_EQ(std::string(s[n].GetRobotsExclusions()->GetText()), "/x\n");
}

TEST(UrlDatabase, NameChecksums) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  EXPECT_TRUE(db.AddNameCrc(30));
  EXPECT_TRUE(db.AddNameCrc(10));
  EXPECT_TRUE(db.AddNameCrc(20));
  EXPECT_FALSE(db.AddNameCrc(10));
  ASSERT_EQ(db.NameCrcs.GetSize(), 3u);
  EXPECT_EQ(db.NameCrcs.ToVector()[0], 10u);
  EXPECT_EQ(db.NameCrcs.ToVector()[2], 30u);
  EXPECT_TRUE(db.HasNameCrc(20));
  EXPECT_FALSE(db.HasNameCrc(25));

  // Stored from its blocks, a set of many blocks writes the bytes of its
  // vector form.
  CNameCrcSet many;
  std::mt19937 random(5);
  for (int i = 0; i < 20000; ++i) many.Add(static_cast<DWORD>(random()));
  auto stored = [](auto&& store) {
    CMemFile f;
    {
      // The archive may hold buffered output until it is closed, so it is closed and gone before
      // the file's bytes are taken.
      CArchive ar(&f, CArchive::store);
      EXPECT_TRUE(store(ar));
      ar.Close();
    }
    return f.Detach();
  };
  EXPECT_EQ(stored([&](CArchive& ar) { return many.Store(ar); }),
            stored([&](CArchive& ar) { return many.ToVector().Store(ar); }));

  int a = s.Add("http://h.test/a");
  int b = s.Add("http://h.test/b");
  int c = s.Add("http://h.test/c");
  int d = s.Add("http://h.test/d");
  s[a].NameVariant = 1;
  s[b].NameVariant = -2;
  s[c].NameVariant = 0;  // no local name: not counted
  s[d].NameVariant = 3;
  std::map<int, DWORD> crcs = {{a, 500}, {b, 400}, {c, 300}, {d, 500}};  // d shares a's name
  // The rebuild drops the 10, 20 and 30 added above. Entry c is left out for its variant 0, the
  // negative variant of b counts, and a and d share 500, which leaves 400 and 500.
  db.RebuildNameCrcs([&](const CUrlEntry& e) { return crcs[e.GetIndex()]; });
  ASSERT_EQ(db.NameCrcs.GetSize(), 2u);
  EXPECT_EQ(db.NameCrcs.ToVector()[0], 400u);
  EXPECT_EQ(db.NameCrcs.ToVector()[1], 500u);
  EXPECT_FALSE(db.HasNameCrc(30));
}

// Names arrive in no order and by the million: the set must stay one
// sorted set without repeats however the additions fall across its blocks.
TEST(UrlDatabase, NameChecksumsInAnyOrderStayOneSortedSet) {
  CScopedUrlDatabase s;
  CUrlDatabase& db = s.Db;
  std::mt19937 random(7);
  std::set<DWORD> expected;
  for (int i = 0; i < 20000; ++i) {
    // A narrow range makes repeats common; a run of rising numbers fills
    // blocks at their ends.
    const DWORD crc = i < 5000 ? static_cast<DWORD>(i) * 3 : random() % 40000;
    // The std::set serves as the model: its insert tells whether the value was new, and AddNameCrc
    // must agree at every step.
    EXPECT_EQ(db.AddNameCrc(crc), expected.insert(crc).second ? TRUE : FALSE) << crc;
  }
  const CVector<DWORD> all = db.NameCrcs.ToVector();
  ASSERT_EQ(all.GetSize(), expected.size());
  UINT i = 0;
  for (DWORD crc : expected) {
    ASSERT_EQ(+all[i++], crc);
  }
  // The values stored are all below 40000, so the last two probes lie beyond the end of the set.
  for (DWORD probe : {0u, 1u, 39999u, 40000u, 0xFFFFFFFFu})
    EXPECT_EQ(db.HasNameCrc(probe), expected.count(probe) ? TRUE : FALSE) << probe;
}

TEST(UrlDatabase, TakeFromMovesEverythingAndReseedsTheOther) {
  CScopedUrlDatabase s;
  CUrlDatabase fresh;
  // Entry methods resolve through the global, so it points at fresh while fresh is filled. It is
  // set back before s.Db is used, and must not keep pointing at fresh, which is destroyed before
  // s.
  g_pUrlDatabase = &fresh;
  BOOL added = FALSE;
  int root = Add(fresh, "http://new.test/", -1, added);
  fresh.StartAddresses.Append(CStartAddress(0, 1, "", "", "New", 2, 0, static_cast<DWORD>(root)));
  fresh.StartAddresses[0].GetPatternSet()->SetTexts("http://new.test/*", "");
  fresh.TextStore.AddItem("area");
  fresh.SetServerAddress(0, 7);
  fresh.SetRobotsText(0, CByteString("/x\n"));
  fresh.AddNameCrc(9);
  fresh.PageTargets.Append(CIdPair(1, 2));
  fresh.TargetPages.Append(CIdPair(2, 1));
  g_pUrlDatabase = &s.Db;
  // An entry already in the target shows that TakeFrom replaces and does not merge: the table ends
  // with one entry, and number 0 means new.test.
  Add(s.Db, "http://old.test/", -1, added);

  s.Db.TakeFrom(fresh);
  EXPECT_EQ(s.Db.UrlTable.GetSize(), 1u);
  EXPECT_STREQ(s.Db.UrlTable[0].GetHost(), "new.test");
  EXPECT_EQ(Find(s.Db, "http://new.test/"), 0);
  EXPECT_EQ(Find(s.Db, "http://old.test/"), -1);
  EXPECT_EQ(s.Db.StartAddresses.GetSize(), 1u);
  EXPECT_EQ(s.Db.PatternSets.GetSize(), 1u);
  EXPECT_EQ(s.Db.StartAddresses[0].GetInclusions()->GetSize(), 1u);
  EXPECT_EQ(s.Db.TextStore.CountItems(), 1u);
  EXPECT_EQ(s.Db.GetServerAddress(0), 7u);
  EXPECT_NE(s.Db.GetRobotsText(0), nullptr);
  EXPECT_TRUE(s.Db.HasNameCrc(9));
  EXPECT_EQ(s.Db.PageTargets.GetSize(), 1u);
  EXPECT_EQ(s.Db.TargetPages[0].first, 2u);

  // The source must end up like a newly cleared database, not merely empty: the two file names and
  // five MIME types are seeded again, and numbering restarts at 0.
  EXPECT_TRUE(fresh.UrlTable.IsEmpty());
  EXPECT_TRUE(fresh.StartAddresses.IsEmpty());
  EXPECT_TRUE(fresh.PatternSets.IsEmpty());
  EXPECT_TRUE(fresh.PageTargets.IsEmpty());
  EXPECT_EQ(fresh.FilePool.GetSize(), 2u);
  EXPECT_EQ(fresh.MimePool.GetSize(), 5u);
  EXPECT_EQ(fresh.HostPool.GetSize(), 0u);
  // The fresh one still works.
  EXPECT_EQ(Add(fresh, "http://again.test/", -1, added), 0);
}

// ---- the table

TEST(UrlTable, KeyOrder) {
  auto key = [](BYTE scheme, WORD host, DWORD path, DWORD file, WORD port) {
    CUrlEntry e;
    e.Init(scheme, host, path, file, port, LinkKind::Link, -1);
    return e;
  };
  // In the first four cases the later fields are 9 against 0, opposite to the expected order, so a
  // comparison that weighed them too early would fail. In the unsigned cases, 0xFFFF read as a
  // signed 16-bit value would be -1 and sort before 1.
  const struct {
    CUrlEntry a, b;
    int order;
  } cases[] = {
      {key(1, 9, 9, 9, 9), key(2, 0, 0, 0, 0), -1},  // scheme first
      {key(1, 2, 9, 9, 9), key(1, 3, 0, 0, 0), -1},  // then host
      {key(1, 2, 3, 9, 9), key(1, 2, 4, 0, 0), -1},  // then path
      {key(1, 2, 3, 4, 9), key(1, 2, 3, 5, 0), -1},  // then file
      {key(1, 2, 3, 4, 80), key(1, 2, 3, 4, 81), -1},
      {key(1, 0xFFFF, 0, 0, 0), key(1, 1, 0, 0, 0), 1},  // unsigned
      {key(1, 1, 0xFFFFFFFF, 0, 0), key(1, 1, 1, 0, 0), 1},
      {key(1, 2, 3, 4, 5), key(1, 2, 3, 4, 5), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CUrlTable::CompareKeys(c.a, c.b), c.order);
    EXPECT_EQ(CUrlTable::CompareKeys(c.b, c.a), -c.order);
  }
  // Fields beyond the key do not count.
  CUrlEntry x = key(1, 2, 3, 4, 5), y = x;
  y.Parent = 7;
  y.Status = 404;
  y.LinkKind = LinkKind::Image;
  EXPECT_EQ(CUrlTable::CompareKeys(x, y), 0);
}

TEST(UrlTable, EveryKeyFieldTellsEntriesApartAndNoOtherDoes) {
  auto key = [](BYTE scheme, WORD host, DWORD path, DWORD file, WORD port) {
    CUrlEntry e;
    e.Init(scheme, host, path, file, port, LinkKind::Link, -1);
    return e;
  };
  // The last two keys hold the same numbers as the first in swapped fields, so their field sums
  // are equal: an index that merely adds up the fields would have to tell them apart by comparing.
  const CUrlEntry keys[] = {
      key(1, 2, 3, 4, 80),          key(7, 2, 3, 4, 80),          key(1, 0xFFFE, 3, 4, 80),
      key(1, 2, 0xFFFFFFFF, 4, 80), key(1, 2, 3, 0xFFFFFFFF, 80), key(1, 2, 3, 4, 0xFFFF),
      key(1, 2, 4, 3, 80),  // path and file swapped
      key(1, 3, 2, 4, 80),  // host and path swapped
  };
  CUrlTable table;
  for (UINT i = 0; i < std::size(keys); ++i) EXPECT_EQ(table.FindOrAdd(keys[i]), static_cast<int>(i));
  for (UINT i = 0; i < std::size(keys); ++i) {
    CUrlEntry other = keys[i];
    other.Parent = 9;
    other.Status = 404;
    other.LinkKind = LinkKind::Image;
    other.Flags = 0x10;
    EXPECT_EQ(table.Find(other), static_cast<int>(i));
  }
}

TEST(UrlTable, EqualKeysOfADamagedFileAnswerWithTheLowestNumber) {
  // Raw records as a file gives them, each key three times over, then
  // enough new ones that the index grows several times.
  CUrlTable table;
  const UINT count = 3000;
  ASSERT_TRUE(table.SetSize(count));
  // As 7 and 1000 share no factor, each run of 1000 records takes every path number once, so
  // records i, i + 1000 and i + 2000 have equal keys.
  for (UINT i = 0; i < count; ++i) table[i].Init(1, 1, (i * 7) % 1000, 0, 80, LinkKind::Link, -1);
  // Init writes to the records directly, past the index, so no lookup can rely on the index before
  // this.
  table.RebuildIndex();
  // Host 2 keeps these keys apart from the raw ones under host 1, so each is new and takes the
  // next number.
  for (DWORD i = 0; i < 20000; ++i) {
    CUrlEntry e;
    e.Init(1, 2, i, 0, 80, LinkKind::Link, -1);
    ASSERT_EQ(table.FindOrAdd(e), static_cast<int>(count + i));
  }
  for (UINT i = 0; i < count; ++i) {
    // Path 7, for example, gives 7 * 143 = 1001, so 1: record 1 is the first with path 7, ahead of
    // 1001 and 2001.
    const int lowest = static_cast<int>(((table[i].PathNo * 143) % 1000));  // 7 * 143 = 1 (mod 1000)
    ASSERT_EQ(table.Find(table[i]), lowest) << i;
    ASSERT_EQ(table.FindOrAdd(table[i]), lowest) << i;
  }
  EXPECT_EQ(table.GetSize(), count + 20000);
}

TEST(UrlTable, ManyKeysInAnyOrderAreFoundByNumber) {
  CUrlTable table;
  std::mt19937 rng(11);
  std::map<std::tuple<int, int, int, int>, int> expected;
  for (int i = 0; i < 30000; ++i) {
    CUrlEntry e;
    // There are 6 * 300 * 40 = 72000 possible keys, so 30000 draws bring both new keys and
    // repeats.
    int host = static_cast<int>(rng() % 6), path = static_cast<int>(rng() % 300),
        file = static_cast<int>(rng() % 40);
    e.Init(1, static_cast<WORD>(host), static_cast<DWORD>(path), static_cast<DWORD>(file), 80, LinkKind::Link,
           -1);
    auto k = std::make_tuple(host, path, file, 80);
    int number = table.FindOrAdd(e);
    auto it = expected.find(k);
    if (it == expected.end()) {
      EXPECT_EQ(number, static_cast<int>(expected.size()));
      expected.emplace(k, number);
    } else {
      EXPECT_EQ(number, it->second);
    }
  }
  EXPECT_EQ(table.GetSize(), expected.size());
  for (const auto& [k, number] : expected) {
    // Kind and parent differ here from the stored record on purpose, since only the key may decide
    // the lookup.
    CUrlEntry e;
    e.Init(1, static_cast<WORD>(std::get<0>(k)), static_cast<DWORD>(std::get<1>(k)),
           static_cast<DWORD>(std::get<2>(k)), 80, LinkKind::None, 0);
    ASSERT_EQ(table.Find(e), number);
  }
  // Records never moved relative to their numbers.
  for (const auto& [k, number] : expected)
    ASSERT_EQ(Value(table[static_cast<UINT>(number)].PathNo), static_cast<DWORD>(std::get<1>(k)));
  EXPECT_EQ(table.IndexOf(table.GetAt(5)), 5);
  CUrlEntry outside;
  EXPECT_EQ(table.IndexOf(&outside), -1);
}

TEST(UrlTable, ALargeTableHoldsLittleRoomBeyondItsRecords) {
  // Every record of the room is written when the table grows, so a large
  // project pays for all of it: at most a 24th more than its records (and
  // the grow-by), with the index, at every size.
  CUrlTable table;
  for (DWORD i = 0; i < 300000; ++i) {
    CUrlEntry e;
    // Splitting i this way makes each key new: 12345 becomes path 123, file 45.
    e.Init(1, 1, i / 100, i % 100, 80, LinkKind::Link, -1);
    ASSERT_EQ(table.FindOrAdd(e), static_cast<int>(i));
    if (i % 1000 == 999) {
      const std::size_t records = std::size_t{i + 1} * sizeof(CUrlEntry);
      // In a small table the grow-by is the larger allowance; a 24th of the records takes over
      // once they exceed 24 times the grow-by.
      const std::size_t room =
          std::max<std::size_t>(records / 24, CUrlTable::DefaultGrowBy * sizeof(CUrlEntry));
      // The index: 4-byte slots, at most 1.8 a number.
      ASSERT_LE(table.GetMemoryBytes(), records + room + std::size_t{i + 1} * 72 / 10) << i;
    }
  }
}

TEST(UrlTable, StoreLoadAndRebuild) {
  CUrlTable table;
  for (DWORD i = 0; i < 50; ++i) {
    CUrlEntry e;
    // The path number falls while the file number rises, so key order runs against storage order.
    // Entry numbers must follow storage order, before and after loading.
    e.Init(1, 1, 50 - i, i, 80, LinkKind::Link, -1);
    e.Status = 200;
    table.FindOrAdd(e);
  }
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    EXPECT_TRUE(table.Store(ar));
    ar.Close();
  }
  EXPECT_EQ(file.GetLength(), 4u + 50 * 48u);
  file.SeekToBegin();
  CUrlTable loaded;
  {
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(loaded.Load(ar));
  }
  ASSERT_EQ(loaded.GetSize(), 50u);
  for (UINT i = 0; i < 50; ++i) {
    EXPECT_EQ(std::memcmp(loaded.GetAt(i), table.GetAt(i), 48), 0);
    EXPECT_EQ(loaded.Find(*table.GetAt(i)), static_cast<int>(i));
  }
  // A count the bytes cannot hold leaves the table empty.
  CMemFile damaged(file.GetData(), 4 + 10 * 48);
  // The stored count still says 50, but only 10 records of 48 bytes follow it.
  CArchive ar(&damaged, CArchive::load);
  // The table held 50 records from the load before, so a failed load has to drop the old records
  // and their index as well.
  EXPECT_FALSE(loaded.Load(ar));
  EXPECT_TRUE(loaded.IsEmpty());
  CUrlEntry probe = *table.GetAt(0);
  EXPECT_EQ(loaded.Find(probe), -1);

  // Raw records set in place are found once the index is rebuilt.
  CUrlTable raw;
  ASSERT_TRUE(raw.SetSize(3));
  EXPECT_EQ(Value(raw[2].Target), -1);  // new slots are cleared records
  for (UINT i = 0; i < 3; ++i) raw[i].Init(1, 0, 3 - i, 0, 80, LinkKind::Link, -1);
  raw.RebuildIndex();
  EXPECT_EQ(raw.Find(raw[0]), 0);
  EXPECT_EQ(raw.Find(raw[2]), 2);
  CUrlTable moved;
  // The index must move along with the records, or the lookup in moved would find nothing.
  moved.TakeFrom(raw);
  EXPECT_TRUE(raw.IsEmpty());
  EXPECT_EQ(moved.Find(moved[1]), 1);
}

}  // namespace
