// The timed notice box: a text shown for a number of seconds, after which the
// box closes itself (Cancel or Escape close it earlier). Unattended runs show
// their notices and reports in it, so nobody has to press a button. This file
// holds what the box decides; the window presenter draws it.
#pragma once

#include <functional>
#include <string_view>

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr const char* kTimedNoticeCaption = "Netcrane QIV";

// The box's timer period for the given seconds: 0 for none or fewer (the box
// closes at the first tick), and no overflow for large values.
DWORD TimedNoticeMilliseconds(int seconds);

// A rectangle in pixels.
struct CNoticeRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;

  bool operator==(const CNoticeRect&) const = default;
};

// What the layout needs to know of the box as the window system made it.
struct CTimedNoticeMetrics {
  int LineHeight = 0;   // one line of text in the box's font
  int FrameWidth = 0;   // the window's width minus its client area's width
  int FrameHeight = 0;  // the same for the heights (borders, caption)
  int ButtonWidth = 0;  // the Cancel button keeps its size
  int ButtonHeight = 0;
  int WindowLeft = 0;  // the window keeps its top-left corner
  int WindowTop = 0;
};

struct CTimedNoticeLayout {
  CNoticeRect Text;    // in client coordinates
  CNoticeRect Window;  // in screen coordinates
  CNoticeRect Button;  // in client coordinates
};

inline constexpr int kTimedNoticeTextWidth = 460;

// Places the text, the window and the Cancel button. Each line of the text
// (lines end at CR LF, LF or CR) is measured on its own by measureLine, which
// gives its width in pixels; a line wider than 460 takes (width / 460 + 1)
// lines of height and 460 of width, so several-line report texts are never
// clipped. The text sits at (30, 10); the window is 80 wider and 80 taller
// than the text; the button sits 10 from the client area's right and bottom.
CTimedNoticeLayout LayoutTimedNotice(std::string_view text,
                                     const std::function<int(std::string_view line)>& measureLine,
                                     const CTimedNoticeMetrics& metrics);

// The box's members: the text (control 1122) and its seconds. The window
// presenter runs it modally: on opening it sets timer 1234 to
// GetTimerPeriod() and places its controls by Layout(); when the timer
// cannot be set, or fires, the box ends with result 0; Cancel and Escape end
// it earlier.
class CTimedNoticeDlg {
 public:
  CTimedNoticeDlg(const CByteString& text, int seconds) : m_Seconds(seconds), m_Text(text) {}

  DWORD GetTimerPeriod() const { return TimedNoticeMilliseconds(m_Seconds); }
  CTimedNoticeLayout Layout(const std::function<int(std::string_view line)>& measureLine,
                            const CTimedNoticeMetrics& metrics) const {
    return LayoutTimedNotice(std::string_view(m_Text.GetText(), m_Text.GetSize()), measureLine, metrics);
  }

  int m_Seconds;
  CByteString m_Text;
};
