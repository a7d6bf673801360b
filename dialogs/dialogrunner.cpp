#include "dialogs/dialogrunner.h"

#include "dialogs/startaddressdlg.h"

namespace {

CDialogRunner* g_Runner = nullptr;

}  // namespace

CDialogRunner& GetDialogRunner() {
  static CDialogRunner headless;
  return g_Runner != nullptr ? *g_Runner : headless;
}

void SetDialogRunner(CDialogRunner* runner) { g_Runner = runner; }

int CDialogRunner::RunStartAddressDialog(CStartAddressDlg& dialog) { return RunDialog(dialog); }
