/*
 * Answers questions about a template by walking its sections, rows and controls.
 * ControlsInTabOrder flattens that tree, and both radio group queries run over the flat list, so
 * tab order, not layout, decides which buttons belong together. The control pointers handed out
 * point into the template's own vectors and hold only while those are unchanged.
 */
#include "resources/dialogtemplate.h"

#include <algorithm>

#include "resources/dialogs.h"

bool IsEditKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit:
    case ControlKind::PasswordEdit:
    case ControlKind::DigitsEdit:
    case ControlKind::MultiLineEdit:
    case ControlKind::ReadOnlyEdit:
      return true;
    default:
      return false;
  }
}

const CControlTemplate* CDialogTemplate::Find(int id) const {
  // Unnamed statics share id 0, so it can name no single control.
  if (id == 0) return nullptr;
  for (const CSectionTemplate& section : Sections)
    for (const CRowTemplate& row : section.Rows)
      for (const CControlTemplate& control : row.Controls)
        if (control.Id == id) return &control;
  return nullptr;
}

std::vector<const CControlTemplate*> CDialogTemplate::ControlsInTabOrder() const {
  std::vector<const CControlTemplate*> layout;
  for (const CSectionTemplate& section : Sections)
    for (const CRowTemplate& row : section.Rows)
      for (const CControlTemplate& control : row.Controls) layout.push_back(&control);
  if (TabOrder.empty()) return layout;
  // The listed controls in their order, then the named ones left out, in
  // layout order; unnamed statics take no focus and are left out.
  std::vector<const CControlTemplate*> ordered;
  // An id that no control has is skipped silently; one listed twice is added twice.
  for (int id : TabOrder)
    if (const CControlTemplate* c = Find(id)) ordered.push_back(c);
  for (const CControlTemplate* c : layout)
    if (c->Id != 0 && std::find(ordered.begin(), ordered.end(), c) == ordered.end()) ordered.push_back(c);
  return ordered;
}

std::vector<int> CDialogTemplate::RadioGroup(int firstId) const {
  std::vector<int> group;
  bool inGroup = false;
  for (const CControlTemplate* c : ControlsInTabOrder()) {
    if (!inGroup) {
      if (c->Id == firstId && c->Kind == ControlKind::RadioButton && (c->Style & kGroupStart)) {
        inGroup = true;
        group.push_back(c->Id);
      }
      continue;
    }
    // Unnamed statics between the buttons do not end the group.
    if (c->Id == 0 && c->Kind == ControlKind::Label) continue;
    // A second kGroupStart ends the group as surely as another kind of control does.
    if (c->Kind != ControlKind::RadioButton || (c->Style & kGroupStart)) break;
    group.push_back(c->Id);
  }
  return group;
}

// Keeps the latest group's first button while walking. A radio button before any kGroupStart, a
// control of another kind and an unknown id all give 0.
int CDialogTemplate::RadioGroupOf(int id) const {
  int first = 0;
  for (const CControlTemplate* c : ControlsInTabOrder()) {
    if (c->Id == 0 && c->Kind == ControlKind::Label) continue;
    if (c->Kind != ControlKind::RadioButton)
      first = 0;
    else if (c->Style & kGroupStart)
      first = c->Id;
    // Tested after first is updated, so a group's first button gives its own id.
    if (c->Id == id) return first;
  }
  return 0;
}

std::string StripMnemonic(std::string_view caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&';
      // Steps over the character after the '&' too, so the second half of "&&" is not read as a
      // new mark: "&&a &b" gives "&a b". A lone '&' at the end is dropped.
      ++i;
      if (i < caption.size() && caption[i] != '&') out += caption[i];
      continue;
    }
    out += caption[i];
  }
  return out;
}

char MnemonicOf(std::string_view caption) {
  // Written as i + 1 because size() - 1 would wrap round for an empty caption.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return caption[i + 1];
  }
  return 0;
}

// The first match wins, so ids must be unique across the list.
const CDialogTemplate* FindDialogTemplate(unsigned int id) {
  for (const CDialogTemplate* t : AllDialogTemplates())
    if (t->Id == id) return t;
  return nullptr;
}
