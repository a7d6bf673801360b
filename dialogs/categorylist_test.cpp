/*
 * Exercises the category list through the property sheet that hosts it, with headless controls in
 * place of windows. A test stores slot texts in the page, opens the sheet on that page, then
 * clicks, selects and picks menu commands, and compares the rows with the page's slots and count.
 * Menu picks are queued before the click that consumes them. The Edit File Type dialog is answered
 * by a runner whose Play script has to be set before the click that opens it.
 */
#include "dialogs/categorylist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "dialogs/editfiletypedlg.h"
#include "dialogs/headlesscontrols.h"
#include "dialogs/propsheet.h"
#include "platform/ui/services.h"
#include "resources/menus.h"

namespace {

// Plays the user of the Edit File Type dialog: sees what it opened with,
// types, and gives OK or Cancel.
class CPlayedFileType : public CDialogRunner {
 public:
  // Constructing the session opens the dialog, so Shown holds what the caller had put in the
  // fields before Play types anything. Without a Play script the answer is Cancel, and a script
  // that leaves the dialog open counts as Cancel too.
  int RunDialog(CDialog& dialog) override {
    auto* d = dynamic_cast<CEditFileTypeDlg*>(&dialog);
    if (d == nullptr) return IDCANCEL;
    ++Opened;
    CHeadlessDialog session(dialog);
    Shown = {session->GetText(IDC_FILETYPE_NAME), session->GetText(IDC_FILETYPE_PATTERNS),
             session->GetText(IDC_FILETYPE_MINIMUM), session->GetText(IDC_FILETYPE_MAXIMUM)};
    if (!Play) return IDCANCEL;
    Play(session.Controls());
    return session->IsEnded() ? session->GetResult() : IDCANCEL;
  }
  std::function<void(CHeadlessControls&)> Play;
  std::vector<std::string> Shown;
  int Opened = 0;
};

void TypeAndOk(CHeadlessControls& c, const char* name, const char* patterns, const char* min,
               const char* max) {
  c.Type(IDC_FILETYPE_NAME, name);
  c.Type(IDC_FILETYPE_PATTERNS, patterns);
  c.Type(IDC_FILETYPE_MINIMUM, min);
  c.Type(IDC_FILETYPE_MAXIMUM, max);
  c.Click(IDOK);
}

class CategoryList : public ::testing::Test {
 protected:
  CategoryList() {
    // Starts from the current services and replaces just the dialog runner, so the others stay as
    // they were.
    CUiServices s = GetUiServices();
    s.Dialogs = &runner;
    scope = std::make_unique<CUiServicesScope>(s);
  }
  // Opens the sheet on the File Retrieval page in the listed-types mode.
  CHeadlessControls& Open() {
    // The mode is set before the sheet is built, so the page opens with it.
    page().m_nRetrievalMode = 1;
    host = std::make_unique<CHeadlessSheet>(sheet);
    EXPECT_TRUE(sheet.SetActivePage(1));
    return *host->Page(1);
  }
  CPropPage1& page() { return sheet.m_FileRetrieval; }
  // Leaves the count alone: Fill works it out from the slots that hold a text.
  void Store(int slot, const char* text, DWORD min = 0, DWORD max = 0) {
    std::strncpy(page().m_FileTypes[slot], text, kFileTypeWidth - 1);
    page().m_FileTypeMinKB[slot] = min;
    page().m_FileTypeMaxKB[slot] = max;
  }
  std::vector<std::string> Row(CHeadlessControls& c, int row) {
    std::vector<std::string> cells;
    for (int k = 0; k < 4; ++k) cells.push_back(c.GetItemText(IDC_CATEGORY_LIST, row, k));
    return cells;
  }
  // Text and minimum both carry the slot's number, such as "T4", "*.t4" and 4, so a check after a
  // move can tell which slot arrived and whether its size came along.
  void FillAll() {
    for (int i = 0; i < kFileTypeCount; ++i)
      Store(i, ("T" + std::to_string(i) + "\t*.t" + std::to_string(i)).c_str(), i, 0);
  }

  CPlayedFileType runner;
  std::unique_ptr<CUiServicesScope> scope;
  CPropSheet sheet;
  std::unique_ptr<CHeadlessSheet> host;
};

}  // namespace

TEST_F(CategoryList, ShowsTheSlotsInFourColumns) {
  Store(0, "Graphics\t*.gif;*.jpg", 2, 900);
  Store(1, "Text\t*.htm", 0, 0);
  CHeadlessControls& c = Open();
  const auto& columns = c.Columns(IDC_CATEGORY_LIST);
  ASSERT_EQ(columns.size(), 4u);
  const struct {
    const char* title;
    int width;
    ColumnAlign align;
  } expected[] = {{"Category", 80, ColumnAlign::Left},
                  {"File Patterns", 190, ColumnAlign::Left},
                  {"Min", 40, ColumnAlign::Right},
                  {"Max", 40, ColumnAlign::Right}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(columns[k].Title, expected[k].title);
    EXPECT_EQ(columns[k].Width, expected[k].width);
    EXPECT_EQ(columns[k].Align, expected[k].align);
  }
  EXPECT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 2);
  EXPECT_EQ(Row(c, 0), (std::vector<std::string>{"Graphics", "*.gif;*.jpg", "2", "900"}));
  // Sizes of 0 appear as empty cells, not as "0".
  EXPECT_EQ(Row(c, 1), (std::vector<std::string>{"Text", "*.htm", "", ""}));
  EXPECT_EQ(page().m_nFileTypeCount, 2);
}

