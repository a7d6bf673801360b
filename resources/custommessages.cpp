/*
 * Describes, as data, a dialog with four exclusive options and a field for each. The fields stand
 * between the radio buttons on screen, while TabOrder puts the buttons side by side. RadioGroup
 * and RadioGroupOf walk the tab order, so that list is what makes the four buttons one group. The
 * template is built on the first call and then shared.
 */
#include "resources/dialogs.h"
#include "resources/ids.h"

// Labels with id 0 are fixed text: Find returns null for 0, and with a TabOrder given they are
// left out of the tab order. A control that the logic must reach needs an id of its own.
const CDialogTemplate& CustomMessagesTemplate() {
  using K = ControlKind;
  // In dialog units; sets each option's field and note in from its button.
  constexpr int kIndent = 12;
  // Goes into Height, the seventh value of the message field; the zeros before it are Limit, Style
  // and Width.
  constexpr int kMessageHeight = 40;
  // Only option 0 carries kGroupStart; on a later option it would start a second group. Without
  // TabOrder the group would end at once: the product field follows option 0 in the layout, so
  // RadioGroup(IDC_MESSAGE_OPTION0) would give that one button and RadioGroupOf would give 0 for
  // the other three. A named control added to the rows but not to TabOrder comes last, after
  // Cancel.
  static const CDialogTemplate t{
      .Id = IDD_CUSTOM_MESSAGES,
      .Caption = "Custom Messaging Options",
      .Width = 307,
      .Height = 238,
      .Sections =
          {
              {.Rows =
                   {
                       {.Controls =
                            {{0, K::Label,
                              "You can specify here how you would like Netcrane QIV to generate "
                              "\"message pages\" for links to files that are not retrieved as part of "
                              "your project.",
                              0, kWrap | kStretch}}},
                       {.Controls = {{0, K::Label,
                                      "NOTE that in your project's Properties box, on the Browsing/Mirroring "
                                      "page, the \"Localize Links\" option must be ON, and the option below "
                                      "that, labeled \"Link to a message file...\" must also be enabled, for "
                                      "the options below to take effect.",
                                      0, kWrap | kStretch}}},
                       {.Controls = {{IDC_MESSAGE_OPTION0, K::RadioButton,
                                      "Option 1:  Write normal message pages, using this product name:", 0,
                                      kGroupStart}}},
                       {.Controls = {{IDC_MESSAGE_PRODUCT, K::Edit}}, .Indent = kIndent},
                       {.Controls = {{IDC_MESSAGE_OPTION1, K::RadioButton,
                                      "Option 2:  Relink all missing links to this ABSOLUTE address:"}}},
                       {.Controls = {{IDC_MESSAGE_ADDRESS, K::Edit}}, .Indent = kIndent},
                       {.Controls =
                            {{0, K::Label,
                              "(For this option to work, you must provide a web page at this absolute "
                              "address.)",
                              0, kWrap | kStretch}},
                        .Indent = kIndent},
                       {.Controls = {{IDC_MESSAGE_OPTION2, K::RadioButton,
                                      "Option 3:  Relink all missing links to this file:"}}},
                       {.Controls = {{IDC_MESSAGE_FILE, K::Edit}}, .Indent = kIndent},
                       {.Controls =
                            {{0, K::Label,
                              "(For this option to work, you must place this web page inside the root "
                              "of the project folder.)",
                              0, kWrap | kStretch}},
                        .Indent = kIndent},
                       {.Controls = {{IDC_MESSAGE_OPTION3, K::RadioButton,
                                      "Option 4:  Use this message in place of all others (use $url for "
                                      "destination url):"}}},
                       {.Controls = {{IDC_MESSAGE_TEXT, K::MultiLineEdit, "", 0, 0, 0, kMessageHeight}},
                        .Indent = kIndent},
                   }},
              {.Rows = {{.Controls = {{IDOK, K::DefaultButton, "OK"}, {IDCANCEL, K::PushButton, "Cancel"}},
                         .Buttons = true}}},
          },
      // The four options are one group of buttons; each field follows in
      // the order of its option (only the chosen option's field is enabled).
      .TabOrder = {IDC_MESSAGE_OPTION0, IDC_MESSAGE_OPTION1, IDC_MESSAGE_OPTION2, IDC_MESSAGE_OPTION3,
                   IDC_MESSAGE_PRODUCT, IDC_MESSAGE_ADDRESS, IDC_MESSAGE_FILE, IDC_MESSAGE_TEXT, IDOK,
                   IDCANCEL},
  };
  return t;
}
