/*
 * Describes the properties dialog of a starting address as one constant table, made once and
 * shared by later calls. Its sections hold the address and title, the limits of the exploration,
 * the login and the closing buttons. The rows give the arrangement on screen, while a separate
 * TabOrder list gives the keyboard order, so a control that is added, moved or removed has to be
 * considered in both places.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// The five boundary buttons are one choice, which is why only the first carries kGroupStart; the
// flag on a later one would split the choice in two. The fourth button shares its row with a depth
// field and a read-only text.
const CDialogTemplate& StartAddressTemplate() {
  using K = ControlKind;
  // Shared by both depth fields, so the one after "Explore up to" and the one after "or up to"
  // keep the same width.
  constexpr int kDepthWidth = 28;
  // TabOrder departs from the rows in one place. The rows run BOUNDARY3, EXTERNAL_DEPTH,
  // EXTERNAL_LABEL, BOUNDARY4; TabOrder puts BOUNDARY4 straight after BOUNDARY3 and the other two
  // behind it. The five radio buttons thus stay neighbours, as a dialog's radio group is a run of
  // consecutive controls. Labels with id 0 are absent, since that id does not name a single
  // control.
  static const CDialogTemplate t{
      .Id = IDD_START_ADDRESS,
      .Caption = "Starting Address Properties",
      .Width = 306,
      .Height = 267,
      .Sections =
          {
              {.Rows = {{.Controls = {{0, K::Label, "&URL:"}, {IDC_START_URL, K::Edit, "", 0, kReadOnly}}},
                        {.Controls = {{0, K::Label, "&Title:"}, {IDC_START_TITLE, K::Edit, "", 128}}}}},
              {.GroupCaption = "Exploration Depth and Boundaries",
               .Rows =
                   {
                       {.Controls = {{0, K::Label, "&Explore up to"},
                                     {IDC_START_DEPTH, K::DigitsEdit, "", 0, 0, kDepthWidth},
                                     {IDC_START_DEPTH_LABEL, K::Label,
                                      "links away from this URL on the starting server,", 0, kStretch}}},
                       {.Controls = {{IDC_START_BOUNDARY0, K::RadioButton, "Radio1", 0, kGroupStart}},
                        .Indent = 8},
                       {.Controls = {{IDC_START_BOUNDARY1, K::RadioButton, "Radio2"}}, .Indent = 8},
                       {.Controls = {{IDC_START_BOUNDARY2, K::RadioButton, "Radio3"}}, .Indent = 8},
                       {.Controls = {{IDC_START_BOUNDARY3, K::RadioButton, "or up to"},
                                     {IDC_START_EXTERNAL_DEPTH, K::DigitsEdit, "", 0, 0, kDepthWidth},
                                     {IDC_START_EXTERNAL_LABEL, K::ReadOnlyEdit, "", 0,
                                      kBorderless | kStretch}},
                        .Indent = 8},
                       {.Controls = {{IDC_START_BOUNDARY4, K::RadioButton,
                                      "or anywhere else, but only wth URLs matching the Inclusions listed "
                                      "below"}},
                        .Indent = 8},
                       {.Controls =
                            {{0, K::Label,
                              "Inclusions:  URLs matching these strings are also in-bounds (enter one "
                              "or more expressions separated by semicolons; you may use * and ? as "
                              "wildcards):",
                              0, kWrap | kStretch}}},
                       {.Controls = {{IDC_START_INCLUSIONS, K::Edit}}},
                       {.Controls = {{0, K::Label,
                                      "Aliases:  The server for this address may go by other names.  If so, "
                                      "enter one or more server name aliases here, separated by semicolons:",
                                      0, kWrap | kStretch}}},
                       {.Controls = {{IDC_START_ALIASES, K::Edit}}},
                   }},
              {.GroupCaption = "Authentication",
               .Rows = {{.Controls = {{0, K::Label, "A&ccount:"},
                                      {IDC_ACCOUNT, K::Edit, "", 30},
                                      {0, K::Label, "Pass&word:"},
                                      {IDC_PASSWORD, K::PasswordEdit, "", 30}}}}},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
      .TabOrder = {IDC_START_URL, IDC_START_TITLE, IDC_START_DEPTH, IDC_START_DEPTH_LABEL,
                   IDC_START_BOUNDARY0, IDC_START_BOUNDARY1, IDC_START_BOUNDARY2, IDC_START_BOUNDARY3,
                   IDC_START_BOUNDARY4, IDC_START_EXTERNAL_DEPTH, IDC_START_EXTERNAL_LABEL,
                   IDC_START_INCLUSIONS, IDC_START_ALIASES, IDC_ACCOUNT, IDC_PASSWORD, IDOK, IDCANCEL},
  };
  return t;
}
