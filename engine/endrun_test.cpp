/*
 * Puts a project into the state at the end of a run, calls CZelDoc::EndRun or one of its steps,
 * and checks what the recording host, presenter, main frame and project folder saw. Most tests set
 * the properties and flags first, then call Running(), optionally the abort or stop command, then
 * EndRun. Pump() must follow where a posted command or WM_CLOSE is checked, because such a message
 * reaches the recorded list when the loop delivers it. The trimming and dead-file tests also call
 * their steps alone, so that deletions can be counted without the rest of the end of the run.
 */
#include "engine/endrun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/endrunfixture_test.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "network/dialup.h"
#include "platform/ras.h"

namespace {

class EndRunTest : public EndRunFixture {};

// ---- restart, final message, closing -------------------------------------------------------

TEST_F(EndRunTest, ContinuousRunThatRanOutOfWorkRestartsAfterItsDelayCountedOnce) {
  // The time the notice holds the loop comes off the delay. Of 30000 ms, a notice held for 10 s
  // leaves a timer of 20000 ms. One held for all 30 s leaves nothing to wait for, so Project >
  // Start is posted without asking for a timer. A timer that cannot be set leads to the same
  // direct post.
  struct Case {
    const char* name;
    int noticeSeconds;  // how long the timed notice held the loop
    BOOL timerWorks;
    std::vector<UINT> timers;
    BOOL startPosted;
  } cases[] = {
      {"notice returns at once", 0, TRUE, {30000}, FALSE},
      {"notice held 10 s", 10, TRUE, {20000}, FALSE},
      {"notice held the whole delay", 30, TRUE, {}, TRUE},
      {"no timer", 0, FALSE, {30000}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    endHost.Timers.clear();
    endHost.TimerWorks = c.timerWorks;
    posted.clear();
    presenter.Timed.clear();
    presenter.Boxes.clear();
    notices->ClearReportLatch();
    // Moves the tick count alone; the wall clock of the test host stands still. The remaining
    // delay must therefore come from ticks: 5000000 becomes 5010000 for the 10 s case.
    presenter.WhileTimed = [&] { runHost.Clock.Tick += static_cast<DWORD>(c.noticeSeconds) * 1000; };
    doc.Properties.RerunDelay = 30;
    doc.RestartAfterRun = 1;
    Running();
    doc.EndRun();
    Pump();
    ASSERT_EQ(presenter.Timed.size(), 1u);
    EXPECT_EQ(presenter.Timed[0], "Project Completed:  Restarting in 30 seconds.");
    EXPECT_EQ(presenter.TimedSeconds[0], 30);
    EXPECT_TRUE(presenter.Boxes.empty()) << "a restarting run shows no final message";
    EXPECT_EQ(endHost.Timers, c.timers);
    EXPECT_EQ(Posted(ID_PROJECT_START), c.startPosted);
    EXPECT_FALSE(doc.Running);
    EXPECT_TRUE(doc.RestartAfterRun) << "kept for the next run";
  }
}

// Both RunContinuously and RestartAfterRun are set, so the empty timer and notice lists show that
// an abort or stop overrides the restart. The flags set before the command choose the text:
// LimitAbortPosted with StopTimeLimit turns what would be a user abort into the time-limit
// message, and the 7 in it is RunTimeLimit.
TEST_F(EndRunTest, StopAndAbortOfAContinuousRunEndItWithTheirMessage) {
  struct Case {
    const char* name;
    void (*end)(CZelDoc&);
    const char* text;
    DWORD error;
  } cases[] = {
      {"user abort", [](CZelDoc& d) { d.OnProjectAbort(); }, "Project Aborted by User:", 0},
      {"user stop", [](CZelDoc& d) { d.OnProjectStop(); }, "Project Stopped by User:", 0},
      {"time limit",
       [](CZelDoc& d) {
         d.StopTimeLimit = d.LimitAbortPosted = 1;
         d.OnProjectAbort();
       },
       "Project Stopped:  The time limit (7 min) was reached.", 0},
      {"first request never got through, whatever else",
       [](CZelDoc& d) {
         // Three reasons are set at once to fix their precedence: a first request that never got
         // through wins over the lost line and the limit, and it is the one case here that reports
         // error 1.
         d.AwaitingFirstRequest = d.StopLineLost = d.LimitAbortPosted = 1;
         d.OnProjectAbort();
       },
       "Project Aborted:  Netcrane QIV cannot connect to the Internet.", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notices->ClearReportLatch();
    presenter.Timed.clear();
    endHost.Timers.clear();
    doc.Properties.RunContinuously = 1;
    doc.RestartAfterRun = 1;
    doc.RunTimeLimit = 7;
    Running();
    c.end(doc);
    doc.EndRun();
    // rfind from position 0 is a prefix test, so whatever follows the reason in the report may
    // vary.
    EXPECT_EQ(ReportText().rfind(c.text, 0), 0u) << ReportText();
    EXPECT_EQ(Report().Error, c.error);
    EXPECT_TRUE(presenter.Timed.empty());
    EXPECT_TRUE(endHost.Timers.empty());
    EXPECT_FALSE(doc.Running || doc.Aborting || doc.Stopping || doc.UserAbort || doc.LimitAbortPosted ||
                 doc.AwaitingFirstRequest);
    EXPECT_FALSE(notices->IsReportLatched()) << "the next run reports again";
    // These two reasons are not among the flags checked above. They are cleared by hand, or the
    // time limit of one case could decide the text of the next.
    doc.StopTimeLimit = doc.StopLineLost = 0;
  }
}

// The inner call arrives while the outer one holds the loop in its timed notice. If it did any
// work it would show a notice of its own, which would call EndRun yet again; one notice and one
// timer show that it returned at once.
TEST_F(EndRunTest, NestedEndOfRunDoesNothing) {
  doc.RestartAfterRun = 1;
  doc.Properties.RerunDelay = 5;
  Running();
  presenter.WhileTimed = [&] { doc.EndRun(); };
  doc.EndRun();
  EXPECT_EQ(presenter.Timed.size(), 1u);
  EXPECT_EQ(endHost.Timers.size(), 1u);
}

// Running() is not called, which is how a start that failed looks to EndRun. The leftover
// RestartAfterRun must then have no effect, while ExitAfterRun still closes the program.
TEST_F(EndRunTest, FailedStartDoesNotRestartAndAnUnattendedProgramCloses) {
  doc.RestartAfterRun = 1;  // left from the run before
  doc.ExitAfterRun = 1;
  doc.EndRun();
  Pump();
  EXPECT_TRUE(presenter.Timed.empty());
  EXPECT_TRUE(endHost.Timers.empty());
  EXPECT_EQ(endHost.Closes, 1);
  // The recording host counts the close and then calls the base host, so the real WM_CLOSE has to
  // arrive as well.
  EXPECT_TRUE(Posted(WM_CLOSE));
}

// ExitAfterRun forces the save although AutoSave is off, since nobody is there to be asked about a
// modified project.
TEST_F(EndRunTest, UnattendedRunSavesItsProjectEvenWithoutAutoSaveAndCloses) {
  const int root = AddStart("http://www.a.com/");
  doc.Properties.AutoSave = 0;
  doc.Properties.LastRunTime = CTimeStamp(1234567);
  doc.ExitAfterRun = 1;
  doc.SetModifiedFlag(TRUE);
  Running();
  doc.EndRun();
  Pump();
  EXPECT_FALSE(doc.IsModified());
  EXPECT_TRUE(Posted(WM_CLOSE));
  EXPECT_EQ(Start(0).LastRun.GetTime(), 1234567);
  // Reading the file into a second document proves the order: the start address gets its LastRun
  // before the save. Stamped afterwards, the time would be right in memory and missing from the
  // file.
  CZelDoc reread;
  ASSERT_TRUE(reread.LoadFromPath(doc.GetPathName().GetText()));
  ASSERT_EQ(reread.Database.StartAddresses.GetSize(), 1u);
  EXPECT_EQ(reread.Database.StartAddresses[0].LastRun.GetTime(), 1234567) << "the file records the run";
  EXPECT_GE(root, 0);
}

// A user who aborts is at the machine, so the run no longer counts as unattended. The project
// stays modified, and its file does not exist because nothing was saved in this test.
TEST_F(EndRunTest, UnattendedRunAbortedByTheUserNeitherSavesNorCloses) {
  AddStart("http://www.a.com/");
  doc.Properties.AutoSave = 0;
  doc.ExitAfterRun = 1;
  doc.SetModifiedFlag(TRUE);
  Running();
  doc.OnProjectAbort();
  doc.EndRun();
  Pump();
  EXPECT_TRUE(doc.IsModified());
  EXPECT_FALSE(Posted(WM_CLOSE));
  EXPECT_FALSE(FileExists(doc.GetPathName().GetText()));
}

// ---- the last scans ----------------------------------------------------------------------------

TEST_F(EndRunTest, WaitsOnTheLoopForTheScansStillRunning) {
  const int root = AddStart("http://www.a.com/");
  const int page = Saved("http://www.a.com/p.htm", root, "<a href=\"q.htm\">q</a>");
  Saved("http://www.a.com/q.htm", page, "q");
  Running();
  std::vector<BYTE> runningAtScanEnd;
  // Replaces the fixture's handler to note Running before the scan's end is processed. A 1 means
  // that WM_SCAN_DONE came through the loop while EndRun was still waiting; a 0 would mean that
  // the run had been declared over first.
  frame.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_SCAN_DONE) runningAtScanEnd.push_back(doc.Running);
    return DispatchWorkerMessage(doc, message, wParam, lParam);
  });
  doc.RelinkPage(page, TRUE);
  EXPECT_EQ(doc.PendingScans, 1);
  doc.EndRun();
  EXPECT_EQ(runningAtScanEnd, std::vector<BYTE>{1}) << "the scan ended inside the end of the run";
  EXPECT_EQ(doc.PendingScans, 0);
  // The ncpabs attribute with the absolute address is what relinking adds, so finding it shows
  // that the scan's result was written to the page and not just counted.
  EXPECT_NE(FileOf(page).find("ncpabs=\"http://www.a.com/q.htm\""), std::string::npos) << FileOf(page);
}

