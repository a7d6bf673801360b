#include "engine/relink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/endrunfixture_test.h"
#include "engine/settledcopies.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "scanning/linkform.h"

namespace {

constexpr UINT kTickMessage = WM_USER + 900;

class RelinkTest : public EndRunFixture {
 protected:
  int root = -1;
  // Runs of the handler of kTickMessage: one per pump of a progress box.
  int pumps = 0;
  int cancelAtPump = 0;
  BOOL counting = FALSE;

  RelinkTest() {
    // A clock that never moves: boxes with a delay stay hidden.
    const auto fixed = std::chrono::steady_clock::now();
    SetProgressClock([fixed] { return fixed; });
    root = AddStart("http://www.a.com/");
    onPosted = [this](UINT message) {
      if (message != kTickMessage || !counting) return;
      if (++pumps == cancelAtPump) boxes.PressCancel();
      PostMessage(frame.GetHandle(), kTickMessage);
    };
  }
  ~RelinkTest() override { SetProgressClock({}); }

  // Counts the pumps from now on; the box is cancelled at the n-th (0: never).
  void CountPumps(int cancelAt) {
    pumps = 0;
    cancelAtPump = cancelAt;
    counting = TRUE;
    PostMessage(frame.GetHandle(), kTickMessage);
  }
  // Stops counting; the tick still queued goes.
  void StopCounting() {
    counting = FALSE;
    Pump();
  }
  // Saved pages p0.htm .. that each link to t.htm, whose form they were
  // saved with is out of date (the target is gone).
  std::vector<int> SavedPages(int count) {
    const int gone = Add("http://www.a.com/t.htm", LinkKind::Link, root);
    At(gone).Status = 404;
    std::vector<int> pages;
    for (int i = 0; i < count; ++i) {
      const std::string url = "http://www.a.com/p" + std::to_string(i) + ".htm";
      pages.push_back(Saved(url.c_str(), root, kStale));
    }
    return pages;
  }
  BOOL Relinked(int n) { return At(n).HasFlag(UrlFlag::Relinked); }
  BOOL InRelinkQueue(int n) { return doc.RelinkQueue.FindSorted(static_cast<DWORD>(n)) >= 0; }
  const CProgressBoxRecord& Box() { return *boxes.Boxes().back(); }

  static constexpr const char* kStale = "<a href=\"t.htm\" ncpabs=\"http://www.a.com/t.htm\">t</a>";
  static constexpr const char* kFresh = "<a href=\"http://www.a.com/t.htm\" >t</a>";
  static constexpr const char* kLocal = "<a href=\"t.htm\" ncpabs=\"http://www.a.com/t.htm\" >t</a>";
};

TEST_F(RelinkTest, RelinkAllFilesRewritesSavedCopiesFromTheirMarkersForTheCurrentForms) {
  // Saved pages link to a file that is gone now, and to one that was not
  // there when they were saved (an absolute link) and is now.
  const int page = Saved("http://www.a.com/p.htm", root,
                         "<a href=\"gone.htm\" ncpabs=\"http://www.a.com/gone.htm\">g</a>"
                         "<a href=\"http://www.a.com/c.htm\">c</a>"
                         "<img src=\"i.gif\" ncpabs=\"http://www.a.com/i.gif\">");
  const int style =
      Saved("http://www.a.com/s.css", root, "body{background:url(old.gif)/*nca=http://www.a.com/bg.gif*/}",
            LinkKind::LinkHref, "text/css");
  const int gone = Add("http://www.a.com/gone.htm", LinkKind::Link, page);
  At(gone).Status = 404;
  const int image = Saved("http://www.a.com/i.gif", page, "GIF89a", LinkKind::Image, "image/gif");
  const int background = Saved("http://www.a.com/bg.gif", style, "GIF89a", LinkKind::StyleUrl, "image/gif");
  const int later = Saved("http://www.a.com/c.htm", page, "c");
  // A form cached under other settings, for an entry that comes after the
  // page in the table.
  At(later).SetLinkForm(LinkForm::Internet);

  doc.RelinkAllFiles();

  EXPECT_EQ(FileOf(page),
            "<a href=\"http://www.a.com/gone.htm\" >g</a>"
            "<a href=\"c.htm\" ncpabs=\"http://www.a.com/c.htm\">c</a>"
            "<img src=\"i.gif\" ncpabs=\"http://www.a.com/i.gif\">");
  EXPECT_EQ(FileOf(style), "body{background:url(bg.gif)/*nca=http://www.a.com/bg.gif*/}");
  EXPECT_TRUE(Relinked(page) && Relinked(style) && Relinked(later));
  EXPECT_FALSE(Relinked(image) || Relinked(background)) << "only pages, styles, scripts and playlists";
  EXPECT_TRUE(manager.started.empty()) << "nothing is requested again";
  EXPECT_EQ(doc.RunSaved, 0u) << "relinked copies are not counted as saved";
  EXPECT_FALSE(std::filesystem::exists(DiskPath(ProjectFolder().c_str()) + "ncptmp"))
      << "the copies named in the spill folder left it empty, and it went";
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Box().Message, "Relinking all files in the project...");
  EXPECT_TRUE(Box().Shown) << "this box shows at once";
  EXPECT_FALSE(Box().PercentVisible);
  EXPECT_TRUE(Box().Closed);
}

