#include "foundation/progress.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/messages.h"
#include "platform/ui/services.h"
#include "platform/ui/status.h"

namespace {

TEST(ProgressPercent, RoundsLikeMultiplyDivideAndWrapsAboveTheTop) {
  struct Case {
    LONG low, high;
    long long position;
    int percent;
  };
  // The cases cover rounding (1 of 0..8 is 12.5, so 13; 1 of 0..400 is 0.25, so 0), wrapping (150
  // gives 50, 200 gives 0), ranges that leave the label alone (-1), and spans or positions that
  // would overflow 32-bit arithmetic.
  const Case cases[] = {
      {0, 100, 0, 0},
      {0, 100, 50, 50},
      {0, 100, 100, 100},
      {0, 100, 150, 50},
      {0, 100, 200, 0},
      {0, 100, 199, 99},
      {0, 3, 1, 33},
      {0, 3, 2, 67},
      {0, 8, 1, 13},
      {0, 200, 1, 1},
      {0, 400, 1, 0},
      {10, 20, 15, 50},
      {0, 0, 0, -1},
      {5, 3, 4, -1},
      {10, 20, 9, -1},
      {-10, 10, 0, 50},
      {INT_MIN, INT_MAX, INT_MAX, 100},
      {INT_MIN, INT_MAX, 0, 50},
      {0, 1, INT_MAX, 0},
      {0, 7, 3LL * INT_MAX, 43},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressPercent(c.low, c.high, c.position), c.percent)
        << c.low << ".." << c.high << " at " << c.position;
}

// A fake clock, the recording boxes, a main window and the thread's loop.
class ProgressBoxTest : public ::testing::Test {
 protected:
  CMessageLoop m_Loop;
  CHeadlessProgressBoxes m_Boxes;
  CHeadlessWindow m_Main;
  std::chrono::steady_clock::time_point m_Now{};
  // Declared last, so it is destroyed before the boxes and the main window it points to.
  CUiServicesScope m_Ui{{.ProgressBoxes = &m_Boxes, .MainWindow = &m_Main}};

