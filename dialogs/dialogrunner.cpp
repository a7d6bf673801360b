/*
 * Chooses the dialog runner in force and sends the two specific dialogs through the general
 * virtual run methods.
 */
#include "dialogs/dialogrunner.h"

#include "dialogs/propsheet.h"
#include "dialogs/startaddressdlg.h"
#include "platform/ui/services.h"

CDialogRunner& GetDialogRunner() {
  static CDialogRunner headless;
  // Looked up on each call, so a runner installed later takes effect.
  CDialogRunner* runner = GetUiServices().Dialogs;
  return runner != nullptr ? *runner : headless;
}

int CDialogRunner::RunStartAddressDialog(CStartAddressDlg& dialog) { return RunDialog(dialog); }

int CDialogRunner::RunPropertySheet(CPropSheet& sheet) { return RunSheet(sheet); }
