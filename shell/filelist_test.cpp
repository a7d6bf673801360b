#include "shell/filelist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/services.h"
#include "shell/settings.h"
#include "tests/support/engine_fixture.h"

namespace {

// Records what the widget was told, as the list's signals would reach a view.
class CRecordingUi : public CFileListUi {
 public:
  void OnResetBegin() override { Log.push_back("reset"); }
  void OnInsertBegin(int first, int last) override {
    Log.push_back("insert " + std::to_string(first) + "-" + std::to_string(last));
  }
  void OnRemoveBegin(int row) override { Log.push_back("remove " + std::to_string(row)); }
  void OnRowsChanged(int first, int last) override {
    Log.push_back("changed " + std::to_string(first) + "-" + std::to_string(last));
  }
  void OnReorderEnd(const std::vector<int>& newRow) override { LastOrder = newRow; }
  void OnChangesPending() override { ++Pending; }
  BOOL HasFocus() const override { return Focus; }
  void GetSelectedRows(std::vector<int>& rows) const override { rows = Selected; }
  void ScrollToRow(int row) override { ScrolledTo = row; }

  std::vector<std::string> Log;
  std::vector<int> LastOrder;
  std::vector<int> Selected;
  int Pending = 0;
  int ScrolledTo = -1;
  BOOL Focus = FALSE;
};

class FileListTest : public EngineTest {
 protected:
  CFileList list;
  CRecordingUi ui;

  void SetUp() override {
    EngineTest::SetUp();
    list.SetUi(&ui);
  }

  // A retrieved file under the parent: status 200, the type and size.
  LONG AddFile(const char* url, LONG parent, const char* type, DWORD size = 0, LONG retrieved = 0) {
    BOOL added = FALSE;
    int n = doc.Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Link, parent, added);
    EXPECT_GE(n, 0) << url;
    CUrlEntry& e = doc.Database.UrlTable[static_cast<UINT>(n)];
    e.Status = 200;
    e.MimeNo = static_cast<WORD>(doc.Database.MimePool.Add(type));
    e.Size = size;
    e.Retrieved = CTimeStamp(retrieved);
    return n;
  }
  CUrlEntry& Entry(LONG n) { return doc.Database.UrlTable[static_cast<UINT>(n)]; }
  std::vector<LONG> Entries() const {
    std::vector<LONG> v;
    for (int r = 0; r < list.RowCount(); ++r) v.push_back(list.RowEntry(r));
    return v;
  }
};

// Which entries a populate lists: every rule of the walk, and pages first.
TEST_F(FileListTest, PopulateFiltersAndPutsPagesFirst) {
  LONG root = AddFile("http://a.test/", -1, "text/html");
  LONG image = AddFile("http://a.test/a.gif", root, "image/gif");
  LONG page = AddFile("http://a.test/b.htm", root, "text/html");
  LONG failed = AddFile("http://a.test/missing.htm", root, "text/html");
  Entry(failed).Status = 404;
  LONG deleted = AddFile("http://a.test/gone.zip", root, "application/zip");
  Entry(deleted).SetFlag(UrlFlag::Deleted);
  LONG map = AddFile("http://a.test/map", root, "text/plain");
  Entry(map).LinkKind = LinkKind::ServerMap;
  LONG other = AddFile("http://b.test/", -1, "text/html");
  AddFile("http://b.test/c.gif", other, "image/gif");
  LONG deep = AddFile("http://a.test/sub/d.htm", page, "text/html");
  LONG marked = AddFile("http://a.test/e.txt", root, "text/plain");
  Entry(marked).SetFlag(UrlFlag::NoKeywords);

  list.Populate(root, FALSE, FALSE);
  EXPECT_EQ(Entries(), (std::vector<LONG>{root, page, deep, image, marked}));
  // The starting address's own page is no sub-page; the others are.
  EXPECT_EQ(list.RowImage(0), 1);
  EXPECT_EQ(list.RowImage(1), 10);
  EXPECT_EQ(list.RowImage(3), 4);

  // With keywords the no-keywords files go; only-new keeps just new ones.
  doc.Properties.SetKeywords("word");
  Entry(page).SetFlag(UrlFlag::New);
  list.Populate(root, FALSE, TRUE);
  EXPECT_EQ(Entries(), (std::vector<LONG>{page}));

  // Out of the table: empty.
  list.Populate(static_cast<LONG>(doc.Database.UrlTable.GetSize()), FALSE, FALSE);
  EXPECT_EQ(list.RowCount(), 0);
  list.Populate(-1, FALSE, FALSE);
  EXPECT_EQ(list.RowCount(), 0);
}

