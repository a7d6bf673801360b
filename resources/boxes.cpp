// The two small boxes the window draws for long operations and unattended
// notices.
#include "resources/dialogs.h"
#include "resources/ids.h"

// The template is a function-local static: the first call builds it, and the reference stays good
// until the program ends.
const CDialogTemplate& ProgressBoxTemplate() {
  using K = ControlKind;
  // The values after a caption are Limit, Style and Width. The percent label has a fixed 24 units,
  // and the bar beside it takes the row's spare width.
  static const CDialogTemplate t{
      .Id = IDD_PROGRESS,
      .Caption = "Netcrane QIV",
      .Width = 236,
      .Height = 78,
      .Sections = {{.Rows = {{.Controls = {{IDC_PROGRESS_MESSAGE, K::Label, "", 0, kWrap | kStretch}}},
                             {.Controls = {{IDC_PROGRESS_BAR, K::Progress, "", 0, kStretch},
                                           {IDC_PROGRESS_PERCENT, K::Label, " 0 %", 0, kRight, 24}}},
                             {.Controls = {{IDCANCEL, K::PushButton, "Cancel"}}, .Buttons = true}}}},
  };
  return t;
}

const CDialogTemplate& TimedNoticeTemplate() {
  using K = ControlKind;
  // The icon's caption is the name of its picture, not text to show. The notice text starts empty
  // and wraps within the space beside the icon.
  static const CDialogTemplate t{
      .Id = IDD_TIMED_NOTICE,
      .Caption = "Netcrane QIV",
      .Width = 168,
      .Height = 57,
      .Sections = {{.Rows = {{.Controls = {{static_cast<int>(IDI_TIMED_NOTICE), K::Icon, "information"},
                                           {IDC_TIMED_NOTICE_TEXT, K::Label, "", 0,
                                            kWrap | kCentre | kStretch}}},
                             {.Controls = {{IDCANCEL, K::PushButton, "Cancel"}}, .Buttons = true}}}},
  };
  return t;
}