// A killed run leaves pages saved with the links of files it had not yet
// retrieved, and nothing that would relink them survives it. The run after
// it (none of the starting addresses carries the killed run's start) ends
// with the relink pass even when it receives nothing; so does a Start that
// finds nothing left to do. A run after one that ended does neither.
TEST_F(RelinkTest, TheRunAfterAKilledRunRelinksTheSavedPagesWhateverItReceives) {
  struct Case {
    const char* name;
    LONG lastRunEnded;  // the start stamped on the address by the last end of a run
    BOOL nothingToDo;   // the Start finds nothing to retrieve
    BOOL relinked;
  } cases[] = {
      {"after a killed run", 4000, FALSE, TRUE},
      {"after a killed first run", 0, FALSE, TRUE},
      {"after a run that ended", 5000, FALSE, FALSE},
      {"nothing to do after a killed run", 4000, TRUE, TRUE},
      {"nothing to do after a run that ended", 5000, TRUE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    doc.Database.StartAddresses.RemoveAll();
    root = AddStart("http://www.a.com/");
    const std::vector<int> pages = SavedPages(1);
    doc.Properties.LastRunTime = CTimeStamp(5000);
    Start(0).LastRun = CTimeStamp(c.lastRunEnded);
    if (c.nothingToDo) {
      At(root).SetFlag(UrlFlag::Disabled);
      doc.OnProjectStart();
      EXPECT_EQ(doc.Running, 0);
      EXPECT_EQ(ReportText().rfind("Project Not Started:", 0), 0u) << ReportText();
      EXPECT_FALSE(doc.IsLastRunUnfinished()) << "the Start ended as a run ends";
      if (g_pNoticeService) g_pNoticeService->ClearReportLatch();
    } else {
      doc.ResumesUnfinishedRun = doc.IsLastRunUnfinished() ? 1 : 0;
      doc.Running = 1;
      doc.RunReceived = 0;
      doc.EndRun();
      Pump();
    }
    EXPECT_EQ(FileOf(pages[0]), c.relinked ? kFresh : kStale);
  }
}

// A page relinked while one of its targets is still to be retrieved gets
// that target's provisional link. A page that was never scanned in the run
// (saved in an earlier one, answered "not modified") does not wait for the
// target, so the relink itself must make it wait: once the target is saved
// the page is relinked again, in the background or by the end-of-run pass.
TEST_F(RelinkTest, ARelinkThatMeetsATargetStillToBeRetrievedIsDoneAgainOnceItIsSaved) {
  for (BOOL background : {FALSE, TRUE}) {
    SCOPED_TRACE(background ? "in the background" : "inline");
    ClearProject();
    root = AddStart("http://www.a.com/");
    Running();
    const int target = Add("http://www.a.com/t.htm", LinkKind::Link, root);
    doc.QueueUrl(target, FALSE);
    const int page = Saved("http://www.a.com/p.htm", root, kStale);

    doc.RelinkPage(page, background);
    WaitForScans();
    ASSERT_EQ(FileOf(page), kFresh) << "linked by its address while it is not here";

    auto job = JobFor(target, 200, "<html>t</html>", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    Done(*job);
    WaitForScans();
    EXPECT_TRUE(InRelinkQueue(page)) << "relinked in the background once the target is settled";
    EXPECT_FALSE(Relinked(page)) << "the end-of-run pass takes it too";
    doc.RelinkQueue.RemoveAll();
    doc.EndRun();
    EXPECT_EQ(FileOf(page), kLocal);
  }
}

// The target is settled while the page's background relink is still being
// scanned: the next relink waits for that scan to save its copy, so the
// copy with the provisional link cannot land last.
TEST_F(RelinkTest, ARelinkSetOffDuringABackgroundRelinkOfThePageWaitsForIt) {
  Running();
  const int target = Add("http://www.a.com/t.htm", LinkKind::Link, root);
  doc.QueueUrl(target, FALSE);
  const int page = Saved("http://www.a.com/p.htm", root, kStale);
  BOOL settled = FALSE, queuedAtOnce = TRUE, heldBack = FALSE;
  frame.SetHandler([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_SCAN_DONE && !settled) {
      // The relink's answers are in; its copy is not saved yet.
      settled = TRUE;
      auto job = JobFor(target, 200, "<html>t</html>", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
      Done(*job);
      queuedAtOnce = InRelinkQueue(page);
      heldBack = doc.RelinkAfterScan.FindSorted(static_cast<DWORD>(page)) >= 0;
    }
    return message == WM_SCAN_LINK || message == WM_SCAN_LINKS || message == WM_SCAN_DONE
               ? DispatchWorkerMessage(doc, message, wParam, lParam)
               : 0;
  });
  doc.RelinkPage(page, TRUE);
  WaitForScans();
  ASSERT_TRUE(settled);
  EXPECT_FALSE(queuedAtOnce);
  EXPECT_TRUE(heldBack);
  EXPECT_TRUE(InRelinkQueue(page)) << "queued once the scan has saved";
  EXPECT_TRUE(doc.RelinkNextQueued(TRUE));
  WaitForScans();
  EXPECT_EQ(FileOf(page), kLocal);
}

// The end of a run stamps the run on the starting addresses only once its
// relink passes are done: a project saved while they pump (another
// instance asking the program to close saves it) records an unfinished
// run, so a kill before the end still leaves the pages to the next run.
TEST_F(RelinkTest, AProjectSavedWhileTheEndOfRunPassPumpsRecordsTheRunAsUnfinished) {
  const std::vector<int> pages = SavedPages(1);
  doc.Properties.LastRunTime = CTimeStamp(5000);
  Start(0).LastRun = CTimeStamp(4000);
  Running();
  const std::string path = DiskPath(doc.GetPathName().GetText()), copy = path + "-then.ncx";
  BOOL pumped = FALSE;
  onPosted = [&](UINT message) {
    if (message != kTickMessage || pumped) return;
    pumped = TRUE;
    // The project file as that save leaves it, kept aside: the end of the
    // run saves over it.
    EXPECT_TRUE(doc.SaveProject());
    WriteFileText(copy, ReadFileText(path));
  };
  PostMessage(frame.GetHandle(), kTickMessage);
  doc.EndRun();
  ASSERT_TRUE(pumped) << "the pass pumps";
  EXPECT_FALSE(doc.IsLastRunUnfinished());
  EXPECT_EQ(FileOf(pages[0]), kFresh);
  CZelDoc then;
  ASSERT_TRUE(then.LoadFromPath(copy.c_str()));
  EXPECT_TRUE(then.IsLastRunUnfinished()) << "the project saved while the pass pumped";
}

TEST_F(RelinkTest, SavedCopyDeletedBehindTheProgramsBackIsSkippedByEveryPass) {
  const std::vector<int> pages = SavedPages(2);
  ASSERT_TRUE(DeleteFileNoUndo(PathOf(pages[0]).c_str()));
  doc.RelinkPage(pages[0], FALSE);
  doc.RelinkPage(pages[0], TRUE);
  doc.UpdateHtmlLinks();
  doc.RelinkAllFiles();
  EXPECT_FALSE(Relinked(pages[0]));
  EXPECT_FALSE(FileExists(PathOf(pages[0]).c_str()));
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_EQ(FileOf(pages[1]), kFresh);
}

// Keeps the work of the threads it is asked for until Run.
class CHeldStarter : public CThreadStarter {
 public:
  std::vector<std::function<void()>> held;
  BOOL Start(std::function<void()> work) override {
    held.push_back(std::move(work));
    return TRUE;
  }
  void Run() {
    for (auto& work : held) std::thread(std::move(work)).join();
    held.clear();
  }
};

// A background relink reads the saved copy on the scan's thread. When the
// copy is gone or emptied by then, the scan saves nothing over it and the
// page is left unmarked for the next relink, as when it is missing at once.
TEST_F(RelinkTest, ACopyThatGoesBeforeTheScansThreadReadsItIsLeftAsItIs) {
  for (const BOOL remove : {TRUE, FALSE}) {
    SCOPED_TRACE(remove ? "deleted" : "emptied");
    ClearProject();
    root = AddStart("http://www.a.com/");
    const int page = SavedPages(1)[0];
    CHeldStarter held;
    runHost.starter = &held;
    doc.RelinkPage(page, TRUE);
    runHost.starter = nullptr;
    ASSERT_EQ(held.held.size(), 1u);
    EXPECT_EQ(doc.PendingScans, 1);
    if (remove)
      ASSERT_TRUE(DeleteFileNoUndo(PathOf(page).c_str()));
    else
      WriteFileText(PathOf(page), "");
    held.Run();
    WaitForScans();
    EXPECT_FALSE(Relinked(page));
    EXPECT_EQ(doc.PendingScans, 0);
    EXPECT_EQ(FileExists(PathOf(page).c_str()), !remove);
    if (!remove) {
      EXPECT_EQ(FileOf(page), "");
    }
  }
}

// The content mode of a playlist depends on its text (a binary one is left
// alone), which a background relink reads only on the scan's thread: both
// relinks write the same.
TEST_F(RelinkTest, APlaylistRelinkedInTheBackgroundIsReadAsThePlaylistItIs) {
  const int target = Saved("http://www.a.com/t.htm", root, "<p>t</p>");
  const std::string binary("http://www.a.com/t.htm\n\0", 24);
  for (const std::string& list : {std::string("http://www.a.com/t.htm\n"), binary}) {
    SCOPED_TRACE(list == binary ? "binary" : "text");
    const int ram = Saved("http://www.a.com/l.ram", root, list, LinkKind::Link, "audio/x-pn-realaudio");
    doc.RelinkPage(ram, FALSE);
    const std::string inlineCopy = FileOf(ram);
    EXPECT_EQ(inlineCopy == list, list == binary) << "only the text playlist's link is relinked";
    WriteFileText(PathOf(ram), list);
    doc.RelinkPage(ram, TRUE);
    WaitForScans();
    EXPECT_EQ(FileOf(ram), inlineCopy);
    EXPECT_TRUE(Relinked(ram) && FileExists(PathOf(target).c_str()));
  }
}

// Counts the threads it starts, started as the run's scan threads are.
class CCountingStarter : public CThreadStarter {
 public:
  explicit CCountingStarter(CThreadStarter* inner) : m_Inner(inner) {}
  int started = 0;
  BOOL Start(std::function<void()> work) override {
    ++started;
    return m_Inner->Start(std::move(work));
  }

 private:
  CThreadStarter* m_Inner;
};

// At the end of a run the pages still on the relink queue are relinked on
// scan threads, with the bytes the end-of-run pass would write (an unmarked
// link is read against no base, as the pass reads it). A page the pass
// would not relink (marked relinked already) stays on the queue, untouched.
TEST_F(RelinkTest, PagesLeftOnTheRelinkQueueAreRelinkedOnScanThreadsAsThePassWould) {
  const std::vector<int> pages = SavedPages(3);
  const int unmarked = Saved("http://www.a.com/u.htm", root, "<a href=\"t.htm\">t</a>" + std::string(kStale));
  doc.RelinkPage(unmarked, FALSE);
  const std::string byThePass = FileOf(unmarked);
  WriteFileText(PathOf(unmarked), "<a href=\"t.htm\">t</a>" + std::string(kStale));
  At(unmarked).ClearFlag(UrlFlag::Relinked);
  At(pages[2]).SetFlag(UrlFlag::Relinked);
  for (int n : {pages[0], pages[1], pages[2], unmarked})
    doc.RelinkQueue.FindSorted(static_cast<DWORD>(n), TRUE);

  CCountingStarter counting(runHost.GetScanStarter());
  runHost.starter = &counting;
  RelinkQueueOnScanThreads(doc);
  runHost.starter = nullptr;
  EXPECT_EQ(counting.started, 3);
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_EQ(FileOf(pages[0]), kFresh);
  EXPECT_EQ(FileOf(pages[1]), kFresh);
  EXPECT_EQ(FileOf(unmarked), byThePass);
  EXPECT_TRUE(Relinked(pages[0]) && Relinked(pages[1]) && Relinked(unmarked));
  EXPECT_EQ(FileOf(pages[2]), kStale);
  ASSERT_EQ(doc.RelinkQueue.GetSize(), 1u);
  EXPECT_EQ(*doc.RelinkQueue.GetLast(), static_cast<DWORD>(pages[2]));
}

// Each relink holds a whole page: no more run at once than the project runs
// fetch threads (at least four), however long the queue.
TEST_F(RelinkTest, TheRelinkQueueIsWorkedOffAFewPagesAtATime) {
  const std::vector<int> pages = SavedPages(12);
  for (int n : pages) doc.RelinkQueue.FindSorted(static_cast<DWORD>(n), TRUE);
  doc.Properties.ThreadCount = 2;
  struct CWatchingStarter : CCountingStarter {
    using CCountingStarter::CCountingStarter;
    const CZelDoc* doc = nullptr;
    LONG most = 0;
    BOOL Start(std::function<void()> work) override {
      most = std::max<LONG>(most, doc->PendingScans);
      return CCountingStarter::Start(std::move(work));
    }
  } watching(runHost.GetScanStarter());
  watching.doc = &doc;
  runHost.starter = &watching;
  RelinkQueueOnScanThreads(doc);
  runHost.starter = nullptr;
  EXPECT_EQ(watching.started, 12);
  EXPECT_LE(watching.most, 4);
  for (int n : pages) EXPECT_EQ(FileOf(n), kFresh);
  EXPECT_TRUE(doc.RelinkQueue.IsEmpty());
}

// A page saved a moment ago may still be with the writer thread: a relink
// reads the copy just saved, not the one before it.
TEST_F(RelinkTest, ARelinkReadsTheCopyWhoseWriteIsStillPending) {
  for (BOOL background : {FALSE, TRUE}) {
    SCOPED_TRACE(background ? "in the background" : "inline");
    ClearProject();
    root = AddStart("http://www.a.com/");
    const int page = SavedPages(1)[0];
    WriteFileText(PathOf(page), "<p>the copy before</p>");
    const int busy = Saved("http://a.test/busy.htm", root, "");
    const std::string large(16u << 20, 'x');
    CByteString first(large.data(), static_cast<int>(large.size()));
    doc.SaveRetrievedFile(first, busy, FALSE, nullptr);
    CByteString stale(kStale);
    doc.SaveRetrievedFile(stale, page, FALSE, nullptr);
    doc.RelinkPage(page, background);
    WaitForScans();
    EXPECT_EQ(FileOf(page), kFresh);
  }
}

TEST_F(RelinkTest, EndOfRunPassPollsOncePer32PagesAndNeverAfterTheLast) {
  struct Case {
    int pages;
    int cancelAt;  // pump at which Cancel is pressed (0: never)
    int pumps;     // the first poll, then a poll and a step per poll point
    LONG high, position;
    int relinked;
  } cases[] = {
      {0, 0, 1, 1, 0, 0},      // the range is 0..1
      {40, 0, 3, 40, 32, 40},  // one poll, after the 9th page
      {64, 0, 5, 64, 64, 64},  // after the 1st and the 33rd
      {40, 2, 2, 40, 0, 9},    // Cancel seen at the poll after the 9th
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    ClearProject();
    root = AddStart("http://www.a.com/");
    const std::vector<int> pages = SavedPages(c.pages);
    CountPumps(c.cancelAt);
    doc.UpdateHtmlLinks();
    EXPECT_EQ(pumps, c.pumps);
    EXPECT_EQ(Box().Message, "Updating HTML links...");
    EXPECT_EQ(Box().High, c.high);
    EXPECT_EQ(Box().Position, c.position);
    EXPECT_FALSE(Box().Shown) << "shown only when the pass lasts over a second";
    EXPECT_TRUE(Box().Closed);
    int relinked = 0;
    for (int n : pages) {
      if (Relinked(n)) {
        ++relinked;
        EXPECT_EQ(FileOf(n), kFresh);
      } else {
        EXPECT_EQ(FileOf(n), kStale) << "pages the pass did not come to keep their links";
      }
    }
    EXPECT_EQ(relinked, c.relinked);
    StopCounting();
  }
}

TEST_F(RelinkTest, RelinkAllPollsOncePer4EntriesAndCancelEndsIt) {
  struct Case {
    int cancelAt;
    int pumps;
    LONG position;
    int relinked;
  } cases[] = {
      {0, 5, 8, 9},  // 11 entries: polls after the 4th (8 left) and the 8th (4 left)
      {2, 2, 0, 2},  // Cancel at the first: the root, the target and two pages done
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAt);
    ClearProject();
    root = AddStart("http://www.a.com/");
    const std::vector<int> pages = SavedPages(9);
    ASSERT_EQ(doc.Database.UrlTable.GetSize(), 11u);
    CountPumps(c.cancelAt);
    doc.RelinkAllFiles();
    EXPECT_EQ(pumps, c.pumps);
    EXPECT_EQ(Box().High, 11);
    EXPECT_EQ(Box().Position, c.position);
    int relinked = 0;
    for (int n : pages) relinked += Relinked(n) ? 1 : 0;
    EXPECT_EQ(relinked, c.relinked);
    StopCounting();
  }
}

TEST_F(RelinkTest, BackgroundRelinkCountsAsDoneForTheEndOfRunPassButNotForRelinkAll) {
  const std::vector<int> pages = SavedPages(2);
  doc.Running = 1;
  doc.RelinkQueue.Add(static_cast<DWORD>(pages[0]));
  doc.RelinkQueue.Add(99999);  // outside the table: dropped
  EXPECT_TRUE(doc.RelinkNextQueued(TRUE));
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_TRUE(doc.RelinkNextQueued(TRUE));
  EXPECT_EQ(doc.PendingScans, 1);
  EXPECT_TRUE(Relinked(pages[0])) << "marked when its scan has started";
  EXPECT_FALSE(doc.RelinkNextQueued(TRUE));
  WaitForScans();
  EXPECT_EQ(FileOf(pages[0]), kFresh);

  // The end-of-run pass skips it; Relink all files does it again.
  WriteFileText(PathOf(pages[0]), kStale);
  doc.Running = 0;
  doc.UpdateHtmlLinks();
  EXPECT_EQ(FileOf(pages[0]), kStale);
  EXPECT_EQ(FileOf(pages[1]), kFresh);
  doc.RelinkAllFiles();
  EXPECT_EQ(FileOf(pages[0]), kFresh);
}

// A page's script guesses at addresses. The guesses that find no file
// (known to fail when the page is scanned, or failing later) leave the
// script as the server sent it, after the scan and after every relink; the
// one that finds a file is linked to it once it is saved. The same whatever
// the form of links to files not retrieved.
TEST_F(RelinkTest, ScriptGuessesThatFindNoFileLeaveTheScriptAsServed) {
  const std::string served =
      "<script>var c = {'font-size': '1.2em'};\n"
      "img.src = 'http://www.a.com/img/later.gif';\nload('never.js');</script>";
  for (BYTE unretrieved : {0, 1, 2}) {
    SCOPED_TRACE(static_cast<int>(unretrieved));
    ClearProject();
    doc.Properties.UnretrievedLinks = unretrieved;
    root = AddStart("http://www.a.com/");
    At(root).Status = 200;
    const int gone = Add("http://www.a.com/1.2em", LinkKind::Link, root);
    At(gone).Status = 404;
    const int page = Saved("http://www.a.com/p.htm", root, "");
    Running();

    // The page's own scan, as the engine runs it for a retrieved page.
    CByteString text(served.c_str());
    CNotifyTarget notify;
    notify.Set(WM_SCAN_LINK, frame.GetHandle());
    CPageScanner scan(text, notify, At(page).GetUrlParts(), page,
                      CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE}, "text/html");
    scan.Scan();
    WriteFileText(PathOf(page), std::string(scan.Text.GetText(), scan.Text.GetSize()));
    const int later = doc.Database.FindUrl(CUrlParts("http://www.a.com/img/later.gif", g_DefaultUrl));
    const int never = doc.Database.FindUrl(CUrlParts("http://www.a.com/never.js", g_DefaultUrl));
    ASSERT_GE(later, 0);
    ASSERT_GE(never, 0);
    ASSERT_TRUE(At(later).HasFlag(UrlFlag::Queued) && At(never).HasFlag(UrlFlag::Queued));
    EXPECT_EQ(FileOf(page),
              "<script>var c = {'font-size': '1.2em'};\n"
              "img.src = 'http://www.a.com/img/later.gif'/*nca=http://www.a.com/img/later.gif*/;\n"
              "load('never.js'/*nca=http://www.a.com/never.js*/);</script>")
        << "only the awaited guesses are marked";

    // One target is saved, the other fails; the page then waits on the queue.
    auto settle = [&](int n, WORD status) {
      const int old = At(n).GetCachedLinkForm();
      At(n).Status = status;
      if (status == 200) {
        doc.AssignLocalNameVariant(n);
        WriteFileText(PathOf(n), "GIF89a");
      }
      At(n).ClearFlag(UrlFlag::Queued);
      doc.UpdateLinkForm(n, old);
    };
    settle(later, 200);
    settle(never, 404);
    EXPECT_TRUE(InRelinkQueue(page));
    doc.EndRun();
    const std::string linked =
        "<script>var c = {'font-size': '1.2em'};\n"
        "img.src = 'later.gif'/*nca=http://www.a.com/img/later.gif*/;\nload('never.js');</script>";
    EXPECT_EQ(FileOf(page), linked);
    doc.RelinkAllFiles();
    EXPECT_EQ(FileOf(page), linked) << "every relink leaves it so";
  }
}

