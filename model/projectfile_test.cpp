/*
 * Exercises opening and saving of project files through CZelDoc. Files are put together byte by
 * byte with CBytes, CurrentFile and OldFile, or produced by saving a document, then written to a
 * temporary directory and opened. The checks cover the URL database, the properties, the stored
 * passwords, the notices and the calls made on the host. The fixture wires each document to one
 * shared host, page tree and file list and keeps the headless UI services installed until its own
 * document is gone. Several tests run a table of cases through the same document, so each open
 * there also has to replace what the previous one left.
 */
#include "model/projectfile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "platform/protect.h"
#include "platform/ui/progress.h"
#include "platform/ui/services.h"
#include "tests/support/tempdir.h"

namespace {

// Packed fields are checked by value: the checks take references.
template <class T>
T Val(T v) {
  // Returning a copy lets the macros bind their references to a temporary instead of to a packed,
  // possibly misaligned, member.
  return v;
}

// ---- building files byte by byte

struct CBytes {
  std::string b;
  CBytes& Dword(DWORD v) { return Raw(&v, 4); }
  CBytes& Raw(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
  // Writes the number of texts, their total size with terminators, then the texts. For {"/",
  // "/d/"} that is 2, then 2 + 4 = 6, then six bytes.
  CBytes& Pool(std::initializer_list<const char*> texts) {
    std::string bytes;
    for (const char* t : texts) bytes.append(t, std::strlen(t) + 1);
    Dword(static_cast<DWORD>(texts.size())).Dword(static_cast<DWORD>(bytes.size()));
    b += bytes;
    return *this;
  }
  CBytes& Counted(const std::string& t) {
    b += static_cast<char>(t.size());
    b += t;
    return *this;
  }
  template <class T>
  CBytes& Records(const std::vector<T>& records) {
    Dword(static_cast<DWORD>(records.size()));
    // Records go in as raw memory, so the structure's layout is the layout in the file and a
    // changed member changes these test files too.
    for (const T& r : records) Raw(&r, sizeof r);
    return *this;
  }
};

std::string PropertiesSection(CProjectProperties p = {}) {
  CMemFile f;
  {
    CArchive ar(&f, CArchive::store);
    EXPECT_TRUE(p.Serialize(ar));
    // Closed before the bytes are taken, so that output still buffered in the archive reaches the
    // memory file first.
    ar.Close();
  }
  std::vector<BYTE> bytes = f.Detach();
  return std::string(bytes.begin(), bytes.end());
}

// Host, path and file are numbers into the pools of the file being built, not texts. Parent is an
// entry number, with -1 for a root.
CUrlEntry Entry(BYTE scheme, WORD host, DWORD path, DWORD file, WORD port, LONG parent, WORD status = 200) {
  CUrlEntry e;
  e.Init(scheme, host, path, file, port, LinkKind::Link, parent);
  e.Status = status;
  return e;
}

// The last argument of the record is the number of the URL entry that this starting address stands
// for.
CStartAddress Start(DWORD entry, BYTE mode = 1, const char* password = "") {
  return CStartAddress(0, mode, "user", password, "title", 3, 0, entry);
}

// The current layout up to and including the entries.
CBytes CurrentFile(DWORD version, const std::vector<CUrlEntry>& entries,
                   const std::vector<CStartAddress>& starts,
                   std::initializer_list<const char*> hosts = {"a.test", "b.test"}) {
  CBytes f;
  f.Dword(version);
  f.b += PropertiesSection();
  f.Pool(hosts).Pool({"/", "/d/"}).Pool({"", "index.htm", "x.htm"}).Pool({"unknown", "text/html"});
  f.Dword(0);  // text store
  f.Records(starts).Records(entries);
  return f;
}

// The headless notice service, its texts kept in a temporary stream.
class CCapturedNotices {
 public:
  CCapturedNotices() : m_Stream(std::tmpfile()), m_Service(m_Context, m_Stream) {}
  ~CCapturedNotices() { std::fclose(m_Stream); }
  // Returns everything written since construction, not just the latest notice. A test that wants
  // only the new part notes the length first and cuts that much off.
  std::string Text() {
    std::fflush(m_Stream);
    std::rewind(m_Stream);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, m_Stream)) > 0) out.append(buf, n);
    // Leaves the position at the end, so that the next notice goes after the texts already read.
    std::fseek(m_Stream, 0, SEEK_END);
    return out;
  }

 private:
  // Members are built in declaration order. The service is constructed from the context and the
  // stream, so it has to stay last.
  CNoticeContext m_Context;
  std::FILE* m_Stream;
  CNoticeService m_Service;
};

// Stands in for the program around the document: it records what the document reports and hands
// out run switches only when a test sets HaveSwitches.
class CTestHost : public CDocumentHost {
 public:
  std::string LastProject;
  int NameCrcCalls = 0;
  int EndRuns = 0;
  CRunSwitches Switches;
  BOOL HaveSwitches = FALSE;
  void SetLastProject(const char* path) override { LastProject = path; }
  CRunSwitches* GetRunSwitches() override { return HaveSwitches ? &Switches : nullptr; }
  void EndRunAfterFailedLoad(CZelDoc&) override { ++EndRuns; }
  // The value depends on the name variant alone, so variant 1 gives 1001. The call counter shows
  // whether a load rebuilt the CRC set or read it from the file.
  DWORD LocalNameCrc(const CUrlEntry& e) override {
    ++NameCrcCalls;
    return e.NameVariant ? 1000u + static_cast<DWORD>(e.NameVariant) : 0u;
  }
};

