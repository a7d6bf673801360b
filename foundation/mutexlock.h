// A recursive mutex with a time-out, and a scope that holds it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/types.h"

class CMutexLock {
 public:
  CMutexLock() = default;
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;
  // Whatever this object still holds ends with it; no thread may be
  // waiting for it then.
  ~CMutexLock() = default;

  // Waits at most timeoutMs (INFINITE: no limit, 0: no wait). The thread
  // that holds the mutex may lock it again; each lock needs its unlock.
  BOOL Lock(DWORD timeoutMs = INFINITE);
  // Releases one lock of the calling thread; FALSE when it holds none.
  BOOL Unlock();

 private:
  std::mutex m_guard;
  std::condition_variable m_released;
  std::thread::id m_owner;
  UINT m_count = 0;  // locks taken by m_owner and not released
};

// Locks with an unbounded wait for its lifetime, or until Unlock.
class CScopedLock {
 public:
  explicit CScopedLock(CMutexLock& mutex) : m_mutex(&mutex) { m_mutex->Lock(INFINITE); }
  CScopedLock(const CScopedLock&) = delete;
  CScopedLock& operator=(const CScopedLock&) = delete;
  ~CScopedLock() { Unlock(); }

  void Unlock() {
    if (m_mutex) m_mutex->Unlock();
    m_mutex = nullptr;
  }

 private:
  CMutexLock* m_mutex;
};
