#include "platform/ui/window.h"

#include <atomic>

namespace {
std::atomic<CUiWindow*> g_MainWindow{nullptr};
}  // namespace

CUiWindow* GetMainUiWindow() { return g_MainWindow.load(); }
void SetMainUiWindow(CUiWindow* window) { g_MainWindow.store(window); }
