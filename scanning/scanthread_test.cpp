#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "scanning/fakedoc_test.h"

namespace {

class CFailingStarter : public CThreadStarter {
 public:
  int calls = 0;
  BOOL Start(std::function<void()>) override {
    ++calls;
    return FALSE;
  }
};

CUrlParts Base() { return CUrlParts("http://h/dir/page.htm", g_DefaultUrl); }

// A scan on a worker reports each link with a send that waits for the
// handler, then its end; the handler sees the rewritten text.
TEST_F(ScanFixture, ThreadScanReportsThroughTheLoop) {
  doc.answers = {{"http://h/dir/a.htm", "a-local.htm"}};
  CLoopThreadStarter starter(loop);
  CByteString text("<a href=a.htm><img src=b.gif>");
  ASSERT_TRUE(StartPageScanThread(text, doc.Target(), Base(), 3,
                                  CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE}, "text/html", starter));
  EXPECT_TRUE(text.IsEmpty());  // the scanner took it over
  ASSERT_TRUE(loop.PumpUntil([&] { return doc.done == 1; }, 10000));
  loop.WaitForWorkers();
  EXPECT_EQ(doc.links, (std::vector<FoundReport>{{"http://h/dir/a.htm", LinkKind::Link},
                                                 {"http://h/dir/b.gif", LinkKind::Image}}));
  ASSERT_EQ(doc.doneTexts.size(), 1u);
  EXPECT_EQ(doc.doneTexts[0], "<a href=\"a-local.htm\" ncpabs=\"http://h/dir/a.htm\"><img src=b.gif>");
}

// A scan whose text is not to be saved neither rewrites nor reads markers.
TEST_F(ScanFixture, ThreadScanWithoutSavingLeavesTheText) {
  doc.answers = {{"http://h/dir/a.htm", "a-local.htm"}};
  CLoopThreadStarter starter(loop);
  CByteString text("<a href=a.htm ncpabs=\"http://h/other.htm\">");
  ASSERT_TRUE(StartPageScanThread(text, doc.Target(), Base(), 3,
                                  CScanOptions{.Rewrite = TRUE, .UseMarkers = TRUE}, "text/html", starter));
  ASSERT_TRUE(loop.PumpUntil([&] { return doc.done == 1; }, 10000));
  loop.WaitForWorkers();
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0].url, "http://h/dir/a.htm");
  EXPECT_FALSE(doc.links[0].relinkOnly);
  EXPECT_EQ(doc.doneTexts[0], "<a href=a.htm ncpabs=\"http://h/other.htm\">");
}

TEST_F(ScanFixture, FailedThreadStartGivesTheTextBack) {
  CFailingStarter starter;
  CByteString text("<a href=a.htm>");
  EXPECT_FALSE(StartPageScanThread(text, doc.Target(), Base(), 3,
                                   CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE}, "text/html",
                                   starter));
  EXPECT_EQ(starter.calls, 1);
  EXPECT_EQ(Str(text), "<a href=a.htm>");
  loop.PumpPending();
  EXPECT_TRUE(doc.links.empty());
  EXPECT_EQ(doc.done, 0);
}

// Several scans at once, each on its own thread, all served by the loop.
TEST_F(ScanFixture, ManyScansAtOnce) {
  CLoopThreadStarter starter(loop);
  constexpr int kScans = 16;
  for (int i = 0; i < kScans; ++i) {
    std::string page;
    for (int k = 0; k < 50; ++k) page += "<a href=p" + std::to_string(k) + ".htm>";
    CByteString text(page.c_str());
    ASSERT_TRUE(StartPageScanThread(text, doc.Target(), Base(), i, CScanOptions{.SaveWhenDone = TRUE},
                                    "text/html", starter));
  }
  ASSERT_TRUE(loop.PumpUntil([&] { return doc.done == kScans; }, 30000));
  loop.WaitForWorkers();
  EXPECT_EQ(doc.links.size(), static_cast<size_t>(kScans * 50));
}

// A scan's end is queued with the scanner and not waited for: WaitForWorkers
// still waits until it has been handled, and a target closed meanwhile still
// frees the scanner (the sanitizer builds see one used after it went, or
// never freed).
TEST_F(ScanFixture, WaitForWorkersWaitsForTheEndOfEveryScan) {
  CLoopThreadStarter starter(loop);
  for (int round = 0; round < 20; ++round) {
    CByteString text("<a href=a.htm><img src=b.gif>");
    ASSERT_TRUE(StartPageScanThread(text, doc.Target(), Base(), round, CScanOptions{.SaveWhenDone = TRUE},
                                    "text/html", starter));
    loop.WaitForWorkers();
    ASSERT_EQ(doc.done, round + 1) << "round " << round;
  }
  for (int round = 0; round < 5; ++round) {
    {
      CFakeDocument closing(loop);
      CByteString text("<a href=a.htm><img src=b.gif>");
      ASSERT_TRUE(StartPageScanThread(text, closing.Target(), Base(), round,
                                      CScanOptions{.SaveWhenDone = TRUE}, "text/html", starter));
      std::this_thread::sleep_for(std::chrono::milliseconds(round));
    }
    loop.WaitForWorkers();
    EXPECT_EQ(loop.LiveWorkers(), 0);
  }
}

