/*
 * Checks the starting address record, its stored form, its pattern sets and the saving of its
 * passwords. The record tests compare raw bytes at fixed offsets, because the layout is a file
 * format. Tests that need an entry, a position or a pattern set build a CScopedUrlDatabase first,
 * since those lookups go through the current database. The archive tests write to a memory file,
 * rewind it and load into a new object.
 */
#include "model/startaddress.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/protect.h"
#include "tests/support/record_layout.h"
#include "tests/support/tempdir.h"
#include "tests/support/url_db.h"

namespace {

#define FIELD(f, off, w) RECORD_FIELD(CStartAddress, f, off, w)

// Each field must start where the one before ends, for example Title at 70 plus 32 gives Depth at
// 102. The last ends at 112, the size of the record.
TEST(StartAddressLayout, EveryFieldAtItsOffset) {
  ExpectRecordLayout(
      {
          FIELD(Reserved, 0, 1),
          FIELD(Mode, 1, 1),
          FIELD(Entry, 2, 4),
          FIELD(Account, 6, 32),
          FIELD(Password, 38, 32),
          FIELD(Title, 70, 32),
          FIELD(Depth, 102, 2),
          FIELD(ExternalDepth, 104, 2),
          FIELD(LastRun, 106, 4),
          FIELD(Reserved2, 110, 2),
      },
      sizeof(CStartAddress));
}

#undef FIELD

TEST(StartAddressRecord, ConstructorCutsTextsTo31Characters) {
  std::string forty(40, 't');
  CStartAddress s(0, 3, "account", "password", forty.c_str(), 7, 2, 12);
  // These fields lie in a packed record (Entry is at offset 2), and EXPECT_EQ takes its arguments
  // by reference, so they are passed through Value.
  EXPECT_EQ(Value(s.Mode), 3);
  EXPECT_EQ(Value(s.Entry), 12u);
  EXPECT_EQ(Value(s.Depth), 7);
  EXPECT_EQ(Value(s.ExternalDepth), 2);
  EXPECT_EQ(std::string(s.Title), std::string(31, 't'));
  EXPECT_EQ(s.Title[31], 0);
  EXPECT_STREQ(s.Account, "account");
  // The constructor takes no run time; the zero comes from its call to Clear.
  EXPECT_EQ(s.LastRun.GetTime(), 0);
  s.SetAccount(nullptr);
  EXPECT_STREQ(s.Account, "");

  // A field without its NUL (a damaged file) reads as its 32 bytes.
  std::memset(s.Title, 'x', sizeof s.Title);
  EXPECT_EQ(std::string(s.GetTitleText().GetText()), std::string(32, 'x'));

  CStartAddress copy;
  copy = s;
  // The title has no NUL at this point, so comparing all the bytes also shows that assignment does
  // not stop at a text's end.
  EXPECT_EQ(std::memcmp(&copy, &s, sizeof s), 0);
  copy.Clear();
  BYTE zero[112] = {};
  EXPECT_EQ(std::memcmp(&copy, zero, sizeof zero), 0);
}

TEST(StartAddressRecord, StoredFormHasNoPassword) {
  CStartAddress s(0, 1, "bob", "hunter2", "Home", 3, 0, 5);
  s.LastRun = CTimeStamp(1234567);
  BYTE image[CStartAddress::StoredSize];
  s.GetStoredImage(image);
  // Bytes 38 to 69 are the password field.
  for (int i = 38; i < 70; ++i) EXPECT_EQ(image[i], 0) << i;
  // Length 4 takes in the NUL after "bob".
  EXPECT_EQ(std::memcmp(image + 6, "bob", 4), 0);
  EXPECT_EQ(std::memcmp(image + 70, "Home", 5), 0);
  EXPECT_STREQ(s.Password, "hunter2");  // the record itself keeps it

  // The vector of starting addresses is stored record by record that way.
  CVector<CStartAddress> starts;
  starts.Append(s);
  starts.Append(CStartAddress(0, 2, "carol", "pw", "", 1, 1, 9));
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    starts.Serialize(ar);
    ar.Close();
  }
  // A 4-byte count and two records, 228 bytes in all.
  ASSERT_EQ(file.GetLength(), 4u + 2 * 112u);
  const BYTE* bytes = file.GetData();
  // The low byte of the count comes first.
  EXPECT_EQ(bytes[0], 2);
  // Skips the count and r whole records: the second password field starts at 4 + 112 + 38 = 154.
  for (int r = 0; r < 2; ++r)
    for (int i = 38; i < 70; ++i) EXPECT_EQ(bytes[4 + 112 * r + i], 0);
  // The length is given because the bytes contain NULs, which would otherwise end the string
  // early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), file.GetLength()).find("hunter2"),
            std::string::npos);

  file.SeekToBegin();
  CVector<CStartAddress> loaded;
  {
    CArchive ar(&file, CArchive::load);
    EXPECT_TRUE(loaded.Load(ar));
  }
  ASSERT_EQ(loaded.GetSize(), 2u);
  EXPECT_STREQ(loaded[0].Account, "bob");
  // The password is lost on this path by design; it has to come from the credential store.
  EXPECT_STREQ(loaded[0].Password, "");
  EXPECT_EQ(loaded[0].LastRun.GetTime(), 1234567);
  EXPECT_EQ(Value(loaded[1].Entry), 9u);

  // Texts that fill their whole field (a damaged file) are cut to 31
  // characters when read, so nothing runs on past the field.
  BYTE full[CStartAddress::StoredSize];
  s.GetStoredImage(full);
  std::memset(full + 6, 'a', 32);
  std::memset(full + 70, 't', 32);
  CStartAddress damaged;
  damaged.SetFromStoredImage(full);
  EXPECT_EQ(std::string(damaged.Account), std::string(31, 'a'));
  EXPECT_EQ(std::string(damaged.Title), std::string(31, 't'));
  // The field after the title is intact, so ending the text changed only the title's own last
  // byte.
  EXPECT_EQ(Value(damaged.Depth), 3);

  // A short record does not load.
  CMemFile shortFile(file.GetData(), 4 + 112 + 50);
  CVector<CStartAddress> cut;
  CArchive ar(&shortFile, CArchive::load);
  EXPECT_FALSE(cut.Load(ar));
}

