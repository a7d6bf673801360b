/*
 * Describes, as one constant table built on the first call, the small box in which the user names
 * a file type, lists its filename patterns and sets a minimum and maximum size in kilobytes.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// An & marks the letter that works with Alt; M belongs to Minimum, so Maximum answers to x. The
// labels all share id 0, so code cannot pick one of them out by id.
const CDialogTemplate& EditFileTypeTemplate() {
  using K = ControlKind;
  // Shared by both size fields so that their boxes stay equally wide.
  constexpr int kSizeWidth = 40;
  static const CDialogTemplate t{
      .Id = IDD_EDIT_FILE_TYPE,
      .Caption = "Edit File Type",
      .Width = 251,
      .Height = 101,
      .Sections =
          {
              {.Rows = {{.Controls = {{0, K::Label, "Enter a short &descriptive string for this type:", 0,
                                       kStretch}}},
                        {.Controls = {{IDC_FILETYPE_NAME, K::Edit, "", 12, 0, 60},
                                      {0, K::Label, "", 0, kStretch}}},
                        {.Controls = {{0, K::Label,
                                       "Enter one or more DOS-style filename &patterns, separated by "
                                       "semicolons:",
                                       0, kWrap | kStretch}}},
                        {.Controls = {{IDC_FILETYPE_PATTERNS, K::Edit, "", 50}}},
                        {.Controls = {{0, K::Label, "&Minimum size:"},
                                      {IDC_FILETYPE_MINIMUM, K::Edit, "", 0, 0, kSizeWidth},
                                      {0, K::Label, "kilobytes", 0, kStretch}}},
                        {.Controls = {{0, K::Label, "Ma&ximum size:"},
                                      {IDC_FILETYPE_MAXIMUM, K::Edit, "", 0, 0, kSizeWidth},
                                      {0, K::Label, "kilobytes", 0, kStretch}}}}},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
  };
  return t;
}
