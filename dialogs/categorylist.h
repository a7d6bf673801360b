// The list of file categories that a project retrieves in the "only files
// of the types listed" mode: sixteen slots, each a text "name TAB patterns"
// of at most 63 characters with a minimum and a maximum size in kilobytes
// (0: none). The used slots are the first ones, without gaps.
//
// CCategoryList drives a list view of a page (the Project Properties
// sheet's File Retrieval page, the wizard's file-types step) over the
// page's own copy of the slots: the four columns, the Add button's menu of
// built-in categories and "User defined...", Edit (button and double click)
// through the Edit File Type dialog, and Delete (button and key). Nothing
// reaches the project before the page's owner copies the slots back.
// User-interface thread only.
#pragma once

#include "dialogs/dialog.h"
#include "model/properties.h"
#include "platform/types.h"

inline constexpr const char* kCategoriesFullText = "You cannot add more file type categories to the project.";

// The page's copy of the slots.
struct CCategorySlots {
  char (*Types)[kFileTypeWidth] = nullptr;  // kFileTypeCount texts
  DWORD* MinKB = nullptr;
  DWORD* MaxKB = nullptr;
  int* Count = nullptr;
};

class CCategoryList {
 public:
  CCategoryList(CDialog& page, int listId, int addButtonId, CCategorySlots slots)
      : m_Page(page), m_ListId(listId), m_AddId(addButtonId), m_Slots(slots) {}

  // The columns and a row for each used slot; the count becomes the rows'.
  void Fill();
  // The Add button: the category menu below it, then its command.
  void OnAdd();
  // A command of the category menu: a built-in category or "User defined...".
  void OnCategoryCommand(unsigned int command);
  // Edit... or a double click: the selected row in the Edit File Type dialog.
  void OnEdit();
  // Delete or the Delete key: the selected row goes, the slots after it move up.
  void OnDelete();

  // The stored text of a built-in category's command; null for others.
  static const char* BuiltInText(unsigned int command);

 private:
  BOOL IsFull();
  // Opens the Edit File Type dialog on the slot; add: a new row on OK.
  void EditSlot(int slot, BOOL add);
  void ShowRow(int slot);
  CDialogControls& Controls() { return *m_Page.GetControls(); }

  CDialog& m_Page;
  int m_ListId;
  int m_AddId;
  CCategorySlots m_Slots;
};
