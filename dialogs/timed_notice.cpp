#include "dialogs/timed_notice.h"

#include <algorithm>
#include <cstdint>
#include <limits>

DWORD TimedNoticeMilliseconds(int seconds) {
  if (seconds <= 0) return 0;
  // Timers take a signed 32-bit period.
  const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
  return static_cast<DWORD>(std::min<std::int64_t>(ms, std::numeric_limits<std::int32_t>::max()));
}

CTimedNoticeLayout LayoutTimedNotice(std::string_view text,
                                     const std::function<int(std::string_view line)>& measureLine,
                                     const CTimedNoticeMetrics& metrics) {
  // Counted in 64 bits: a long text of long lines must not wrap the height.
  std::int64_t lines = 0;
  int width = 0;
  auto addLine = [&](std::string_view line) {
    const int w = std::max(0, measureLine(line));
    if (w > kTimedNoticeTextWidth) {
      lines += w / kTimedNoticeTextWidth + 1;
      width = kTimedNoticeTextWidth;
    } else {
      lines += 1;
      width = std::max(width, w);
    }
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    addLine(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A text ending in a line end has no empty line after it; an empty text is
  // one empty line.
  if (start < text.size() || lines == 0) addLine(text.substr(start));

  const std::int64_t height64 = lines * std::max(0, metrics.LineHeight);
  const int height = static_cast<int>(std::min<std::int64_t>(height64, std::numeric_limits<int>::max() / 2));

  CTimedNoticeLayout layout;
  layout.Text = {30, 10, width, height};
  layout.Window = {metrics.WindowLeft, metrics.WindowTop, width + 80, height + 80};
  const int clientWidth = layout.Window.Width - metrics.FrameWidth;
  const int clientHeight = layout.Window.Height - metrics.FrameHeight;
  layout.Button = {clientWidth - 10 - metrics.ButtonWidth, clientHeight - 10 - metrics.ButtonHeight,
                   metrics.ButtonWidth, metrics.ButtonHeight};
  return layout;
}