class ProjectFile : public ::testing::Test {
 protected:
  CScopedUserDirs dirs;
  CTempDir dir;
  CHeadlessDocumentUi ui;
  CCapturedNotices notices;
  CTestHost host;
  CHeadlessPageTree tree;
  CHeadlessFileList list;
  std::unique_ptr<CZelDoc> doc;

  // Optional because the services can be installed only in SetUp and have to be withdrawn in
  // TearDown after the document is destroyed.
  std::optional<CUiServicesScope> uiScope;

  void SetUp() override {
    uiScope.emplace(CUiServices{.DocumentUi = &ui});
    ui.SetSaveChangesAnswer(NoticeAnswer::No);  // each test opens its files one after another
    doc = MakeDoc();
  }
  void TearDown() override {
    // The document goes first, while the UI services are still installed.
    doc.reset();
    uiScope.reset();
  }
  // Documents made here share the fixture's host, tree and list, so their counters and items are
  // not separate for each document.
  std::unique_ptr<CZelDoc> MakeDoc() {
    auto d = std::make_unique<CZelDoc>();
    d->SetHost(&host);
    d->SetPageTree(&tree);
    d->SetFileList(&list);
    return d;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir.Sub(name);
    WriteFileText(path, bytes);
    return path;
  }
  CUrlEntry& At(UINT i) { return doc->Database.UrlTable[i]; }
  // The database made current for AddUrl, with one starting address.
  int AddStart(const char* url, const char* password = "") {
    BOOL added = FALSE;
    // Parent -1 makes the entry a root. The number returned goes into the starting address and is
    // also the key under which the tests look up its password.
    int n = doc->Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Link, -1, added);
    doc->Database.StartAddresses.Append(Start(static_cast<DWORD>(n), 1, password));
    return n;
  }
  int Add(const char* url, LONG parent) {
    BOOL added = FALSE;
    return doc->Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Image, parent, added);
  }
};

// ---------------------------------------------------------------------------

