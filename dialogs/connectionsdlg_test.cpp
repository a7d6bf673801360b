/*
 * Drives the Connections dialog through headless controls, with a fake dial-up library in place of
 * the platform's. CPhoneBook sets up the dial-up module for one test, then CHeadlessDialog opens
 * the dialog on members filled beforehand. The tests click, type and select as a user would, and
 * compare the controls, the messages shown and the members after OK. The phone book is declared
 * before the dialog, so it is torn down last.
 */
#include "dialogs/connectionsdlg.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/headlesscontrols.h"
#include "network/dialup.h"
#include "tests/support/fake_ras.h"

namespace {

// A list separate from the dialog's own, so a field dropped there by mistake makes these tests
// fail.
constexpr int kEntryFields[] = {IDC_DIAL_ENTRY,    IDC_ACCOUNT,      IDC_PASSWORD,
                                IDC_DIAL_NUMBER,   IDC_DIAL_RETRIES, IDC_DIAL_DISCONNECT_OTHERS,
                                IDC_DIAL_RECONNECT};

// The phone book for one test; none: the platform's (no service).
class CPhoneBook {
 public:
  // The fake is filled and installed before DialupInit, so the module starts with these entries in
  // place.
  explicit CPhoneBook(std::vector<std::string> entries) {
    m_Ras.Entries = std::move(entries);
    SetRasLibraryForTesting(&m_Ras);
    DialupInit();
  }
  // Leaves m_Ras uninstalled, so the module starts on whatever the platform offers.
  CPhoneBook() { DialupInit(); }
  // The reverse of the setup: the module shuts down while the fake is still installed, and the
  // pointer is cleared before m_Ras is destroyed.
  ~CPhoneBook() {
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }

