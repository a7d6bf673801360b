/*
 * Drives dialogs without a window: a fixture dialog is opened over in-memory controls, the test
 * plays the user through the session, and the outcome is read from the members, the fields, the
 * focus and the recorded messages. The fixture has one exchanged member for each kind of exchange,
 * so one OK click runs the whole of DoDataExchange. The later tests do the same with pages hosted
 * in a sheet or wizard, where leaving a page also triggers its exchange.
 */
#include "dialogs/dialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dialogs/headlesscontrols.h"
#include "dialogs/propertysheet.h"

namespace {

// Ids must be unique within the template, which also holds IDOK and IDCANCEL. The radio buttons
// kFirst to kThird form one group, and DDX_Radio is given only the first of them.
enum : int {
  kName = 100,
  kCount = 101,
  kDelay = 102,
  kFlag = 103,
  kFirst = 104,
  kSecond = 105,
  kThird = 106
};
// Of these only kKind is exchanged with a member; the tests reach the list and the label directly.
enum : int { kKind = 107, kRows = 108, kEcho = 109 };

// CDialog keeps a pointer to its template, so the template is static and outlives the dialogs
// built on it. The name is limited to 5 characters, kCount takes digits only, and kDelay is a
// plain edit that also accepts signs and letters.
const CDialogTemplate& FixtureTemplate() {
  using K = ControlKind;
  static const CDialogTemplate t{
      .Id = 9100,
      .Caption = "Fixture",
      .Width = 200,
      .Height = 100,
      .Sections = {{.Rows = {{.Controls = {{0, K::Label, "&Name:"}, {kName, K::Edit, "", 5}}},
                             {.Controls = {{kCount, K::DigitsEdit}, {kDelay, K::Edit}}},
                             {.Controls = {{kFlag, K::CheckBox, "&Flag"}}},
                             {.Controls = {{kFirst, K::RadioButton, "one", 0, kGroupStart},
                                           {kSecond, K::RadioButton, "two"},
                                           {kThird, K::RadioButton, "three"}}},
                             {.Controls = {{kKind, K::ComboList}, {kRows, K::ListView}, {kEcho, K::Label}}},
                             {.Controls = {{IDOK, K::DefaultButton, "OK"},
                                           {IDCANCEL, K::PushButton, "Cancel"}},
                              .Buttons = true}}}},
  };
  return t;
}

// Exchanges one member of every kind, and echoes, on every change of the
// name, what the handler reads back from all fields.
class CFixtureDlg : public CDialog {
 public:
  CFixtureDlg() : CDialog(FixtureTemplate()) {}
  // The starting values are all non-empty and non-zero, which lets a test tell a written field
  // from an untouched one.
  CByteString m_strName = "abc";
  int m_nCount = 4;
  DWORD m_nDelay = 30;
  int m_bFlag = 1;
  int m_nChoice = 2;
  int m_nKind = 1;
  std::vector<std::string> Echoes;
  int InitCount = 0;

  // The combo box is filled before the base call, because the base runs UpdateData(FALSE) and that
  // selects item m_nKind. With the value 1, two items must already be there.
  BOOL OnInitDialog() override {
    ++InitCount;
    GetControls()->AddString(kKind, "first");
    GetControls()->AddString(kKind, "second");
    return CDialog::OnInitDialog();
  }
  // Each check directly follows the exchange of its own field, since a failure puts the focus on
  // the field exchanged last. A failed check ends the exchange at once: with 11 in the count,
  // m_nCount has already taken the 11, while the delay and everything after it keep their old
  // members.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kName, m_strName);
    DDV_MaxChars(pDX, m_strName, 5);
    DDX_Text(pDX, kCount, m_nCount);
    DDV_MinMaxInt(pDX, m_nCount, 0, 10);
    DDX_Text(pDX, kDelay, m_nDelay);
    DDV_MinMaxDWord(pDX, m_nDelay, 2, 600);
    DDX_Check(pDX, kFlag, m_bFlag);
    DDX_Radio(pDX, kFirst, m_nChoice);
    DDX_CBIndex(pDX, kKind, m_nKind);
  }
  void OnNameChanged() {
    // Reads every field: a handler run while the fields were being written
    // would see the empty ones.
    Echoes.push_back(GetDlgItemText(kName) + "/" + GetDlgItemText(kCount) + "/" + GetDlgItemText(kDelay));
  }
  // Overwrites whatever the user has typed or picked with the members, as nothing is read first.
  void OnRewrite() { UpdateData(FALSE); }