TEST_F(ProjectFile, SavedProjectLoadsBackWhole) {
  int root = AddStart("http://a.test/", "s3cret");
  int page = Add("http://a.test/d/x.htm", root);
  Add("http://img.test/p.gif", page);
  doc->Properties.ThreadCount = 4;
  doc->Properties.ExtraHeaders = "X-Test: 1";
  doc->Properties.SetKeywords(std::string(300, 'k').c_str());
  // The text store, CRC set, both pair lists and a pattern set each get one item, so that a
  // section lost or read out of order shows up in the checks after loading.
  doc->Database.TextStore.AddItem("area text");
  doc->Database.AddNameCrc(77u);
  // TRUE has the search insert the missing pair; the sizes checked after loading depend on that.
  doc->Database.PageTargets.FindSorted(CIdPair(1, 2), TRUE);
  doc->Database.TargetPages.FindSorted(CIdPair(2, 1), TRUE);
  doc->Database.StartAddresses[0].GetPatternSet()->SetTexts("*.a.test/*", "mirror.test");
  const std::string path = dir.Sub("site.ncx");
  ASSERT_TRUE(doc->SaveToPath(path.c_str()));
  EXPECT_FALSE(doc->IsModified());

  const std::string bytes = ReadFileText(path);
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << "no password in the file";
  std::string stored;
  // The password is looked up by project path and entry number, which is how a loaded project
  // finds it again.
  EXPECT_TRUE(CredentialRead(path, root, stored));
  EXPECT_EQ(stored, "s3cret");

  // A second document is opened, so nothing checked below can come from the memory of the one that
  // was saved.
  auto other = MakeDoc();
  ASSERT_TRUE(other->OpenDocumentFile(path.c_str()));
  EXPECT_STREQ(other->GetPathName().c_str(), path.c_str());
  EXPECT_FALSE(other->IsModified());
  EXPECT_EQ(Val(other->Properties.ThreadCount), 4u);
  EXPECT_STREQ(other->Properties.ExtraHeaders.c_str(), "X-Test: 1");
  EXPECT_EQ(std::string(other->Properties.GetKeywords().c_str()), std::string(300, 'k'));
  ASSERT_EQ(other->Database.UrlTable.GetSize(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    CUrlEntry saved = doc->Database.UrlTable[i], loaded = other->Database.UrlTable[i];
    // This bit tells whether an entry is shown in the page tree, which can differ between a
    // document filled by hand and one opened from a file. With it cleared in both copies, the rest
    // of the record has to match byte for byte.
    saved.ClearFlag(UrlFlag::InPageTree);
    loaded.ClearFlag(UrlFlag::InPageTree);
    EXPECT_EQ(std::memcmp(&saved, &loaded, sizeof saved), 0) << i;
  }
  ASSERT_EQ(other->Database.StartAddresses.GetSize(), 1u);
  EXPECT_STREQ(other->Database.StartAddresses[0].GetPasswordText().c_str(), "s3cret");
  // Looks the page up by its address, which also shows that the URL index works after a load.
  EXPECT_EQ(other->Database.FindUrl(CUrlParts("http://a.test/d/x.htm", g_DefaultUrl)), page);
  EXPECT_STREQ(other->Database.TextStore.GetMultiItem(0), "area text");
  EXPECT_EQ(other->Database.NameCrcs.GetSize(), 1u);
  EXPECT_EQ(other->Database.PageTargets.GetSize(), 1u);
  EXPECT_EQ(other->Database.TargetPages.GetSize(), 1u);
  ASSERT_EQ(other->Database.PatternSets.GetSize(), 1u);
  EXPECT_STREQ(other->Database.PatternSets[0].AliasesText.c_str(), "mirror.test");
  EXPECT_EQ(other->Database.PatternSets[0].Aliases.GetSize(), 1u) << "compiled as read";
  EXPECT_EQ(host.NameCrcCalls, 0) << "the set was read, not rebuilt";
  EXPECT_EQ(tree.Items().size(), 1u);
  EXPECT_EQ(host.LastProject, path);
}

TEST_F(ProjectFile, PasswordsFollowSaveAsAndLeaveWithTheirAddresses) {
  int a = AddStart("http://a.test/", "pa");
  int b = AddStart("http://b.test/", "pb");
  const std::string first = dir.Sub("one.ncx"), second = dir.Sub("two.ncx");
  ASSERT_TRUE(doc->SaveToPath(first.c_str()));
  // The second save binds the document to the new path, so its passwords have to be stored again
  // under that path while the entries for the first path stay.
  ASSERT_TRUE(doc->SaveToPath(second.c_str()));
  std::string pw;
  EXPECT_TRUE(CredentialRead(second, a, pw));
  EXPECT_EQ(pw, "pa");
  EXPECT_TRUE(CredentialRead(first, b, pw)) << "the old project keeps its own";
  // Address b is removed only after its password was stored for two.ncx; otherwise the check below
  // would pass without any removal. SaveProject then writes to two.ncx, the path saved last.
  doc->Database.StartAddresses.RemoveAt(1);
  ASSERT_TRUE(doc->SaveProject());
  EXPECT_FALSE(CredentialRead(second, b, pw)) << "a key no longer used is removed on save";
  EXPECT_TRUE(CredentialRead(second, a, pw));
}

TEST_F(ProjectFile, PlainPasswordOfAnOlderFileIsReadAndProtectedAtTheNextSave) {
  // Records copies the starting address as it lies in memory, which puts the password into the
  // file as plain text. The version word makes the file end after the entries.
  CBytes f = CurrentFile(ProjectVersion::NoNameCrcs, {Entry(1, 0, 0, 0, 80, -1)}, {Start(0, 1, "plain")});
  const std::string path = Write("old.ncx", f.b);
  ASSERT_TRUE(doc->OpenDocumentFile(path.c_str()));
  EXPECT_STREQ(doc->Database.StartAddresses[0].GetPasswordText().c_str(), "plain");
  ASSERT_TRUE(doc->SaveProject());
  EXPECT_EQ(ReadFileText(path).find("plain"), std::string::npos);
  std::string pw;
  EXPECT_TRUE(CredentialRead(path, 0, pw));
  EXPECT_EQ(pw, "plain");
}

TEST_F(ProjectFile, RefusedUnknownAndDamagedFilesFailAndStayUnbound) {
  CProjectProperties tuned;
  // Differs from the default of 10, so properties left over from a refused file would be noticed
  // below.
  tuned.ThreadCount = 2;
  // The 16 zero bytes are four empty counts of 4 bytes each, which complete the current layout.
  // The case with the pairs missing cuts off the last 12, so the CRC count is still there and the
  // next read fails.
  const std::string good = CurrentFile(ProjectVersion::Current, {Entry(1, 0, 0, 0, 80, -1)}, {Start(0)}).b +
                           std::string(16, '\0');  // empty CRC set, pair lists and pattern sets
  // The cases break off or go wrong at successive stages: version word, properties, database,
  // trailing lists. The two-byte version word needs its explicit length because its first byte is
  // NUL.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"oldest word", CBytes().Dword(ProjectVersion::Refused).b + PropertiesSection(tuned)},
      {"unknown word", CBytes().Dword(0x12345678).b + PropertiesSection(tuned)},
      {"short version word", std::string("\x00\x10", 2)},
      {"short properties", CBytes().Dword(ProjectVersion::Current).b + std::string(100, '\0')},
      {"no database", CBytes().Dword(ProjectVersion::Current).b + PropertiesSection(tuned)},
      {"pairs missing", good.substr(0, good.size() - 12)},
      {"short older file", CBytes().Dword(ProjectVersion::Old65C).b + std::string(3000, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("bad.ncx", c.bytes);
    std::string before = notices.Text();
    EXPECT_FALSE(doc->OpenDocumentFile(path.c_str()));
    // Only the text added by this open counts, since the notices of earlier cases are still in the
    // stream.
    std::string said = notices.Text().substr(before.size());
    EXPECT_NE(said.find(kCorruptProjectText), std::string::npos);
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_EQ(doc->Database.UrlTable.GetSize(), 0u);
    EXPECT_EQ(Val(doc->Properties.ThreadCount), 10u) << "defaults, no upgrade applied";
    EXPECT_EQ(Val(doc->Properties.AutoSaveInterval), 600u);
    EXPECT_FALSE(doc->IsModified());
    // A failed open leaves no path bound, so SaveProject has to refuse. The next check confirms
    // that the damaged file was not touched.
    EXPECT_FALSE(doc->SaveProject()) << "nothing can save over the file";
    EXPECT_EQ(ReadFileText(path), c.bytes);
  }
  // The good file itself loads.
  ASSERT_TRUE(doc->OpenDocumentFile(Write("good.ncx", good).c_str()));
}

TEST_F(ProjectFile, EveryTruncationOfACurrentFileFails) {
  // Gives the file a starting address, a child entry and a pattern set, so that cuts can also fall
  // inside sections that hold data.
  AddStart("http://a.test/", "pw");
  Add("http://a.test/x.htm", 0);
  doc->Database.StartAddresses[0].GetPatternSet()->SetTexts("a", "b");
  const std::string path = dir.Sub("t.ncx");
  ASSERT_TRUE(doc->SaveToPath(path.c_str()));
  const std::string whole = ReadFileText(path);
  // Short lengths are sampled and the tail is tried byte by byte. The steps run 0, 97 and so on to
  // 3395, then 3492, 3493 and up to one byte less than the whole file.
  for (size_t keep = 0; keep < whole.size(); keep += (keep < 3440 ? 97 : 1)) {
    SCOPED_TRACE(keep);
    // A fresh document for each length keeps one failed load from influencing the next.
    auto d = MakeDoc();
    EXPECT_FALSE(d->OpenDocumentFile(Write("cut.ncx", whole.substr(0, keep)).c_str()));
    EXPECT_TRUE(d->GetPathName().IsEmpty());
  }
}

TEST_F(ProjectFile, ShorterCurrentFormsAndTheirNameCrcs) {
  std::vector<CUrlEntry> entries = {Entry(1, 0, 0, 1, 80, -1), Entry(1, 0, 1, 2, 80, 0)};
  // Just one of the two entries has a name variant, so a rebuild has to ask the host once and ends
  // with the single value 1000 + 1 = 1001.
  entries[1].NameVariant = 1;
  struct Case {
    DWORD version;
    bool withCrcs;
    int rebuilt;  // name CRC function calls
  } cases[] = {{ProjectVersion::NoNameCrcs, false, 1}, {ProjectVersion::NoLinkPairs, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version);
    CBytes f = CurrentFile(c.version, entries, {Start(0, 2)});
    // One stored CRC. Its value differs from the 1001 a rebuild would give, so the source of the
    // set can be told from the result.
    if (c.withCrcs) f.Dword(1).Dword(4242);
    host.NameCrcCalls = 0;
    ASSERT_TRUE(doc->OpenDocumentFile(Write("s.ncx", f.b).c_str()));
    EXPECT_EQ(host.NameCrcCalls, c.rebuilt);
    ASSERT_EQ(doc->Database.NameCrcs.GetSize(), 1u);
    EXPECT_EQ(doc->Database.NameCrcs.ToVector()[0], c.withCrcs ? 4242u : 1001u);
    // Both forms end before the pair lists and pattern sets, so these have to come out empty and
    // not keep anything from the previous case.
    EXPECT_EQ(doc->Database.PageTargets.GetSize(), 0u);
    EXPECT_EQ(doc->Database.PatternSets.GetSize(), 0u);
    // No netiquette upgrades for these.
    EXPECT_EQ(Val(doc->Properties.MapProbeStep), 30u);
    // Mode 2 is kept here, while the two oldest convertible versions lower it to 1.
    EXPECT_EQ(Val(doc->Database.StartAddresses[0].Mode), 2);
  }
}

// A 65-byte record.
COldUrlEntry Old(BYTE scheme, DWORD host, DWORD path, DWORD file, LONG parent, BYTE type = 0,
                 DWORD start = 0) {
  // Value initialisation zeroes the members not set below, so nothing undefined gets into the
  // file.
  COldUrlEntry r{};
  r.Scheme = scheme;
  r.HostNo = host;
  r.PathNo = path;
  r.FileNo = file;
  r.Port = 80;
  r.OldType = type;
  // Names the starting address that a root belongs to. Conversion uses it to point that address at
  // the root's new number.
  r.StartAddress = start;
  r.Parent = parent;
  r.Enabled = 1;
  r.KeywordsFound = 1;
  r.Status = 200;
  r.MimeNo = 1;
  return r;
}

std::string OldFile(DWORD version, const std::vector<COldUrlEntry>& records,
                    const std::vector<CStartAddress>& starts, const char (&exclusions)[1188]) {
  CProjectProperties p;
  // The older exclusion table takes up the place of the address text in the block and has the same
  // 1188 bytes.
  std::memcpy(p.ExcludedAddresses, exclusions, sizeof exclusions);
  // The values set here differ from what some conversions have to produce, such as an interval of
  // 120 or robots obeyed, so a skipped upgrade is visible.
  p.AutoSaveInterval = 999;
  p.RetrieveJava = 0;
  p.ObeyRobots = 0;
  p.ExtraHeaders = "dropped";
  CBytes f;
  // Just the fixed block is written, without the counted texts after it, so the header text set
  // above never reaches the file. There is no text store word after the pools either.
  f.Dword(version).Raw(p.GetBlockBytes(), kPropertiesBlockSize);
  f.Pool({"a.test", "b.test"}).Pool({"/", "/d/"}).Pool({"", "index.htm", "x.htm", "y.htm"});
  f.Pool({"unknown", "text/html", "image/png"});
  f.Records(starts).Records(records);
  return f.b;
}

TEST_F(ProjectFile, OldestFilesAreConvertedRecordByRecord) {
  // The table has 36 flag bytes followed by 36 slots of 32 bytes: 36 + 36 * 32 = 1188. Slot 2
  // therefore begins at 36 + 64 = 100.
  char exclusions[1188] = {};
  // Slot 7 is flagged but stays empty, and slot 6 below has text but no flag. Neither may yield a
  // line, so two lines are expected.
  exclusions[2] = exclusions[5] = exclusions[7] = 1;
  std::memcpy(exclusions + 36 + 2 * 32, "two.test/", 9);
  std::memcpy(exclusions + 36 + 5 * 32, "five.test/cgi", 13);
  std::memset(exclusions + 36 + 6 * 32, 'z', 32);  // not flagged
  // Four of the seven records survive and are renumbered: 1, 2, 3 and 4 become 0, 1, 2 and 3.
  // Parents and starting addresses have to follow the new numbers.
  std::vector<COldUrlEntry> records = {
      Old(1, 0, 0, 1, 3, 1),      // 0: its parent (3) comes later: skipped
      Old(1, 0, 0, 2, -1, 0),     // 1: root of starting address 0
      Old(1, 0, 1, 2, 1, 8),      // 2: child of 1 (old type 8: kind 7, no redirect: becomes 1)
      Old(1, 1, 0, 1, -1, 9, 1),  // 3: root of starting address 1
      Old(1, 0, 1, 3, 99, 10),    // 4: parent outside the file: added as a root
      Old(9, 0, 0, 1, -1),        // 5: unknown scheme: skipped
      Old(1, 0, 0, 7, -1),        // 6: file number outside the pool: skipped
  };
  // The child gets values unlike those of the other records, so that each conversion can be
  // checked on it: MIME number 2 is image/png, and the two zeros below turn into the Disabled and
  // NoKeywords flags.
  records[2].MimeNo = 2;
  records[2].Enabled = 0;
  records[2].KeywordsFound = 0;
  records[2].Size = 1234;
  records[2].Time = 1600000000;
  std::vector<CStartAddress> starts = {Start(0, 2), Start(0, 0), Start(0, 3)};
  // Old65A has its interval replaced by 120 whatever was stored, while the other two keep 999.
  // Mode 2 is lowered to 1 for Old65A and Old65B but not for Old65C.
  struct Case {
    DWORD version;
    DWORD autoSave;
    BYTE firstMode;  // starting address 0 had mode 2
  } cases[] = {
      {ProjectVersion::Old65A, 120, 1}, {ProjectVersion::Old65B, 999, 1}, {ProjectVersion::Old65C, 999, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.version);
    ASSERT_TRUE(
        doc->OpenDocumentFile(Write("old.ncx", OldFile(c.version, records, starts, exclusions)).c_str()));
    EXPECT_TRUE(doc->IsModified()) << "a converted file is to be saved again";
    CUrlDatabase& db = doc->Database;
    ASSERT_EQ(db.UrlTable.GetSize(), 4u);
    EXPECT_STREQ(db.UrlTable[0].GetUrl().c_str(), "http://a.test/x.htm");
    EXPECT_EQ(Val(db.UrlTable[0].Parent), -1);
    EXPECT_EQ(Val(db.UrlTable[0].ChildCount), 1);
    const CUrlEntry& child = db.UrlTable[1];
    EXPECT_STREQ(child.GetUrl().c_str(), "http://a.test/d/x.htm");
    // The old parent number was 1. Record 0 was skipped, so that parent is now entry 0.
    EXPECT_EQ(Val(child.Parent), 0);
    EXPECT_EQ(Val(child.LinkKind), LinkKind::Link);
    EXPECT_STREQ(child.GetMimeType(), "image/png");
    EXPECT_EQ(Val(child.Size), 1234u);
    EXPECT_EQ(child.Retrieved.GetTime(), 1600000000);
    EXPECT_TRUE(child.HasFlag(UrlFlag::Disabled));
    EXPECT_TRUE(child.HasFlag(UrlFlag::NoKeywords));
    EXPECT_EQ(Val(db.UrlTable[0].MimeNo), 1) << "a page with children is HTML";
    EXPECT_EQ(Val(db.UrlTable[2].LinkKind), static_cast<LinkKind>(8));
    EXPECT_EQ(Val(db.UrlTable[3].Parent), -1);
    // Old type 10 becomes 11 although 9 became 8, so the types are not converted by one fixed
    // shift.
    EXPECT_EQ(Val(db.UrlTable[3].LinkKind), static_cast<LinkKind>(11));
    // Starting addresses 0 and 1 found their roots; 2 names no record.
    ASSERT_EQ(db.StartAddresses.GetSize(), 2u);
    EXPECT_EQ(Val(db.StartAddresses[0].Entry), 0u);
    // Record 3 named starting address 1 and is now entry 2. Record 4 also became a root and names
    // address 0, but that address keeps entry 0.
    EXPECT_EQ(Val(db.StartAddresses[1].Entry), 2u);
    EXPECT_EQ(Val(db.StartAddresses[0].Mode), c.firstMode);
    EXPECT_EQ(Val(db.StartAddresses[1].Mode), 0) << "mode 0 is never lowered";
    const CProjectProperties& p = doc->Properties;
    EXPECT_EQ(Val(p.AutoSaveInterval), c.autoSave);
    EXPECT_STREQ(p.ExcludedAddresses, "http://two.test/\r\nhttp://five.test/cgi\r\n");
    EXPECT_EQ(Val(p.ObeyRobots), 1);
    // Converted files get 20 here, where the default is 30.
    EXPECT_EQ(Val(p.MapProbeStep), 20u);
    EXPECT_TRUE(p.ExtraHeaders.IsEmpty());
    EXPECT_EQ(tree.Items().size(), 3u) << "roots 0, 2 and 3 are shown";
  }
}

TEST_F(ProjectFile, OlderExclusionsThatDoNotFitAreSkipped) {
  char field[1188] = {};
  for (int i = 0; i < 36; ++i) {
    field[i] = 1;
    // Each slot is filled to its last byte, so the reader has to stop at 32 characters and cannot
    // rely on a terminator.
    std::memset(field + 36 + i * 32, 'a' + (i % 26), 32);  // full width, no NUL
  }
  // A line is 7 + 32 + 2 = 41 bytes. After 27 lines the text has 1107 bytes and 1107 + 42 = 1149
  // still fits; after 28 it has 1148, and 1190 does not.
  CByteString text = ConvertOldExclusions(field);
  // 41 bytes a line; a line goes in while the text so far plus 42 stays below 1188.
  EXPECT_EQ(text.GetSize(), 28u * 41u);
  EXPECT_TRUE(text.StartsWith(("http://" + std::string(32, 'a') + "\r\n").c_str()));
}

// A root record of an older layout at http://a.test/x.htm, and a child of
// the first record at /d/x.htm that is redirected to it.
template <class Record, class None>
Record OlderRoot(None none) {
  Record r{};
  r.Scheme = 1;
  r.FileNo = 2;
  r.Port = 80;
  r.LinkKind = 1;
  // Each older layout has its own marker for no entry, passed in by the caller. Loading has to
  // turn it into -1 for both the parent and the target.
  r.Parent = none;
  r.Status = 200;
  r.Target = none;
  return r;
}
template <class Record>
Record OlderChild(Record r) {
  r.PathNo = 1;
  r.Parent = 0;
  r.Target = 0;
  r.Flags = 0;
  return r;
}

TEST_F(ProjectFile, LayoutsOfNcpAndNcuFiles) {
  CLayout1UrlRecord l1 = OlderRoot<CLayout1UrlRecord>(kLayout1None);
  l1.Flags = 0xFF800002u;  // high byte dropped, Changed cleared on load
  CLayout1UrlRecord l1b = OlderChild(l1);
  // Bit 0x2 has to come out as Disabled in both layouts. In the first one, 0xFF800002 loses its
  // high byte and then Changed, which leaves the same 0x2.
  CLayout2UrlRecord l2 = OlderRoot<CLayout2UrlRecord>(kLayout2None);
  l2.Flags = 0x2;
  CLayout2UrlRecord l2b = OlderChild(l2);
  COldStartAddress s{};
  s.Mode = 1;
  // Longer than the current field keeps: the loaded account has 31 characters plus the terminator.
  std::memset(s.Account, 'u', 40);
  std::memcpy(s.Password, "oldpw", 5);
  s.Depth = 4;
  s.ExternalDepth = 2;
  s.LastRun = 1500000000;
  // One byte here but an array in the current record, so it has to land in the first element with
  // zero after it.
  s.Reserved2 = 'q';
  // Both files have the same version word and differ in their URL records, so the extension has to
  // select the record layout.
  for (const char* ext : {"ncp", "ncu"}) {
    SCOPED_TRACE(ext);
    CBytes f;
    f.Dword(ProjectVersion::NoNameCrcs).b += PropertiesSection();
    f.Pool({"a.test"})
        .Pool({"/", "/d/"})
        .Pool({"", "index.htm", "x.htm"})
        .Pool({"unknown", "text/html"})
        .Dword(0);
    f.Records(std::vector<COldStartAddress>{s});
    if (std::string(ext) == "ncp")
      f.Records(std::vector<CLayout1UrlRecord>{l1, l1b});
    else
      f.Records(std::vector<CLayout2UrlRecord>{l2, l2b});
    ASSERT_TRUE(doc->OpenDocumentFile(Write(std::string("p.") + ext, f.b).c_str()));
    ASSERT_EQ(doc->Database.UrlTable.GetSize(), 2u);
    EXPECT_EQ(Val(At(0).Parent), -1);
    EXPECT_EQ(Val(At(0).Target), -1);
    EXPECT_EQ(Val(At(0).Flags), static_cast<DWORD>(UrlFlag::Disabled | UrlFlag::InPageTree));
    EXPECT_EQ(Val(At(1).Parent), 0);
    EXPECT_EQ(Val(At(1).Target), 0);
    EXPECT_STREQ(At(1).GetUrl().c_str(), "http://a.test/d/x.htm");
    const CStartAddress& start = doc->Database.StartAddresses[0];
    EXPECT_EQ(std::string(start.GetAccountText().c_str()), std::string(31, 'u'));
    EXPECT_STREQ(start.GetPasswordText().c_str(), "oldpw");
    EXPECT_EQ(Val(start.Depth), 4);
    EXPECT_EQ(Val(start.ExternalDepth), 2);
    EXPECT_EQ(start.LastRun.GetTime(), 1500000000);
    EXPECT_EQ(Val(start.Reserved2[0]), 'q');
    EXPECT_EQ(Val(start.Reserved2[1]), 0);
  }
}

TEST_F(ProjectFile, EntriesOutsideTheirPoolsOrInCyclesAreRepairedAndCounted) {
  std::vector<CUrlEntry> entries = {
      Entry(1, 0, 0, 1, 80, -1),  // 0 good root
      Entry(1, 2, 0, 1, 80, 0),   // 1 host number = pool count (2)
      Entry(1, 1, 0, 2, 80, -7),  // 2 negative parent
      Entry(1, 0, 1, 2, 80, 4),   // 3 parent chain 3 -> 4 -> 3
      Entry(1, 1, 1, 2, 80, 3),   // 4
      Entry(1, 0, 1, 1, 80, 5),   // 5 its own parent
      Entry(1, 1, 1, 1, 80, 0),   // 6 good child
      Entry(1, 0, 0, 0, 80, 0),   // 7 MIME number outside its pool
  };
  // The MIME pool has two texts, so 9 is out of range and is expected to become 1, the last valid
  // number.
  entries[7].MimeNo = 9;
  // Sets flags that belong to a run together with New, which has to survive the load on its own.
  entries[6].Flags =
      UrlFlag::Queued | UrlFlag::InPageTree | UrlFlag::Forced | UrlFlag::RetryCount | UrlFlag::New;
  CBytes f = CurrentFile(ProjectVersion::NoLinkPairs, entries, {Start(0)});
  f.Dword(0);
  ASSERT_TRUE(doc->OpenDocumentFile(Write("r.ncx", f.b).c_str()));
  // Entries 1, 2, 4, 5 and 7. The cycle 3 -> 4 -> 3 costs one entry only: with 4 made a root, the
  // chain from 3 ends there and 3 stays good.
  EXPECT_EQ(doc->RepairedCount, 5u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NE(notices.Text().find("5 improperly-formatted URL(s) were deleted"), std::string::npos);
  struct Expect {
    UINT entry;
    bool repaired;
  } expect[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {6, false}, {7, true}};
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.entry);
    const CUrlEntry& x = At(e.entry);
    EXPECT_EQ(x.Status == kRepairedStatus, e.repaired);
    EXPECT_EQ(x.HasFlag(UrlFlag::Deleted), e.repaired);
    if (e.repaired) {
      EXPECT_EQ(Val(x.Parent), -1);
    }
  }
  EXPECT_EQ(Val(At(1).HostNo), 1) << "the last host";
  EXPECT_EQ(Val(At(7).MimeNo), 1);
  EXPECT_EQ(Val(At(6).Flags), static_cast<DWORD>(UrlFlag::New)) << "run flags cleared on load";
  // Walks terminate, and the index was sorted after the repair: every entry
  // is found by its own key.
  for (UINT i = 0; i < entries.size(); ++i) {
    EXPECT_NE(At(i).GetRoot(), nullptr);
    EXPECT_EQ(doc->Database.UrlTable.Find(At(i)) >= 0, true) << i;
  }
  EXPECT_EQ(doc->Database.UrlTable.Find(At(6)), 6);
  // Repaired entries also have parent -1, so the parent alone cannot decide what is shown; entry 0
  // is the single item.
  EXPECT_EQ(tree.Items().size(), 1u) << "repaired entries are not shown as starting addresses";
}

// Boxes whose Cancel is pressed as soon as they are given the message.
class CCancellingBoxes : public CProgressBoxFactory {
 public:
  // Boxes keep a reference to this factory, so it has to outlive them.
  explicit CCancellingBoxes(const char* message) : m_Message(message) {}
  std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow*, CProgressBoxEvents& events) override {
    return std::make_unique<CBox>(*this, events);
  }
  int Cancelled = 0;

 private:
  class CBox : public CProgressBoxView {
   public:
    CBox(CCancellingBoxes& owner, CProgressBoxEvents& events) : m_Owner(owner), m_Events(events) {}
    void SetMessage(std::string_view text) override {
      // The press happens inside the call that sets the message, so the loading code sees the
      // cancel at a fixed point and not at a random time.
      if (text == m_Owner.m_Message) {
        ++m_Owner.Cancelled;
        m_Events.OnCancelPressed();
      }
    }
    void SetBarVisible(BOOL) override {}
    void SetPercentVisible(BOOL) override {}
    void SetBar(LONG, LONG, LONG) override {}
    void SetPercentText(std::string_view) override {}
    void Show() override {}

   private:
    CCancellingBoxes& m_Owner;
    CProgressBoxEvents& m_Events;
  };
  std::string m_Message;
};

