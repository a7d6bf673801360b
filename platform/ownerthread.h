// The thread that owns an object whose data is "user-interface thread
// only": the one that made it (or copied it). Debug builds
// (NETCRANE_THREAD_CHECKS) assert at the object's public entry points that
// matter that they run on it; other builds check nothing.
#pragma once

#include <cassert>
#include <thread>

// The check itself, for an owner kept as a thread id.
inline void CheckOwnerThread([[maybe_unused]] std::thread::id owner) {
#if defined(NETCRANE_THREAD_CHECKS)
  assert(std::this_thread::get_id() == owner && "called from a thread that does not own the object");
#endif
}

class COwnerThread {
 public:
  COwnerThread() = default;
  // A copy belongs to the thread that makes it.
  COwnerThread(const COwnerThread&) {}
  COwnerThread& operator=(const COwnerThread&) { return *this; }

  void Check() const { CheckOwnerThread(m_Owner); }

 private:
  std::thread::id m_Owner = std::this_thread::get_id();
};
