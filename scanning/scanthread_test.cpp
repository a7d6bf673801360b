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
