/*
 * Lays out the proxy settings dialog as constant data: one section of rows for the address, port
 * and login, and a second for the buttons. The table is made once and handed out by reference on
 * each call, so a caller may keep the reference but cannot change the layout through it.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

const CDialogTemplate& ProxyTemplate() {
  using K = ControlKind;
  constexpr int kPortWidth = 30;
  // The access letters C, A, P, n and w are marked once each, so a new label needs another letter.
  // The labels share id 0 and cannot be told apart by id.
  static const CDialogTemplate t{
      .Id = IDD_PROXY,
      .Caption = "Proxy Server",
      .Width = 228,
      .Height = 97,
      .Sections =
          {
              {.Rows = {{.Controls = {{IDC_PROXY_USE, K::CheckBox,
                                       "&Connect to the Internet through this proxy server:"}}},
                        {.Controls = {{0, K::Label, "&Address:"},
                                      {IDC_PROXY_ADDRESS, K::Edit},
                                      {0, K::Label, "&Port:"},
                                      {IDC_PROXY_PORT, K::DigitsEdit, "", 0, 0, kPortWidth}}},
                        {.Controls = {{0, K::Label, "If your proxy requires a password, enter it here:", 0,
                                       kWrap | kStretch}}},
                        {.Controls = {{0, K::Label, "Proxy Accou&nt"}, {IDC_PROXY_ACCOUNT, K::Edit}}},
                        {.Controls = {{0, K::Label, "Proxy Pass&word"},
                                      {IDC_PROXY_PASSWORD, K::PasswordEdit}}}}},
              {.Rows = {{.Controls = {{IDC_PROXY_AUTOCONFIGURE, K::PushButton, "Autoconfigure"},
                                      {IDOK, K::DefaultButton, "OK"},
                                      {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
  };
  return t;
}
