/*
 * Drives a CZelDoc without a real user interface and checks what it leaves in its own fields, its
 * URL database, the page tree and the file list. The fixture builds one document per test and
 * joins it to headless views that record rows instead of drawing them. Tests put entries into the
 * database through Add and AddStart, call the document, then read the same views and fields back.
 * Entry numbers returned by these helpers tie everything together: they index the URL table, the
 * status array and the form data, and they identify rows in both views.
 */
#include "model/zeldoc.h"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/services.h"
#include "tests/support/tempdir.h"

namespace {

// Packed fields are checked by value: the checks take references.
template <class T>
T Val(T v) {
  return v;
}

// Member order matters: members are built from top to bottom and destroyed in reverse, so the
// folders and views exist before the document and outlive it.
class ZelDoc : public ::testing::Test {
 protected:
  CScopedUserDirs dirs;
  CTempDir dir;
  CHeadlessDocumentUi ui;
  CHeadlessPageTree tree;
  CHeadlessFileList list;
  CZelDoc doc;

  std::optional<CUiServicesScope> uiScope;

  void SetUp() override {
    // The scope lives in an optional so that it can start here, once ui exists, and end in
    // TearDown while the document and ui are still alive.
    uiScope.emplace(CUiServices{.DocumentUi = &ui});
    ui.SetSaveChangesAnswer(NoticeAnswer::No);
    doc.SetPageTree(&tree);
    doc.SetFileList(&list);
  }
  void TearDown() override { uiScope.reset(); }

  // Returns the entry's number in the URL table. A parent of -1 makes a root; any other value is
  // the number of the entry the link was found on.
  int Add(const char* url, LONG parent, LinkKind kind = LinkKind::Link) {
    BOOL added = FALSE;
    return doc.Database.AddUrl(CUrlParts(url, g_DefaultUrl), kind, parent, added);
  }
  // A starting address needs two records: a root entry in the URL table and a CStartAddress that
  // carries the number of that entry. Tests for roots depend on both being present.
  int AddStart(const char* url) {
    int n = Add(url, -1);
    doc.Database.StartAddresses.Append(CStartAddress(0, 1, "", "", "", 3, 0, static_cast<DWORD>(n)));
    return n;
  }
  CUrlEntry& At(int n) { return doc.Database.UrlTable[static_cast<UINT>(n)]; }
};

TEST_F(ZelDoc, ConstructionMakesItCurrentWithItsStartingValues) {
  EXPECT_EQ(g_pDoc, &doc);
  EXPECT_EQ(g_pDocContext, &doc);
  EXPECT_EQ(g_pUrlDatabase, &doc.Database);
  EXPECT_TRUE(doc.MainQueue.IsEmpty() && doc.UpdateQueue.IsEmpty());
  EXPECT_TRUE(doc.LinkDependencies.IsEmpty());
  EXPECT_EQ(doc.ProbeMap, -1);
  EXPECT_EQ(doc.LastStartDepth, 3u);
  EXPECT_EQ(Val(doc.Properties.ThreadCount), 10u);
  EXPECT_EQ(doc.Running, 0);
  EXPECT_TRUE(doc.ProgramFolder.EndsWith("/netcrane/"));
}

TEST_F(ZelDoc, ClearingEmptiesThePerEntryRunData) {
  int root = AddStart("http://a.test/");
  doc.SessionStatus.SetSize(5);
  // The first entry has number 0, so this status sits in the slot that the next project's first
  // entry will use. Reading 0 from it after clearing shows that the old 404 is gone.
  doc.SessionStatus[root] = 404;
  doc.FormData[static_cast<DWORD>(root)] = "a=1";
  doc.MainQueue.Append(root);
  doc.CookieJar.Append(CCookie());
  doc.RunRequested = 7;
  doc.StartRequested = 1;
  doc.AddToPageTree(root, TRUE);
  ASSERT_EQ(tree.Items().size(), 1u);
  doc.DeleteContents();
  EXPECT_EQ(doc.GetSessionStatus(static_cast<UINT>(root)), 0)
      << "another project's status must not show through";
  EXPECT_TRUE(doc.FormData.empty());
  EXPECT_TRUE(doc.MainQueue.IsEmpty());
  EXPECT_TRUE(doc.CookieJar.IsEmpty());
  EXPECT_EQ(doc.RunRequested, 0u);
  EXPECT_EQ(doc.StartRequested, 0);
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 0u);
  EXPECT_TRUE(tree.Items().empty());
  EXPECT_EQ(doc.LastAddedStart, -1);
}