TEST_F(CategoryList, AddingABuiltInCategoryTwiceGivesTwoRows) {
  CHeadlessControls& c = Open();
  // Two picks are queued for three clicks, so the third menu finds none.
  c.QueueMenuPick(ID_CATEGORY_GRAPHICS);
  c.QueueMenuPick(ID_CATEGORY_GRAPHICS);
  c.Click(IDC_CATEGORY_ADD);
  c.Click(IDC_CATEGORY_ADD);
  c.Click(IDC_CATEGORY_ADD);  // the menu dismissed: nothing
  EXPECT_EQ(c.Menus(), (std::vector<unsigned int>{IDR_CATEGORY_MENU, IDR_CATEGORY_MENU, IDR_CATEGORY_MENU}));
  ASSERT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 2);
  EXPECT_EQ(Row(c, 0), Row(c, 1));
  EXPECT_EQ(Row(c, 0)[1], "*.jpg;*.jpeg;*.jpe;*.gif;*.xbm;*.png;*.bmp");
  EXPECT_EQ(page().m_nFileTypeCount, 2);
  EXPECT_STREQ(page().m_FileTypes[1], "Graphics\t*.jpg;*.jpeg;*.jpe;*.gif;*.xbm;*.png;*.bmp");
  // Built-in categories go straight into a slot without opening the edit dialog.
  EXPECT_EQ(runner.Opened, 0);
}

TEST_F(CategoryList, BuiltInTextsMatchTheirMenuItems) {
  // The menu shows blanks after the semicolons; the stored text has none.
  const CMenuResource* menu = FindMenu(IDR_CATEGORY_MENU);
  ASSERT_NE(menu, nullptr);
  int builtIns = 0;
  // The commands sit in the first top-level entry of the menu resource.
  for (const CMenuItem& item : menu->Items.front().Items) {
    if (item.Kind != MenuItemKind::Command || item.Id == ID_CATEGORY_USERDEFINED) continue;
    ++builtIns;
    const char* stored = CCategoryList::BuiltInText(item.Id);
    ASSERT_NE(stored, nullptr) << item.Text;
    std::string shown = StripMnemonic(item.Text);
    std::string unspaced;
    // Drops a blank only when it directly follows a semicolon, so other differences between the
    // menu and the stored text still fail the comparison.
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (!(shown[i] == ' ' && i > 0 && shown[i - 1] == ';')) unspaced += shown[i];
    EXPECT_EQ(unspaced, stored);
  }
  // Guards against the loop passing because it met no items.
  EXPECT_EQ(builtIns, 9);
  EXPECT_EQ(CCategoryList::BuiltInText(ID_CATEGORY_USERDEFINED), nullptr);
}

TEST_F(CategoryList, SixteenIsTheMost) {
  FillAll();
  CHeadlessControls& c = Open();
  // A built-in and a user-defined category take different branches of OnCategoryCommand, and both
  // have to stop at the full check.
  for (unsigned int command : {ID_CATEGORY_PDF, ID_CATEGORY_USERDEFINED}) {
    SCOPED_TRACE(command);
    const std::size_t before = c.Messages().size();
    c.QueueMenuPick(command);
    c.Click(IDC_CATEGORY_ADD);
    ASSERT_EQ(c.Messages().size(), before + 1);
    EXPECT_EQ(c.Messages().back().Text, kCategoriesFullText);
  }
  // The full message comes before the dialog, so the user doesn't fill in a category that can't be
  // stored.
  EXPECT_EQ(runner.Opened, 0);
  EXPECT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 16);
  EXPECT_EQ(page().m_nFileTypeCount, 16);
}

