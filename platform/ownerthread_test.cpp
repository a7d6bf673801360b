/*
 * Runs the check on the owning thread and on a copy's own thread; where NETCRANE_THREAD_CHECKS is
 * defined, a foreign thread must end the process with the assert's message.
 */
#include "platform/ownerthread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(OwnerThread, TheOwningThreadAndACopysThreadPass) {
  COwnerThread owner;
  owner.Check();
  std::thread([&] {
    const COwnerThread copy(owner);  // a copy belongs to the thread that makes it
    copy.Check();
  }).join();
}

#if defined(NETCRANE_THREAD_CHECKS)
TEST(OwnerThreadDeathTest, AnotherThreadStopsADebugBuild) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  COwnerThread owner;
  EXPECT_DEATH(std::thread([&] { owner.Check(); }).join(), "does not own");
}
#endif

}  // namespace
