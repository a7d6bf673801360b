// The message loop's contract (platform/messages.h), as one suite that runs
// against every loop driver: platform/messages_test.cpp instantiates it with
// the headless driver, the window's tests with the Qt driver. A test binary
// includes this file once and instantiates MessageLoopContract with a
// factory of its driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "tests/support/function_target.h"

using LoopDriverFactory = std::function<std::unique_ptr<CLoopDriver>()>;

class MessageLoopContract : public ::testing::TestWithParam<LoopDriverFactory> {
 protected:
  std::unique_ptr<CLoopDriver> MakeDriver() const { return GetParam()(); }
};

namespace message_loop_contract {

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPost = WM_USER + 2;
constexpr UINT kLater = WM_USER + 3;

// Counts the wakes of the driver it wraps, so a test can wait until a
// message is queued.
class CWakeWatch : public CLoopDriver {
 public:
  explicit CWakeWatch(std::unique_ptr<CLoopDriver> inner) : m_inner(std::move(inner)) {}
  void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) override {
    m_inner->Wait(lock, deadline);
  }
  void PumpNative() override { m_inner->PumpNative(); }
  void Wake() override {
    m_inner->Wake();
    {
      std::lock_guard<std::mutex> lock(m_lock);
      ++m_wakes;
    }
    m_changed.notify_all();
  }
  void WaitForWakes(int count) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_wakes >= count; });
  }

 private:
  std::unique_ptr<CLoopDriver> m_inner;
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_wakes = 0;
};

TEST_P(MessageLoopContract, OwnerThreadSendRunsAtOnceAheadOfQueuedMessages) {
  CMessageLoop loop(MakeDriver());
  std::vector<WPARAM> handled;
  CFunctionTarget target(loop, [&](UINT, WPARAM wParam, LPARAM) {
    handled.push_back(wParam);
    return static_cast<LRESULT>(wParam * 2);
  });
  CTargetRef handle = target.GetHandle();

  ASSERT_TRUE(PostMessage(handle, kPost, 1));
  EXPECT_EQ(SendMessage(handle, kPing, 2), 4);
  LRESULT result = 0;
  EXPECT_TRUE(SendMessageTimeout(handle, kPing, 3, 0, 0, &result));
  EXPECT_EQ(result, 6);
  EXPECT_EQ(handled, (std::vector<WPARAM>{2, 3}));

  EXPECT_EQ(loop.PumpPending(), 1);
  EXPECT_EQ(handled, (std::vector<WPARAM>{2, 3, 1}));
  EXPECT_EQ(loop.PumpPending(), 0);
}

// 100 workers start together; each alternates posts and sends to one target.
// Every send gets its own answer, every message runs on the owner thread,
// and each worker's messages arrive in the order it sent or posted them.
TEST_P(MessageLoopContract, HundredWorkersSendAndPostAtOnceInOrder) {
  constexpr int kWorkers = 100;
  constexpr int kEach = 20;
  CMessageLoop loop(MakeDriver());
  std::vector<int> next(kWorkers, 0);
  int total = 0;
  int misordered = 0;
  int offThread = 0;
  CFunctionTarget target(loop, [&](UINT, WPARAM worker, LPARAM sequence) {
    if (!loop.IsOwnerThread()) ++offThread;
    if (next[worker] != sequence) ++misordered;
    next[worker] = static_cast<int>(sequence) + 1;
    ++total;
    return static_cast<LRESULT>(worker * 1000 + sequence);
  });
  CTargetRef handle = target.GetHandle();
  std::latch start(kWorkers);
  std::atomic<int> wrongAnswers{0};
  for (int worker = 0; worker < kWorkers; ++worker) {
    ASSERT_TRUE(loop.BeginWorker([&, handle, worker] {
      start.arrive_and_wait();
      for (int sequence = 0; sequence < kEach; ++sequence) {
        if (sequence % 2 == 0) {
          if (!PostMessage(handle, kPost, worker, sequence)) ++wrongAnswers;
        } else if (SendMessage(handle, kPing, worker, sequence) != worker * 1000 + sequence) {
          ++wrongAnswers;
        }
      }
    }));
  }
  EXPECT_GT(loop.LiveWorkers(), 0);
  loop.WaitForWorkers();
  loop.PumpPending();  // posts made after a worker's last send

  EXPECT_EQ(loop.LiveWorkers(), 0);
  EXPECT_EQ(total, kWorkers * kEach);
  EXPECT_EQ(misordered, 0);
  EXPECT_EQ(offThread, 0);
  EXPECT_EQ(wrongAnswers, 0);
}