TEST(StartAddressRecord, EntryAndBoundaryMode) {
  CScopedUrlDatabase db;
  int root = db.AddStart("http://h/", 0);
  int deep = db.AddStart("http://h/dir/", 0);
  EXPECT_EQ(db.Start(root).GetUrlEntry(), &db[0]);
  EXPECT_EQ(db.Start(root).GetBoundaryMode(), 1);  // mode 0 on "/" is mode 1
  EXPECT_EQ(db.Start(deep).GetBoundaryMode(), 0);
  db.Start(deep).Mode = 3;
  EXPECT_EQ(db.Start(deep).GetBoundaryMode(), 3);
  // An entry number outside the table answers none, not the first entry.
  db.Start(deep).Entry = 99;
  EXPECT_EQ(db.Start(deep).GetUrlEntry(), nullptr);
  // A mode other than 0 is returned before the entry is looked up, so the bad number does not
  // matter here.
  EXPECT_EQ(db.Start(deep).GetBoundaryMode(), 3);
  // Entry 0 exists, but this record is not in the database's vector, so it has no position and no
  // pattern set.
  CStartAddress loose(0, 0, "", "", "", 0, 0, 0);
  EXPECT_EQ(loose.GetPosition(), -1);
  EXPECT_EQ(loose.GetPatternSet(), nullptr);
}

TEST(PatternSets, OnePerPositionCreatedOnDemand) {
  CScopedUrlDatabase db;
  db.AddStart("http://a.test/");
  db.AddStart("http://b.test/");
  // Adding starting addresses creates no sets; the first request does.
  EXPECT_TRUE(db.Db.PatternSets.IsEmpty());
  // Position 1 asks before position 0, so its set comes first in the vector and can only be found
  // by id.
  CPatternSet* second = db.Start(1).GetPatternSet();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Id, 1);
  EXPECT_EQ(db.Start(1).GetPatternSet(), second);
  EXPECT_EQ(db.Db.PatternSets.GetSize(), 1u);
  second->SetTexts("http://b.test/x*; http://c.test/", "mirror.b.test");
  EXPECT_EQ(db.Start(1).GetInclusions()->GetSize(), 2u);
  EXPECT_EQ(db.Start(1).GetAliases()->GetSize(), 1u);
  EXPECT_EQ(std::string(db.Start(1).GetAliasesText()->GetText()), "mirror.b.test");
  // Reading the inclusions of position 0 creates its empty set, which brings the count below to 2.
  EXPECT_TRUE(db.Start(0).GetInclusions()->IsEmpty());
  EXPECT_EQ(db.Db.PatternSets.GetSize(), 2u);
}