TEST_F(ProjectFile, CancelledLoadsLeaveANewProject) {
  std::vector<CUrlEntry> entries;
  entries.push_back(Entry(1, 0, 0, 1, 80, -1));
  // Host 9 lies outside the pool of two. Had the load gone on to report repairs, a notice about
  // deleted URLs would appear, and the test demands that no notice is added.
  for (DWORD i = 1; i < 300; ++i) entries.push_back(Entry(1, 9, 0, 1, 80, 0));  // all to repair
  CBytes current = CurrentFile(ProjectVersion::NoLinkPairs, entries, {Start(0)});
  current.Dword(0);
  std::vector<COldUrlEntry> records(100, Old(1, 0, 0, 1, -1));
  char noExclusions[1188] = {};
  struct Case {
    const char* message;
    std::string bytes;
  } cases[] = {
      {"Loading project database...", current.b},
      {"Converting older project file...", OldFile(ProjectVersion::Old65C, records, {}, noExclusions)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CCancellingBoxes boxes(c.message);
    std::string before = notices.Text();
    const std::string path = Write("c.ncx", c.bytes);
    {
      // Starts from the services now installed, so the fixture's document UI stays in place and
      // just the progress boxes are replaced. The scope ends before the checks and before the
      // boxes are destroyed.
      CUiServices services = GetUiServices();
      services.ProgressBoxes = &boxes;
      CUiServicesScope scope(services);
      EXPECT_FALSE(doc->OpenDocumentFile(path.c_str()));
    }
    EXPECT_EQ(boxes.Cancelled, 1);
    EXPECT_EQ(notices.Text(), before) << "no message for a cancelled load";
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    EXPECT_EQ(doc->Database.UrlTable.GetSize(), 0u);
    EXPECT_EQ(ReadFileText(path), c.bytes);
  }
}

TEST_F(ProjectFile, RunSettingsFromThePropertiesGiveWayToTheSwitches) {
  CProjectProperties p;
  p.AutoRun = 1;
  p.ExitWhenDone = 0;
  p.TimeLimitMinutes = 30;
  CBytes f;
  f.Dword(ProjectVersion::NoNameCrcs).b += PropertiesSection(p);
  // The smallest complete file for this version: four pools, then zero for the text store, the
  // starting addresses and the entries.
  f.Pool({"a.test"}).Pool({"/"}).Pool({""}).Pool({"unknown"}).Dword(0).Dword(0).Dword(0);
  const std::string path = Write("run.ncx", f.b);
  ASSERT_TRUE(doc->OpenDocumentFile(path.c_str()));
  EXPECT_EQ(doc->StartRequested, 1);
  EXPECT_EQ(doc->ExitAfterRun, 0);
  EXPECT_EQ(doc->RunTimeLimit, 30u);

  // The file still asks for an automatic start, no exit and 30 minutes, so each changed result of
  // the second open comes from the switches.
  host.HaveSwitches = TRUE;
  host.Switches.NoStart = TRUE;
  host.Switches.HasTimeLimit = TRUE;
  host.Switches.TimeLimit = 5;
  host.Switches.Exit = TRUE;
  ASSERT_TRUE(doc->OpenDocumentFile(path.c_str()));
  EXPECT_EQ(doc->StartRequested, 0);
  EXPECT_EQ(doc->ExitAfterRun, 1);
  EXPECT_EQ(doc->RunTimeLimit, 5u);
  EXPECT_FALSE(host.Switches.NoStart) << "used up";
  EXPECT_FALSE(host.Switches.HasTimeLimit);
  // Exit is not consumed by the load, unlike the two switches above, so it has to be cleared by
  // hand before the third open.
  EXPECT_TRUE(host.Switches.Exit);
  // Used up: the next project follows its own settings again.
  host.Switches.Exit = FALSE;
  ASSERT_TRUE(doc->OpenDocumentFile(path.c_str()));
  EXPECT_EQ(doc->StartRequested, 1);
  EXPECT_EQ(doc->RunTimeLimit, 30u);
}

TEST_F(ProjectFile, DamagedLoadOfAnUnattendedRunEndsTheRun) {
  // Marks the run as one that exits when done. The file holds just the word 7, which is not a
  // known version, so the load fails and the host has to be told once.
  doc->ExitAfterRun = 1;
  EXPECT_FALSE(doc->OpenDocumentFile(Write("u.ncx", CBytes().Dword(7).b).c_str()));
  EXPECT_EQ(host.EndRuns, 1);
}

TEST_F(ProjectFile, TextFieldsOfStartingAddressesAreCutToTheirWidth) {
  CStartAddress s = Start(0);
  std::memset(s.Title, 'T', sizeof s.Title);
  CBytes f = CurrentFile(ProjectVersion::NoNameCrcs, {Entry(1, 0, 0, 0, 80, -1)}, {});
  // Put the raw record in by hand: the record's own writer would end the text.
  std::string bytes = f.b;
  // Counts back from the end over one entry, the entry count and the empty starting-address count.
  // Those last four bytes are then replaced by a count of 1 and the record.
  size_t at = bytes.size() - 4 - sizeof(CUrlEntry) - 4;  // the starting-address count
  std::string record(reinterpret_cast<const char*>(&s), sizeof s);
  bytes.replace(at, 4, CBytes().Dword(1).b + record);
  ASSERT_TRUE(doc->OpenDocumentFile(Write("t.ncx", bytes).c_str()));
  // The title had no terminator, so its last byte gives way to one and 31 characters remain.
  EXPECT_EQ(std::strlen(doc->Database.StartAddresses[0].Title), 31u);
}

}  // namespace