// A send from a worker arrives while the owner is inside a nested pump; the
// pump serves it. A quit requested meanwhile ends Run only after the nested
// pump has returned, and leaves what is still queued for later.
TEST_P(MessageLoopContract, NestedPumpServesSendsAndCountsDepth) {
  CMessageLoop loop(MakeDriver());
  std::vector<int> depths;
  std::vector<UINT> order;
  bool linkSeen = false;
  std::atomic<LRESULT> answer{0};
  CFunctionTarget target(loop);
  CTargetRef handle = target.GetHandle();
  target.SetHandler([&](UINT message, WPARAM, LPARAM) -> LRESULT {
    order.push_back(message);
    depths.push_back(loop.Depth());
    if (message == kPost) {
      loop.Quit(5);
      EXPECT_TRUE(loop.BeginWorker([&, handle] { answer = SendMessage(handle, kPing); }));
      EXPECT_TRUE(loop.PumpUntil([&] { return linkSeen; }));
      EXPECT_TRUE(PostMessage(handle, kLater));
    } else if (message == kPing) {
      linkSeen = true;
      return 70;
    }
    return 0;
  });

  EXPECT_EQ(loop.Depth(), 0);
  ASSERT_TRUE(PostMessage(handle, kPost));
  EXPECT_EQ(loop.Run(), 5);
  EXPECT_EQ(loop.Depth(), 0);
  EXPECT_EQ(order, (std::vector<UINT>{kPost, kPing}));
  EXPECT_EQ(depths, (std::vector<int>{1, 2}));

  EXPECT_EQ(loop.PumpPending(), 1);  // outside Run a pump is depth 1
  EXPECT_EQ(order.back(), kLater);
  EXPECT_EQ(depths.back(), 1);
  loop.WaitForWorkers();
  EXPECT_EQ(answer, 70);
}

// The owner is busy until the worker's timed send has given up; the message
// is handled afterwards, and the copy it carries is still there.
TEST_P(MessageLoopContract, TimedOutSendIsDeliveredLaterWithItsCopy) {
  // 0 only queues the message; it is delivered all the same.
  for (DWORD timeoutMs : {20u, 0u}) {
    SCOPED_TRACE(timeoutMs);
    CMessageLoop loop(MakeDriver());
    std::promise<void> gaveUp;
    std::shared_future<void> gaveUpSeen = gaveUp.get_future().share();
    std::string seen;
    CFunctionTarget target(loop, [&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      if (message == kPost) gaveUpSeen.wait();
      if (message == kPing) {
        seen = *reinterpret_cast<const std::string*>(wParam);
        loop.Quit();
      }
      return 1;
    });
    CTargetRef handle = target.GetHandle();
    auto report = std::make_shared<const std::string>("Receiving index.htm");
    std::weak_ptr<const std::string> watch = report;
    BOOL delivered = TRUE;
    LRESULT result = -1;

    ASSERT_TRUE(PostMessage(handle, kPost));
    ASSERT_TRUE(loop.BeginWorker([&, handle, report = std::move(report)]() mutable {
      WPARAM wParam = reinterpret_cast<WPARAM>(report.get());
      delivered = SendMessageTimeout(handle, kPing, wParam, 0, timeoutMs, &result, std::move(report));
      gaveUp.set_value();
    }));
    loop.Run();
    loop.WaitForWorkers();

    EXPECT_FALSE(delivered);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, "Receiving index.htm");
    EXPECT_TRUE(watch.expired());
  }
}

TEST_P(MessageLoopContract, ClosedTargetAnswersAtOnceFromEveryThread) {
  struct Operation {
    const char* name;
    std::function<LRESULT(const CTargetRef&)> run;
  };
  const std::vector<Operation> operations = {
      {"send", [](const CTargetRef& target) { return SendMessage(target, kPing, 1, 1); }},
      {"send with time-out",
       [](const CTargetRef& target) {
         LRESULT result = -1;
         BOOL ok = SendMessageTimeout(target, kPing, 1, 1, INFINITE, &result);
         return ok ? LRESULT(100) : result;
       }},
      {"post", [](const CTargetRef& target) { return LRESULT(PostMessage(target, kPost)); }},
  };
  CMessageLoop loop(MakeDriver());
  int calls = 0;
  CFunctionTarget target(loop, [&](UINT, WPARAM, LPARAM) {
    ++calls;
    return LRESULT(7);
  });
  CTargetRef handle = target.GetHandle();
  target.Close();
  EXPECT_TRUE(handle.IsClosed());
  EXPECT_FALSE(target.SetTimer(1, 10));

  for (const Operation& operation : operations) {
    for (const CTargetRef& ref : {handle, CTargetRef()}) {
      EXPECT_EQ(operation.run(ref), 0) << operation.name << " on the owner thread";
      LRESULT fromWorker = -1;
      std::thread worker([&] { fromWorker = operation.run(ref); });
      worker.join();
      EXPECT_EQ(fromWorker, 0) << operation.name << " from a worker";
    }
  }
  EXPECT_EQ(loop.PumpPending(), 0);
  EXPECT_EQ(calls, 0);
}