// The end-of-run pass leaves alone a page whose copy this run wrote from
// answers that cannot have changed, and relinks it when anything an answer
// read has changed since: the target's outcome, a message setting, a branch
// above the target being disabled; and when the target's outcome was not
// yet known when the page was scanned.
enum class SettledChange { None, TargetRetrieved, MessageText, BranchDisabled };
struct SettledCase {
  const char* name;
  WORD targetStatus;  // when the page is scanned; 0: still being fetched
  BOOL settled;       // the page's copy counts as settled before the change
  SettledChange change;
  const char* after;  // the page after the pass; null: anything but its copy before
  LONG option = 1;    // the message option: 0 the question, which names why
};
constexpr const char* kLinkedTarget = "<a href=\"t.zip\" ncpabs=\"http://www.a.com/t.zip\">t</a>";
const SettledCase kSettledCases[] = {
    {"NothingChanged", 200, TRUE, SettledChange::None, nullptr},
    {"TargetRetrievedSince", 404, TRUE, SettledChange::TargetRetrieved, kLinkedTarget},
    {"TargetStillBeingFetched", 0, FALSE, SettledChange::TargetRetrieved, kLinkedTarget},
    {"MessageTextChanged", 404, TRUE, SettledChange::MessageText,
     "<a href=\"elsewhere.htm\" ncpabs=\"http://www.a.com/t.zip\">t</a>"},
    {"TargetBranchDisabled", 404, TRUE, SettledChange::BranchDisabled, nullptr, 0},
};