 protected:
  // The table is asked first and the base only when no entry matches; without that fallback OK and
  // Cancel would do nothing.
  BOOL OnNotify(int id, Notify code) override {
    static constexpr CNotifyEntry<CFixtureDlg> kMap[] = {
        {Notify::Changed, kName, &CFixtureDlg::OnNameChanged},
        {Notify::Clicked, kFlag, &CFixtureDlg::OnRewrite},
    };
    return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
  }
};

TEST(DialogFramework, MembersShowInTheirControlsAndComeBackOnOk) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  // The session has already run OnInitDialog here, so the fields show the members without a
  // further call.
  EXPECT_EQ(s->GetText(kName), "abc");
  EXPECT_EQ(s->GetText(kCount), "4");
  EXPECT_EQ(s->GetText(kDelay), "30");
  EXPECT_EQ(s->GetCheck(kFlag), 1);
  EXPECT_EQ(s->GetCheck(kFirst) + s->GetCheck(kSecond), 0);
  // m_nChoice is 2, the index within the group counted from 0, hence the third button.
  EXPECT_EQ(s->GetCheck(kThird), 1);
  EXPECT_EQ(s->GetSelection(kKind), 1);
  EXPECT_EQ(s->GetCaption(), "Fixture");

  s->Type(kName, "xyz");
  s->Type(kCount, "10");
  s->Type(kDelay, " 600 ");
  s->Click(kFlag);  // also writes the members back into the fields
  s->Click(kFlag);
  // Picked after the last rewrite, so these two choices reach the members on OK: index 0 for the
  // radio group and item 0 for the combo box.
  s->Click(kFirst);
  s->Select(kKind, 0);
  ASSERT_TRUE(s->Click(IDOK));
  EXPECT_TRUE(s->IsEnded());
  EXPECT_EQ(s->GetResult(), IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_STREQ(d.m_strName.GetText(), "abc");  // the flag's rewrite put the member back
  EXPECT_EQ(d.m_nCount, 4);
  EXPECT_EQ(d.m_bFlag, 1);
  EXPECT_EQ(d.m_nChoice, 0);
  EXPECT_EQ(d.m_nKind, 0);
  EXPECT_TRUE(s->Messages().empty());
}

TEST(DialogFramework, RefusedValuesPromptFocusTheFieldAndKeepTheDialogOpen) {
  // The numbers sit at the edges: 11 is one above the count's maximum, 1 is one below the delay's
  // minimum, and 4294967296 is one more than a DWORD can hold. Text that does not parse, or
  // overflows, gets the parse prompt instead of the range prompt.
  struct Case {
    int field;
    const char* typed;
    const char* prompt;
  } cases[] = {
      {kCount, "11", "Please enter an integer between 0 and 10."},
      {kCount, "", "Please enter an integer."},
      {kCount, "99999999999", "Please enter an integer."},
      {kDelay, "1", "Please enter an integer between 2 and 600."},
      {kDelay, "-5", "Please enter a positive integer."},
      {kDelay, "5x", "Please enter a positive integer."},
      {kDelay, "4294967296", "Please enter a positive integer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed));
    // A new dialog for each case, so the message list starts empty and the other fields hold valid
    // values.
    CFixtureDlg d;
    CHeadlessDialog s(d);
    if (c.field == kCount)
      s->SetText(c.field, c.typed);  // a digits-only field still holds what was pasted or set
    else
      s->Type(c.field, c.typed);
    // Moves the focus away first, so that the check below shows the refusal brought it back to the
    // field.
    s->SetFocus(kName);
    s->Click(IDOK);
    EXPECT_FALSE(s->IsEnded());
    // One message only, because the first failure ends the exchange. The assertion also guards the
    // index into the list below.
    ASSERT_EQ(s->Messages().size(), 1u);
    EXPECT_EQ(s->Messages()[0].Text, c.prompt);
    EXPECT_EQ(s->Messages()[0].Icon, NoticeIcon::Exclamation);
    EXPECT_EQ(s->GetFocus(), c.field);
  }
}

TEST(DialogFramework, TooLongTextIsRefusedWithTheLimitInThePrompt) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  s->Type(kName, "abcdefgh");  // typing stops at the limit
  EXPECT_EQ(s->GetText(kName), "abcde");
  // SetText passes by the edit's typing limit, so these 6 characters are left for DDV_MaxChars to
  // refuse on OK.
  s->SetText(kName, "abcdef");  // set by other means
  s->Click(IDOK);
  EXPECT_FALSE(s->IsEnded());
  ASSERT_EQ(s->Messages().size(), 1u);
  EXPECT_EQ(s->Messages()[0].Text, "Please enter no more than 5 characters.");
  EXPECT_EQ(s->GetFocus(), kName);
}

