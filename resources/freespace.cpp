/*
 * Describes, as one constant table, the box that asks how many megabytes must stay free on disk
 * for a project to go on running.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// The template only tells the user that zero turns the check off; code that reads IDC_FREE_SPACE
// has to treat 0 as no limit, not as a limit of zero megabytes.
const CDialogTemplate& FreeSpaceTemplate() {
  using K = ControlKind;
  constexpr int kLimitWidth = 40;
  // The sentence's two lines are two labels, so the field follows its first
  // line ("... drops below [24] megabytes.").
  static const CDialogTemplate t{
      .Id = IDD_FREE_SPACE,
      .Caption = "Free Space Limit",
      .Width = 363,
      .Height = 58,
      .Sections =
          {
              {.Rows = {{.Controls = {{0, K::Label,
                                       "Stop running the project if the amount of free space on disk drops "
                                       "below"},
                                      {IDC_FREE_SPACE, K::DigitsEdit, "", 0, 0, kLimitWidth},
                                      {0, K::Label, "megabytes.", 0, kStretch}}},
                        {.Controls = {{0, K::Label, "(Enter zero to disable free space checking.)", 0,
                                       kStretch}}}}},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
  };
  return t;
}
