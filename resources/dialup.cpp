/*
 * Describes two dial-up dialogs as data: the settings box, where the user picks a connection and
 * when to hang up, and the small status box with a Cancel button. Each function builds its table
 * on the first call and hands out the same constant object from then on. A table lists sections,
 * sections list rows and rows list controls. No window is created and no value is read here; other
 * code reaches the controls through the ids in ids.h.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// The two kGroupStart flags split the radio buttons into independent choices: default or named
// connection, and the three ways to disconnect. A flag on a button in between would cut its group
// in two. Control ids are unique within this box only; 1163, for instance, is also a wizard
// button, so a lookup must start from the right dialog.
const CDialogTemplate& ConnectionsTemplate() {
  using K = ControlKind;
  constexpr int kFieldWidth = 80;
  // Narrower than the other fields because the number of tries is a short run of digits.
  constexpr int kRetriesWidth = 28;
  static const CDialogTemplate t{
      .Id = IDD_CONNECTIONS,
      .Caption = "Connections",
      .Width = 273,
      .Height = 215,
      .Sections =
          {
              {.GroupCaption = "Connecting",
               .Rows =
                   {
                       {.Controls = {{IDC_DIAL_USE_DEFAULT, K::RadioButton,
                                      "Use your &default Internet connection", 0, kGroupStart}}},
                       {.Controls = {{IDC_DIAL_USE_ENTRY, K::RadioButton, "&Use this connection:"},
                                     {IDC_DIAL_ENTRY, K::ComboList, "", 0, kStretch}}},
                       {.Controls = {{0, K::Label, "with these parameters (leave blank for defaults):", 0,
                                      kStretch}},
                        .Indent = 12},
                       {.Controls = {{0, K::Label, "&Account:"},
                                     {IDC_ACCOUNT, K::Edit, "", 40, 0, kFieldWidth},
                                     {0, K::Label, "&Password:"},
                                     {IDC_PASSWORD, K::PasswordEdit, "", 40, 0, kFieldWidth}},
                        .Indent = 12},
                       {.Controls = {{0, K::Label, "Dial &number:"},
                                     {IDC_DIAL_NUMBER, K::Edit, "", 40, 0, kFieldWidth},
                                     {0, K::Label, "&Redial tries:"},
                                     {IDC_DIAL_RETRIES, K::DigitsEdit, "", 4, 0, kRetriesWidth}},
                        .Indent = 12},
                       {.Controls = {{IDC_DIAL_DISCONNECT_OTHERS, K::CheckBox,
                                      "Disconnect all &other open connections before opening this one"}},
                        .Indent = 12},
                       {.Controls = {{IDC_DIAL_RECONNECT, K::CheckBox,
                                      "If the connection is closed prematurely, reconnect automatically"}},
                        .Indent = 12},
                   }},
              {.GroupCaption = "Disconnecting",
               .Rows =
                   {
                       {.Controls = {{IDC_DIAL_NODISCONNECT, K::RadioButton, "Don't d&isconnect", 0,
                                      kGroupStart}}},
                       {.Controls = {{IDC_DIAL_DISCONNECT_DONE, K::RadioButton,
                                      "Disconnect whenever a project is &completed or stopped"}}},
                       {.Controls = {{IDC_DIAL_DISCONNECT_EXIT, K::RadioButton,
                                      "Disconnect when Netcrane QIV &terminates"}}},
                       {.Controls = {{IDC_DIAL_CONFIRM_DISCONNECT, K::CheckBox, "Ask before disconnecting"}}},
                   }},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
  };
  return t;
}

// Cancel is the only button and also the default, so the box can report IDCANCEL but never IDOK.
// The status label has an id of its own, unlike the fixed labels with id 0, so its text can be
// addressed.
const CDialogTemplate& ConnectingTemplate() {
  using K = ControlKind;
  static const CDialogTemplate t{
      .Id = IDD_CONNECTING,
      .Caption = "Connecting...",
      .Width = 162,
      .Height = 50,
      .Sections =
          {
              {.Rows = {{.Controls = {{IDC_CONNECTING_STATUS, K::Label, "Status", 0, kCentre | kStretch}}}}},
              {.Rows = {{.Controls = {{IDCANCEL, K::DefaultButton, "Cancel"}}, .Buttons = true}}},
          },
  };
  return t;
}