  void SetUp() override {
    // The lambda holds a pointer to the fixture, so TearDown has to remove it before the fixture
    // is destroyed.
    SetProgressClock([this] { return m_Now; });
  }
  void TearDown() override { SetProgressClock({}); }
  void Advance(int ms) { m_Now += std::chrono::milliseconds(ms); }
  const CProgressBoxRecord& Box(std::size_t i = 0) const { return *m_Boxes.Boxes().at(i); }
};

TEST_F(ProgressBoxTest, ShowsOnlyAfterItsDelay) {
  {
    CProgressDlg quick("Short", TRUE, FALSE, 500);
    ASSERT_TRUE(quick.Create());
    Advance(499);
    EXPECT_FALSE(quick.CheckCancel());
    quick.StepIt();
  }
  EXPECT_FALSE(Box(0).Shown) << "ended within its delay";
  EXPECT_TRUE(Box(0).Closed);

  CProgressDlg slow("Scanning the project database for files to retrieve or update...", TRUE, FALSE, 500);
  ASSERT_TRUE(slow.Create());
  Advance(499);
  slow.StepIt();
  EXPECT_FALSE(Box(1).Shown);
  // Brings the elapsed time to exactly 500 ms. The delay counts as over when it is reached, not
  // only when it is exceeded, so the next poll shows the box.
  Advance(1);
  slow.StepIt();
  EXPECT_TRUE(Box(1).Shown);
  EXPECT_EQ(Box(1).Message, "Scanning the project database for files to retrieve or update...");
  EXPECT_TRUE(Box(1).BarVisible);
  EXPECT_FALSE(Box(1).PercentVisible);

  CProgressDlg atOnce("Relinking all files in the project...", TRUE, FALSE, 0);
  ASSERT_TRUE(atOnce.Create());
  EXPECT_TRUE(Box(2).Shown);
}

TEST_F(ProgressBoxTest, TheDelayTimerShowsTheBoxWhileTheThreadPumps) {
  // The fake clock would stand still here, and ShowIfDue would turn every timer tick away as too
  // early.
  SetProgressClock({});  // the real clock: the loop's timer decides
  CProgressDlg box("Populating file list...", TRUE, FALSE, 20);
  ASSERT_TRUE(box.Create());
  EXPECT_FALSE(box.IsShown());
  // Some other nested pump runs meanwhile, not the box's own polls.
  EXPECT_TRUE(m_Loop.PumpUntil([&] { return box.IsShown() == TRUE; }, 10000));
}

TEST(ProgressBoxWithoutLoop, ShowsAtOnceSinceNoTimerCanEndTheDelay) {
  CHeadlessProgressBoxes boxes;
  CUiServicesScope ui({.ProgressBoxes = &boxes});
  // The new thread makes no message loop, so Create has nowhere to set a timer and shows the box
  // at once in spite of the 1000 ms delay.
  std::thread([] {
    CProgressDlg box("m", TRUE, TRUE, 1000);
    EXPECT_TRUE(box.Create());
    EXPECT_TRUE(box.IsShown());
    EXPECT_FALSE(box.CheckCancel());
  }).join();
}

TEST_F(ProgressBoxTest, TheLabelFollowsThePositionAndChangesOnlyWhenItDiffers) {
  CProgressDlg box("m", TRUE, TRUE, 0);
  ASSERT_TRUE(box.Create());
  box.SetRange(0, 40);
  box.SetStep(10);
  // The bar goes 10, 20, 30, 40, then wraps to 10 and 20. The fifth step computes its label from
  // the unwrapped 50, which is 125 percent and shown as 25%; the sixth gives 50%. Both SetPos(20)
  // calls then compute 50% again, so no text is added.
  for (int i = 0; i < 6; ++i) box.StepIt();
  box.SetPos(20);
  box.SetPos(20);
  box.OffsetPos(30);  // 50 of 40: 125, shown as 25
  EXPECT_EQ(box.GetPos(), 40) << "the bar itself stops at the top";
  // The raw position is 40 - 100 = -60. Being below low it leaves the label alone, while the bar
  // is clamped to 0.
  box.OffsetPos(-100);
  EXPECT_EQ(box.GetPos(), 0);
  const std::vector<std::string> expected{" 0 %", "25%", "50%", "75%", "100%", "25%", "50%", "25%"};
  EXPECT_EQ(Box().PercentTexts, expected);
  EXPECT_EQ(Box().Position, 0);
  EXPECT_EQ(Box().High, 40);
}

TEST_F(ProgressBoxTest, StepItStartsTheBarOverPastTheTop) {
  CProgressDlg box("m", TRUE, TRUE, 0);
  ASSERT_TRUE(box.Create());
  box.SetRange(0, 100);
  box.SetStep(30);
  const LONG positions[] = {30, 60, 90, 20, 50};
  for (LONG position : positions) {
    box.StepIt();
    EXPECT_EQ(box.GetPos(), position);
    EXPECT_EQ(Box().Position, position);
  }
}

TEST_F(ProgressBoxTest, AnEmptyOrReversedRangeLeavesTheLabel) {
  const LONG ranges[][2] = {{0, 0}, {5, 3}};
  for (const auto& range : ranges) {
    CProgressDlg box("m", TRUE, TRUE, 0);
    ASSERT_TRUE(box.Create());
    box.SetRange(range[0], range[1]);
    // The position, step and offset calls each compute -1 for such a range, so the text set by
    // Create must survive all three.
    box.SetPos(4);
    box.StepIt();
    box.OffsetPos(7);
    EXPECT_EQ(m_Boxes.Boxes().back()->PercentText, " 0 %") << range[0] << ".." << range[1];
  }
}

TEST_F(ProgressBoxTest, CancelIsReportedOncePerPress) {
  CProgressDlg box("m", TRUE, TRUE, 0);
  ASSERT_TRUE(box.Create());
  EXPECT_FALSE(box.CheckCancel());
  // Both presses set the same flag, so a single poll reports and clears them together.
  ASSERT_TRUE(m_Boxes.PressCancel());
  ASSERT_TRUE(m_Boxes.PressCancel());
  EXPECT_TRUE(box.CheckCancel());
  EXPECT_FALSE(box.CheckCancel());
  box.DestroyWindow();
  EXPECT_FALSE(m_Boxes.PressCancel()) << "a closed box has no button";
  EXPECT_FALSE(box.CheckCancel());
}

TEST_F(ProgressBoxTest, TheOwnerIsDisabledWhileTheBoxLives) {
  {
    CProgressDlg box("m", TRUE, TRUE, 0);
    ASSERT_TRUE(box.Create());
    EXPECT_EQ(Box().Owner, &m_Main);
    EXPECT_FALSE(m_Main.IsEnabled());
  }
  EXPECT_TRUE(m_Main.IsEnabled()) << "the destructor enables it again";

  // Create disables the owner before it asks for the box, so a failure has to undo that.
  m_Boxes.FailNextCreate();
  CProgressDlg failed("m", TRUE, TRUE, 0);
  EXPECT_FALSE(failed.Create());
  EXPECT_TRUE(m_Main.IsEnabled()) << "also when creation failed";
  EXPECT_FALSE(failed.CheckCancel());
  failed.StepIt();  // polling a box without a window only pumps

  // A box over a child window disables the child's top-level window.
  class CChild : public CHeadlessWindow {
   public:
    // Answering GetTopLevel with another window makes Create pick that window as owner and leave
    // the child itself enabled.
    explicit CChild(CUiWindow* top) : m_Top(top) {}
    CUiWindow* GetTopLevel() override { return m_Top; }

   private:
    CUiWindow* m_Top;
  };
  CHeadlessWindow frame;
  CChild view(&frame);
  CProgressDlg over("m", TRUE, TRUE, 0);
  ASSERT_TRUE(over.Create(&view));
  EXPECT_FALSE(frame.IsEnabled());
  EXPECT_TRUE(view.IsEnabled());
  EXPECT_TRUE(over.DestroyWindow());
  EXPECT_TRUE(frame.IsEnabled());
  EXPECT_FALSE(over.DestroyWindow());

  // An owner that was already disabled stays so.
  m_Main.Enable(FALSE);
  {
    // This box finds its owner disabled and does not claim it, so closing the box must not enable
    // it.
    CProgressDlg box("m", TRUE, TRUE, 0);
    ASSERT_TRUE(box.Create());
  }
  EXPECT_FALSE(m_Main.IsEnabled());
}

// Its handler returns the running count, so a sender can tell from the result which message it
// was.
class CCountingTarget : public CMessageTarget {
 public:
  using CMessageTarget::CMessageTarget;
  ~CCountingTarget() override { Close(); }
  int m_Handled = 0;