TEST_F(ZelDoc, NothingIsClearedWhileARunGoes) {
  AddStart("http://a.test/");
  // No run is started; the counter alone is enough to make DeleteContents keep the entry and
  // OnNewDocument return FALSE.
  doc.Running = 1;
  doc.DeleteContents();
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 1u);
  EXPECT_FALSE(doc.OnNewDocument());
  doc.Running = 0;
}

TEST_F(ZelDoc, DefaultPropertiesFileSetsEveryNewProjectButItsStatisticsAndAutoSave) {
  // Each value differs from what the new project must show where the file is to be ignored:
  // AutoSave 0 becomes 1, interval 5 becomes 600 and PagesRead 99 becomes 0, while ThreadCount 3
  // is taken over.
  CProjectProperties defaults;
  defaults.ThreadCount = 3;
  defaults.AutoSave = 0;
  defaults.AutoSaveInterval = 5;
  defaults.PagesRead = 99;
  {
    MakePrivateDirs(std::string(doc.ProgramFolder.c_str()));
    CFile f((std::string(doc.ProgramFolder.c_str()) + kDefaultPropertiesFile).c_str(),
            CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&f, CArchive::store);
    EXPECT_TRUE(defaults.Serialize(ar));
    ar.Close();
  }
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(Val(doc.Properties.ThreadCount), 3u);
  EXPECT_EQ(Val(doc.Properties.AutoSave), 1);
  EXPECT_EQ(Val(doc.Properties.AutoSaveInterval), 600u);
  EXPECT_EQ(Val(doc.Properties.PagesRead), 0u);
}

TEST_F(ZelDoc, OpenRefusedWhileRunningKeepsTheProjectAndIsNotRemembered) {
  // Records the last project path reported by the document. The value "none" survives only if
  // neither the save nor the refused open reports one.
  struct CHost : CDocumentHost {
    std::string last = "none";
    void SetLastProject(const char* p) override { last = p; }
  } host;
  doc.SetHost(&host);
  const std::string path = dir.Sub("p.ncx");
  // Saving first gives the document a path, so the later check can tell a kept path from one
  // replaced by other.ncx.
  ASSERT_TRUE(doc.SaveToPath(path.c_str()));
  AddStart("http://a.test/");
  doc.Running = 1;
  EXPECT_FALSE(doc.OpenDocumentFile(dir.Sub("other.ncx").c_str()));
  doc.Running = 0;
  EXPECT_EQ(host.last, "none");
  EXPECT_STREQ(doc.GetPathName().c_str(), path.c_str());
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 1u);
  // The document belongs to the fixture and outlives this local host, so the pointer is taken back
  // before the host goes.
  doc.SetHost(nullptr);
}

