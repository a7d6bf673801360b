#include "shell/mainfrm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/url.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "platform/registry.h"
#include "platform/ui/mainframe.h"
#include "platform/ui/services.h"
#include "platform/ui/status.h"
#include "resources/workermessages.h"
#include "shell/shell_test_support.h"

namespace {

struct CJobPlan {
  const char* url;
  BOOL update = FALSE;
  LONG probeX = 0;
  DWORD length = 0;
  DWORD received = 0;
};

std::unique_ptr<CFetchJob> MakeJob(const CJobPlan& plan, LONG slot = 0) {
  CFetchRequest request;
  request.Url = CUrlParts(plan.url, g_DefaultUrl);
  request.Slot = slot;
  if (plan.update) request.IfModifiedSince = CTimeStamp(1000000);
  request.MapProbeX = plan.probeX;
  auto job = std::make_unique<CFetchJob>(nullptr, request);
  job->ContentLength = plan.length;
  job->Received = plan.received;
  return job;
}

TEST(JobStateTextTest, EachStateGivesItsImageAndSlotText) {
  struct Case {
    CJobPlan job;
    LONG state;
    BOOL awaiting;
    int image;
    const char* text;
  };
  const char* page = "http://127.0.0.1:8080/dir/page.htm?a=1";
  const char* folder = "http://127.0.0.1:8080/dir/";
  const Case cases[] = {
      {{page}, JobIdle, FALSE, 0, "Idle"},
      {{page}, JobConnecting, FALSE, 1, "Connecting to 127.0.0.1"},
      {{page}, JobConnecting, TRUE, 1, "Establishing connection to 127.0.0.1; please wait..."},
      {{"http://user:secret@127.0.0.1/x.htm"}, JobConnecting, FALSE, 1, "Connecting to 127.0.0.1"},
      {{page}, JobRequesting, FALSE, 2, "Requesting page.htm?a=1"},
      {{folder}, JobRequesting, FALSE, 2, "Requesting index.htm"},
      {{page, TRUE}, JobRequesting, FALSE, 2, "Checking page.htm?a=1"},
      {{page, FALSE, 15}, JobRequesting, FALSE, 2, "Pinging page.htm?a=1"},
      {{page, TRUE, 15}, JobReceiving, FALSE, 3, "Checking page.htm?a=1"},
      {{page, FALSE, 15}, JobReceiving, FALSE, 3, "Pinging page.htm?a=1"},
      {{page}, JobReceiving, FALSE, 3, "Receiving page.htm?a=1"},
      {{folder, FALSE, 0, 4000, 1000}, JobProgress, FALSE, 5, "Receiving index.htm: 1000 bytes (25%)"},
      {{folder, FALSE, 0, 4000, 0}, JobProgress, FALSE, 4, "Receiving index.htm: 0 bytes (0%)"},
      {{folder, FALSE, 0, 3, 1}, JobProgress, FALSE, 5, "Receiving index.htm: 1 bytes (33%)"},
      {{folder, FALSE, 0, 8, 1},
       JobProgress,
       FALSE,
       5,
       "Receiving index.htm: 1 bytes (13%)"},  // 0.5 rounds up
      {{folder, FALSE, 0, 4000, 3999}, JobProgress, FALSE, 7, "Receiving index.htm: 3999 bytes (100%)"},
      {{folder, FALSE, 0, 100, 900}, JobProgress, FALSE, 7, "Receiving index.htm: 900 bytes (900%)"},
      {{folder, TRUE, 0, 4000, 2000}, JobProgress, FALSE, 6, "Updating index.htm: 2000 bytes (50%)"},
      {{folder, FALSE, 0, 0, 1234}, JobProgress, FALSE, 3, "Receiving index.htm: 1234 bytes"},
      {{folder, TRUE, 0, 0, 1234}, JobProgress, FALSE, 3, "Updating index.htm: 1234 bytes"},
      {{folder, FALSE, 0, 0xFFFFFFFF, 0xFFFFFFFF},
       JobProgress,
       FALSE,
       7,
       "Receiving index.htm: 4294967295 bytes (100%)"},
  };
  for (const Case& c : cases) {
    auto job = MakeJob(c.job);
    CSlotDisplay d;
    ASSERT_TRUE(DescribeJobState(*job, c.state, c.awaiting, d)) << c.text;
    EXPECT_EQ(d.Image, c.image) << c.text;
    EXPECT_STREQ(d.Text.c_str(), c.text);
  }
  auto job = MakeJob({page});
  CSlotDisplay d;
  EXPECT_FALSE(DescribeJobState(*job, 5, FALSE, d));
  EXPECT_FALSE(DescribeJobState(*job, -1, FALSE, d));
}

TEST(JobStateTextTest, BytesPerSecondOverWholeSecondsPlusOne) {
  struct Case {
    std::uint64_t bytes;
    std::int64_t elapsed;
    std::uint64_t rate;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1000, 0, 1000}, Case{1000, 1, 500}, Case{999, 2, 333},
                        Case{5000000000ULL, 4, 1000000000ULL}, Case{1000, -50, 1000}})
    EXPECT_EQ(BytesPerSecond(c.bytes, c.elapsed), c.rate) << c.bytes << " over " << c.elapsed;
}