TEST(DialogFramework, NotificationsWaitForInitAndForTheFieldsToBeWritten) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  // OnInitDialog wrote the name before the numbers; nothing was handled then.
  EXPECT_TRUE(d.Echoes.empty());
  s->Type(kName, "q");
  EXPECT_EQ(d.Echoes, (std::vector<std::string>{"q/4/30"}));
  // A rewrite from a handler hands the name's change over once every field
  // holds its member again.
  d.m_nCount = 7;
  // The rewrite changes the name from q to abc before it writes the count. Handled at once, the
  // change would echo abc/4/30; held until the end, it echoes abc/7/30.
  s->Click(kFlag);
  EXPECT_EQ(d.Echoes, (std::vector<std::string>{"q/4/30", "abc/7/30"}));
}

TEST(HeadlessControls, PlayTheUserAsTheWindowWould) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  // Typing replaces the 4 already in the field and still succeeds when some of the keys are
  // dropped.
  EXPECT_TRUE(s->Type(kCount, "1a2"));
  EXPECT_EQ(s->GetText(kCount), "12");  // a digits-only field takes no other key
  s->Enable(kName, FALSE);
  EXPECT_FALSE(s->Type(kName, "x"));
  s->Enable(kName, TRUE);
  s->SetReadOnly(kName, TRUE);
  EXPECT_FALSE(s->Type(kName, "x"));
  EXPECT_EQ(s->GetText(kName), "abc");
  s->Show(kSecond, FALSE);
  EXPECT_FALSE(s->Click(kSecond));
  s->Show(kSecond, TRUE);
  EXPECT_TRUE(s->Click(kSecond));
  EXPECT_EQ(s->GetCheck(kSecond), 1);
  EXPECT_EQ(s->GetCheck(kThird), 0);  // the group's other buttons clear
  EXPECT_EQ(s->GetCheck(kFlag), 1);   // outside the group
  EXPECT_FALSE(s->Click(kEcho));      // a label is not a button
  EXPECT_THROW(s->GetText(4242), std::out_of_range);
  EXPECT_THROW(d.GetDlgItem(4242).EnableWindow(FALSE), std::out_of_range);
}

TEST(HeadlessControls, ListRowsAndSelectionFollowInsertsAndDeletes) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  s->InsertColumn(kRows, 0, "Category", 80, ColumnAlign::Left);
  s->InsertColumn(kRows, 1, "Max", 40, ColumnAlign::Right);
  EXPECT_EQ(s->InsertItem(kRows, 0, "b"), 0);
  // Row 99 is clamped to the count, 1, so the row is appended. The next insert at 0 pushes both
  // rows down, giving a, b, c.
  EXPECT_EQ(s->InsertItem(kRows, 99, "c"), 1);
  EXPECT_EQ(s->InsertItem(kRows, 0, "a"), 0);
  s->SetItemText(kRows, 2, 1, "40");
  s->Select(kRows, 2);
  // The selection stays with row c, which moves from index 2 to 1 and keeps its second column.
  // Deleting the selected row itself then leaves no selection.
  s->DeleteItem(kRows, 0);
  EXPECT_EQ(s->GetSelection(kRows), 1);
  EXPECT_EQ(s->GetItemText(kRows, 1, 0), "c");
  EXPECT_EQ(s->GetItemText(kRows, 1, 1), "40");
  s->DeleteItem(kRows, 1);
  EXPECT_EQ(s->GetSelection(kRows), -1);
  EXPECT_EQ(s->GetItemCount(kRows), 1);
  EXPECT_EQ(s->Columns(kRows)[1].Align, ColumnAlign::Right);
}

TEST(DialogFramework, CopiesCarryValuesNotTheWindow) {
  CFixtureDlg d;
  CHeadlessDialog s(d);
  CFixtureDlg copy;
  // Assigns from a dialog that is bound to controls; the copy stays unbound, so UpdateData has
  // nothing to read and returns FALSE.
  copy = d;
  EXPECT_EQ(copy.GetControls(), nullptr);
  EXPECT_FALSE(copy.UpdateData(TRUE));
  EXPECT_THROW(CDialog(4243), std::logic_error);
}

// ---- sheets and wizards

const CDialogTemplate& PageTemplate(UINT id) {
  using K = ControlKind;
  // Pages keep pointers to their templates, and a map leaves its elements in place when more are
  // added, which a growing vector would not.
  static std::map<UINT, CDialogTemplate> pages;
  auto [it, fresh] = pages.try_emplace(id);
  // Filled on the first request only; a later page with the same number shares the template.
  if (fresh) {
    it->second.Id = id;
    it->second.Caption = "Page";
    it->second.Sections = {{.Rows = {{.Controls = {{kCount, K::Edit}}}}}};
  }
  return it->second;
}

