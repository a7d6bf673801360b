/*
 * Builds a recursive lock from a count, an owner and a plain mutex held just long enough to guard
 * them; waiters sleep on a condition variable until the count is zero.
 */
#include "foundation/mutexlock.h"

#include <chrono>

BOOL CMutexLock::Lock(DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(m_guard);
  std::thread::id me = std::this_thread::get_id();
  if (m_count > 0 && m_owner == me) {
    ++m_count;
    return TRUE;
  }
  auto free = [&] { return m_count == 0; };
  if (timeoutMs == INFINITE)
    m_released.wait(guard, free);
  else if (!m_released.wait_for(guard, std::chrono::milliseconds(timeoutMs), free))
    return FALSE;
  m_owner = me;
  m_count = 1;
  return TRUE;
}

BOOL CMutexLock::Unlock() {
  std::lock_guard<std::mutex> guard(m_guard);
  if (m_count == 0 || m_owner != std::this_thread::get_id()) return FALSE;
  if (--m_count == 0) {
    m_owner = std::thread::id();
    // One waiter is enough, since one thread can take it.
    m_released.notify_one();
  }
  return TRUE;
}
