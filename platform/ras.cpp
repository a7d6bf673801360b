/*
 * Answers the dial-up service: null until a test installs its own, held in an atomic pointer so
 * threads can read it without a lock.
 */
#include "platform/ras.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<CRasLibrary*> g_TestLibrary{nullptr};
}  // namespace

void CRasLibrary::Pause(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

CRasLibrary* LoadRasLibrary() {
  // No remote-access service exists on this platform.
  return g_TestLibrary.load();
}

void SetRasLibraryForTesting(CRasLibrary* library) { g_TestLibrary.store(library); }