// What a thread keeps of its scans' link records for the next scan changes
// nothing: pages scanned one after the other on one thread, in two orders,
// give the texts and reports each gives on a thread of its own. The pages
// hold more links than one batch, fragments, answers longer than what is
// kept, held script strings and applet entries, and one is relinked.
TEST(PageScanKeptRecords, LaterScansOnAThreadSeeNothingOfEarlierOnes) {
  struct Page {
    std::string text;
    BOOL useMarkers = FALSE;
  };
  const std::string longAnswer = "deep/" + std::string(300, 'x') + ".htm";
  auto makePage = [](const std::string& tag, int links, bool fragments) {
    std::string p = "<applet code=A" + tag + " codebase=.><resource src=r" + tag + ".au></applet>";
    for (int k = 0; k < links; ++k) {
      const std::string n = tag + std::to_string(k);
      p += "<a href='p" + n + ".htm" + (fragments ? "#f" + n : "") + "'>";
      if (k % 7 == 0) p += "<img src=i" + n + ".gif>";
      if (k % 11 == 0) p += "<script>x.src='s" + n + ".gif';</script>";
    }
    return p;
  };
  // Answers and holds for every page, set the same way on every document
  // (a saved copy is made with other local names).
  auto setUp = [&](CFakeDocument& d, const std::string& local) {
    d.takesBatches = true;
    for (const char* tag : {"a", "b"})
      for (int k = 0; k < 300; ++k) {
        const std::string n = tag + std::to_string(k);
        if (k % 3) d.answers["http://h/p" + n + ".htm"] = k % 5 ? local + n + ".htm" : longAnswer;
        d.answers["http://h/i" + n + ".gif"] = "img/" + n + ".gif";
        d.answers["http://h/s" + n + ".gif"] = "http://h/s" + n + ".gif";
        if (k % 2) d.holds["http://h/s" + n + ".gif"] = ScriptHold::Awaited;
      }
    d.entries = {{"http://h/Aa.class", 42}, {"http://h/Ab.class", 43}};
  };
  struct Result {
    std::string text;
    std::vector<std::string> reports;
    bool operator==(const Result&) const = default;
  };
  auto scan = [&](CFakeDocument& d, const Page& page) {
    d.links.clear();
    CByteString t(page.text.c_str());
    CPageScanner scanner(t, d.Target(), CUrlParts("http://h/", g_DefaultUrl), 7,
                         CScanOptions{.Rewrite = TRUE, .UseMarkers = page.useMarkers}, "text/html");
    scanner.Scan();
    scanner.ReleaseScanState();
    Result r{Str(scanner.Text), {}};
    for (const FoundReport& f : d.links)
      r.reports.push_back(f.url + " " + std::to_string(static_cast<int>(f.kind)) +
                          (f.relinkOnly ? " r" : "") + (f.scriptLink ? " s" : "") + (f.inScript ? " i" : "") +
                          " " + std::to_string(f.appletLink));
    return r;
  };
  // Scans the pages in turn on a new thread, with its own loop and document.
  auto onNewThread = [&](const std::vector<Page>& pages, const std::string& local = "local/") {
    std::vector<Result> results;
    std::thread worker([&] {
      CMessageLoop own;
      CFakeDocument d(own);
      setUp(d, local);
      for (const Page& p : pages) results.push_back(scan(d, p));
    });
    worker.join();
    return results;
  };

  std::vector<Page> pages = {{makePage("a", 300, true)}, {makePage("b", 300, false)}};
  pages.push_back({onNewThread({pages[0]}, "old/")[0].text, TRUE});
  std::vector<Result> alone;
  for (const Page& p : pages) alone.push_back(onNewThread({p})[0]);
  ASSERT_EQ(alone[0].reports.size(), 300u + 43u + 28u + 3u);
  ASSERT_TRUE(alone[2].text != pages[2].text && pages[2].text != pages[0].text);  // both scans rewrote
  for (const std::vector<int>& order :
       {std::vector<int>{0, 1, 2, 0, 2, 1}, std::vector<int>{2, 1, 0, 1, 2, 0}}) {
    std::vector<Page> inTurn;
    for (int i : order) inTurn.push_back(pages[static_cast<size_t>(i)]);
    const std::vector<Result> results = onNewThread(inTurn);
    for (size_t k = 0; k < order.size(); ++k)
      EXPECT_TRUE(results[k] == alone[static_cast<size_t>(order[k])])
          << "scan " << k << " of page " << order[k];
  }
}

TEST(PageScanThreadProc, NullScanner) { EXPECT_EQ(PageScanThreadProc(nullptr), 0u); }

// A scan to a target that has gone ends at once instead of waiting.
TEST(PageScanThreadProc, ClosedTargetDoesNotHang) {
  CMessageLoop loop;
  CNotifyTarget target;
  {
    CFakeDocument gone(loop);
    target = gone.Target();
  }
  CByteString text("<a href=a.htm>");
  auto* scanner = new CPageScanner(text, target, Base(), 1,
                                   CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE}, "text/html");
  CLoopThreadStarter starter(loop);
  ASSERT_TRUE(StartScanThread(scanner, starter));
  loop.WaitForWorkers();
  EXPECT_EQ(loop.LiveWorkers(), 0);
}

}  // namespace