TEST_F(EndRunTest, CountNothingCanLowerAnyMoreDoesNotHoldTheRun) {
  Running();
  // No scan stands behind this count, so no WM_SCAN_DONE will ever lower it. EndRun has to notice
  // that and set it to 0 instead of waiting on the loop for ever.
  doc.PendingScans = 3;
  doc.EndRun();
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_FALSE(doc.Running);
}

// The count goes up for a thread that then refuses to start. Left at 1, it would keep EngineTick
// in its "Parsing HTML files" branch, and the run would not reach EndRun.
TEST_F(EndRunTest, BackgroundRelinkWhoseThreadCannotStartUndoesItsCount) {
  const int root = AddStart("http://www.a.com/");
  const int page = Saved("http://www.a.com/p.htm", root, "<a href=\"q.htm\">q</a>");
  CRefusingStarter refusing;
  runHost.starter = &refusing;
  Running();
  doc.RelinkQueue.Add(static_cast<DWORD>(page));
  // TRUE although no thread ran: an item was taken from the queue, and that is what the answer
  // tells.
  EXPECT_TRUE(doc.RelinkNextQueued(TRUE));
  EXPECT_EQ(refusing.asked, 1);
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_FALSE(At(page).HasFlag(UrlFlag::Relinked)) << "left for the end-of-run pass";
  EXPECT_TRUE(doc.RelinkQueue.IsEmpty());
}