TEST(PatternSets, CopiesCompileTheirOwnLists) {
  CPatternSet set(4);
  set.SetTexts("http://x.test/*", "alias.test");
  CPatternSet copy(set);
  copy.InclusionsText = "http://y.test/*";
  // Assigning the text leaves the old list in place until this call.
  copy.Compile();
  EXPECT_TRUE(set.Inclusions[0].MatchName("http://x.test/a.htm"));
  EXPECT_FALSE(set.Inclusions[0].MatchName("http://y.test/a.htm"));
  EXPECT_TRUE(copy.Inclusions[0].MatchName("http://y.test/a.htm"));
  EXPECT_EQ(copy.Id, 4);
  EXPECT_TRUE(copy.Aliases[0].MatchName("alias.test"));

  // A piece too long to compile is counted and named.
  std::string tooLong(260, 'q');
  CByteString rejected;
  copy.InclusionsText = tooLong.c_str();
  // Only the 260-character piece is counted, as the alias text still compiles.
  EXPECT_EQ(copy.Compile(&rejected), 1);
  EXPECT_EQ(std::string(rejected.GetMultiItem(0)), tooLong);
  EXPECT_EQ(copy.Inclusions.GetSize(), 1u);
}

TEST(PatternSets, SerializeRoundTripCompiles) {
  CPatternSet set(2);
  // The inclusions are separated by a semicolon and the aliases by a line break; both must split
  // into two pieces.
  set.SetTexts("a*;b*", "c.test\r\nd.test");
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    set.Serialize(ar);
    ar.Close();
  }
  file.SeekToBegin();
  CPatternSet loaded;
  CArchive ar(&file, CArchive::load);
  loaded.Serialize(ar);
  EXPECT_EQ(loaded.Id, 2);
  EXPECT_EQ(std::string(loaded.InclusionsText.GetText()), "a*;b*");
  // The lists are not in the archive, so two items show that loading compiled the texts.
  EXPECT_EQ(loaded.Inclusions.GetSize(), 2u);
  EXPECT_EQ(loaded.Aliases.GetSize(), 2u);
  EXPECT_TRUE(loaded.Aliases[1].MatchName("d.test"));
}

TEST(StartAddressPasswords, KeptInTheProtectedStore) {
  CScopedUserDirs dirs;
  std::string project = dirs.Temp().Sub("site.ncx");
  CScopedUrlDatabase db;
  db.AddStart("http://a.test/", 1, "ann", "first");
  db.AddStart("http://b.test/", 1, "ben", "");
  ASSERT_TRUE(db.Db.SavePasswords(project.c_str()));
  std::string stored;
  // A stored password is found by the project's path and the entry number of its starting address.
  EXPECT_TRUE(CredentialRead(project, static_cast<LONG>(db.Start(0).Entry), stored));
  EXPECT_EQ(stored, "first");

  // Loading fills empty fields and keeps a password an older file held.
  db.Start(0).SetPassword("");
  // The second address was saved with an empty password, which must not replace this one on
  // loading.
  db.Start(1).SetPassword("legacy");
  db.Db.LoadPasswords(project.c_str());
  EXPECT_STREQ(db.Start(0).Password, "first");
  EXPECT_STREQ(db.Start(1).Password, "legacy");
  // Saving again moves the password held only in the record into the store.
  ASSERT_TRUE(db.Db.SavePasswords(project.c_str()));
  EXPECT_TRUE(CredentialRead(project, static_cast<LONG>(db.Start(1).Entry), stored));
  EXPECT_EQ(stored, "legacy");

  // Another project's store entries are its own.
  CScopedUrlDatabase other;
  other.AddStart("http://a.test/");
  // The address is the same as in the first project, but the path differs, so no password is
  // found.
  other.Db.LoadPasswords(dirs.Temp().Sub("other.ncx").c_str());
  EXPECT_STREQ(other.Start(0).Password, "");
}

}  // namespace