// A worker waits in a send when its target, or the whole loop, goes away: it
// is answered 0, nothing is handled, and what the queue kept alive is freed.
TEST_P(MessageLoopContract, ClosingReleasesWaitingSenders) {
  for (bool loopGoes : {false, true}) {
    SCOPED_TRACE(loopGoes ? "loop destroyed" : "target destroyed");
    auto driver = std::make_unique<CWakeWatch>(MakeDriver());
    CWakeWatch* watch = driver.get();
    auto loop = std::make_unique<CMessageLoop>(std::move(driver));
    int calls = 0;
    auto target = std::make_unique<CFunctionTarget>(*loop, [&](UINT, WPARAM, LPARAM) {
      ++calls;
      return LRESULT(9);
    });
    CTargetRef handle = target->GetHandle();
    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> watchKept = kept;
    ASSERT_TRUE(PostMessage(handle, kPost, 0, 0, std::move(kept)));
    LRESULT answer = -1;
    std::thread sender([&] { answer = SendMessage(handle, kPing); });
    watch->WaitForWakes(2);  // the post and the send are queued

    if (loopGoes) loop.reset();
    target.reset();
    sender.join();
    loop.reset();

    EXPECT_EQ(answer, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(watchKept.expired());
    EXPECT_TRUE(handle.IsClosed());
    LRESULT result = -1;
    EXPECT_FALSE(SendMessageTimeout(handle, kPing, 0, 0, 1000, &result));
    EXPECT_EQ(result, 0);
  }
}

TEST_P(MessageLoopContract, TimersFireByIdUntilKilled) {
  CMessageLoop loop(MakeDriver());
  std::vector<WPARAM> fired;
  int badParameter = 0;
  CFunctionTarget target(loop);
  target.SetHandler([&](UINT message, WPARAM id, LPARAM lParam) -> LRESULT {
    if (message != WM_TIMER || lParam != 0) ++badParameter;
    fired.push_back(id);
    if (id == 1 && std::count(fired.begin(), fired.end(), 1) == 3) {
      EXPECT_TRUE(target.KillTimer(1));
    }
    if (id == 2 && std::count(fired.begin(), fired.end(), 2) == 2) loop.Quit();
    return 0;
  });
  EXPECT_FALSE(target.KillTimer(1));
  ASSERT_TRUE(target.SetTimer(1, 10));
  ASSERT_TRUE(target.SetTimer(2, 40));
  loop.Run();

  EXPECT_EQ(std::count(fired.begin(), fired.end(), 1), 3);
  EXPECT_EQ(std::count(fired.begin(), fired.end(), 2), 2);
  EXPECT_EQ(badParameter, 0);

  // A nested pump delivers timers too (a progress box appears through one).
  bool ticked = false;
  target.SetHandler([&](UINT message, WPARAM id, LPARAM) -> LRESULT {
    ticked = message == WM_TIMER && id == 123;
    return 0;
  });
  ASSERT_TRUE(target.SetTimer(123, 0));
  EXPECT_TRUE(loop.PumpUntil([&] { return ticked; }));
  EXPECT_TRUE(target.KillTimer(123));
  EXPECT_TRUE(target.KillTimer(2));
}

// Idle passes: which calls happen, with which counts, around a message.
TEST_P(MessageLoopContract, IdlePassesFollowTheIdleCountRule) {
  enum class Trigger { None, Post, Send, Timer };
  struct Case {
    const char* name;
    LONG moreUntil;  // the handler asks for more while count < this (1: the framework's rule)
    Trigger trigger;
    bool atFirstPass;  // else when the passes first stop
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"framework rule", 1, Trigger::None, false, {"idle0", "idle1"}},
      {"more until 3", 3, Trigger::None, false, {"idle0", "idle1", "idle2", "idle3"}},
      {"post restarts", 1, Trigger::Post, false, {"idle0", "idle1", "post", "idle0", "idle1"}},
      {"send restarts", 1, Trigger::Send, false, {"idle0", "idle1", "send", "idle0", "idle1"}},
      {"timer restarts", 1, Trigger::Timer, false, {"idle0", "idle1", "timer", "idle0", "idle1"}},
      {"post holds the next pass off", 1, Trigger::Post, true, {"idle0", "post", "idle0", "idle1"}},
      {"more until 3, post",
       3,
       Trigger::Post,
       false,
       {"idle0", "idle1", "idle2", "idle3", "post", "idle0", "idle1", "idle2", "idle3"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CMessageLoop loop(MakeDriver());
    std::vector<std::string> log;
    CFunctionTarget target(loop);
    target.SetHandler([&](UINT message, WPARAM, LPARAM) -> LRESULT {
      log.push_back(message == WM_TIMER ? "timer" : message == kPost ? "post" : "send");
      if (message == WM_TIMER) target.KillTimer(1);
      return 0;
    });
    CTargetRef handle = target.GetHandle();
    bool triggered = false;
    auto trigger = [&] {
      triggered = true;
      switch (test.trigger) {
        case Trigger::None:
          break;
        case Trigger::Post:
          PostMessage(handle, kPost);
          break;
        case Trigger::Send:
          loop.BeginWorker([handle] { SendMessage(handle, kPing); });
          break;
        case Trigger::Timer:
          target.SetTimer(1, 10);
          break;
      }
    };
    struct CIdle : CIdleHandler {
      std::function<BOOL(LONG)> pass;
      BOOL OnIdle(LONG count) override { return pass(count); }
    } idle;
    idle.pass = [&](LONG count) -> BOOL {
      EXPECT_EQ(loop.Depth(), 1);
      log.push_back("idle" + std::to_string(count));
      BOOL frameworkResult = idle.CIdleHandler::OnIdle(count);
      BOOL more = count < test.moreUntil || frameworkResult;
      if (!triggered && test.atFirstPass)
        trigger();
      else if (!more && !triggered && test.trigger != Trigger::None)
        trigger();
      else if (!more)
        loop.BeginWorker([&loop] { loop.Quit(); });  // ends Run without a message
      return more;
    };
    loop.SetIdleHandler(&idle);
    loop.Run();
    loop.WaitForWorkers();
    EXPECT_EQ(log, test.expected);
  }
}

// A worker floods the queue with sends that do not wait; the top-level loop
// must still make idle passes between batches rather than drain for ever.
TEST_P(MessageLoopContract, StreamOfSendsDoesNotStarveIdlePasses) {
  constexpr int kBound = 200000;
  CMessageLoop loop(MakeDriver());
  CFunctionTarget target(loop, [](UINT, WPARAM, LPARAM) { return LRESULT(0); });
  CTargetRef handle = target.GetHandle();
  std::atomic<bool> idleSeen{false};
  std::atomic<int> sent{0};
  struct CIdle : CIdleHandler {
    std::function<BOOL(LONG)> pass;
    BOOL OnIdle(LONG count) override { return pass(count); }
  } idle;
  idle.pass = [&](LONG) -> BOOL {
    if (sent > 0 && !idleSeen) {
      idleSeen = true;
      loop.Quit();
    }
    return TRUE;
  };
  loop.SetIdleHandler(&idle);
  ASSERT_TRUE(loop.BeginWorker([&, handle] {
    while (!idleSeen && sent < kBound) {
      SendMessageTimeout(handle, kPing, 0, 0, 0, nullptr);
      ++sent;
    }
  }));
  loop.Run();
  loop.WaitForWorkers();
  EXPECT_TRUE(idleSeen);
  EXPECT_LT(sent, kBound);
}

TEST_P(MessageLoopContract, PumpPendingHandlesOnlyWhatWasQueued) {
  CMessageLoop loop(MakeDriver());
  int handled = 0;
  CFunctionTarget target(loop);
  CTargetRef handle = target.GetHandle();
  target.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
    ++handled;
    PostMessage(handle, kPost);  // queues its own successor
    return 0;
  });
  struct CNoIdle : CIdleHandler {
    int calls = 0;
    BOOL OnIdle(LONG) override { return ++calls, FALSE; }
  } idle;
  loop.SetIdleHandler(&idle);

  ASSERT_TRUE(PostMessage(handle, kPost));
  EXPECT_EQ(loop.PumpPending(), 1);
  EXPECT_EQ(loop.PumpPending(), 1);
  EXPECT_EQ(handled, 2);
  EXPECT_FALSE(loop.PumpUntil([] { return false; }, 0));
  EXPECT_EQ(idle.calls, 0);
}

