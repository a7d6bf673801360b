#include "shell/pagetree.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

class CRecordingTreeUi : public CPageTreeUi {
 public:
  void OnResetEnd() override { ++Resets; }
  void OnItemChanged(LONG entry) override { Changed.push_back(entry); }
  void OnSelectionChanged(LONG entry) override { Selections.push_back(entry); }
  int Resets = 0;
  std::vector<LONG> Changed;
  std::vector<LONG> Selections;
};

class PageTreeTest : public EngineTest {
 protected:
  CPageTree tree;
  CRecordingTreeUi ui;
  CHeadlessFileList list;

  void SetUp() override {
    EngineTest::SetUp();
    tree.SetUi(&ui);
    tree.SetFileList(&list);
    doc.SetPageTree(&tree);
    doc.SetFileList(&list);
  }
  void TearDown() override {
    doc.SetPageTree(nullptr);
    doc.SetFileList(nullptr);
    EngineTest::TearDown();
  }
  LONG AddRoot(const char* url, const char* title = "") {
    BOOL added = FALSE;
    int n = doc.Database.AddUrl(CUrlParts(url, g_DefaultUrl), LinkKind::Link, -1, added);
    EXPECT_GE(n, 0);
    doc.Database.UrlTable[static_cast<UINT>(n)].Status = 200;
    CStartAddress start(0, 1, "", "", title, 3, 0, static_cast<DWORD>(n));
    doc.Database.StartAddresses.Append(start);
    return n;
  }
  std::vector<LONG> Top() const { return tree.Children(-1); }
};

// Items go in last or in the order of their texts (title, else address);
// sorting the top level later follows the same order.
TEST_F(PageTreeTest, InsertsLastOrByText) {
  LONG c = AddRoot("http://c.test/");
  LONG a = AddRoot("http://z.test/", "Alpha");  // its title sorts first
  LONG b = AddRoot("http://b.test/");
  EXPECT_TRUE(tree.InsertItem(c, -1, 0, FALSE));
  EXPECT_TRUE(tree.InsertItem(b, -1, 0, FALSE));
  EXPECT_EQ(Top(), (std::vector<LONG>{c, b}));
  EXPECT_TRUE(tree.InsertItem(a, -1, 0, TRUE));
  EXPECT_EQ(Top(), (std::vector<LONG>{a, c, b}));
  tree.SortTopLevelItems();
  EXPECT_EQ(Top(), (std::vector<LONG>{a, b, c}));
  // Under a parent only when the parent has an item.
  EXPECT_FALSE(tree.InsertItem(c + 100, 999, 0, FALSE));
  EXPECT_TRUE(tree.InsertItem(c + 100, b, 0, FALSE));
  EXPECT_EQ(tree.Children(b), (std::vector<LONG>{c + 100}));
  EXPECT_EQ(tree.FindItem(c + 100), tree.FindItem(b) + 1) << "a child follows its parent";
}

// Selecting an item refills the list with its own files and the
// document's show-only-new setting; an item that is gone loses the selection.
TEST_F(PageTreeTest, SelectionRefillsTheFileList) {
  EXPECT_EQ(tree.GetSelectedIndex(), -1);
  EXPECT_FALSE(tree.SelectFirstItem());
  LONG a = AddRoot("http://a.test/");
  LONG b = AddRoot("http://b.test/");
  doc.AddToPageTree(a, TRUE);  // the document selects the first item
  doc.AddToPageTree(b, TRUE);
  EXPECT_EQ(tree.GetSelectedIndex(), a);
  EXPECT_EQ(list.GetLastPopulate().Entry, a);
  // Items have no children: every file under the address is listed (its
  // pages' own files too), as a run lists them while it retrieves them.
  EXPECT_FALSE(list.GetLastPopulate().OwnFilesOnly);

  doc.ShowOnlyNew = 1;
  EXPECT_TRUE(tree.Select(b));
  EXPECT_EQ(list.GetLastPopulate().Entry, b);
  EXPECT_TRUE(list.GetLastPopulate().OnlyNew);
  EXPECT_FALSE(tree.Select(12345));
  EXPECT_EQ(tree.GetSelectedIndex(), b);

  int resets = ui.Resets;
  EXPECT_TRUE(tree.DeleteItem(777)) << "no item: TRUE, nothing changes";
  EXPECT_EQ(ui.Resets, resets);
  EXPECT_TRUE(tree.DeleteItem(b));
  EXPECT_EQ(tree.GetSelectedIndex(), -1);
  EXPECT_EQ(ui.Selections.back(), -1);
  EXPECT_EQ(Top(), (std::vector<LONG>{a}));
}

// Disabling shows image 2, enabling 0 again; an expanded selected item
// shows the open image and refills the list.
TEST_F(PageTreeTest, ImagesFollowDisabledAndExpanded) {
  LONG a = AddRoot("http://a.test/");
  doc.AddToPageTree(a, TRUE);
  EXPECT_EQ(tree.GetItemImage(a), 0);
  doc.EnableStartingAddress(a, FALSE);
  EXPECT_EQ(tree.GetItemImage(a), 2);
  int populates = list.GetPopulateCount();
  tree.SetExpanded(a, TRUE);
  EXPECT_EQ(tree.GetItemImage(a), 3);
  EXPECT_EQ(list.GetPopulateCount(), populates + 1);
  doc.EnableStartingAddress(a, TRUE);
  tree.SetExpanded(a, FALSE);
  EXPECT_EQ(tree.GetItemImage(a), 0);
  EXPECT_FALSE(tree.SetItemImage(999, 2));
  EXPECT_EQ(tree.GetItemImage(999), -1);
}

// A right click selects the item under it first; on empty space with
// nothing selected there is no menu.
TEST_F(PageTreeTest, RightClickSelectsFirst) {
  EXPECT_FALSE(tree.OnContextMenu(-1));
  LONG a = AddRoot("http://a.test/");
  LONG b = AddRoot("http://b.test/");
  doc.AddToPageTree(a, TRUE);
  doc.AddToPageTree(b, TRUE);
  EXPECT_TRUE(tree.OnContextMenu(b));
  EXPECT_EQ(tree.GetSelectedIndex(), b);
  EXPECT_EQ(doc.SelectedTreeEntry, b);
  EXPECT_TRUE(tree.OnContextMenu(-1)) << "empty space: the selected item's menu";
}

}  // namespace