 private:
  CFakeRas m_Ras;
};

std::vector<std::string> Items(CHeadlessControls& c) {
  std::vector<std::string> items;
  for (int i = 0; i < c.GetItemCount(IDC_DIAL_ENTRY); ++i)
    items.push_back(c.GetItemText(IDC_DIAL_ENTRY, i, 0));
  return items;
}

TEST(ConnectionsDialog, ListsThePhoneBookAndSelectsTheInitialEntry) {
  struct Case {
    const char* name;
    bool service;
    std::vector<std::string> entries;
    const char* initial;
    int selected;
  };
  const Case cases[] = {
      {"the named entry", true, {"Home", "Work", "Office"}, "Work", 1},
      {"names are case-sensitive", true, {"Home", "Work"}, "work", 0},
      {"an entry gone from the book takes the first", true, {"Home", "Work"}, "Gone", 0},
      {"no initial entry takes the first", true, {"Home"}, "", 0},
      {"an empty book selects nothing", true, {}, "Work", -1},
      {"no service lists nothing", false, {"Home"}, "Home", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Optional, because each case picks one of two constructors. It is destroyed at the end of
    // each pass, which resets the module for the next case.
    std::optional<CPhoneBook> book;
    if (c.service)
      book.emplace(c.entries);
    else
      book.emplace();
    CConnectionsDlg d;
    d.m_strInitialEntry = c.initial;
    CHeadlessDialog session(d);
    // In the last case the expected list is empty although the case names Home, since that entry
    // is never handed to a library.
    EXPECT_EQ(Items(session.Controls()), c.service ? c.entries : std::vector<std::string>{});
    EXPECT_EQ(session->GetSelection(IDC_DIAL_ENTRY), c.selected);
  }
}

TEST(ConnectionsDialog, TheEntryFieldsAreEnabledOnlyWhileTheEntryIsUsed) {
  CPhoneBook book({"Home", "Work"});
  struct Case {
    int use;
    BOOL enabled;
  };
  // With -1 neither radio is checked, which disables the entry's fields just as 0 does.
  for (const Case& c : {Case{-1, FALSE}, Case{0, FALSE}, Case{1, TRUE}}) {
    SCOPED_TRACE(c.use);
    CConnectionsDlg d;
    d.m_nUse = c.use;
    CHeadlessDialog session(d);
    for (int id : kEntryFields) EXPECT_EQ(session->IsEnabled(id), c.enabled) << id;
    // Hanging up applies to both kinds of connection, so these controls stay enabled in all three
    // cases.
    EXPECT_TRUE(session->IsEnabled(IDC_DIAL_CONFIRM_DISCONNECT));
    EXPECT_TRUE(session->IsEnabled(IDC_DIAL_NODISCONNECT));
  }

  // Clicking either radio runs the rule; what was typed stays in the fields.
  CConnectionsDlg d;
  d.m_nUse = 1;
  d.m_strAccount = "stored";
  CHeadlessDialog session(d);
  ASSERT_TRUE(session->Type(IDC_ACCOUNT, "typed"));
  ASSERT_TRUE(session->Click(IDC_DIAL_USE_DEFAULT));
  for (int id : kEntryFields) EXPECT_FALSE(session->IsEnabled(id)) << id;
  EXPECT_FALSE(session->Type(IDC_ACCOUNT, "lost")) << "a disabled field takes no typing";
  ASSERT_TRUE(session->Click(IDC_DIAL_USE_ENTRY));
  for (int id : kEntryFields) EXPECT_TRUE(session->IsEnabled(id)) << id;
  EXPECT_EQ(session->GetText(IDC_ACCOUNT), "typed");
  EXPECT_STREQ(d.m_strAccount.GetText(), "stored") << "nothing is read back before OK";
}

TEST(ConnectionsDialog, OkHandsBackEveryValueWithTheChosenEntry) {
  CPhoneBook book({"Home", "Work", "Office"});
  CConnectionsDlg d;
  // Opens on the default connection, so the entry's fields start disabled; the click on the entry
  // radio must come before any typing.
  d.m_nUse = 0;
  d.m_strInitialEntry = "Work";
  d.m_nDisconnect = 0;
  d.m_nRetries = 2;
  CHeadlessDialog session(d);
  EXPECT_EQ(session->GetText(IDC_DIAL_RETRIES), "2");
  ASSERT_TRUE(session->Click(IDC_DIAL_USE_ENTRY));
  // Position 2 is Office, while the dialog opened on Work at 1, so a stale initial entry would
  // show in the result.
  ASSERT_TRUE(session->Select(IDC_DIAL_ENTRY, 2));
  ASSERT_TRUE(session->Type(IDC_ACCOUNT, "me"));
  ASSERT_TRUE(session->Type(IDC_PASSWORD, "secret"));
  ASSERT_TRUE(session->Type(IDC_DIAL_NUMBER, "555 0100"));
  // The upper limit itself is accepted.
  ASSERT_TRUE(session->Type(IDC_DIAL_RETRIES, "1000"));
  ASSERT_TRUE(session->Click(IDC_DIAL_DISCONNECT_OTHERS));
  ASSERT_TRUE(session->Click(IDC_DIAL_RECONNECT));
  // The third button of its group, so m_nDisconnect reads back as 2.
  ASSERT_TRUE(session->Click(IDC_DIAL_DISCONNECT_EXIT));
  ASSERT_TRUE(session->Click(IDC_DIAL_CONFIRM_DISCONNECT));
  ASSERT_TRUE(session->Click(IDOK));
  EXPECT_EQ(session->GetResult(), IDOK);
  EXPECT_TRUE(session->Messages().empty());
  EXPECT_EQ(d.m_nUse, 1);
  EXPECT_STREQ(d.m_strEntry.GetText(), "Office");
  EXPECT_STREQ(d.m_strAccount.GetText(), "me");
  EXPECT_STREQ(d.m_strPassword.GetText(), "secret");
  EXPECT_STREQ(d.m_strNumber.GetText(), "555 0100");
  EXPECT_EQ(d.m_nRetries, 1000);
  EXPECT_EQ(d.m_bDisconnectOthers, 1);
  EXPECT_EQ(d.m_bReconnect, 1);
  EXPECT_EQ(d.m_nDisconnect, 2);
  EXPECT_EQ(d.m_bConfirmDisconnect, 1);
}

TEST(ConnectionsDialog, OutOfRangeValuesKeepTheDialogOpenOnTheField) {
  CPhoneBook book({"Work"});
  // One character over kDialTextLimit, the shortest text that fails.
  const std::string tooLong(41, 'a');
  struct Case {
    const char* name;
    int field;
    const char* prompt;
  };
  const Case cases[] = {
      {"redial tries over 1000", IDC_DIAL_RETRIES, "Please enter an integer between 0 and 1000."},
      {"an account of 41 characters", IDC_ACCOUNT, "Please enter no more than 40 characters."},
      {"a password of 41 characters", IDC_PASSWORD, "Please enter no more than 40 characters."},
      {"a number of 41 characters", IDC_DIAL_NUMBER, "Please enter no more than 40 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CConnectionsDlg d;
    d.m_nUse = 1;
    // Settings written by hand or by another version may exceed the fields.
    if (c.field == IDC_DIAL_RETRIES) d.m_nRetries = 1001;
    if (c.field == IDC_ACCOUNT) d.m_strAccount = tooLong.c_str();
    if (c.field == IDC_PASSWORD) d.m_strPassword = tooLong.c_str();
    if (c.field == IDC_DIAL_NUMBER) d.m_strNumber = tooLong.c_str();
    // Opening succeeds even with the oversized value, because the checks apply only when reading
    // back. It is the click on OK below that raises the prompt.
    CHeadlessDialog session(d);
    ASSERT_TRUE(session->Click(IDOK));
    EXPECT_FALSE(session->IsEnded());
    // An ASSERT, because the next line indexes the first message. Exactly one is expected: the
    // first failed check ends the exchange.
    ASSERT_EQ(session->Messages().size(), 1u);
    EXPECT_EQ(session->Messages()[0].Text, c.prompt);
    EXPECT_EQ(session->GetFocus(), c.field);
  }
}

// A system whose internet programs may not read the default login.
class COldSystemConnectionsDlg : public CConnectionsDlg {
 protected:
  BOOL LoginMayBeUnreadable() const override { return TRUE; }
};

TEST(ConnectionsDialog, TheLoginNoteOnlyWhereTheLoginMayBeUnreadable) {
  CPhoneBook book({"Work"});
  struct Case {
    const char* name;
    bool oldSystem;
    int use;
    const char* account;
    const char* password;
    std::vector<NoticeAnswer> answers;
    size_t notes;
    bool closes;
  };
  const Case cases[] = {
      {"this platform never shows it", false, 1, "", "", {}, 0, true},
      {"the default connection closes at once", true, 0, "", "", {}, 0, true},
      {"account and password given", true, 1, "me", "pw", {}, 0, true},
      {"no password: OK on the note closes", true, 1, "me", "", {NoticeAnswer::Ok}, 1, true},
      {"no account: Cancel on the note stays", true, 1, "", "pw", {NoticeAnswer::Cancel}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both dialogs are built and the reference picks one; only the picked one is opened.
    COldSystemConnectionsDlg old;
    CConnectionsDlg current;
    CConnectionsDlg& d = c.oldSystem ? old : current;
    d.m_nUse = c.use;
    d.m_strAccount = c.account;
    d.m_strPassword = c.password;
    CHeadlessDialog session(d);
    // Answers are queued before the click, because the note is asked and answered inside it.
    for (NoticeAnswer a : c.answers) session->QueueAnswer(a);
    ASSERT_TRUE(session->Click(IDOK));
    // The count also proves that the cases with no queued answer never ask.
    ASSERT_EQ(session->Messages().size(), c.notes);
    if (c.notes) {
      EXPECT_EQ(session->Messages()[0].Text, kDialLoginNoteText);
      EXPECT_EQ(session->Messages()[0].Buttons, NoticeButtons::OkCancel);
    }
    EXPECT_EQ(session->IsEnded() != FALSE, c.closes);
    if (c.closes) {
      EXPECT_EQ(session->GetResult(), IDOK);
    }
  }
}

}  // namespace