TEST_P(MessageLoopContract, WorkerEndsEvenWhenItThrows) {
  CMessageLoop loop(MakeDriver());
  ASSERT_TRUE(loop.BeginWorker([] { throw std::runtime_error("lost"); }));
  loop.WaitForWorkers();
  EXPECT_EQ(loop.LiveWorkers(), 0);
}

TEST_P(MessageLoopContract, WorkerThreadsAreReusedAndGrowWithTheWork) {
  CMessageLoop loop(MakeDriver());
  std::mutex lock;
  std::vector<std::thread::id> ran;
  auto record = [&] {
    std::lock_guard<std::mutex> hold(lock);
    ran.push_back(std::this_thread::get_id());
  };
  // One after another: each finds the thread of the last one free (a
  // new thread would start its own count at 0; ids alone may be reused).
  auto kept = std::make_shared<int>(0);
  std::vector<int> before;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(loop.BeginWorker([&, kept] {
      static thread_local int runs = 0;
      before.push_back(runs++);
      record();
    }));
    loop.WaitForWorkers();
    EXPECT_EQ(kept.use_count(), 1) << "the work's captures outlived it";
  }
  EXPECT_EQ(before, (std::vector<int>{0, 1, 2, 3, 4}));
  ASSERT_EQ(ran.size(), 5u);

  // Work that must run all at once gets a thread each.
  constexpr int kAtOnce = 8;
  std::latch together(kAtOnce);
  for (int i = 0; i < kAtOnce; ++i)
    ASSERT_TRUE(loop.BeginWorker([&] {
      together.arrive_and_wait();
      record();
    }));
  loop.WaitForWorkers();
  std::vector<std::thread::id> last(ran.begin() + 5, ran.end());
  std::sort(last.begin(), last.end());
  EXPECT_EQ(std::unique(last.begin(), last.end()) - last.begin(), kAtOnce);
  EXPECT_EQ(loop.LiveWorkers(), 0);
}