TEST(HandedOverAddressTest, BrowserLinksGiveTheirAddress) {
  struct Case {
    const char* text;
    BOOL taken;
    const char* address;
  };
  const Case cases[] = {
      {"http://127.0.0.1/a.htm", TRUE, "http://127.0.0.1/a.htm"},
      {"", TRUE, ""},
      {"javascript:if(confirm('Leave?'))window.location='http://127.0.0.1/b.htm'", TRUE,
       "http://127.0.0.1/b.htm"},
      {"javascript:if(confirm('x')) window.location='http://127.0.0.1/c.htm'; else x='y'", TRUE,
       "http://127.0.0.1/c.htm"},
      {"javascript:if(confirm('x'))window.location='http://127.0.0.1/open", TRUE, "http://127.0.0.1/open"},
      {"javascript:if(confirm('x'))alert('no')", FALSE, ""},
      {"javascript:if(confirm('x'))window.location=\"http://127.0.0.1/\"", FALSE, ""},
      {"JAVASCRIPT:if(confirm('x'))window.location='http://127.0.0.1/d'", TRUE,
       "JAVASCRIPT:if(confirm('x'))window.location='http://127.0.0.1/d'"},
      {"javascript:void(0)", TRUE, "javascript:void(0)"},
  };
  for (const Case& c : cases) {
    CByteString address("stale");
    EXPECT_EQ(ExtractHandedOverAddress(c.text, address), c.taken) << c.text;
    if (c.taken) {
      EXPECT_STREQ(address.c_str(), c.address) << c.text;
    }
  }
}

// The frame of a started application with a new project.
class MainFrameTest : public AppFixture {
 protected:
  void SetUp() override {
    CUiServices services = GetUiServices();
    services.StatusLine = &m_Status;
    m_Ui.emplace(services);
    ASSERT_TRUE(App().InitInstance({}));
    m_Frame = App().GetMainFrame();
    m_Doc = App().GetDocument();
    ASSERT_NE(m_Frame, nullptr);
    ASSERT_NE(m_Doc, nullptr);
  }
  void TearDown() override {
    App().ExitInstance();
    m_Ui.reset();
  }
  // Serves what is queued now.
  void Pump() { m_Loop.PumpPending(); }

  CHeadlessStatusLine m_Status;
  std::optional<CUiServicesScope> m_Ui;
  CMainFrame* m_Frame = nullptr;
  CZelDoc* m_Doc = nullptr;
};

TEST_F(MainFrameTest, CreationSetsTheSlotsPanesHandleAndIdleTimer) {
  for (int slot = 0; slot < kThreadSlots; ++slot) {
    EXPECT_STREQ(m_Frame->GetSlotText(slot).c_str(), "Idle");
    EXPECT_EQ(m_Frame->GetSlotImage(slot), 0);
  }
  EXPECT_STREQ(m_Frame->GetPaneText(1).c_str(), "Idle");
  EXPECT_TRUE(GetMainFrameTarget() == m_Frame->GetHandle());
  EXPECT_TRUE(m_Frame->KillTimer(kIdleTimerId)) << "timer 1 runs";
  EXPECT_FALSE(m_Frame->KillTimer(kRerunTimerId)) << "timer 2 only after a run";
  EXPECT_EQ(m_Frame->SplitterWidth, 200);
  EXPECT_EQ(m_Frame->DetailView, 0);
}

