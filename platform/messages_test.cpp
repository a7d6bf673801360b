#include "platform/messages.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(Headless, MessageLoopContract, ::testing::Values(LoopDriverFactory([] {
                           return std::make_unique<CHeadlessDriver>();
                         })));

}  // namespace