// Work kept live by a token counts until the token is let go, on any thread,
// after the work itself has returned; the end of the token wakes a waiting
// WaitForWorkers. Off the pool there is no token.
TEST_P(MessageLoopContract, WorkKeptLiveByItsTokenIsWaitedFor) {
  CMessageLoop loop(MakeDriver());
  EXPECT_EQ(CMessageLoop::KeepWorkLive(), nullptr);
  std::shared_ptr<const void> token;
  std::atomic<bool> taken{false};
  ASSERT_TRUE(loop.BeginWorker([&] {
    token = CMessageLoop::KeepWorkLive();
    taken = true;
  }));
  ASSERT_TRUE(loop.PumpUntil([&] { return taken.load(); }, 20000));
  ASSERT_NE(token, nullptr);
  EXPECT_GE(loop.LiveWorkers(), 1);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    token.reset();
  });
  loop.WaitForWorkers();
  EXPECT_EQ(token, nullptr) << "the wait ended while the token was held";
  EXPECT_EQ(loop.LiveWorkers(), 0);
  releaser.join();
}

TEST_P(MessageLoopContract, DestroyedLoopEndsWaitingThreadsAndWaitsForRunningWork) {
  std::atomic<bool> finished{false};
  {
    CMessageLoop loop(MakeDriver());
    ASSERT_TRUE(loop.BeginWorker([] {}));
    loop.WaitForWorkers();  // its thread now waits for more work
    std::latch started(1);
    ASSERT_TRUE(loop.BeginWorker([&] {
      started.count_down();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      finished = true;
    }));
    started.wait();
  }
  EXPECT_TRUE(finished.load());
}

TEST_P(MessageLoopContract, MisuseIsRefused) {
  CMessageLoop loop(MakeDriver());
  EXPECT_THROW(CMessageLoop second(MakeDriver()), std::logic_error);
  EXPECT_EQ(CMessageLoop::Current(), &loop);

  bool refused = false;
  std::thread other([&] {
    struct CPlain : CMessageTarget {
      LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    };
    try {
      CPlain noLoop;
    } catch (const std::logic_error&) {
      refused = CMessageLoop::Current() == nullptr;
    }
    try {
      loop.Run();
      refused = false;
    } catch (const std::logic_error&) {
    }
  });
  other.join();
  EXPECT_TRUE(refused);

  CFunctionTarget target(loop);
  target.SetHandler([&](UINT, WPARAM, LPARAM) -> LRESULT {
    EXPECT_THROW(loop.Run(), std::logic_error);
    return 0;
  });
  ASSERT_TRUE(PostMessage(target.GetHandle(), kPost));
  EXPECT_EQ(loop.PumpPending(), 1);
}

}  // namespace message_loop_contract