TEST_F(CategoryList, DeletingMovesTheSlotsUpAndTheSheetReopensWithTheRest) {
  FillAll();
  CHeadlessControls& c = Open();
  c.PressDelete(IDC_CATEGORY_LIST);  // nothing selected: nothing goes
  EXPECT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 16);
  // Deleting row 3 leaves T0, T1, T2, T4 and so on; deleting row 0 then brings T1 to slot 0, T4 to
  // slot 2 and T15 to slot 13.
  c.Select(IDC_CATEGORY_LIST, 3);
  c.PressDelete(IDC_CATEGORY_LIST);
  c.Select(IDC_CATEGORY_LIST, 0);
  c.Click(IDC_CATEGORY_DELETE);
  EXPECT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 14);
  EXPECT_EQ(page().m_nFileTypeCount, 14);
  EXPECT_STREQ(page().m_FileTypes[0], "T1\t*.t1");
  EXPECT_STREQ(page().m_FileTypes[2], "T4\t*.t4");
  EXPECT_EQ(page().m_FileTypeMinKB[2], 4u);
  // The two freed slots at the end must be empty, or Fill would count them again on the next
  // opening.
  for (int i : {14, 15}) {
    EXPECT_STREQ(page().m_FileTypes[i], "");
    EXPECT_EQ(page().m_FileTypeMinKB[i], 0u);
  }
  sheet.PressOK();
  ASSERT_EQ(host->GetResult(), IDOK);

  // A sheet copied after OK and opened afresh shows what was really kept, apart from the first
  // sheet's controls.
  CPropSheet again(sheet);
  CHeadlessSheet reopened(again);
  ASSERT_TRUE(again.SetActivePage(1));
  CHeadlessControls& r = *reopened.Page(1);
  EXPECT_EQ(r.GetItemCount(IDC_CATEGORY_LIST), 14);
  EXPECT_EQ(r.GetItemText(IDC_CATEGORY_LIST, 13, 0), "T15");
}

TEST_F(CategoryList, EditingGoesThroughTheEditFileTypeDialog) {
  // The blanks around both parts are deliberate: the dialog shows them stripped, while the slot
  // keeps them until an OK rewrites it.
  Store(0, "  Pics \t *.gif ", 0, 7);
  CHeadlessControls& c = Open();
  c.Click(IDC_CATEGORY_EDIT);  // nothing selected: nothing opens
  EXPECT_EQ(runner.Opened, 0);

  c.DoubleClick(IDC_CATEGORY_LIST, 0);  // Cancel: nothing changes
  EXPECT_EQ(runner.Shown, (std::vector<std::string>{"Pics", "*.gif", "0", "7"}));
  EXPECT_STREQ(page().m_FileTypes[0], "  Pics \t *.gif ");

  // "many" isn't a number, so the maximum becomes 0 and replaces the stored 7; the blanks around
  // the name and after the patterns are stripped on saving.
  runner.Play = [](CHeadlessControls& d) { TypeAndOk(d, " Images ", "*.png;*.gif ", "12", "many"); };
  c.Select(IDC_CATEGORY_LIST, 0);
  c.Click(IDC_CATEGORY_EDIT);
  EXPECT_STREQ(page().m_FileTypes[0], "Images\t*.png;*.gif");
  EXPECT_EQ(page().m_FileTypeMinKB[0], 12u);
  EXPECT_EQ(page().m_FileTypeMaxKB[0], 0u);  // not a number
  EXPECT_EQ(Row(c, 0), (std::vector<std::string>{"Images", "*.png;*.gif", "12", ""}));
  EXPECT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 1);

  // User defined: an empty dialog, and a new row on OK.
  runner.Play = [](CHeadlessControls& d) { TypeAndOk(d, "Fonts", "*.ttf", "", "300"); };
  c.QueueMenuPick(ID_CATEGORY_USERDEFINED);
  c.Click(IDC_CATEGORY_ADD);
  // Adding opens with empty size fields, unlike editing, which shows a stored 0 as "0".
  EXPECT_EQ(runner.Shown, (std::vector<std::string>{"", "", "", ""}));
  ASSERT_EQ(c.GetItemCount(IDC_CATEGORY_LIST), 2);
  EXPECT_EQ(Row(c, 1), (std::vector<std::string>{"Fonts", "*.ttf", "", "300"}));
  EXPECT_EQ(page().m_nFileTypeCount, 2);
}

TEST_F(CategoryList, ALongStoredTextIsCutWhenSavedAgain) {
  const std::string name(30, 'n'), patterns(32, 'p');
  // 30 + 1 + 32 = 63 characters, which leaves room for just the NUL.
  Store(0, (name + "\t" + patterns).c_str());  // 63 characters: the most a slot holds
  CHeadlessControls& c = Open();
  // The stored name is longer than the dialog takes: it is refused...
  runner.Play = [](CHeadlessControls& d) { d.Click(IDOK); };
  c.DoubleClick(IDC_CATEGORY_LIST, 0);
  EXPECT_STREQ(page().m_FileTypes[0], (name + "\t" + patterns).c_str());
  // ...and what the user then types is kept, cut at 63 characters.
  runner.Play = [](CHeadlessControls& d) {
    d.Click(IDOK);
    EXPECT_EQ(d.Messages().back().Text, "Please enter no more than 12 characters.");
    d.SetText(IDC_FILETYPE_NAME, "twelve chars");
    // With the 12-character name and the tab this makes 12 + 1 + 50 = 63 characters, which fills
    // the slot.
    d.SetText(IDC_FILETYPE_PATTERNS, std::string(50, 'q'));
    d.Click(IDOK);
  };
  c.DoubleClick(IDC_CATEGORY_LIST, 0);
  EXPECT_EQ(std::strlen(page().m_FileTypes[0]), 63u);
}
