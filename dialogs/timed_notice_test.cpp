/*
 * Checks the notice box's placement arithmetic and its timer period by calling the two free
 * functions directly, with no window and no timer. A measurer of ten pixels a byte and one fixed
 * set of metrics feed most of the layout, so the expected rectangles can be worked out by hand.
 */
#include "dialogs/timed_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ten pixels a byte; a line end reaching the measurer would show as width.
int TenPerByte(std::string_view line) { return static_cast<int>(line.size()) * 10; }

// With this frame the client area is the window less 8 across and 30 down, and the button's place
// is counted from that area.
constexpr CTimedNoticeMetrics kMetrics = {.LineHeight = 16,
                                          .FrameWidth = 8,
                                          .FrameHeight = 30,
                                          .ButtonWidth = 75,
                                          .ButtonHeight = 23,
                                          .WindowLeft = 100,
                                          .WindowTop = 200};

TEST(TimedNoticeLayout, TextAreaFromLinesMeasuredOneByOne) {
  struct Case {
    std::string text;
    int width;
    int lines;
  } cases[] = {
      {std::string(100, 'x'), 460, 3},  // 1000 px: 1000 / 460 + 1 lines
      {std::string(46, 'x'), 460, 1},   // exactly 460 is not wider
      {std::string(47, 'x'), 460, 2},
      {std::string(92, 'x'), 460, 3},  // 920 px still takes 920 / 460 + 1
      {"a\r\nbb\r\nccc", 30, 3},
      {"a\nbb\nccc", 30, 3},
      {"a\rbb\rccc", 30, 3},
      {"x\r\n\r\ny", 10, 3},  // an empty line still takes its height
      {"abc\r\n", 30, 1},     // no empty line after a final line end
      {"", 0, 1},
      {"short\r\n" + std::string(100, 'x') + "\r\nend", 460, 5},
  };
  for (const Case& c : cases) {
    CTimedNoticeLayout layout = LayoutTimedNotice(c.text, TenPerByte, kMetrics);
    EXPECT_EQ(layout.Text, (CNoticeRect{30, 10, c.width, c.lines * 16})) << c.text;
    EXPECT_EQ(layout.Window, (CNoticeRect{100, 200, c.width + 80, c.lines * 16 + 80})) << c.text;
  }
}

TEST(TimedNoticeLayout, CancelSitsTenPixelsFromTheClientCorner) {
  CTimedNoticeLayout layout = LayoutTimedNotice(std::string(100, 'x'), TenPerByte, kMetrics);
  // Window 540 x 128, client 532 x 98.
  EXPECT_EQ(layout.Button, (CNoticeRect{532 - 10 - 75, 98 - 10 - 23, 75, 23}));
}

// Each line counts as 2,000,000,000 / 460 + 1 = 4,347,827 lines, so 100 of them at 16 pixels need
// 6,956,523,200, more than an int holds. The height is cut to half the int maximum, which leaves
// room for the window's extra 80.
TEST(TimedNoticeLayout, HugeTextsDoNotWrapTheHeight) {
  auto wide = [](std::string_view) { return 2'000'000'000; };
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  CTimedNoticeLayout layout = LayoutTimedNotice(text, wide, kMetrics);
  EXPECT_EQ(layout.Text.Width, 460);
  EXPECT_GT(layout.Text.Height, 0);
  EXPECT_GT(layout.Window.Height, layout.Text.Height);
}

// 3,000,000 seconds are 3,000,000,000 ms, beyond a signed 32-bit period, so the result stops at
// 2,147,483,647.
TEST(TimedNoticeTimer, SecondsToMilliseconds) {
  struct Case {
    int seconds;
    DWORD ms;
  } cases[] = {{5, 5000}, {1, 1000}, {0, 0}, {-3, 0}, {3'000'000, 2'147'483'647}};
  for (const Case& c : cases) EXPECT_EQ(TimedNoticeMilliseconds(c.seconds), c.ms) << c.seconds;
}

}  // namespace
