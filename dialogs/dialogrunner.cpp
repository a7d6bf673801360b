#include "dialogs/dialogrunner.h"

namespace {

CDialogRunner* g_Runner = nullptr;

}  // namespace

CDialogRunner& GetDialogRunner() {
  static CDialogRunner headless;
  return g_Runner != nullptr ? *g_Runner : headless;
}

void SetDialogRunner(CDialogRunner* runner) { g_Runner = runner; }