TEST_F(MainFrameTest, JobStatesFillTheSlotPanesAndStatusLine) {
  m_Doc->MainQueue.Add(1);
  m_Doc->MainQueue.Add(2);
  m_Doc->UpdateQueue.Add(3);
  m_Doc->RunRequested = 42;
  // A start an hour ahead, as after the clock was set back: no division by zero.
  m_Doc->RunStartTime = CTimeStamp(std::int64_t{CTimeStamp::GetCurrentTime().GetTime()} + 3600);
  m_Doc->RunBytesReceived = 7000;

  auto busy = MakeJob({"http://127.0.0.1/a.htm", FALSE, 0, 0, 10}, 3);
  auto other = MakeJob({"http://127.0.0.1/b.htm"}, 9);
  SendMessage(m_Frame->GetHandle(), CJobStateMsg{busy.get(), JobProgress});
  EXPECT_STREQ(m_Frame->GetSlotText(3).c_str(), "Receiving a.htm: 10 bytes");
  EXPECT_EQ(m_Frame->GetSlotImage(3), 3);
  EXPECT_EQ(m_Status.GetText(), "Thread 4: Receiving a.htm: 10 bytes");

  SendMessage(m_Frame->GetHandle(), CJobStateMsg{other.get(), JobConnecting});
  SendMessage(m_Frame->GetHandle(), CJobStateMsg{other.get(), JobIdle});
  EXPECT_STREQ(m_Frame->GetSlotText(9).c_str(), "Idle");
  EXPECT_STREQ(m_Frame->GetPaneText(2).c_str(), "3 files queued");
  EXPECT_STREQ(m_Frame->GetPaneText(3).c_str(), "42 requested");
  EXPECT_STREQ(m_Frame->GetPaneText(4).c_str(), "7000 bytes/sec");
  EXPECT_EQ(m_Status.GetText(), "Thread 10: Connecting to 127.0.0.1") << "slot 4 is still busy";

  m_Doc->PendingScans = 2;
  SendMessage(m_Frame->GetHandle(), CJobStateMsg{busy.get(), JobIdle});
  EXPECT_EQ(m_Status.GetText(), "Parsing HTML files...") << "the last busy slot became idle";
  m_Doc->PendingScans = 0;
  SendMessage(m_Frame->GetHandle(), CJobStateMsg{busy.get(), JobIdle});
  EXPECT_EQ(m_Status.GetText(), "...");

  // Slots outside 0..9 (the robots.txt request uses 11) change nothing.
  int count = m_Status.GetCount();
  for (LONG slot : {-1, 10, 11}) {
    auto robots = MakeJob({"http://127.0.0.1/robots.txt"}, slot);
    SendMessage(m_Frame->GetHandle(), CJobStateMsg{robots.get(), JobConnecting});
  }
  EXPECT_EQ(m_Status.GetCount(), count);
  for (int slot = 0; slot < kThreadSlots; ++slot) EXPECT_STREQ(m_Frame->GetSlotText(slot).c_str(), "Idle");

  m_Frame->ResetStatusBar();
  EXPECT_STREQ(m_Frame->GetPaneText(1).c_str(), "Idle");
  EXPECT_STREQ(m_Frame->GetPaneText(2).c_str(), "");
  EXPECT_STREQ(m_Frame->GetPaneText(3).c_str(), "");
  EXPECT_STREQ(m_Frame->GetPaneText(4).c_str(), "7000 bytes/sec");
}

// A job queues its next progress report only once the last one is taken:
// the frame takes each report, also of a job it does not show.
TEST_F(MainFrameTest, EveryJobStateTakesTheWaitingProgressReport) {
  for (LONG slot : {3, 11}) {
    for (LONG state : {JobProgress, JobIdle}) {
      SCOPED_TRACE("slot " + std::to_string(slot) + ", state " + std::to_string(state));
      auto job = MakeJob({"http://127.0.0.1/a.htm"}, slot);
      job->ProgressQueued = TRUE;
      SendMessage(m_Frame->GetHandle(), CJobStateMsg{job.get(), state});
      EXPECT_FALSE(job->ProgressQueued.load());
    }
  }
}

TEST_F(MainFrameTest, TimerTwoPostsStartOnce) {
  ASSERT_TRUE(m_Frame->SetTimer(kRerunTimerId, 5000));
  SendMessage(m_Frame->GetHandle(), WM_TIMER, kRerunTimerId, 0);
  EXPECT_FALSE(m_Frame->KillTimer(kRerunTimerId)) << "timer 2 kills itself when it fires";
  EXPECT_TRUE(App().Commands.empty()) << "Start is posted, not called";
  Pump();
  EXPECT_EQ(App().Commands, std::vector<UINT>{ID_PROJECT_START});
  SendMessage(m_Frame->GetHandle(), WM_TIMER, kIdleTimerId, 0);
  Pump();
  EXPECT_EQ(App().Commands.size(), 1u) << "timer 1 only wakes the loop";
}

