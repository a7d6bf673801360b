#include "platform/messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/messages_contract_test.h"

namespace {

TEST(Messages, FrameworkIdleResultIsTrueOnlyForCountZero) {
  CIdleHandler framework;
  for (LONG count : {0, 1, 2, 100}) {
    EXPECT_EQ(framework.OnIdle(count), count == 0 ? TRUE : FALSE) << count;
  }
}

// The headless driver, counting its wakes and telling when the loop waits.
class CWaitWatch : public CHeadlessDriver {
 public:
  void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) override {
    m_waits.fetch_add(1);
    m_waits.notify_all();
    CHeadlessDriver::Wait(lock, deadline);
  }
  void Wake() override {
    m_wakes.fetch_add(1);
    CHeadlessDriver::Wake();
  }
  int Wakes() const { return m_wakes.load(); }
  void WaitForAWait(int seen) const {
    for (int now = m_waits.load(); now <= seen; now = m_waits.load()) m_waits.wait(now);
  }
  int Waits() const { return m_waits.load(); }

 private:
  std::atomic<int> m_waits{0};
  std::atomic<int> m_wakes{0};
};

// An unhurried send wakes a waiting loop only when the loop would not look
// at its queue within the delay by itself; either way it is handled, in
// order with the messages around it.
TEST(Messages, UnhurriedSendWakesOnlyALoopThatWouldWaitLonger) {
  constexpr UINT kReport = WM_USER + 10;
  constexpr UINT kDone = WM_USER + 11;
  struct Case {
    const char* name;
    UINT timerMs;  // 0 for none
    DWORD delayMs;
    bool wakes;
  };
  const Case cases[] = {
      {"no timer", 0, 250, true},
      {"a timer due after the delay", 60000, 250, true},
      {"a timer due within the delay", 50, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<CWaitWatch>();
    CWaitWatch& watch = *owned;
    CMessageLoop loop(std::move(owned));
    std::vector<UINT> handled;
    CFunctionTarget target(loop, [&](UINT message, WPARAM, LPARAM) -> LRESULT {
      if (message != WM_TIMER) handled.push_back(message);
      return 0;
    });
    if (c.timerMs != 0) {
      ASSERT_TRUE(target.SetTimer(1, c.timerMs));
    }
    const CTargetRef handle = target.GetHandle();
    const int waits = watch.Waits();
    int wakesBefore = -1, wakesAfter = -1;
    ASSERT_TRUE(loop.BeginWorker([&, handle] {
      watch.WaitForAWait(waits);  // the loop has its lock until it really waits
      wakesBefore = watch.Wakes();
      SendMessageUnhurried(handle, kReport, 0, 0, c.delayMs);
      wakesAfter = watch.Wakes();
      SendMessageTimeout(handle, kDone, 0, 0, 0, nullptr);
    }));
    ASSERT_TRUE(loop.PumpUntil([&] { return handled.size() == 2; }, 20000));
    loop.WaitForWorkers();
    EXPECT_EQ(handled, (std::vector<UINT>{kReport, kDone}));
    EXPECT_EQ(wakesAfter - wakesBefore, c.wakes ? 1 : 0);
  }
}

// Work that must all run at once, queued to threads that sleep, however it
// is queued: every piece needs its own thread woken, and a wake-up lost on
// the way would leave the group waiting for ever (here: until the limit).
TEST(Messages, QueuedWorkReachesEverySleepingThread) {
  constexpr int kThreads = 8;
  CMessageLoop loop;
  auto settle = [&] {
    loop.WaitForWorkers();
    // Long enough for the finished threads to wait for work again.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  // A group of kThreads that meets, or gives up after the limit.
  std::mutex lock;
  std::condition_variable met;
  int arrived = 0, together = 0;
  auto member = [&] {
    std::unique_lock<std::mutex> hold(lock);
    const int group = (++arrived - 1) / kThreads;
    met.notify_all();
    if (met.wait_for(hold, std::chrono::seconds(20), [&] { return arrived >= (group + 1) * kThreads; }))
      ++together;
  };
  auto queue = [&](int count) {
    for (int i = 0; i < count; ++i) EXPECT_TRUE(loop.BeginWorker(member));
  };
  queue(kThreads);  // makes the threads
  settle();
  ASSERT_EQ(together, kThreads);

  struct Case {
    const char* name;
    std::function<void()> queueGroup;
  };
  const Case cases[] = {
      {"all at once from the owner", [&] { queue(kThreads); }},
      {"one at a time from the owner, with pauses",
       [&] {
         for (int i = 0; i < kThreads; ++i) {
           queue(1);
           std::this_thread::sleep_for(std::chrono::milliseconds(2));
         }
       }},
      {"all at once from a worker", [&] { EXPECT_TRUE(loop.BeginWorker([&] { queue(kThreads); })); }},
      {"from two workers and the owner at once",
       [&] {
         EXPECT_TRUE(loop.BeginWorker([&] { queue(3); }));
         EXPECT_TRUE(loop.BeginWorker([&] { queue(3); }));
         queue(kThreads - 6);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = together;
    c.queueGroup();
    ASSERT_TRUE(loop.PumpUntil([&] { return loop.LiveWorkers() == 0; }, 30000));
    EXPECT_EQ(together - before, kThreads);
    settle();
  }
}

// Work goes to the thread that began to wait last: its stack and caches
// are the warmest, and the threads that wait longest are the ones that end.
TEST(Messages, NextWorkGoesToTheThreadThatWaitedLast) {
  CMessageLoop loop;
  std::mutex lock;
  std::vector<std::thread::id> finished;  // in the order the works ended
  std::thread::id next;
  std::latch bothRunning(2);
  std::binary_semaphore firstMayEnd(0), secondMayEnd(0);
  auto work = [&](std::binary_semaphore& mayEnd) {
    bothRunning.arrive_and_wait();
    mayEnd.acquire();
    std::lock_guard<std::mutex> hold(lock);
    finished.push_back(std::this_thread::get_id());
  };
  ASSERT_TRUE(loop.BeginWorker([&] { work(firstMayEnd); }));
  ASSERT_TRUE(loop.BeginWorker([&] { work(secondMayEnd); }));
  bothRunning.wait();
  firstMayEnd.release();
  // Long enough for the first thread to wait for work before the second ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  secondMayEnd.release();
  loop.WaitForWorkers();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(loop.BeginWorker([&] {
    std::lock_guard<std::mutex> hold(lock);
    next = std::this_thread::get_id();
  }));
  loop.WaitForWorkers();
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(next, finished[1]);
}

INSTANTIATE_TEST_SUITE_P(Headless, MessageLoopContract, ::testing::Values(LoopDriverFactory([] {
                           return std::make_unique<CHeadlessDriver>();
                         })));

}  // namespace
