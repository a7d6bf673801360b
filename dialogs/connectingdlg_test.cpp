/*
 * Drives the Connecting dialog with a scripted telephone service, a manual clock and headless
 * controls, so redial waits take no real time. Run opens the dialog through the test's runner,
 * which starts the first attempt and then calls the Play script. The script plays the service with
 * Report, moves time with the clock and acts as the user by clicking. Make has to precede Run,
 * because it connects the clock to the new dialog, and Play must be set by then too.
 */
#include "dialogs/connectingdlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/headlesscontrols.h"
#include "network/dialup.h"
#include "platform/messages.h"
#include "platform/ui/services.h"
#include "tests/support/fake_ras.h"

namespace {

TEST(ConnectingCaption, FirstAttemptThenTheOrdinalOfEachRedial) {
  struct Case {
    int attempt;
    const char* caption;
  };
  // The teens are the trap: 11, 12, 13 and 111 take "th", while 21 and 22 go back to "st" and
  // "nd".
  const Case cases[] = {
      {1, "Connecting to Work..."},          {2, "Connecting to Work (2nd try)"},
      {3, "Connecting to Work (3rd try)"},   {4, "Connecting to Work (4th try)"},
      {11, "Connecting to Work (11th try)"}, {12, "Connecting to Work (12th try)"},
      {13, "Connecting to Work (13th try)"}, {21, "Connecting to Work (21st try)"},
      {22, "Connecting to Work (22nd try)"}, {111, "Connecting to Work (111th try)"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ConnectingCaption("Work", c.attempt).GetText(), c.caption);
}

// The test's clock: the redial timer fires when the test moves time on.
class CTestClock : public CRedialTimer {
 public:
  BOOL Set(UINT id, UINT elapseMs) override {
    // Refusing plays a system that can't give a timer, which the dialog has to treat as the end of
    // the dial.
    if (Refuse) return FALSE;
    m_Id = id;
    m_Period = elapseMs;
    m_Due = Now + elapseMs;
    m_Armed = true;
    return TRUE;
  }
  void Kill(UINT) override { m_Armed = false; }
  void Advance(UINT ms) {
    const UINT until = Now + ms;
    while (m_Armed && m_Due <= until) {
      // Time stands at the due moment while the handler runs, and the next due time is already
      // set, so a Kill or a new Set inside OnTimer takes effect properly. Armed at 0 for 3000 and
      // advanced by 30000, it fires once at 3000 if the handler kills it and ten times if not.
      Now = m_Due;
      m_Due += m_Period;
      Dialog->OnTimer(m_Id);
    }
    Now = until;
  }
  bool Armed() const { return m_Armed; }

  CConnectingDlg* Dialog = nullptr;
  UINT Now = 0;
  bool Refuse = false;

 private:
  UINT m_Id = 0;
  UINT m_Period = 0;
  UINT m_Due = 0;
  bool m_Armed = false;
};

// Opens the Connecting dialog over headless controls and hands it to the
// test's script, which plays the service and the user.
class CPlayedConnecting : public CDialogRunner {
 public:
  int RunDialog(CDialog& dialog) override {
    CHeadlessDialog session(dialog);
    Controls = &session.Controls();
    // Opening the session may already have ended the dial, for example when the line is up; the
    // script is skipped then.
    if (Play && !session->IsEnded()) Play(session.Controls());
    // The controls belong to the session and go away with it, so the pointer is cleared before
    // returning.
    Controls = nullptr;
    return session->IsEnded() ? session->GetResult() : IDCANCEL;
  }
  std::function<void(CHeadlessControls&)> Play;
  CHeadlessControls* Controls = nullptr;
};

class ConnectingDialog : public ::testing::Test {
 protected:
  ConnectingDialog() {
    ras.Entries = {"Home", "Work"};
    ras.DialOpensLine = true;
    // The service library is put in place before DialupInit, and the destructor undoes the steps
    // in the opposite order.
    SetRasLibraryForTesting(&ras);
    DialupInit();
    CUiServices s = GetUiServices();
    s.Dialogs = &runner;
    scope.emplace(s);
  }
  ~ConnectingDialog() override {
    scope.reset();
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }

  // The service reports on the dial in progress.
  void Report(DWORD state, DWORD error = 0) {
    // Stops the report if no dial has handed over a target yet.
    ASSERT_FALSE(ras.Notify.IsNull());
    // Sent rather than posted, so the dialog has handled the report when the call returns and the
    // next line can check the result.
    SendMessage(ras.Notify, WM_RASDIALEVENT, state, error);
  }
  std::string Status() { return runner.Controls->GetText(IDC_CONNECTING_STATUS); }
  std::string Caption() { return runner.Controls->GetCaption(); }
  // A dialog for the entry, on the test's clock.
  CConnectingDlg& Make(const char* entry, int tries, const char* account = "", const char* password = "") {
    // emplace destroys the dialog of an earlier case, so the clock has to be pointed at the new
    // one.
    dialog.emplace(entry, tries, account, password, "", 0);
    dialog->UseRedialTimer(&clock);
    clock.Dialog = &*dialog;
    return *dialog;
  }

  // Without a current message loop, OnInitDialog fails the dial before trying it.
  CMessageLoop loop;  // the dialog hears the service through it
  CFakeRas ras;
  CTestClock clock;
  CPlayedConnecting runner;
  std::optional<CUiServicesScope> scope;
  // Declared last and so destroyed first, while the loop and clock it uses still exist.
  std::optional<CConnectingDlg> dialog;
};

TEST_F(ConnectingDialog, ADialGoesThroughTheProgressStatesToConnected) {
  CConnectingDlg& d = Make("Work", 1, "", "");
  std::vector<std::string> shown;
  runner.Play = [&](CHeadlessControls& c) {
    EXPECT_EQ(c.GetCaption(), "Connecting to Work...");
    // StartAttempt stores the authentication text without showing it, so the control still has its
    // initial text.
    EXPECT_EQ(Status(), "Status") << "the authentication text waits for its stage";
    const struct {
      DWORD state;
      const char* status;
    } steps[] = {
        {RASCS_OpenPort, "Opening port..."},
        {RASCS_ConnectDevice, "Dialing..."},
        {RASCS_Authenticate, "Verifying username and password..."},
        {RASCS_AuthNotify, "Verifying username and password...."},
        {RASCS_AuthNotify, "Verifying username and password....."},
        {RASCS_AuthNotify, "Verifying username and password......"},
        {3, "Verifying username and password......"},  // a state without a text changes nothing
        {RASCS_LogonNetwork, "Logging on to network..."},
    };
    for (const auto& step : steps) {
      Report(step.state);
      EXPECT_EQ(Status(), step.status) << step.state;
      EXPECT_FALSE(c.IsEnded());
    }
    Report(RASCS_Connected);
    EXPECT_EQ(Status(), "Connected.");
    EXPECT_TRUE(c.IsEnded());
    EXPECT_EQ(c.GetResult(), IDOK);
  };
  EXPECT_EQ(d.Run(), CConnectingDlg::kConnected);
  ASSERT_EQ(ras.Dials.size(), 1u);
  EXPECT_EQ(ras.Dials[0].EntryName, "Work");
  EXPECT_EQ(ras.Dials[0].UserName, "stored-user") << "an empty account is the entry's own";
  // A successful dial must leave the line open.
  EXPECT_TRUE(ras.HangUps.empty());
  EXPECT_EQ(d.m_nAttempt, 1);
  EXPECT_TRUE(ras.Notify.IsClosed()) << "reports after the end reach nobody";
  EXPECT_EQ(d.m_nResult, CConnectingDlg::kConnected);
}

// With three tries the dials fall at 0, 3000 and 6000 ms, and the third failure ends the dialog
// because no try is left.
TEST_F(ConnectingDialog, AFailedAttemptHangsUpAndRedialsThreeSecondsLater) {
  struct Case {
    const char* name;
    int tries;
    int dials;
  };
  for (const Case& c :
       {Case{"tries 0 counts as 1", 0, 1}, Case{"one try, no redial", 1, 1}, Case{"three tries", 3, 3}}) {
    SCOPED_TRACE(c.name);
    // The cases share one service and one clock, so the records and the time start over for each.
    ras.Dials.clear();
    ras.HangUps.clear();
    ras.Lines.clear();
    clock.Now = 0;
    CConnectingDlg& d = Make("Work", c.tries);
    std::vector<UINT> dialTimes;
    std::vector<std::string> captions;
    runner.Play = [&](CHeadlessControls& controls) {
      // One pass per attempt: note the time and caption, fail the attempt, then wait out the
      // redial delay.
      while (!controls.IsEnded()) {
        dialTimes.push_back(clock.Now);
        captions.push_back(Caption());
        Report(RASCS_OpenPort);
        // Every other failure comes as a dropped line rather than an error.
        if (dialTimes.size() % 2)
          Report(RASCS_ConnectDevice, 678);
        else
          Report(RASCS_Disconnected);
        EXPECT_EQ(Status(), "Connection failed.");
        EXPECT_EQ(ras.HangUps.size(), dialTimes.size()) << "each failed attempt hangs its line up";
        // The last failure closes the dialog at once, so there is no timer to check or wait for.
        if (controls.IsEnded()) break;
        EXPECT_TRUE(clock.Armed());
        // Stops 1 ms short of the delay, then takes the last millisecond, which pins the redial to
        // exactly 3000 ms.
        clock.Advance(kRedialDelayMs - 1);
        EXPECT_EQ(ras.Dials.size(), dialTimes.size()) << "no redial before 3 seconds";
        clock.Advance(1);
        // A failed ASSERT leaves the script, which keeps a missing redial from looping forever.
        ASSERT_EQ(ras.Dials.size(), dialTimes.size() + 1);
      }
      EXPECT_EQ(controls.GetResult(), IDCANCEL);
    };
    EXPECT_EQ(d.Run(), CConnectingDlg::kFailed);
    EXPECT_EQ(static_cast<int>(ras.Dials.size()), c.dials);
    std::vector<UINT> expectedTimes;
    std::vector<std::string> expectedCaptions;
    for (int i = 0; i < c.dials; ++i) {
      expectedTimes.push_back(static_cast<UINT>(i) * kRedialDelayMs);
      expectedCaptions.push_back(ConnectingCaption("Work", i + 1).GetText());
    }
    EXPECT_EQ(dialTimes, expectedTimes);
    EXPECT_EQ(captions, expectedCaptions);
    EXPECT_FALSE(clock.Armed());
  }
}

TEST_F(ConnectingDialog, ARedialThatComesUpConnects) {
  CConnectingDlg& d = Make("Work", 2);
  runner.Play = [&](CHeadlessControls&) {
    // An error ends the attempt at whatever state it comes with; here it arrives with the port
    // only just opening.
    Report(RASCS_OpenPort, 629);
    clock.Advance(kRedialDelayMs);
    EXPECT_EQ(Caption(), "Connecting to Work (2nd try)");
    Report(RASCS_Connected);
  };
  EXPECT_EQ(d.Run(), CConnectingDlg::kConnected);
  EXPECT_EQ(ras.Dials.size(), 2u);
}

TEST_F(ConnectingDialog, CancelHangsUpAtOnceAndNothingDialsAfterIt) {
  struct Case {
    const char* name;
    bool duringTheWait;
  };
  for (const Case& c : {Case{"while dialling", false}, Case{"while waiting to redial", true}}) {
    SCOPED_TRACE(c.name);
    ras.Dials.clear();
    ras.HangUps.clear();
    ras.Lines.clear();
    // Five tries leave redials in hand, so only the cancel can explain why nothing more is
    // dialled.
    CConnectingDlg& d = Make("Work", 5);
    runner.Play = [&](CHeadlessControls& controls) {
      Report(RASCS_ConnectDevice);
      // This failure hangs the line up and starts the wait, so the cancel that follows finds no
      // line of its own to drop.
      if (c.duringTheWait) Report(RASCS_ConnectDevice, 678);
      const size_t hungUp = ras.HangUps.size();
      ASSERT_TRUE(controls.Click(IDCANCEL));
      EXPECT_TRUE(controls.IsEnded());
      EXPECT_EQ(controls.GetResult(), IDCANCEL);
      if (!c.duringTheWait) {
        EXPECT_EQ(ras.HangUps.size(), hungUp + 1) << "the line is hung up at once";
      }
      // Ten times the delay gives a timer that was left armed plenty of chances to dial again.
      clock.Advance(10 * kRedialDelayMs);
    };
    EXPECT_EQ(d.Run(), CConnectingDlg::kFailed);
    EXPECT_EQ(ras.Dials.size(), 1u);
    EXPECT_EQ(d.m_bCancelled, 1);
    for (const CFakeRas::Line& line : ras.Lines) EXPECT_TRUE(line.HungUp) << line.Handle;
    // A report that still comes changes nothing.
    SendMessage(ras.Notify, WM_RASDIALEVENT, RASCS_Connected, 0);
    EXPECT_EQ(d.m_nResult, CConnectingDlg::kFailed);
  }
}

TEST_F(ConnectingDialog, DialsThatNeverStart) {
  struct Case {
    const char* name;
    const char* entry;
    DWORD dialAnswer;
    bool alreadyUp;
    bool timerRefused;
    int result;
    size_t dials;
  };
  // The first three rows are settled inside StartAttempt while the dialog opens. A refused dial
  // still reaches the service once and isn't retried despite three tries. In the last row the dial
  // starts, fails on a report and then can't arm its timer.
  const Case cases[] = {
      {"an entry not in the phone book", "Gone", RAS_SUCCESS, false, false, CConnectingDlg::kFailed, 0},
      {"the service refuses the dial", "Work", 633, false, false, CConnectingDlg::kFailed, 1},
      {"the entry is up already", "Work", RAS_SUCCESS, true, false, CConnectingDlg::kConnected, 0},
      {"no redial timer", "Work", RAS_SUCCESS, false, true, CConnectingDlg::kFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ras.Dials.clear();
    ras.Lines.clear();
    ras.DialAnswer = c.dialAnswer;
    // A connected line for the same entry makes the dial answer that it is already up, so Run
    // succeeds without dialling.
    if (c.alreadyUp) ras.Lines.push_back({7, "Work", RASCS_Connected});
    clock.Refuse = c.timerRefused;
    CConnectingDlg& d = Make(c.entry, 3);
    bool played = false;
    runner.Play = [&](CHeadlessControls&) {
      played = true;
      Report(RASCS_OpenPort, 678);  // reached only by the dial that started
    };
    EXPECT_EQ(d.Run(), c.result);
    EXPECT_EQ(ras.Dials.size(), c.dials);
    // The script runs only if the dialog is still open after its start, which holds just for the
    // row whose dial began.
    EXPECT_EQ(played, c.timerRefused) << "the others end as the dialog opens";
  }
}

TEST(ConnectingDialogWithoutWindow, NothingDials) {
  // A loop is present on purpose, so the missing window is what keeps the dial from starting, not
  // a missing loop.
  CMessageLoop loop;
  CFakeRas ras;
  ras.Entries = {"Work"};
  SetRasLibraryForTesting(&ras);
  DialupInit();
  CConnectingDlg d("Work", 3, "", "", "", 0);
  // The result is still kDialling when the runner returns, and Run turns that into kFailed; with
  // no attempt started it hangs nothing up.
  EXPECT_EQ(d.Run(), CConnectingDlg::kFailed) << "the headless runner shows no dialog";
  EXPECT_TRUE(ras.Dials.empty());
  EXPECT_TRUE(ras.HangUps.empty()) << "a line it did not dial is left alone";
  DialupShutdown();
  SetRasLibraryForTesting(nullptr);
}

}  // namespace
