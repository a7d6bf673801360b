/*
 * Checks how notices and end-of-run reports are routed, worded, deferred, recorded and logged. The
 * table tests call RouteNotice and ComposeRunReport directly with plain values. The service tests
 * run a real CNoticeService between a CFakeContext, which supplies the run's conditions, and a
 * CRecordingPresenter, which keeps what would have been displayed. Calls such as ShowNotice and
 * ReportRunEnd name no service: they act on the one currently constructed, so a test must build
 * its service before raising a text.
 */
#include "foundation/notices.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/services.h"

namespace {

// Copies by length instead of stopping at a terminator, so a stray zero byte inside a composed
// text shows up as a mismatch.
std::string Str(const CByteString& s) { return std::string(s.GetText(), s.GetSize()); }

// ---------------------------------------------------------------------------
// Routing

constexpr CMainWindowState kNoWindow = {};
// The states below differ from this one by flag: kBackground clears the fourth, kMinimised also
// sets the third, and kHidden clears the second and fourth. In the table only this state ever gets
// a timed box.
constexpr CMainWindowState kShown = {TRUE, TRUE, FALSE, TRUE};
constexpr CMainWindowState kBackground = {TRUE, TRUE, FALSE, FALSE};
constexpr CMainWindowState kMinimised = {TRUE, TRUE, TRUE, FALSE};
constexpr CMainWindowState kHidden = {TRUE, FALSE, FALSE, FALSE};

// Flags left out keep their defaults, so an empty initialiser means an attended run without a
// document. Designated initialisers must follow the order in which the struct declares its
// members.
constexpr CNoticeConditions kAttended = {};
constexpr CNoticeConditions kAttendedDoc = {.HasDocument = TRUE};
// Over a shown window the table expects the same route with and without HasDocument, so the switch
// alone is enough to make a run unattended.
constexpr CNoticeConditions kESwitch = {.ExitSwitch = TRUE};
constexpr CNoticeConditions kESwitchDoc = {.ExitSwitch = TRUE, .HasDocument = TRUE};
constexpr CNoticeConditions kHiddenStart = {.StartedHidden = TRUE, .HasDocument = TRUE};
constexpr CNoticeConditions kRestarting = {.HasDocument = TRUE, .RestartAfterRun = TRUE};
constexpr CNoticeConditions kExitWhenDone = {.HasDocument = TRUE, .ExitWhenDone = TRUE};

// A decision table. Without a window the route is Headless whatever else is set; otherwise the
// kind and the conditions choose between a modal and a timed box, and the window's state decides
// whether it appears. For example, kAttendedDoc over kMinimised gives a notice WindowMessageBox
// but a report Dropped: a minimised window holds back attended reports, not attended notices.
TEST(NoticeRouting, PresenterAndFormByCase) {
  using K = NoticeKind;
  using R = NoticeRoute;
  struct Case {
    const char* name;
    NoticeKind kind;
    CNoticeConditions conditions;
    // Where a box-only row has a plain report row with the same other inputs, both expect the same
    // route.
    BOOL boxOnly;
    CMainWindowState window;
    NoticeRoute route;
  } cases[] = {
      // Attended: message boxes in the window, standard error without one.
      {"notice attended", K::Notice, kAttendedDoc, FALSE, kShown, R::WindowMessageBox},
      {"notice attended, no doc", K::Notice, kAttended, FALSE, kShown, R::WindowMessageBox},
      {"notice attended, minimised", K::Notice, kAttendedDoc, FALSE, kMinimised, R::WindowMessageBox},
      {"notice attended, no window", K::Notice, kAttendedDoc, FALSE, kNoWindow, R::Headless},
      {"report attended", K::Report, kAttendedDoc, FALSE, kShown, R::WindowMessageBox},
      {"report attended, background", K::Report, kAttendedDoc, FALSE, kBackground, R::WindowMessageBox},
      {"report attended, hidden", K::Report, kAttendedDoc, FALSE, kHidden, R::WindowMessageBox},
      {"report attended, minimised", K::Report, kAttendedDoc, FALSE, kMinimised, R::Dropped},
      {"report attended, no window", K::Report, kAttended, FALSE, kNoWindow, R::Headless},
      {"box-only attended", K::Report, kAttendedDoc, TRUE, kShown, R::WindowMessageBox},
      {"box-only attended, minimised", K::Report, kAttendedDoc, TRUE, kMinimised, R::Dropped},
      {"box-only attended, no window", K::Report, kAttendedDoc, TRUE, kNoWindow, R::Headless},
      // Unattended: the timed box over a shown window, nothing over one that
      // is not, standard error without one.
      {"notice e switch, doc", K::Notice, kESwitchDoc, FALSE, kShown, R::WindowTimedBox},
      {"notice e switch, no doc", K::Notice, kESwitch, FALSE, kShown, R::WindowTimedBox},
      {"notice restarting", K::Notice, kRestarting, FALSE, kShown, R::WindowTimedBox},
      {"notice exit when done", K::Notice, kExitWhenDone, FALSE, kShown, R::WindowTimedBox},
      {"notice e switch, background", K::Notice, kESwitchDoc, FALSE, kBackground, R::Dropped},
      {"notice e switch, minimised", K::Notice, kESwitchDoc, FALSE, kMinimised, R::Dropped},
      {"notice e switch, hidden", K::Notice, kESwitchDoc, FALSE, kHidden, R::Dropped},
      {"notice e switch, no window", K::Notice, kESwitchDoc, FALSE, kNoWindow, R::Headless},
      {"report e switch", K::Report, kESwitchDoc, FALSE, kShown, R::WindowTimedBox},
      {"report e switch, no doc", K::Report, kESwitch, FALSE, kShown, R::WindowTimedBox},
      {"report restarting", K::Report, kRestarting, FALSE, kShown, R::WindowTimedBox},
      {"report exit when done", K::Report, kExitWhenDone, FALSE, kShown, R::WindowTimedBox},
      {"report e switch, minimised", K::Report, kESwitchDoc, FALSE, kMinimised, R::Dropped},
      {"report e switch, no window", K::Report, kESwitchDoc, FALSE, kNoWindow, R::Headless},
      // A hidden start makes reports timed, not notices.
      {"report hidden start", K::Report, kHiddenStart, FALSE, kShown, R::WindowTimedBox},
      {"notice hidden start", K::Notice, kHiddenStart, FALSE, kShown, R::WindowMessageBox},
      // A box-only report never holds an unattended run in a modal box.
      {"box-only e switch", K::Report, kESwitchDoc, TRUE, kShown, R::WindowTimedBox},
      {"box-only e switch, no window", K::Report, kESwitchDoc, TRUE, kNoWindow, R::Headless},
      {"box-only hidden start", K::Report, kHiddenStart, TRUE, kHidden, R::Dropped},
      // ShowTimedNotice itself.
      {"timed", K::Timed, kAttended, FALSE, kShown, R::WindowTimedBox},
      {"timed, background", K::Timed, kAttended, FALSE, kBackground, R::Dropped},
      {"timed, minimised", K::Timed, kAttended, FALSE, kMinimised, R::Dropped},
      {"timed, hidden", K::Timed, kAttended, FALSE, kHidden, R::Dropped},
      {"timed, no window", K::Timed, kAttended, FALSE, kNoWindow, R::Headless},
  };
  // The row's name is streamed into the failure message, since the line number is the same for
  // every row.
  for (const Case& c : cases) {
    EXPECT_EQ(RouteNotice(c.kind, c.conditions, c.boxOnly, c.window), c.route) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The report text

constexpr const char* k407NoProxy =
    "\r\n\r\nThis is an unusual error when not using a proxy server.  It could indicate a misconfiguration "
    "on the "
    "remote server.  Check your starting address to be sure it is correct and reachable using a browser.";
// Goes with CReportProxy{TRUE, TRUE}: a proxy is set and already has an account, so the advice is
// to check it.
constexpr const char* k407BadAccount =
    "\r\n\r\nThe username and password you provided for your proxy may be invalid.  Check your proxy setup "
    "using "
    "the Proxy Server command (under the File menu).";
// Goes with CReportProxy{TRUE, FALSE}: a proxy is set but no account has been entered.
constexpr const char* k407NoAccount =
    "\r\n\r\nYour proxy requires a username and password.  You can enter these details using the Proxy "
    "Server "
    "command (under the File menu).";
// Expected for 400, 404 and 599 but not for 600, which fixes the upper end of the range of error
// statuses that get this advice.
constexpr const char* kMissing =
    "\r\n\r\nThis indicates that the address Netcrane checked is missing or impossible to retrieve from the "
    "server.  You may want to check the starting address to be sure it is valid.\r\n\r\nYou can also try "
    "turning "
    "on the option to accept HTML error pages as actual content, on the Browsing/Mirroring page of Project "
    "Properties.";
// The last resort for a redirect: expected when the headers have no location line and no redirect
// target was recorded either.
constexpr const char* kElsewhere =
    "\r\n\r\nThis indicates that the address Netcrane checked is located elsewhere, or requires cookies or "
    "some "
    "other kind of login to be accessed.  You may want to experiment with the site to find a more suitable "
    "starting point.";

// The address goes in exactly as given, so a relative one such as /y is reported without being
// resolved against the server.
std::string LocatedAt(const std::string& where) {
  return "\r\n\r\nThis indicates that the address Netcrane checked is located at:\r\n\r\n" + where +
         "\r\n\r\nNetcrane may not be able to retrieve this file, or you may want to change the starting "
         "address, "
         "or change its properties to make this location in-bounds.";
}

// Builds a document whose first answer can be quoted. One requested file is part of that: with a
// count of 0, or with empty headers, the report gets no addition at all.
CNoticeDocument Answered(DWORD status, const char* headers, const char* server = "www.example.test",
                         const char* redirect = "") {
  CNoticeDocument d;
  d.RunRequested = 1;
  d.FirstResponseStatus = status;
  d.FirstResponseText = headers;
  d.FirstServer = server;
  d.FirstRedirectTarget = redirect;
  return d;
}

// Covers the tail added when statistics are asked for. The plain count ends without a full stop;
// the full stop comes only with the sentence about unsaved files that follows it.
TEST(RunReport, StatisticsAppended) {
  CNoticeDocument counted;
  counted.RunRequested = 12;
  counted.RunReceived = 10;
  counted.RunSaved = 4000000000u;  // unsigned 32-bit counters
  // Copied after the counts are set, so 12 requested and 10 received carry over; 4 saved and 6
  // unsaved then make up the 10 received.
  CNoticeDocument unsaved = counted;
  unsaved.RunSaved = 4;
  unsaved.RunUnsaved = 6;
  unsaved.UnsavedReason = "No space left on device";
  CNoticeDocument none;
  struct Case {
    // A pointer, so that a row can also stand for no open document. That row and the all-zero
    // document expect the same sentence.
    const CNoticeDocument* doc;
    std::string tail;
  } cases[] = {
      {&counted, "  12 files were requested, 10 were received, and 4000000000 were saved to disk"},
      {&unsaved,
       "  12 files were requested, 10 were received, and 4 were saved to disk.  6 could not be saved (No "
       "space left on device); the next run retrieves them again."},
      {&none, "  No files were read or saved to disk."},
      {nullptr, "  No files were read or saved to disk."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Str(ComposeRunReport("Project Completed:", TRUE, c.doc, {})), "Project Completed:" + c.tail);
  }
}

TEST(RunReport, FirstAnswerExplainsAReportWithoutStatistics) {
  const std::string from = "  The last response from www.example.test was:\r\n\r\n";
  // The first flag says whether a proxy is in use, the second whether it has an account. In this
  // table they matter only for 407.
  const CReportProxy noProxy{FALSE, FALSE};
  const CReportProxy proxyNoAccount{TRUE, FALSE};
  const CReportProxy proxyAccount{TRUE, TRUE};
  struct Case {
    const char* name;
    CNoticeDocument doc;
    CReportProxy proxy;
    std::string tail;
  } cases[] = {
      {"not modified", Answered(304, "HTTP/1.0 304 Not Modified"), noProxy,
       "  No newer versions of any files were found."},
      {"407 without proxy", Answered(407, "HTTP/1.0 407 Proxy"), noProxy,
       from + "HTTP/1.0 407 Proxy" + k407NoProxy},
      {"407 with account", Answered(407, "HTTP/1.0 407 Proxy"), proxyAccount,
       from + "HTTP/1.0 407 Proxy" + k407BadAccount},
      {"407 without account", Answered(407, "HTTP/1.0 407 Proxy"), proxyNoAccount,
       from + "HTTP/1.0 407 Proxy" + k407NoAccount},
      {"404", Answered(404, "HTTP/1.0 404 Not Found"), noProxy, from + "HTTP/1.0 404 Not Found" + kMissing},
      {"400", Answered(400, "HTTP/1.0 400 Bad"), noProxy, from + "HTTP/1.0 400 Bad" + kMissing},
      {"599", Answered(599, "X"), noProxy, from + "X" + kMissing},
      {"600 says nothing more", Answered(600, "X"), noProxy, from + "X"},
      {"200 says nothing more", Answered(200, "HTTP/1.0 200 OK"), noProxy, from + "HTTP/1.0 200 OK"},
      {"302 with location line",
       Answered(302, "HTTP/1.0 302 Found\r\nLocation:  http://b.test/x\r\nServer: s"), noProxy,
       from + "HTTP/1.0 302 Found\r\nLocation:  http://b.test/x\r\nServer: s" + LocatedAt("http://b.test/x")},
      {"301 falls back on the recorded target",
       Answered(301, "HTTP/1.0 301 Moved", "www.example.test", "http://c.test/"), noProxy,
       from + "HTTP/1.0 301 Moved" + LocatedAt("http://c.test/")},
      {"307 with nowhere to go", Answered(307, "HTTP/1.0 307 Temp"), noProxy,
       from + "HTTP/1.0 307 Temp" + kElsewhere},
      {"303", Answered(303, "HTTP/1.0 303\r\nlocation: /y"), noProxy,
       from + "HTTP/1.0 303\r\nlocation: /y" + LocatedAt("/y")},
      {"no server name", Answered(404, "H", ""), noProxy,
       std::string("  The last response from the server was:\r\n\r\nH") + kMissing},
  };
  for (const Case& c : cases) {
    // FALSE leaves the statistics out, which is what makes room for the first answer.
    EXPECT_EQ(Str(ComposeRunReport("Project Completed:", FALSE, &c.doc, c.proxy)),
              "Project Completed:" + c.tail)
        << c.name;
  }
}

// Three separate reasons to leave the title bare: no document, a document whose run requested
// nothing, and an answer with no header text even though its status is 404.
TEST(RunReport, NothingAddedWithoutAnAnswer) {
  CNoticeDocument nothingRequested = Answered(404, "HTTP/1.0 404");
  nothingRequested.RunRequested = 0;
  CNoticeDocument noHeaders = Answered(404, "");
  const CNoticeDocument* docs[] = {nullptr, &nothingRequested, &noHeaders};
  for (const CNoticeDocument* doc : docs) {
    EXPECT_EQ(Str(ComposeRunReport("Project Not Started:", FALSE, doc, {})), "Project Not Started:");
  }
}

// ---------------------------------------------------------------------------
// The service

struct CShown {
  std::string how;  // "box" or "timed"
  std::string text;
  // 0 for a message box, which has no time limit.
  int seconds;

  // Lets a test compare the whole list at once, which checks the number and the order of the texts
  // as well as their content.
  bool operator==(const CShown&) const = default;
};

// Found by the test library through the type's namespace; without it a failed comparison would
// print raw bytes instead of the texts.
std::ostream& operator<<(std::ostream& os, const CShown& s) {
  return os << s.how << " " << s.seconds << " [" << s.text << "]";
}

// Stands in for the main window. It returns at once instead of waiting for a user, and OnShow
// takes the place of the message loop that a real modal box would run.
class CRecordingPresenter : public CNoticePresenter {
 public:
  NoticeAnswer MessageBox(std::string_view text, NoticeButtons, NoticeIcon icon, NoticeAnswer safe) override {
    // Notices and reports must arrive with the information icon, so a question sent here would
    // fail the test.
    EXPECT_EQ(icon, NoticeIcon::Information);
    Shown.push_back({"box", std::string(text), 0});
    // Runs after the text is recorded, so a callback already finds its own box in the list.
    if (OnShow) OnShow();
    return safe;
  }
  void TimedNotice(std::string_view text, int seconds) override {
    Shown.push_back({"timed", std::string(text), seconds});
    if (OnShow) OnShow();
  }
  // Read again at each call, so a test can change the window's state after the service has been
  // built.
  CMainWindowState GetMainWindowState() const override { return Window; }

  CMainWindowState Window = kShown;
  std::vector<CShown> Shown;
  std::function<void()> OnShow;  // runs inside the "modal" box
};

// Supplies the conditions through plain fields that a test may change at any point. Nothing is
// cached, so the next call sees the new value.
class CFakeContext : public CNoticeContext {
 public:
  BOOL ExitSwitch() const override { return ESwitch; }
  BOOL StartedHidden() const override { return Hidden; }
  BOOL GetDocument(CNoticeDocument& out) const override {
    // The output is left untouched here; callers have to go by the return value.
    if (!HasDocument) return FALSE;
    out = Document;
    return TRUE;
  }
  CReportProxy GetProxy() const override { return Proxy; }
  BOOL PostShowDeferred() override {
    // Counts requests, including refused ones. No message is really posted: a test plays the
    // loop's part by calling ShowDeferred itself.
    ++Posts;
    return CanPost;
  }

  BOOL ESwitch = FALSE;
  BOOL Hidden = FALSE;
  BOOL HasDocument = TRUE;
  CNoticeDocument Document;
  CReportProxy Proxy;
  BOOL CanPost = TRUE;
  int Posts = 0;
};

class NoticeServiceTest : public ::testing::Test {
 protected:
  NoticeServiceTest() : service(context, nullptr) {}

  // Declaration order matters: members are built top down and destroyed in reverse, so the service
  // goes first, while the context it was given and the presenter it shows texts through still
  // exist.
  CFakeContext context;
  CRecordingPresenter window;
  CUiServicesScope ui{{.Presenter = &window}};
  CNoticeService service;
};

TEST_F(NoticeServiceTest, OnlyTheFirstReportOfARunIsShownAndRecorded) {
  // The second argument asks for statistics and the last is the error value kept for the scheduled
  // run's result.
  ReportRunEnd("Project Aborted:  The total size of files saved exceeded the project maximum (5 Mb).", FALSE,
               FALSE, 0);
  ReportRunEnd("Project Completed:", TRUE, FALSE, 1);
  ASSERT_EQ(window.Shown.size(), 1u);
  EXPECT_EQ(window.Shown[0].text,
            "Project Aborted:  The total size of files saved exceeded the project maximum (5 Mb).");
  // The later report changes neither part of the record: the text is still the first one and the
  // error is still 0, not the 1 passed second.
  EXPECT_EQ(Str(service.GetScheduledRunResult().Result), window.Shown[0].text);
  EXPECT_EQ(service.GetScheduledRunResult().Error, 0u);
  EXPECT_TRUE(service.IsReportLatched());

  // The next run's first report counts again.
  service.ClearReportLatch();
  ReportRunEnd("Project Stopped by User:", TRUE, FALSE, 1);
  ASSERT_EQ(window.Shown.size(), 2u);
  EXPECT_EQ(window.Shown[1].text, "Project Stopped by User:  No files were read or saved to disk.");
  EXPECT_EQ(service.GetScheduledRunResult().Error, 1u);
}

TEST_F(NoticeServiceTest, ESwitchTimesEveryNoticeAndTheReport) {
  context.ESwitch = TRUE;  // with an open project that neither restarts nor exits
  ShowNotice("The address you attempted to add was invalid.  Please try using a different address.");
  ReportRunEnd("Project Completed:", TRUE, FALSE, 0);
  // 5 seconds is the time given to texts that bring no time of their own.
  EXPECT_EQ(window.Shown,
            (std::vector<CShown>{
                {"timed",
                 "The address you attempted to add was invalid.  Please try using a different address.", 5},
                {"timed", "Project Completed:  No files were read or saved to disk.", 5}}));
}

// Dropping concerns the display alone. The result is still recorded for the scheduled run, and the
// latch is still set, so a later report of the same run stays suppressed.
TEST_F(NoticeServiceTest, ReportOverAMinimisedWindowIsRecordedNotShown) {
  window.Window = kMinimised;
  ReportRunEnd("Project Completed:", FALSE, FALSE, 0);
  EXPECT_TRUE(window.Shown.empty());
  EXPECT_EQ(Str(service.GetScheduledRunResult().Result), "Project Completed:");
  EXPECT_TRUE(service.IsReportLatched());
}

TEST_F(NoticeServiceTest, ReportReadsTheOpenProject) {
  context.Document.RunRequested = 3;
  context.Document.RunReceived = 2;
  context.Document.RunSaved = 1;
  ReportRunEnd("Project Completed:", TRUE, FALSE, 0);
  ASSERT_EQ(window.Shown.size(), 1u);
  EXPECT_EQ(window.Shown[0].text,
            "Project Completed:  3 files were requested, 2 were received, and 1 were saved to disk");

  // Without a project the counts are not read.
  service.ClearReportLatch();
  // The document still holds 3, 2 and 1; the context now merely denies having one, and the text
  // must fall back to the sentence for no files.
  context.HasDocument = FALSE;
  ReportRunEnd("Project Completed:", TRUE, FALSE, 0);
  EXPECT_EQ(window.Shown.back().text, "Project Completed:  No files were read or saved to disk.");
}

// The caller's 30 seconds must come through instead of the usual 5.
TEST_F(NoticeServiceTest, TimedNoticeKeepsItsSeconds) {
  ShowTimedNotice("Project Completed:  Restarting in 30 seconds.", 30);
  EXPECT_EQ(window.Shown,
            (std::vector<CShown>{{"timed", "Project Completed:  Restarting in 30 seconds.", 30}}));
}

TEST_F(NoticeServiceTest, ReportInsideJobProcessingWaitsUntilItReturns) {
  {
    // While a deferral is open, texts are queued instead of shown. Deferrals nest, and only the
    // end of the outermost one counts.
    CNoticeDeferral processingJob;
    ReportRunEnd("Project Aborted:  one", FALSE, FALSE, 0);
    ShowNotice("two");
    {
      CNoticeDeferral processingLink;  // a redirect taken in as a found link
      ShowNotice("three");
    }
    // The inner end asks nothing: the job is still being processed.
    EXPECT_TRUE(window.Shown.empty());
    // One request covers all three queued texts.
    EXPECT_EQ(context.Posts, 1);
    // A loop nested inside the handler shows nothing either.
    service.ShowDeferred();
    EXPECT_TRUE(window.Shown.empty());
    // ...but the flush is asked for again, for after the handler.
    EXPECT_EQ(context.Posts, 2);
  }
  EXPECT_TRUE(window.Shown.empty());  // posted, not shown inside the handler
  EXPECT_TRUE(service.IsReportLatched());
  // The record is made when the report is raised, not when its box finally appears.
  EXPECT_EQ(Str(service.GetScheduledRunResult().Result), "Project Aborted:  one");

  service.ShowDeferred();  // the posted message, from the loop
  // One flush empties the queue in the order the texts were raised.
  EXPECT_EQ(window.Shown, (std::vector<CShown>{
                              {"box", "Project Aborted:  one", 0}, {"box", "two", 0}, {"box", "three", 0}}));
}

// With posting refused no later flush would come, so the end of the outermost deferral has to show
// the queue itself.
TEST_F(NoticeServiceTest, DeferredTextsShowAtTheEndWhenNothingCanBePosted) {
  context.CanPost = FALSE;
  {
    CNoticeDeferral processingJob;
    ShowNotice("one");
    EXPECT_TRUE(window.Shown.empty());
  }
  EXPECT_EQ(window.Shown, (std::vector<CShown>{{"box", "one", 0}}));
}

TEST_F(NoticeServiceTest, TextsRaisedWhileABoxIsUpKeepTheirOrder) {
  {
    CNoticeDeferral processingJob;
    ShowNotice("one");
    ShowNotice("two");
  }
  // While "one" is up, its loop processes another job that raises "three",
  // and runs the posted flush again.
  bool once = false;
  // Trace: the outer flush shows "one"; inside it "three" joins the queue behind "two", and the
  // inner ShowDeferred returns without showing anything; the outer flush then goes on to "two" and
  // "three". The guard keeps the later boxes from raising "three" again.
  window.OnShow = [&] {
    if (once) return;
    once = true;
    {
      CNoticeDeferral nested;
      ShowNotice("three");
    }
    service.ShowDeferred();
    EXPECT_EQ(window.Shown.size(), 1u);  // no second box inside the first
  };
  service.ShowDeferred();
  EXPECT_EQ(window.Shown, (std::vector<CShown>{{"box", "one", 0}, {"box", "two", 0}, {"box", "three", 0}}));
}

// The choice is made at each call from the window's current state. Without a window the other
// presenter answers at once with the safe answer it was handed, here No.
TEST_F(NoticeServiceTest, QuestionsGoToTheWindowOnlyWhileItExists) {
  EXPECT_EQ(&service.GetPresenter(), &window);
  window.Window = kNoWindow;
  EXPECT_NE(&service.GetPresenter(), &window);
  EXPECT_EQ(service.GetPresenter().MessageBox("Is this OK?", NoticeButtons::YesNo, NoticeIcon::Question,
                                              NoticeAnswer::No),
            NoticeAnswer::No);
}

// A log line is never a box: it is kept for the window, and written to the
// headless stream at once where nobody watches a window, even inside the
// processing of a job; the log keeps only its latest lines.
TEST(RunLog, KeptForTheWindowAndWrittenWhereNoWindowIsWatched) {
  struct Case {
    const char* name;
    CMainWindowState window;
    BOOL eSwitch;
    BOOL hidden;
    bool written;
  } cases[] = {
      {"an attended window", kShown, FALSE, FALSE, false},
      {"a minimised attended window", kMinimised, FALSE, FALSE, false},
      {"no window", kNoWindow, FALSE, FALSE, true},
      {"the e switch", kShown, TRUE, FALSE, true},
      {"started hidden", kShown, FALSE, TRUE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A real stream that can be read back afterwards, and deleted by the library when it is
    // closed.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CFakeContext context;
    context.ESwitch = c.eSwitch;
    context.Hidden = c.hidden;
    CRecordingPresenter window;
    window.Window = c.window;
    {
      // The inner block ends the service's life before the stream it was given is closed.
      CUiServicesScope ui{{.Presenter = &window}};
      CNoticeService service(context, stream);
      {
        CNoticeDeferral processingJob;
        LogRunLine("https://127.0.0.1:1/: the TLS handshake with 127.0.0.1:1 failed: expired\r\nX");
      }
      EXPECT_TRUE(window.Shown.empty());
      // The line is kept in every case; writing it to the stream comes on top.
      ASSERT_EQ(service.GetRunLog().size(), 1u);
      EXPECT_EQ(Str(service.GetRunLog().back()),
                "https://127.0.0.1:1/: the TLS handshake with 127.0.0.1:1 failed: expired\r\nX");
    }
    // Switching a stream from writing to reading needs a repositioning call in between; this one
    // also goes back to the start.
    std::rewind(stream);
    char buffer[512] = "";
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    // The written form gains a prefix and a closing line feed, and the inner CR LF becomes a
    // single LF. The kept line above still has its CR LF.
    EXPECT_EQ(std::string(buffer, n),
              c.written
                  ? "netcrane: https://127.0.0.1:1/: the TLS handshake with 127.0.0.1:1 failed: expired\nX\n"
                  : "");
  }

  CFakeContext context;
  CNoticeService service(context, nullptr);
  for (size_t i = 0; i <= CNoticeService::kRunLogLines; ++i) service.LogRunLine(std::to_string(i).c_str());
  ASSERT_EQ(service.GetRunLog().size(), CNoticeService::kRunLogLines);
  EXPECT_EQ(Str(service.GetRunLog().front()), "1") << "the oldest line went";
}

TEST(NoticeServiceGlobal, TheServiceIsTheProgramsWhileItLives) {
  // Also relies on the tests before this one having destroyed their services, since the destructor
  // is what clears the pointer.
  EXPECT_EQ(g_pNoticeService, nullptr);
  {
    CFakeContext context;
    CNoticeService service(context, nullptr);
    EXPECT_EQ(g_pNoticeService, &service);
  }
  EXPECT_EQ(g_pNoticeService, nullptr);
}

}  // namespace