// ---- the folder after the run ---------------------------------------------------------------------

TEST_F(EndRunTest, SpillFolderGoesAndTheReportIsWrittenBesideTheProject) {
  const int root = AddStart("http://www.a.com/");
  At(root).Status = 200;
  Add("http://www.a.com/x.htm", LinkKind::Link, root);
  const std::string spill = ProjectFolder() + "ncptmp";
  // A file inside makes the folder non-empty, so deleting it has to take the contents along.
  WriteFileText(spill + "/body.tmp", "spilled");
  doc.Properties.WriteReport = 1;
  Running();
  doc.EndRun();
  EXPECT_FALSE(FileExists(spill.c_str()));
  const std::string report = ReadFileText(dir.Sub("site.rep"));
  ASSERT_FALSE(report.empty());
  size_t lines = 0;
  // Counts CR LF pairs, stepping 2 past each one found. Two entries in the table, the start
  // address and x.htm, give two lines.
  for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(report.rfind("0\t200\t1\t", 0), 0u) << report;
  EXPECT_EQ(report.find('\n'), report.find("\r\n") + 1) << "every line ends in CR LF";
}

// A page with two linked archives and two images. They are added in the order a.zip, 1.gif, b.zip,
// 2.gif, so that trimming by kind gives another result than trimming by number alone, and b.zip is
// the newer of the linked files.
class TrimTest : public EndRunFixture {
 public:
  // Public because the case table's lambdas read these members through a TrimTest reference, which
  // a derived test class may not do with protected ones.
  int root = -1, zipA = -1, zipB = -1, gif1 = -1, gif2 = -1;
  void SetUp() override {
    root = AddStart("http://www.a.com/");
    At(root).Status = 200;
    At(root).MimeNo = 1;
    // The local name must be settled before the page is written, since PathOf builds the path from
    // it.
    doc.AssignLocalNameVariant(root);
    // The text is already in relinked form, a local link beside its absolute address in ncpabs.
    // That lets a later relink turn a link to a trimmed file back to the Internet.
    WriteFileText(
        PathOf(root),
        "<a href=\"a.zip\" ncpabs=\"http://www.a.com/a.zip\">a</a><a href=\"b.zip\" "
        "ncpabs=\"http://www.a.com/b.zip\">b</a><img src=\"1.gif\" ncpabs=\"http://www.a.com/1.gif\">"
        "<img src=\"2.gif\" ncpabs=\"http://www.a.com/2.gif\">");
    zipA = Saved("http://www.a.com/a.zip", root, std::string(2000, 'a'), LinkKind::Link, "application/zip");
    gif1 = Saved("http://www.a.com/1.gif", root, std::string(50, '1'), LinkKind::Image, "image/gif");
    zipB = Saved("http://www.a.com/b.zip", root, std::string(3000, 'b'), LinkKind::Link, "application/zip");
    gif2 = Saved("http://www.a.com/2.gif", root, std::string(60, '2'), LinkKind::Image, "image/gif");
  }