// At most 100,000 entries from the selected one are examined, and the box is
// made with its delay; Cancel keeps the rows found so far.
TEST_F(FileListTest, PopulateStopsAtTheLimitAndOnCancel) {
  LONG root = AddFile("http://big.test/", -1, "text/html");
  CUrlTable& table = doc.Database.UrlTable;
  CUrlEntry model = Entry(root);
  model.Parent = root;
  const UINT total = static_cast<UINT>(kPopulateLimit) + 50;
  ASSERT_TRUE(table.SetSize(total));
  for (UINT n = 1; n < total; ++n) table[n] = model;  // records only: the walk reads no keys

  list.Populate(root, FALSE, FALSE);
  EXPECT_EQ(list.RowCount(), kPopulateLimit);
  ASSERT_FALSE(boxes.Boxes().empty());
  EXPECT_EQ(boxes.Boxes().back()->Message, "Populating file list...");
  EXPECT_FALSE(boxes.Boxes().back()->PercentVisible);
  EXPECT_TRUE(boxes.Boxes().back()->Closed);

  // A Cancel pressed before the walk is seen at its first poll: 385 entries
  // to walk, so the poll comes at 384 left, after the first entry.
  class CCancelAtOnce : public CHeadlessProgressBoxes {
   public:
    std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow* owner, CProgressBoxEvents& events) override {
      events.OnCancelPressed();
      return CHeadlessProgressBoxes::CreateBox(owner, events);
    }
  } cancelling;
  CUiServices services = GetUiServices();
  services.ProgressBoxes = &cancelling;
  CUiServicesScope scope(services);
  table.SetSize(static_cast<UINT>(kPopulatePollEvery) * 3 + 1);
  list.Populate(root, FALSE, FALSE);
  EXPECT_EQ(Entries(), (std::vector<LONG>{root}));
}

struct SortCase {
  int column;
  std::vector<int> firstClick;  // the files' positions (0..2) after the first click
};

// Each column sorts by its own key; the first click ascends, the second
// descends, and another column starts ascending again.
TEST_F(FileListTest, SortsEachColumnBothWays) {
  LONG root = AddFile("http://s.test/", -1, "text/html");
  // name, type, size, date, address differ in different orders.
  LONG f0 = AddFile("http://s.test/b.zip", root, "Application/zip", 300, 50);
  LONG f1 = AddFile("http://s.test/C.gif", root, "image/gif", 20, 10);
  LONG f2 = AddFile("http://s.test/a.txt", root, "text/plain", 1000, 30);
  const LONG files[] = {f0, f1, f2};
  const SortCase cases[] = {
      {0, {2, 0, 1}},  // a.txt b.zip C.gif, case ignored
      {1, {0, 1, 2}},  // Application/zip image/gif text/plain
      {2, {1, 0, 2}},  // 20 300 1000: numbers, not texts
      {3, {1, 2, 0}},  // 10 30 50
      {4, {2, 0, 1}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.column);
    list.DeleteAllRows();
    for (LONG f : files) list.AddOrRedrawUrl(f, 0);
    list.Flush();
    ASSERT_FALSE(list.GetSortDescending(c.column));
    list.SortByColumn(c.column);
    std::vector<LONG> want;
    for (int i : c.firstClick) want.push_back(files[i]);
    EXPECT_EQ(Entries(), want);
    EXPECT_TRUE(list.GetSortDescending(c.column));
    list.SortByColumn(c.column);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(Entries(), want);
    EXPECT_FALSE(list.GetSortDescending(c.column));
  }
  // The permutation the widget gets maps old rows to new ones.
  list.SortByColumn(2);  // the flags went back to ascending after two clicks
  EXPECT_EQ(Entries(), (std::vector<LONG>{f1, f0, f2}));
  list.SortByColumn(0);
  EXPECT_EQ(Entries(), (std::vector<LONG>{f2, f0, f1}));
  EXPECT_EQ(ui.LastOrder, (std::vector<int>{2, 1, 0}));

  // The row selected last is scrolled back into view; an empty list or a
  // column out of range sorts nothing and keeps the flags.
  list.SetLastSelectedRow(2);
  list.SortByColumn(3);
  EXPECT_EQ(list.RowEntry(ui.ScrolledTo), f1);
  list.SortByColumn(5);
  list.DeleteAllRows();
  list.SortByColumn(1);
  EXPECT_FALSE(list.GetSortDescending(1));
}