 protected:
  LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return ++m_Handled; }
};

TEST_F(ProgressBoxTest, EveryPollPumpsTheThreadsMessages) {
  CCountingTarget target(m_Loop);
  CProgressDlg box("m", TRUE, TRUE, 0);
  ASSERT_TRUE(box.Create());
  // Posting only queues the message; the count changes when StepIt pumps.
  ASSERT_TRUE(PostMessage(target.GetHandle(), WM_USER + 1));
  box.StepIt();
  EXPECT_EQ(target.m_Handled, 1);
  ASSERT_TRUE(PostMessage(target.GetHandle(), WM_USER + 1));
  box.CheckCancel();
  EXPECT_EQ(target.m_Handled, 2);
  // A worker's send is served inside the poll too.
  LRESULT result = 0;
  // SendMessage blocks the worker until this thread answers, so the loop must be pumped before the
  // join, or both threads would wait for each other. The result is read only after the join, when
  // the worker has finished writing it.
  std::thread worker([&] { result = SendMessage(target.GetHandle(), WM_USER + 2); });
  EXPECT_TRUE(m_Loop.PumpUntil([&] { return target.m_Handled == 3; }, 10000));
  worker.join();
  EXPECT_EQ(result, 3);
}

TEST(StatusLine, TextsAndOneFormattedNumber) {
  CHeadlessStatusLine line;
  CUiServicesScope ui({.StatusLine = &line});
  struct Case {
    const char* format;
    int number;
    const char* text;
  };
  // Only the first number mark is replaced: "%d of %i" with -5 keeps its "%i". An unknown mark
  // such as "%s" and a trailing '%' are copied unchanged.
  const Case cases[] = {
      {"Parsing HTML files (%i) ...", 3, "Parsing HTML files (3) ..."},
      {"%d of %i", -5, "-5 of %i"},
      {"100%% done, %i left", 2, "100% done, 2 left"},
      {"%s stays", 1, "%s stays"},
      {"trailing %", 1, "trailing %"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SetStatusTextF(c.format, c.number);
    EXPECT_EQ(line.GetText(), c.text) << c.format;
  }
  SetStatusText("Idle");
  EXPECT_EQ(line.GetText(), "Idle");
  SetStatusText(nullptr);
  EXPECT_EQ(line.GetText(), "");
}

}  // namespace
