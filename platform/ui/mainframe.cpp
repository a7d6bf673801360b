/*
 * Holds one shared message target under a mutex and hands out copies, which callers use unlocked.
 */
#include "platform/ui/mainframe.h"

#include <mutex>

namespace {
std::mutex g_Mutex;
CTargetRef g_MainFrame;
}  // namespace

CTargetRef GetMainFrameTarget() {
  std::lock_guard<std::mutex> lock(g_Mutex);
  return g_MainFrame;
}

void SetMainFrameTarget(const CTargetRef& target) {
  std::lock_guard<std::mutex> lock(g_Mutex);
  g_MainFrame = target;
}
