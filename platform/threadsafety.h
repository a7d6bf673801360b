// Locking that the compiler checks. State shared between threads says what
// guards it (GUARDED_BY), and functions say which locks they need or must
// not hold (REQUIRES, EXCLUDES); clang's -Wthread-safety checks every access
// and every lock at compile time (a CI configuration builds with it and
// -Werror). Other compilers see plain code.
//
// The standard library's mutexes carry no such annotations, so shared state
// is guarded by CMutex or CRecursiveMutex and locked with CLockGuard or
// CUniqueLock. The analysis does not follow a recursive lock taken again
// from within: a function that runs under a recursive mutex and calls
// another operation of the same object calls its REQUIRES form.
#pragma once

#include <mutex>

#if defined(__clang__)
#define NC_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define NC_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) NC_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY NC_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) NC_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) NC_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) NC_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) NC_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) NC_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) NC_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) NC_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS NC_THREAD_ANNOTATION(no_thread_safety_analysis)

class CAPABILITY("mutex") CMutex {
 public:
  void lock() ACQUIRE() { m_Mutex.lock(); }
  void unlock() RELEASE() { m_Mutex.unlock(); }
  // For a lock that the analysis cannot see being taken (a wait that an
  // interface hands a std::unique_lock): says that the caller holds it.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}
  std::mutex& Native() { return m_Mutex; }

 private:
  std::mutex m_Mutex;
};

class CAPABILITY("mutex") CRecursiveMutex {
 public:
  void lock() ACQUIRE() { m_Mutex.lock(); }
  void unlock() RELEASE() { m_Mutex.unlock(); }

 private:
  std::recursive_mutex m_Mutex;
};

// Holds the mutex for its scope.
template <class Mutex>
class SCOPED_CAPABILITY CLockGuard {
 public:
  explicit CLockGuard(Mutex& mutex) ACQUIRE(mutex) : m_Mutex(mutex) { m_Mutex.lock(); }
  ~CLockGuard() RELEASE() { m_Mutex.unlock(); }
  CLockGuard(const CLockGuard&) = delete;
  CLockGuard& operator=(const CLockGuard&) = delete;

 private:
  Mutex& m_Mutex;
};

// Holds the mutex for its scope, except between Unlock and Lock; Native()
// is for condition-variable waits, which return with the mutex held.
class SCOPED_CAPABILITY CUniqueLock {
 public:
  explicit CUniqueLock(CMutex& mutex) ACQUIRE(mutex) : m_Lock(mutex.Native()) {}
  ~CUniqueLock() RELEASE() {}
  CUniqueLock(const CUniqueLock&) = delete;
  CUniqueLock& operator=(const CUniqueLock&) = delete;

  void Unlock() RELEASE() { m_Lock.unlock(); }
  void Lock() ACQUIRE() { m_Lock.lock(); }
  std::unique_lock<std::mutex>& Native() { return m_Lock; }

 private:
  std::unique_lock<std::mutex> m_Lock;
};