TEST_F(MainFrameTest, HandedOverAddressesReachAProjectThatDoesNotRun) {
  struct Case {
    const char* text;
    BOOL running;
    std::vector<std::string> added;
  };
  const Case cases[] = {
      {"http://127.0.0.1/a.htm", FALSE, {"http://127.0.0.1/a.htm"}},
      {"http://127.0.0.1/a.htm", TRUE, {}},
      {"javascript:if(confirm('go'))window.location='http://127.0.0.1/b.htm'",
       FALSE,
       {"http://127.0.0.1/b.htm"}},
      {"javascript:if(confirm('go'))history.back()", FALSE, {}},
  };
  for (const Case& c : cases) {
    App().Added.clear();
    m_Doc->Running = c.running ? 1 : 0;
    CByteString text(c.text);
    SendMessage(m_Frame->GetHandle(), CAddUrlMsg{&text});
    EXPECT_EQ(App().Added, c.added) << c.text << (c.running ? " while running" : "");
  }
  SendMessage(m_Frame->GetHandle(), CAddUrlMsg{nullptr});
  m_Doc->Running = 0;
}

TEST_F(MainFrameTest, ClosingDuringARunAsksUnlessALimitAbortedIt) {
  struct Case {
    BYTE running, limitAborted;
    std::optional<NoticeAnswer> answer;
    int boxes, aborts;
    BOOL closed;
  };
  const Case cases[] = {
      {1, 0, NoticeAnswer::No, 1, 0, FALSE}, {1, 0, std::nullopt, 1, 0, FALSE},
      {1, 0, NoticeAnswer::Yes, 1, 1, TRUE}, {1, 1, std::nullopt, 0, 1, TRUE},
      {0, 0, std::nullopt, 0, 0, TRUE},
  };
  for (const Case& c : cases) {
    m_Presenter.Boxes.clear();
    m_Presenter.Answer = c.answer;
    App().Aborts = 0;
    m_Doc->Running = c.running;
    m_Doc->LimitAbortPosted = c.limitAborted;
    m_Frame->SplitterWidth = 321;
    m_Frame->DetailView = 1;
    EXPECT_EQ(m_Frame->OnClose(), c.closed);
    EXPECT_EQ(static_cast<int>(m_Presenter.Boxes.size()), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(
          m_Presenter.Boxes[0].Text,
          "The project is currently running and will be aborted if you close the application  Are you sure "
          "you want to quit?");
      EXPECT_EQ(m_Presenter.Boxes[0].Buttons, NoticeButtons::YesNo);
    }
    EXPECT_EQ(App().Aborts, c.aborts);
    EXPECT_EQ(GetProfileInt("Settings", "Splitter", 0), c.closed ? 321 : 0);
    EXPECT_EQ(GetProfileInt("Settings", "Details", 0), c.closed ? 1 : 0);
    if (c.closed) {
      EXPECT_EQ(m_Loop.Run(), 0) << "the loop ends with the frame";
      WriteProfileInt("Settings", "Splitter", 0);
      WriteProfileInt("Settings", "Details", 0);
      m_Frame->SetTimer(kIdleTimerId, kIdleTimerMs);
    }
  }
  m_Doc->Running = 0;
}

TEST_F(MainFrameTest, SavedLayoutValuesAreReadBackWithinTheirRange) {
  struct Case {
    int stored;
    LONG width;
  };
  for (const Case& c :
       {Case{50, 100}, Case{100, 100}, Case{300, 300}, Case{550, 550}, Case{9000, 550}, Case{-4, 100}}) {
    WriteProfileInt("Settings", "Splitter", c.stored);
    WriteProfileInt("Settings", "Details", 3);
    CMainFrame frame(App());
    ASSERT_TRUE(frame.Create());
    EXPECT_EQ(frame.SplitterWidth, c.width) << c.stored;
    EXPECT_EQ(frame.DetailView, 1);
    frame.Destroy();
  }
  SetMainFrameTarget(m_Frame->GetHandle());
}

}  // namespace
