/*
 * Supplies the contact details fixed at build time and the layouts of the About and Technical
 * Support boxes. The two sides are not joined here: the support layout calls none of the getters,
 * so the code that runs the dialog has to bring the strings to the controls by their ids. Both
 * layouts are made once and returned by reference.
 */
#include "resources/support.h"

#include "resources/dialogs.h"
#include "resources/ids.h"

// The value is compiled in, so a changed setting takes effect only after this file is rebuilt.
const char* GetSupportWebAddress() { return NETCRANE_SUPPORT_URL; }
const char* GetSupportMailAddress() { return NETCRANE_SUPPORT_MAIL; }
const char* GetSupportPostalAddress() { return NETCRANE_SUPPORT_POSTAL; }

// With no controls to size the box around, Width and Height alone describe its area. There is no
// OK or Cancel either, so closing it is up to the window's code.
const CDialogTemplate& AboutTemplate() {
  // No controls: the window paints the picture and the version text.
  static const CDialogTemplate t{.Id = IDD_ABOUT, .Caption = "", .Width = 331, .Height = 177};
  return t;
}

const CDialogTemplate& SupportTemplate() {
  using K = ControlKind;
  // The two buttons, the postal text and the version field have ids of their own because code must
  // reach them; the fixed explanations share id 0. The postal label wraps because its address
  // takes several lines.
  static const CDialogTemplate t{
      .Id = IDD_SUPPORT,
      .Caption = "Technical Support",
      .Width = 314,
      .Height = 143,
      .Sections =
          {
              {.Rows =
                   {
                       {.Controls = {{0, K::Label,
                                      "Online help and FAQ information is available 24 hours a day, 7 days "
                                      "a week at the Corrigan Ludford website.  Click the button below to "
                                      "launch our site in your browser.",
                                      0, kWrap | kStretch}}},
                       {.Controls = {{IDC_SUPPORT_WEB, K::PushButton, "", 0, kStretch}}},
                       {.Controls = {{0, K::Label,
                                      "If you have specific comments, questions, or suggestions, please feel "
                                      "free to ask us.  Click the button below to send us email.",
                                      0, kWrap | kStretch}}},
                       {.Controls = {{IDC_SUPPORT_MAIL, K::PushButton, "", 0, kStretch}}},
                       {.Controls = {{0, K::Label, "You can also post us regular mail at:"},
                                     {IDC_SUPPORT_POSTAL, K::Label, "", 0, kWrap | kStretch}}},
                       {.Controls = {{0, K::Label, "Please mention this version and build number:"}}},
                       {.Controls = {{IDC_SUPPORT_VERSION, K::ReadOnlyEdit, "", 0, kCentre | kStretch}}},
                   }},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}}, .Buttons = true}}},
          },
  };
  return t;
}