// The document's changes during a run reach the widget in batches: many
// appends and redraws, one insert and one change range per flush.
TEST_F(FileListTest, RunUpdatesAreBatched) {
  LONG root = AddFile("http://r.test/", -1, "text/html");
  std::vector<LONG> files;
  for (int i = 0; i < 6; ++i)
    files.push_back(AddFile(("http://r.test/" + std::to_string(i)).c_str(), root, "image/gif"));
  list.AddOrRedrawUrl(files[0], 4);
  list.AddOrRedrawUrl(files[1], 4);
  list.Flush();
  ui.Log.clear();
  ui.Pending = 0;

  for (int i = 2; i < 6; ++i) list.AddOrRedrawUrl(files[static_cast<std::size_t>(i)], 4);
  list.AddOrRedrawUrl(files[1], 4);  // a shown row redrawn
  list.AddOrRedrawUrl(files[0], 4);
  list.AddOrRedrawUrl(files[3], 4);  // a pending one: shown with its batch
  EXPECT_TRUE(list.SetUrlImage(files[4], 7));
  EXPECT_FALSE(list.SetUrlImage(root, 1));
  EXPECT_EQ(ui.Pending, 1) << "one request for a flush per batch";
  EXPECT_EQ(list.RowCount(), 2) << "pending rows are not shown yet";
  EXPECT_TRUE(ui.Log.empty());
  EXPECT_EQ(list.FindRow(files[5]), 5);

  list.Flush();
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"changed 0-1", "insert 2-5"}));
  EXPECT_EQ(list.RowCount(), 6);
  EXPECT_EQ(list.RowImage(4), 7);
  EXPECT_FALSE(list.HasPendingChanges());

  // A removal renumbers rows: the pending batch is shown first.
  ui.Log.clear();
  LONG late = AddFile("http://r.test/late", root, "image/gif");
  list.AddOrRedrawUrl(late, 4);
  EXPECT_TRUE(list.RemoveUrl(files[2]));
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"insert 6-6", "remove 2"}));
  EXPECT_EQ(list.FindRow(files[3]), 2);
  EXPECT_EQ(list.FindRow(late), 5);
  EXPECT_TRUE(list.RemoveUrl(files[2])) << "no row: nothing, still TRUE";
}

// Cells are the entry's texts, asked when drawn; a row whose entry went
// away gives empty texts, never a crash.
TEST_F(FileListTest, CellTextsComeFromTheEntry) {
  LONG root = AddFile("http://t.test/", -1, "text/html");
  LONG f = AddFile("http://t.test/dir/pic.gif", root, "image/gif", 1234, 216000);
  list.AddOrRedrawUrl(f, 4);
  list.Flush();
  EXPECT_EQ(std::string(list.CellText(0, 1).GetText()), "image/gif");
  EXPECT_EQ(std::string(list.CellText(0, 2).GetText()), "1234");
  EXPECT_EQ(std::string(list.CellText(0, 3).GetText()), "01/03/1970");
  EXPECT_EQ(std::string(list.CellText(0, 4).GetText()), "http://t.test/dir/pic.gif");
  EXPECT_EQ(std::string(list.CellText(0, 0).GetText()), "pic.gif");
  EXPECT_TRUE(list.CellText(0, 5).IsEmpty());
  EXPECT_TRUE(list.CellText(1, 0).IsEmpty());
  doc.Database.UrlTable.SetSize(0);
  EXPECT_TRUE(list.CellText(0, 4).IsEmpty());
}

// Selection and focus are the widget's; the list turns rows into entries.
TEST_F(FileListTest, SelectionIsReportedAsEntries) {
  LONG root = AddFile("http://u.test/", -1, "text/html");
  LONG a = AddFile("http://u.test/a", root, "image/gif");
  LONG b = AddFile("http://u.test/b", root, "image/gif");
  list.Populate(root, FALSE, FALSE);
  ui.Selected = {2, 0, 7};
  ui.Focus = TRUE;
  std::vector<LONG> selected;
  list.GetSelectedEntries(selected);
  EXPECT_EQ(selected, (std::vector<LONG>{b, root}));
  EXPECT_TRUE(list.HasFocus());
  list.SetUi(nullptr);
  list.GetSelectedEntries(selected);
  EXPECT_TRUE(selected.empty());
  EXPECT_FALSE(list.HasFocus());
  (void)a;
}

// The five widths survive a restart; missing values take the defaults.
TEST_F(FileListTest, ColumnWidthsArePersisted) {
  CFileList first;
  first.LoadColumnWidths();
  EXPECT_EQ(first.GetColumnWidth(0), 100);
  EXPECT_EQ(first.GetColumnWidth(4), 200);
  for (int c = 0; c < kFileListColumns; ++c) first.SetColumnWidth(c, 11 * (c + 1));
  first.SaveColumnWidths();
  EXPECT_EQ(GetProfileInt("Settings", "Col3", 0), 44);
  CFileList second;
  second.LoadColumnWidths();
  for (int c = 0; c < kFileListColumns; ++c) EXPECT_EQ(second.GetColumnWidth(c), 11 * (c + 1));
}

}  // namespace
