// How a command shows one of the program's modal dialogs. The window brings
// a runner that renders the dialog over the dialog object's members and
// gives IDOK or IDCANCEL; without a window the headless runner answers
// IDCANCEL for every dialog, so nothing changes and nothing waits. A test
// puts in a runner of its own that plays the user.
// User-interface thread only.
#pragma once

#include "platform/types.h"
#include "resources/ids.h"

class CDialog;
class CPropertySheet;
class CStartAddressDlg;
class CPropSheet;

class CDialogRunner {
 public:
  virtual ~CDialogRunner() = default;
  // Any dialog over its template: IDOK, IDCANCEL or what its logic ended
  // it with.
  virtual int RunDialog(CDialog&) { return IDCANCEL; }
  // A property sheet or wizard over its pages.
  virtual int RunSheet(CPropertySheet&) { return IDCANCEL; }
  // The Starting Address Properties dialog over the object's members; by
  // default as any dialog.
  virtual int RunStartAddressDialog(CStartAddressDlg& dialog);
  // The Project Properties sheet over its pages' values; by default as any
  // sheet.
  virtual int RunPropertySheet(CPropSheet& sheet);
};

// The runner in force (platform/ui/services.h), else the headless one.
CDialogRunner& GetDialogRunner();