class CNumberPage : public CPropertyPage {
 public:
  explicit CNumberPage(UINT id, DWORD buttons = 0) : CPropertyPage(PageTemplate(id)), m_Buttons(buttons) {}
  int m_nValue = 1;
  // What the page answers to Next: 0 goes on to the following page, -1 stays, and another value is
  // the number of the page to jump to.
  LRESULT NextAnswer = 0;
  int Oks = 0;
  DWORD m_Buttons;
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kCount, m_nValue);
    DDV_MinMaxInt(pDX, m_nValue, 0, 9);
  }
  BOOL OnSetActive() override {
    // The class serves plain sheets as well, where there are no wizard buttons to set.
    if (GetSheet()->IsWizard()) GetSheet()->SetWizardButtons(m_Buttons);
    return TRUE;
  }
  LRESULT OnWizardNext() override { return NextAnswer; }
  // Only counts and exchanges nothing, so a value found in m_nValue was read by an UpdateData
  // elsewhere.
  void OnOK() override { ++Oks; }
};

TEST(PropertySheet, PagesAreMadeWhenFirstShownAndOnlyThoseAreConfirmed) {
  CNumberPage a(9201), b(9202), c(9203);
  CPropertySheet sheet("Sheet");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  sheet.AddPage(&c);
  CHeadlessSheet host(sheet);
  EXPECT_NE(host.Page(0), nullptr);
  EXPECT_EQ(host.Page(1), nullptr);
  host.Page(0)->Type(kCount, "12");
  EXPECT_FALSE(sheet.SetActivePage(1));  // the page refuses to be left
  EXPECT_EQ(host.Page(0)->Messages().back().Text, "Please enter an integer between 0 and 9.");
  host.Page(0)->Type(kCount, "5");
  // Leaving the page reads and checks it: 12 was above the limit of 9, 5 passes and is stored in
  // m_nValue.
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_EQ(host.ShownPage(), 1);
  sheet.PressOK();
  EXPECT_TRUE(host.IsEnded());
  EXPECT_EQ(host.GetResult(), IDOK);
  EXPECT_EQ(a.m_nValue, 5);
  EXPECT_EQ(a.Oks + b.Oks, 2);
  EXPECT_EQ(c.Oks, 0);  // never shown: keeps what its owner set
}

TEST(PropertySheet, WizardFollowsThePagesAnswersAndItsButtons) {
  CNumberPage one(9301, PSWIZB_NEXT), two(9302, PSWIZB_BACK | PSWIZB_NEXT),
      three(9303, PSWIZB_BACK | PSWIZB_FINISH);
  CPropertySheet wizard("Wizard");
  wizard.SetWizardMode();
  wizard.AddPage(&one);
  wizard.AddPage(&two);
  wizard.AddPage(&three);
  CHeadlessSheet host(wizard);
  EXPECT_EQ(host.WizardButtons(), PSWIZB_NEXT);
  // Page one offers Next alone, so both presses are ignored and the index stays 0.
  wizard.PressBack();  // not offered
  wizard.PressFinish();
  EXPECT_EQ(wizard.GetActiveIndex(), 0);
  one.NextAnswer = 9303;  // skips a step
  wizard.PressNext();
  EXPECT_EQ(wizard.GetActiveIndex(), 2);
  EXPECT_EQ(host.Page(1), nullptr);
  // Back goes to the page before in sheet order, index 1, although the wizard had jumped over it
  // and it is created only now.
  wizard.PressBack();
  EXPECT_EQ(wizard.GetActiveIndex(), 1);
  two.NextAnswer = -1;  // stays
  wizard.PressNext();
  EXPECT_EQ(wizard.GetActiveIndex(), 1);
  // The answer would now let the wizard go on, so it is the text x, which is no integer, that
  // holds the page.
  two.NextAnswer = 0;
  host.Page(1)->Type(kCount, "x");
  wizard.PressNext();  // the page's check keeps it
  EXPECT_EQ(wizard.GetActiveIndex(), 1);
  host.Page(1)->Type(kCount, "3");
  wizard.PressNext();
  EXPECT_EQ(host.WizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
  wizard.PressFinish();
  EXPECT_TRUE(host.IsEnded());
  EXPECT_EQ(host.GetResult(), ID_WIZFINISH);
  EXPECT_EQ(two.m_nValue, 3);
}

}  // namespace
