/*
 * Supplies the default answers to what a run asks of its surroundings, such as clocks, disk space
 * and scan threads, and lets GetRunHost choose between the host that was set and a fallback built
 * on first use.
 */
#include "engine/runhost.h"

#include "engine/jobdone.h"
#include "scanning/pagescanner.h"

#include <chrono>

#include "foundation/files.h"
#include "platform/socket.h"

CTimeStamp CEngineClock::Now() const { return CTimeStamp::GetCurrentTime(); }

DWORD CEngineClock::TickCount() const {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Keeps the low 32 bits, which wrap after about 49.7 days; an unsigned difference of two counts
  // stays right across one wrap.
  return static_cast<DWORD>(ms.count());
}

// The leading :: picks the global function; without it the method would call itself without end.
DWORD CEngineClock::MonotonicSeconds() const { return ::MonotonicSeconds(); }

std::uint64_t CRunHost::GetFreeSpace(const char* folder) { return GetDiskFreeSpace64(folder); }

const CEngineClock& CRunHost::GetClock() {
  static const CEngineClock clock;
  return clock;
}

CByteString CRunHost::GetProbeAddress(int which) {
  return CByteString(kDefaultProbeAddresses[which == 0 ? 0 : 1]);
}

namespace {

// Workers of whichever loop the calling thread runs.
class CCurrentLoopStarter : public CThreadStarter {
 public:
  BOOL Start(std::function<void()> work) override {
    CMessageLoop* loop = CMessageLoop::Current();
    // A thread without a message loop cannot start workers and gets FALSE.
    return loop ? loop->BeginWorker(std::move(work)) : FALSE;
  }
};

}  // namespace

CThreadStarter* CRunHost::GetScanStarter() {
  static CCurrentLoopStarter starter;
  return &starter;
}

namespace {

CRunHost* g_pRunHost = nullptr;

}  // namespace

CRunHost& GetRunHost() {
  static CRunHost fallback;
  return g_pRunHost ? *g_pRunHost : fallback;
}

void SetRunHost(CRunHost* host) { g_pRunHost = host; }
