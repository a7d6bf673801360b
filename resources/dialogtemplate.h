// Dialog templates: what a dialog holds, as data. One template serves the
// headless control set of the tests and the window's renderer, so a dialog's
// logic that names a control the template lacks fails in a test.
//
// A template is the dialog's caption and size in dialog units (a quarter of
// the font's average character width, an eighth of its height) and its
// controls, laid out top to bottom in sections: a section is a group box
// with a caption, or a plain run of rows without a frame. A row is a line
// of controls from left to right ("&Explore up to", [field], "links away
// ..."); a row marked Buttons is the dialog's button row at its bottom.
//
// Tab order is the order the controls appear in the sections, row by row,
// unless TabOrder lists the ids in another order (named controls it leaves
// out follow in layout order; unnamed statics are then left out). A label whose caption has an '&' mnemonic
// is the buddy of the next control of its row, or of the first control of the next row when it ends its row.
// The first radio button of a group carries kGroupStart; the group runs to the next control that is not a
// radio button or that starts another group.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

enum class ControlKind : std::uint8_t {
  Edit,
  PasswordEdit,
  DigitsEdit,     // accepts only the digits 0-9 when typed
  MultiLineEdit,  // wraps, scrolls, Enter makes a new line
  ReadOnlyEdit,   // selectable, not editable
  Label,
  CheckBox,
  RadioButton,
  PushButton,
  DefaultButton,  // the button Enter presses
  GroupBox,       // only as a section's frame (CSectionTemplate::GroupId)
  ListView,       // report style: columns of texts, rows
  ComboList,      // a drop-down list: choose one of its items
  Progress,       // a progress bar
  Icon,           // a picture: the caption names it ("information", or one of resources/icons)
};

// The edit kinds: they take text and report its changes.
bool IsEditKind(ControlKind kind);

// Style bits of a control.
inline constexpr unsigned kGroupStart = 0x1;         // first radio button of a group
inline constexpr unsigned kDisabled = 0x2;           // disabled when the dialog opens
inline constexpr unsigned kHidden = 0x4;             // hidden when the dialog opens
inline constexpr unsigned kReadOnly = 0x8;           // an edit that starts read-only
inline constexpr unsigned kBorderless = 0x10;        // a read-only edit drawn as a label
inline constexpr unsigned kStretch = 0x20;           // takes the row's spare width
inline constexpr unsigned kWrap = 0x40;              // a label that wraps its words
inline constexpr unsigned kCentre = 0x80;            // a label centred in its row
inline constexpr unsigned kRight = 0x100;            // a label right-aligned
inline constexpr unsigned kSingleSelection = 0x200;  // list view
inline constexpr unsigned kNoSortHeader = 0x400;     // list view
inline constexpr unsigned kTitleFont = 0x800;        // a label in the bold 10-point title font

struct CControlTemplate {
  int Id = 0;  // 0: an unnamed static the logic never reaches
  ControlKind Kind = ControlKind::Label;
  const char* Caption = "";  // with its '&' mnemonic ("&&" shows one '&')
  int Limit = 0;             // most characters an edit takes; 0: no limit
  unsigned Style = 0;
  int Width = 0;   // dialog units; 0: what the control needs (edits stretch)
  int Height = 0;  // dialog units, for multi-line edits and list views
};

struct CRowTemplate {
  std::vector<CControlTemplate> Controls;
  int Indent = 0;        // dialog units from the section's left edge
  bool Buttons = false;  // the dialog's button row, right-aligned
};

struct CSectionTemplate {
  const char* GroupCaption = nullptr;  // null: rows without a frame
  int GroupId = 0;                     // the group box's id, when the logic reaches it
  std::vector<CRowTemplate> Rows;
};

struct CDialogTemplate {
  unsigned int Id = 0;  // the dialog resource number
  const char* Caption = "";
  int Width = 0;  // dialog units
  int Height = 0;
  std::vector<CSectionTemplate> Sections;
  std::vector<int> TabOrder;  // empty: layout order
  // One of the program's pictures (resources/icons), framed on the left of
  // the controls; null: none.
  const char* Picture = nullptr;

  // The control with the id, or null.
  const CControlTemplate* Find(int id) const;
  // Every control in tab order (unnamed statics in layout order among them).
  std::vector<const CControlTemplate*> ControlsInTabOrder() const;
  // The radio buttons of the group that begins with `firstId`, in order;
  // empty when firstId is no group's first radio button.
  std::vector<int> RadioGroup(int firstId) const;
  // The radio group the button belongs to (its first button's id), or 0.
  int RadioGroupOf(int id) const;
};

// The caption without its mnemonic marks ("&&" gives '&'), and the mnemonic
// letter (0 when there is none).
std::string StripMnemonic(std::string_view caption);
char MnemonicOf(std::string_view caption);

// The template of a dialog resource, or null when there is none. The
// templates are built once, on first use, and never change.
const CDialogTemplate* FindDialogTemplate(unsigned int id);
// Every template, for the checks that hold for all of them.
std::vector<const CDialogTemplate*> AllDialogTemplates();