 protected:
  // Entries whose file was trimmed have status 731. The list follows entry order, not the order of
  // deletion, so a.zip stands before b.zip although b.zip goes first.
  std::vector<int> Trimmed() {
    std::vector<int> out;
    for (int n : {root, zipA, gif1, zipB, gif2})
      if (At(n).Status == 731) out.push_back(n);
    return out;
  }
};

// The four files hold 2000 + 50 + 3000 + 60 = 5110 bytes besides the page. With a maximum of page
// + 2200, deleting b.zip leaves page + 2110 and the pass stops; a.zip first would have left page +
// 3110. With a maximum of 20 both archives go, and the call ends there although page + 110 bytes
// remain.
TEST_F(TrimTest, PassesGoLinkedThenEmbeddedThenPagesNewestFirstAndStopBelowTheMaximum) {
  const std::uint64_t page = FileOf(root).size();
  struct Case {
    const char* name;
    std::uint64_t maximum;
    std::vector<int> (*expected)(TrimTest&);
  } cases[] = {
      {"the newest linked file is enough", page + 2200, [](TrimTest& t) { return std::vector<int>{t.zipB}; }},
      {"every linked file, no more, though still above", 20,
       [](TrimTest& t) {
         return std::vector<int>{t.zipA, t.zipB};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the files again and sets their status back to 200, so a case does not start with what
    // the one before it deleted.
    SetUp();
    doc.Properties.FolderMaximum = static_cast<DWORD>(c.maximum);
    doc.CalcProjectFolderSize();
    const int deleted = doc.TrimProjectFolder();
    const std::vector<int> expected = c.expected(*this);
    EXPECT_EQ(Trimmed(), expected);
    EXPECT_EQ(deleted, static_cast<int>(expected.size()));
    for (int n : expected) {
      EXPECT_FALSE(FileExists(PathOf(n).c_str()));
      EXPECT_EQ(At(n).GetCachedLinkForm(), 0);
    }
    // The running count is copied before the folder is measured again, because measuring stores a
    // new FolderBytes and the comparison would then hold by itself.
    const std::uint64_t tracked = doc.FolderBytes;
    EXPECT_EQ(tracked, doc.CalcProjectFolderSize()) << "the count follows the deletions";
  }
  // What is left goes by the later passes, one call at a time.
  doc.Properties.FolderMaximum = 20;
  // Each call ends after the first kind that gave up a file. The archives are gone, so this call
  // takes both images, the next one the page, and the last finds nothing and returns 0 even though
  // the maximum is still 20.
  EXPECT_EQ(doc.TrimProjectFolder(), 2);
  EXPECT_EQ(Trimmed(), (std::vector<int>{zipA, gif1, zipB, gif2}));
  EXPECT_EQ(doc.TrimProjectFolder(), 1);
  EXPECT_EQ(Trimmed(), (std::vector<int>{root, zipA, gif1, zipB, gif2}));
  EXPECT_EQ(doc.TrimProjectFolder(), 0);
}

// Neither archive can be deleted, so the linked pass frees nothing and the same call moves on to
// the images. A pass that deletes something would have ended the call, as the test before shows.
TEST_F(TrimTest, FilesThatCannotGoAreSkipped) {
  doc.Properties.FolderMaximum = 20;
  // A folder where a file should be, and a file that is gone, are no files
  // to delete.
  ASSERT_TRUE(DeleteFileNoUndo(PathOf(zipB).c_str()));
  CreateDirectoryPath((PathOf(zipB) + "/").c_str(), FALSE);
  // The inner file shows that a folder bearing an entry's name is left alone with its contents.
  WriteFileText(PathOf(zipB) + "/inner", "keep");
  ASSERT_TRUE(DeleteFileNoUndo(PathOf(zipA).c_str()));
  doc.CalcProjectFolderSize();
  EXPECT_EQ(doc.TrimProjectFolder(), 2) << "the embedded files went instead";
  EXPECT_EQ(Trimmed(), (std::vector<int>{gif1, gif2}));
  EXPECT_EQ(ReadFileText(PathOf(zipB) + "/inner"), "keep");
}

// Checks the order inside EndRun. Trimming comes before relinking, so the page points to the
// Internet for both archives and keeps its local image links, and before the report, which already
// lists b.zip with 731.
TEST_F(TrimTest, EndOfRunTrimsRelinksAndReportsTheTrimmedState) {
  doc.Properties.FolderMaximum = 1000;
  doc.Properties.WriteReport = 1;
  Running();
  doc.EndRun();
  EXPECT_EQ(Trimmed(), (std::vector<int>{zipA, zipB}));
  EXPECT_LT(doc.FolderBytes, 1000u);
  const std::string page = FileOf(root);
  EXPECT_NE(page.find("href=\"http://www.a.com/a.zip\""), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"http://www.a.com/b.zip\""), std::string::npos) << page;
  EXPECT_EQ(page.find("ncpabs=\"http://www.a.com/b.zip\""), std::string::npos) << page;
  EXPECT_NE(page.find("src=\"1.gif\" ncpabs=\"http://www.a.com/1.gif\""), std::string::npos) << page;
  const std::string report = ReadFileText(dir.Sub("site.rep"));
  EXPECT_NE(report.find(std::to_string(zipB) + "\t731\t"), std::string::npos) << report;
}

// ---- dead files --------------------------------------------------------------------------------

class SynchronizeTest : public EndRunFixture {
 protected:
  // The entry called image is a zip file that page links to. Its link is stored in relinked form,
  // so a deletion must show up in the page's text.
  int root = -1, page = -1, image = -1;
  void SetUp() override {
    root = AddStart("http://www.a.com/");
    page = Saved("http://www.a.com/p.htm", root, "<a href=\"i.zip\" ncpabs=\"http://www.a.com/i.zip\">i</a>");
    image = Saved("http://www.a.com/i.zip", page, "PK", LinkKind::Link, "application/zip");
    doc.Properties.Synchronize = 1;
  }
  // Sets the status this session got, apart from the Status the entry keeps from when its copy was
  // saved. DeleteDeadFiles weighs the first against the copy.
  void Answered(int n, WORD status) { doc.SetSessionStatus(n, status); }
};

TEST_F(SynchronizeTest, ProgramsOwnReasonsNeverDeleteAGoodCopy) {
  // An outage: time-outs, failed connections, aborts and limits.
  const WORD reasons[] = {723, 731, 800, 801, 805, 808, 810, 815, 732};
  for (WORD status : reasons) {
    SCOPED_TRACE(status);
    Answered(page, status);
    Answered(image, status);
    EXPECT_EQ(doc.DeleteDeadFiles(), 0);
    EXPECT_TRUE(FileExists(PathOf(page).c_str()));
    EXPECT_TRUE(FileExists(PathOf(image).c_str()));
    // The entry still shows the 200 its copy was saved with; a failure of this session does not
    // replace it while the copy stays.
    EXPECT_EQ(static_cast<WORD>(At(image).Status), 200);
  }
}

// Deleting a dead copy is followed by a save and a reload of the project. The image comes back
// with status 404 and name variant 0, while page, answered with 200, keeps its file but has its
// link turned to the Internet.
TEST_F(SynchronizeTest, ServersErrorDeletesTheCopyAndReloadsAfterASave) {
  const std::string imagePath = PathOf(image);
  Answered(image, 404);
  Answered(page, 200);
  doc.Properties.AutoRun = 1;  // read again by the reload, which must not start another run
  Running();
  doc.EndRun();
  EXPECT_FALSE(FileExists(imagePath.c_str()));
  EXPECT_TRUE(FileExists(PathOf(page).c_str()));
  ASSERT_EQ(doc.Database.UrlTable.GetSize(), 3u) << "reloaded from the saved project";
  EXPECT_EQ(static_cast<WORD>(At(image).Status), 404);
  EXPECT_EQ(static_cast<LONG>(At(image).NameVariant), 0);
  EXPECT_EQ(doc.RunReceived, 5u) << "the run's counts outlive the reload";
  EXPECT_FALSE(doc.StartRequested);
  EXPECT_NE(FileOf(page).find("href=\"http://www.a.com/i.zip\""), std::string::npos) << FileOf(page);
}

// The project path lies under a plain file, so the save must fail. Reloading would then lose
// whatever exists only in memory. The added entry is the probe for that: it survives only if the
// reload is skipped after the failed save.
TEST_F(SynchronizeTest, FailedSaveKeepsTheProjectInMemory) {
  Answered(image, 410);
  // The project cannot be saved where it lives: its folder is a file.
  const std::string blocked = dir.Sub("blocked");
  WriteFileText(blocked, "x");
  doc.SetPathName((blocked + "/site.ncx").c_str(), FALSE);
  const int later = Add("http://www.a.com/only-in-memory.htm", LinkKind::Link, root);
  EXPECT_EQ(doc.DeleteDeadFiles(), 1);
  // Fatal on purpose, since the next line indexes the table with this number.
  ASSERT_GT(doc.Database.UrlTable.GetSize(), static_cast<UINT>(later));
  EXPECT_STREQ(At(later).GetFileName(), "only-in-memory.htm");
  EXPECT_EQ(static_cast<WORD>(At(image).Status), 410);
}

// ---- hang-up --------------------------------------------------------------------------------------

class CLineRas : public CRasLibrary {
 public:
  std::vector<std::string> Lines{"office", "home"};
  std::vector<HRASCONN> HungUp;
  DWORD EnumEntries(CRasEntryName* out, DWORD capacity, DWORD& count) override {
    count = static_cast<DWORD>(Lines.size());
    // The library's two-step protocol: the count is filled in even when the buffer is too small,
    // so the caller can come back with enough room.
    if (capacity < count) return RAS_ERROR_BUFFER_TOO_SMALL;
    for (DWORD i = 0; i < count; ++i) std::strcpy(out[i].Name, Lines[i].c_str());
    return RAS_SUCCESS;
  }
  DWORD EnumConnections(CRasConnection* out, DWORD capacity, DWORD& count) override {
    std::vector<DWORD> live;
    // Lists the lines not yet hung up, so a caller that enumerates again after HangUp sees one
    // line fewer.
    for (DWORD i = 0; i < Lines.size(); ++i)
      if (std::find(HungUp.begin(), HungUp.end(), i + 1) == HungUp.end()) live.push_back(i);
    count = static_cast<DWORD>(live.size());
    if (capacity < count) return RAS_ERROR_BUFFER_TOO_SMALL;
    for (DWORD i = 0; i < count; ++i) {
      // The handle comes from the line's place in Lines, not from its place in this answer. With
      // office hung up, home is listed first and still has handle 2.
      out[i].Handle = live[i] + 1;
      std::strcpy(out[i].EntryName, Lines[live[i]].c_str());
    }
    return RAS_SUCCESS;
  }
  // The answer RAS gives for a handle whose line is gone.
  DWORD GetConnectStatus(HRASCONN, DWORD&) override { return RAS_ERROR_INVALID_HANDLE; }
  DWORD HangUp(HRASCONN line) override {
    HungUp.push_back(line);
    return RAS_SUCCESS;
  }
  DWORD Dial(const CRasDialParams&, const CTargetRef&, HRASCONN&) override { return 1; }
  DWORD GetErrorString(DWORD, std::string&) override { return RAS_SUCCESS; }
  DWORD GetEntryDialParams(CRasDialParams&, bool&) override { return 1; }
  void Pause(DWORD) override {}
};

// Settings are given in the order AutoDisconnect, ConfirmDisconnect, UseEntry, Entry. With
// UseEntry set just the named line goes, home being handle 2; without it both go. The last case
// repeats the settings of "every line" and differs in the restart alone, which must keep the lines
// open for the next run.
TEST_F(EndRunTest, HangsUpWhenTheUserAskedForIt) {
  struct Case {
    const char* name;
    CHangUpSettings settings;
    NoticeAnswer answer;
    BOOL restart;
    size_t questions;
    std::vector<HRASCONN> hungUp;
  } cases[] = {
      {"not asked for", {0, FALSE, TRUE, "home"}, NoticeAnswer::Yes, FALSE, 0, {}},
      {"the user's own line", {1, FALSE, TRUE, "home"}, NoticeAnswer::Yes, FALSE, 0, {2}},
      {"every line", {1, FALSE, FALSE, ""}, NoticeAnswer::Yes, FALSE, 0, {1, 2}},
      {"confirmed", {1, TRUE, TRUE, "office"}, NoticeAnswer::Yes, FALSE, 1, {1}},
      {"refused", {1, TRUE, TRUE, "office"}, NoticeAnswer::No, FALSE, 1, {}},
      {"a restart keeps the line", {1, FALSE, FALSE, ""}, NoticeAnswer::Yes, TRUE, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLineRas ras;
    // Must come before DialupInit, so that the dial-up code starts on this library. The object
    // lives for one case, which is why the shutdown and the reset to null come before the end of
    // the loop body.
    SetRasLibraryForTesting(&ras);
    ASSERT_TRUE(DialupInit());
    endHost.HangUp = c.settings;
    presenter.Answer = c.answer;
    presenter.Boxes.clear();
    notices->ClearReportLatch();
    doc.RestartAfterRun = c.restart;
    Running();
    doc.EndRun();
    // Questions are counted by their text because Boxes also receives the final message of the
    // run.
    size_t questions = 0;
    for (const std::string& box : presenter.Boxes)
      if (box.find("would like to disconnect") != std::string::npos) ++questions;
    EXPECT_EQ(questions, c.questions);
    EXPECT_EQ(ras.HungUp, c.hungUp);
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }
}

}  // namespace