class SettledCopyFixture : public RelinkTest {
 protected:
  SettledCopyFixture() {
    g_MessageSettings.Option = 1;
    g_MessageSettings.Addr1 = "missing.htm";
    doc.Properties.UnretrievedLinks = 0;
    At(root).Status = 200;
  }
  ~SettledCopyFixture() override { g_MessageSettings = m_Messages; }

  // Not a page: no relink of its own notices a change.
  int ZipTarget(WORD status) {
    const int target = Saved("http://www.a.com/t.zip", root, "PK", LinkKind::Link, "application/zip");
    At(target).Status = status;
    return target;
  }
  void Retrieved(int target) {
    At(target).Status = 200;
    At(target).SetLinkForm(0);
    doc.AssignLocalNameVariant(target);
  }
  // A page that links to the target, retrieved, scanned and saved as in a run.
  int ScannedPage(const char* url) {
    const int page = Add(url, LinkKind::Link, root);
    doc.AssignLocalNameVariant(page);
    auto job =
        JobFor(page, 200, "<a href=\"t.zip\">t</a>", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    Done(*job);
    WaitForScans();
    return page;
  }

 private:
  CMessageSettings m_Messages = g_MessageSettings;
};

class SettledCopyTest : public SettledCopyFixture, public ::testing::WithParamInterface<SettledCase> {};

TEST_P(SettledCopyTest, EndOfRunPassLeavesSettledCopiesAndRelinksTheRest) {
  const SettledCase& c = GetParam();
  g_MessageSettings.Option = c.option;
  const int target = ZipTarget(c.targetStatus);
  Running();
  BeginSettledCopies(doc);
  const int page = ScannedPage("http://www.a.com/p.htm");
  const std::string before = FileOf(page);
  EXPECT_EQ(IsCopySettled(doc, static_cast<DWORD>(page)), c.settled);
  const std::string sentinel = before + "<!-- left alone -->";
  switch (c.change) {
    case SettledChange::None:
      WriteFileText(PathOf(page), sentinel);
      break;
    case SettledChange::TargetRetrieved:
      Retrieved(target);
      break;
    case SettledChange::MessageText:
      g_MessageSettings.Addr1 = "elsewhere.htm";
      break;
    case SettledChange::BranchDisabled:
      At(root).SetFlag(UrlFlag::Disabled);
      break;
  }

  doc.EndRun();
  EXPECT_TRUE(Relinked(page));
  if (c.change == SettledChange::None)
    EXPECT_EQ(FileOf(page), sentinel) << "not read or written again";
  else if (c.after)
    EXPECT_EQ(FileOf(page), c.after) << "was: " << before;
  else
    EXPECT_NE(FileOf(page), before);
}

INSTANTIATE_TEST_SUITE_P(Changes, SettledCopyTest, ::testing::ValuesIn(kSettledCases),
                         [](const ::testing::TestParamInfo<SettledCase>& param) { return param.param.name; });

// A target that changes between the answers of two settled pages and then
// changes back: the later page was written from the state in between.
TEST_F(SettledCopyFixture, ATargetThatChangedBetweenAnswersAndBackVoidsTheCopies) {
  const int target = ZipTarget(404);
  Running();
  BeginSettledCopies(doc);
  const int first = ScannedPage("http://www.a.com/p1.htm");
  Retrieved(target);
  const int second = ScannedPage("http://www.a.com/p2.htm");
  ASSERT_EQ(FileOf(second), kLinkedTarget);
  At(target).Status = 404;
  At(target).SetLinkForm(0);
  At(target).SetLinkForm(At(target).GetLinkForm());
  doc.EndRun();
  const std::string missing = "<a href=\"missing.htm\" ncpabs=\"http://www.a.com/t.zip\">t</a>";
  EXPECT_EQ(FileOf(first), missing);
  EXPECT_EQ(FileOf(second), missing);
}

TEST_F(RelinkTest, ProjectRelinkCommand) {
  struct Case {
    const char* name;
    BYTE running, localize, relinkSwitch;
    BOOL relinked, box, saved, closed;
  } cases[] = {
      {"relinks", 0, 1, 0, TRUE, TRUE, FALSE, FALSE},
      {"nothing while a run goes", 1, 1, 1, FALSE, FALSE, FALSE, FALSE},
      {"link rewriting off", 0, 0, 0, FALSE, FALSE, FALSE, FALSE},
      {"l switch: saved and closed", 0, 1, 1, TRUE, TRUE, TRUE, TRUE},
      {"l switch with rewriting off: still saved and closed", 0, 0, 1, FALSE, FALSE, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearProject();
    DeleteFileNoUndo(doc.GetPathName().GetText());
    root = AddStart("http://www.a.com/");
    const std::vector<int> pages = SavedPages(1);
    doc.Running = c.running;
    doc.Properties.LocalizeLinks = c.localize;
    endHost.RelinkSwitch = c.relinkSwitch;
    endHost.Closes = 0;
    posted.clear();
    const size_t boxesBefore = boxes.Boxes().size();
    doc.OnProjectRelink();
    Pump();
    EXPECT_EQ(FileOf(pages[0]), c.relinked ? kFresh : kStale);
    EXPECT_EQ(boxes.Boxes().size() > boxesBefore, c.box);
    EXPECT_EQ(FileExists(doc.GetPathName().GetText()), c.saved);
    EXPECT_EQ(endHost.Closes, c.closed ? 1 : 0);
    EXPECT_EQ(Posted(WM_CLOSE), c.closed);
    doc.Running = 0;
  }
}

TEST_F(RelinkTest, RelinkSwitchClosesAProgramWithoutAnyWindow) {
  SavedPages(1);
  endHost.RelinkSwitch = TRUE;
  runHost.frame = CTargetRef();  // no main frame at all
  BOOL quit = FALSE;
  // The loop's top level ends when the program closes.
  PostMessage(frame.GetHandle(), kTickMessage);
  onPosted = [&](UINT) {
    doc.OnProjectRelink();
    quit = TRUE;
  };
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_TRUE(quit);
  EXPECT_TRUE(FileExists(doc.GetPathName().GetText()));
}

}  // namespace