TEST_F(ZelDoc, ProjectFolderIsThePathWithoutItsExtension) {
  // Only a dot after the last separator starts an extension: "/p/my.site.ncx" loses just ".ncx",
  // and "/p.d/site" loses nothing. The folder ends in the kind of separator the path uses, and an
  // empty path gives an empty folder with the title "Untitled".
  struct Case {
    const char* path;
    const char* folder;
    const char* title;
  } cases[] = {
      {"/p/site.ncx", "/p/site/", "site"},
      {"/p/my.site.ncx", "/p/my.site/", "my.site"},
      {"/p.d/site", "/p.d/site/", "site"},
      {"C:\\P\\site.ncx", "C:\\P\\site\\", "site"},
      {"", "", "Untitled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    doc.SetPathName(c.path, FALSE);
    EXPECT_STREQ(doc.GetProjectFolder().c_str(), c.folder);
    EXPECT_STREQ(doc.GetProjectTitle().c_str(), c.title);
  }
}

TEST_F(ZelDoc, FolderSizeCountsIn64Bits) {
  const std::string project = dir.Sub("big.ncx");
  doc.SetPathName(project.c_str(), FALSE);
  const std::string folder = dir.Sub("big");
  // This comes before the open below because O_CREAT makes a file but not its folder. Placing it
  // in a subfolder also makes the count descend below the project folder.
  WriteFileText(folder + "/a/one.htm", std::string(1000, 'x'));
  int fd = ::open((folder + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 5ll << 30), 0);  // sparse: 5 GiB, no blocks
  ::close(fd);
  // The sum is 5368710120 bytes. Held in 32 bits it would wrap to 1073742824, so a narrow counter
  // anywhere on the way shows up here.
  EXPECT_EQ(doc.CalcProjectFolderSize(), (5ull << 30) + 1000);
  EXPECT_EQ(doc.FolderBytes, (5ull << 30) + 1000);
}

TEST_F(ZelDoc, PageTreeShowsOnlyVisibleRootsOnce) {
  int root = AddStart("http://a.test/");
  int child = Add("http://a.test/x.htm", root);
  int hidden = AddStart("http://h.test/");
  At(hidden).SetFlag(UrlFlag::HiddenFromTree);
  int disabled = AddStart("http://d.test/");
  At(disabled).SetFlag(UrlFlag::Disabled);
  // The root is passed twice: the second call must add no row, and it leaves the selection on the
  // root. The child is refused for having a parent and the hidden one for its flag, while the
  // disabled root is shown with image 2 in place of 0.
  for (int n : {root, child, hidden, disabled, root}) doc.AddToPageTree(n, TRUE);
  ASSERT_EQ(tree.Items().size(), 2u);
  EXPECT_EQ(tree.Items()[0].Entry, root);
  EXPECT_EQ(tree.Items()[0].Image, 0);
  EXPECT_EQ(tree.Items()[1].Image, 2);
  // An item position is compared with an entry number here; this works because the root is entry 0
  // and also the first item.
  EXPECT_EQ(tree.GetSelectedIndex(), root);
  EXPECT_FALSE(At(child).HasFlag(UrlFlag::InPageTree));
  doc.RemoveFromPageTree(root);
  EXPECT_FALSE(At(root).HasFlag(UrlFlag::InPageTree));
  EXPECT_EQ(tree.Items().size(), 1u);
}

TEST_F(ZelDoc, FinishedEntriesAreListedUnderTheSelectedStartingAddress) {
  int a = AddStart("http://a.test/");
  int page = Add("http://a.test/p.htm", a);
  int image = Add("http://a.test/i.gif", page, LinkKind::Image);
  int b = AddStart("http://b.test/");
  int other = Add("http://b.test/o.htm", b);
  int map = Add("http://a.test/m.map", a, LinkKind::ServerMap);
  doc.AddToPageTree(a, TRUE);
  doc.AddToPageTree(b, FALSE);
  // With a selected in the tree, image is listed although its parent is page, so ownership is
  // followed up to the root. The entry under b is left out of the list, and the server map is
  // neither listed nor marked new although it belongs to a.
  for (int n : {a, page, image, other, map}) doc.AddToFileList(n);
  ASSERT_EQ(list.Rows().size(), 3u);
  EXPECT_EQ(list.Rows()[0].Entry, a);
  EXPECT_EQ(list.Rows()[1].Entry, page);
  EXPECT_EQ(list.Rows()[2].Entry, image);
  EXPECT_TRUE(At(other).HasFlag(UrlFlag::New)) << "marked new even when not listed";
  EXPECT_FALSE(At(map).HasFlag(UrlFlag::New));
}

TEST_F(ZelDoc, SelectionTellsStartingAddressesByTheirEntries) {
  int a = AddStart("http://a.test/");
  int page = Add("http://a.test/p.htm", a);
  int image = Add("http://a.test/i.gif", page, LinkKind::Image);
  // Giving the same image to each row means that the picture can't reveal which row is a starting
  // address; the document has to look at the entry.
  for (int n : {a, page, image}) list.AddOrRedrawUrl(n, 10);  // every row shows a page image
  list.SetFocus(TRUE);
  struct Case {
    std::vector<int> selected;
    BOOL owned;
    BYTE allRoots;
    std::vector<DWORD> selection;
  } cases[] = {
      {{page}, FALSE, 0, {1}},
      {{a}, FALSE, 1, {0}},
      {{a}, TRUE, 1, {0, 1, 2}},
      {{image, a}, FALSE, 0, {0, 2}},
  };
  for (const Case& c : cases) {
    // Rows keep their selection between cases, so it is cleared before the next one is made.
    for (const CHeadlessListRow& r : list.Rows()) list.Select(r.Entry, FALSE);
    for (int n : c.selected) list.Select(n);
    EXPECT_TRUE(doc.CollectSelection(c.owned));
    EXPECT_EQ(doc.AllRootsSelected, c.allRoots);
    EXPECT_EQ(std::vector<DWORD>(doc.Selection.begin(), doc.Selection.end()), c.selection);
    EXPECT_EQ(doc.SelectedTreeEntry, -1);
  }
  // With the focus off the list, the selection is taken from the tree, and SelectedTreeEntry holds
  // an entry instead of -1.
  list.SetFocus(FALSE);
  doc.AddToPageTree(a, TRUE);
  EXPECT_TRUE(doc.CollectSelection(FALSE));
  EXPECT_EQ(doc.SelectedTreeEntry, a);
  EXPECT_EQ(doc.AllRootsSelected, 1);
}

}  // namespace
