#include "foundation/mutexlock.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

// What another thread gets when it tries the mutex now.
BOOL OtherThreadLocks(CMutexLock& mutex, DWORD timeoutMs) {
  BOOL got = FALSE;
  std::thread other([&] {
    got = mutex.Lock(timeoutMs);
    if (got) mutex.Unlock();
  });
  other.join();
  return got;
}

TEST(MutexLock, RecursiveLocksHoldOutOtherThreadsUntilAllAreReleased) {
  CMutexLock mutex;
  EXPECT_FALSE(mutex.Unlock());  // nothing held
  ASSERT_TRUE(mutex.Lock(0));
  ASSERT_TRUE(mutex.Lock(INFINITE));

  EXPECT_FALSE(OtherThreadLocks(mutex, 0));
  EXPECT_FALSE(OtherThreadLocks(mutex, 30));  // times out

  // Another thread cannot release what this one holds.
  BOOL foreignUnlock = TRUE;
  std::thread([&] { foreignUnlock = mutex.Unlock(); }).join();
  EXPECT_FALSE(foreignUnlock);

  ASSERT_TRUE(mutex.Unlock());
  EXPECT_FALSE(OtherThreadLocks(mutex, 0));  // one lock still held
  ASSERT_TRUE(mutex.Unlock());
  EXPECT_TRUE(OtherThreadLocks(mutex, 0));
  EXPECT_FALSE(mutex.Unlock());
}

TEST(MutexLock, WaiterGetsTheMutexWhenTheHolderReleasesIt) {
  CMutexLock mutex;
  std::promise<void> holding;
  std::promise<void> release;
  std::thread holder([&] {
    mutex.Lock(INFINITE);
    holding.set_value();
    release.get_future().wait();
    mutex.Unlock();
  });
  holding.get_future().wait();
  EXPECT_FALSE(mutex.Lock(0));
  release.set_value();
  EXPECT_TRUE(mutex.Lock(INFINITE));
  EXPECT_TRUE(mutex.Unlock());
  holder.join();
}

TEST(MutexLock, ScopedLockReleasesOnceOnUnlockOrDestruction) {
  CMutexLock mutex;
  {
    CScopedLock scoped(mutex);
    EXPECT_FALSE(OtherThreadLocks(mutex, 0));
  }
  EXPECT_TRUE(OtherThreadLocks(mutex, 0));

  {
    CScopedLock scoped(mutex);
    scoped.Unlock();
    EXPECT_TRUE(OtherThreadLocks(mutex, 0));
    ASSERT_TRUE(mutex.Lock(0));  // held again, by hand
  }
  // The scope's end must not have released the lock taken by hand.
  EXPECT_FALSE(OtherThreadLocks(mutex, 0));
  EXPECT_TRUE(mutex.Unlock());
}

}  // namespace
