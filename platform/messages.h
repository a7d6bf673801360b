// Message targets and the per-thread message loop.
//
// The user-interface thread owns all project data. Worker threads (fetch
// jobs, page scans) reach it only through messages to a CMessageTarget that
// the UI thread owns; the UI thread runs a CMessageLoop that hands those
// messages to the target's WindowProc, fires timers and runs idle passes.
//
// Guarantees (every loop driver gives the same ones):
// - SendMessage from the owner thread calls WindowProc at once, ahead of
//   anything queued. From any other thread it queues the message, blocks
//   until the owner thread has handled it and returns WindowProc's result.
// - SendMessageTimeout waits at most the given time. A message whose wait
//   timed out stays queued and is still handled later; it must carry copies
//   of what it reports (see keepAlive), never pointers that may be gone.
// - PostMessage queues and returns at once.
// - Queued messages (posted or sent) are handled one at a time, in the order
//   they were queued, so messages to one target arrive in the order they
//   were sent or posted.
// - A closed target (Close, destruction, or its loop destroyed) answers every
//   send with 0 at once, refuses posts, and releases senders that are still
//   waiting with 0; its queued messages and timers are dropped. Workers
//   therefore never hang on a target that is gone.
// - Handlers, timers and idle passes run only on the owner thread, with no
//   lock of this layer held, so they may send, post, pump and close freely.
//
// Idle passes (the framework's idle-count rule):
// - Only the top-level loop (Run) runs idle passes, never a nested pump and
//   never a handler's modal loop. A pass is made when no posted message and
//   no due timer waits; queued sends are served in bounded batches between
//   passes, so a stream of sends cannot starve the passes.
// - Each pass calls CIdleHandler::OnIdle(count) with count 0, 1, 2, ...; the
//   passes go on while it returns TRUE, stop when it returns FALSE, and start
//   again at count 0 after the next message (posted, sent from another
//   thread, or timer) has been handled.
// - The base CIdleHandler::OnIdle is the framework's own result: TRUE for
//   count 0, FALSE for every count from 1 on; so with no work of its own a
//   handler gets two passes (0 and 1) after each message.
//
// Depth: Depth() is 0 outside the loop, 1 inside Run (and in the handlers and
// idle passes Run calls), and one more inside each nested pump (PumpPending,
// PumpUntil, WaitForWorkers, and the modal loops built on them).
//
// Shutting down: Quit makes Run return; then close the targets workers
// report to (their pending and later sends answer 0), WaitForWorkers (still
// pumping) and destroy the loop last.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/types.h"
#include "resources/ids.h"

class CMessageLoop;
class CMessageTarget;
class CTargetRef;
struct CLoopShared;
struct CTargetCore;
struct CMessageAccess;

// How a loop's thread waits for work. The headless driver below uses a
// condition variable; a GUI toolkit's driver waits in the toolkit's own event
// processing, so its windows stay alive, and must make Wake() interrupt that
// wait (and serve the loop with PumpPending while the toolkit runs a modal
// loop of its own).
class CLoopDriver {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~CLoopDriver() = default;
  // Called on the owner thread with `lock` (the loop's lock) held, when the
  // loop has nothing to do. Returns, with `lock` held again, no later than
  // the deadline (none: no limit) and soon after any Wake() made after the
  // caller took the lock; it may also return early for no reason.
  virtual void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) = 0;
  // Called from any thread with the loop's lock held. The headless driver
  // itself (not a class derived from it) is woken only while the owner waits
  // in it, once a wait, and just after the lock is let go, perhaps even after
  // the loop is gone (a send or post that came before).
  virtual void Wake() = 0;
  // Called on the owner thread without the loop's lock by nested pumps and
  // between the top-level loop's batches, so a toolkit processes its own
  // events during long operations. Nothing to do headless.
  virtual void PumpNative() {}
};

class CHeadlessDriver : public CLoopDriver {
 public:
  void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) override;
  void Wake() override;

 private:
  std::condition_variable m_wake;
};

// The idle work of the owner thread; see "Idle passes" above.
class CIdleHandler {
 public:
  virtual ~CIdleHandler() = default;
  // TRUE asks for another pass. Overrides call this first and combine its
  // result with their own.
  virtual BOOL OnIdle(LONG count);
};

// Sends and waits; 0 when the target is closed (at once, or while waiting).
LRESULT SendMessage(const CTargetRef& target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Sends and waits at most timeoutMs (INFINITE: no limit; 0: only queues). TRUE with *result
// set (when result is not null) once the message was handled; FALSE with
// *result 0 when the target is closed or the wait timed out, in which case
// the message is still handled later. keepAlive is held until the message
// has been handled or dropped: give the copy that wParam or lParam points to.
BOOL SendMessageTimeout(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result, std::shared_ptr<const void> keepAlive = {});

// SendMessageTimeout with a time-out of 0 for a report whose handling may
// wait up to maxDelayMs: it wakes the target's loop only when that is
// waiting and would not look at its queue within that time by itself (for
// its next timer). A loop that is busy, or that waits for a timer due
// sooner, handles it in turn without a thread switch of its own. Messages
// stay in the order they were queued.
BOOL SendMessageUnhurried(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam,
                          DWORD maxDelayMs);

// Queues without waiting. FALSE (and keepAlive released) when the target is
// closed. keepAlive as above.
BOOL PostMessage(const CTargetRef& target, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                 std::shared_ptr<const void> keepAlive = {});

// The same for a typed message of resources/workermessages.h, which packs
// its own words.
template <class Message>
LRESULT SendMessage(const CTargetRef& target, const Message& message) {
  const auto [wParam, lParam] = message.Pack();
  return SendMessage(target, Message::Id, wParam, lParam);
}
template <class Message>
BOOL SendMessageTimeout(const CTargetRef& target, const Message& message, DWORD timeoutMs, LRESULT* result) {
  const auto [wParam, lParam] = message.Pack();
  return SendMessageTimeout(target, Message::Id, wParam, lParam, timeoutMs, result);
}
template <class Message>
BOOL SendMessageUnhurried(const CTargetRef& target, const Message& message, DWORD maxDelayMs) {
  const auto [wParam, lParam] = message.Pack();
  return SendMessageUnhurried(target, Message::Id, wParam, lParam, maxDelayMs);
}

// A copyable handle to a target, safe to hand to any thread. An empty
// handle behaves as a closed target.
class CTargetRef {
 public:
  CTargetRef() = default;
  // Whether the handle names a target at all (it may be closed).
  BOOL IsNull() const { return m_core == nullptr; }
  // Whether sends and posts are refused (empty handle included).
  BOOL IsClosed() const;
  bool operator==(const CTargetRef& other) const { return m_core == other.m_core; }

 private:
  friend class CMessageTarget;
  friend struct CMessageAccess;
  explicit CTargetRef(std::shared_ptr<CTargetCore> core) : m_core(std::move(core)) {}
  std::shared_ptr<CTargetCore> m_core;
};

// An object of the owner thread that receives messages. Create, close and
// destroy it on the loop's thread; hand GetHandle() to other threads.
class CMessageTarget {
 public:
  // Attaches to the calling thread's loop (std::logic_error when it has none).
  CMessageTarget();
  explicit CMessageTarget(CMessageLoop& loop);
  CMessageTarget(const CMessageTarget&) = delete;
  CMessageTarget& operator=(const CMessageTarget&) = delete;
  virtual ~CMessageTarget();

  CTargetRef GetHandle() const { return CTargetRef(m_core); }
  CMessageLoop& GetLoop() const { return *m_loop; }

  // Refuses further messages, drops the queued ones and the timers,
  // releases waiting senders with 0. Idempotent. A derived class whose
  // destructor can pump should call it first.
  void Close();
  BOOL IsClosed() const;

  // Timer `id` of this target: WM_TIMER (wParam id, lParam 0) every
  // elapseMs milliseconds (at least 10). Setting an id again restarts it
  // with the new period. A timer that fell behind fires once, not once per
  // missed period. FALSE when the target is closed.
  BOOL SetTimer(UINT id, UINT elapseMs);
  // FALSE when no such timer was set. No WM_TIMER of it arrives afterwards.
  BOOL KillTimer(UINT id);

 protected:
  friend struct CMessageAccess;
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;

 private:
  CMessageLoop* m_loop;
  std::shared_ptr<CTargetCore> m_core;
};

// The message loop of one thread: the thread that constructs it owns it (at
// most one loop per thread). Run, the pumps, WaitForWorkers and Depth belong
// to the owner thread (std::logic_error elsewhere); Quit, BeginWorker and
// LiveWorkers may be called from any thread.
class CMessageLoop {
 public:
  // No driver: the headless driver.
  explicit CMessageLoop(std::unique_ptr<CLoopDriver> driver = nullptr);
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;
  // Closes every target of the loop (waiting senders get 0), then joins the
  // workers still running.
  ~CMessageLoop();

  // The calling thread's loop, or null.
  static CMessageLoop* Current();
  BOOL IsOwnerThread() const;

  // The top-level loop: messages, timers and idle passes until Quit;
  // returns the exit code given to Quit. Not from inside a pump.
  int Run();
  // Makes Run return before it handles anything more (a pending quit is
  // kept until Run sees it; nested pumps go on regardless).
  void Quit(int exitCode = 0);

  // Nested pump for long operations: handles the messages queued when it
  // was called and the timers due then, and returns the number handled.
  // Never waits and never runs idle passes.
  int PumpPending();
  // Nested pump that waits: handles messages and timers as they come until
  // done() is true (checked first, and after each message, timer or wake),
  // or until timeoutMs has passed (INFINITE: no limit). TRUE when done()
  // became true. done() is called on the owner thread.
  BOOL PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = INFINITE);
  int Depth() const;

  // The handler of idle passes (not owned; null: the framework's rule).
  void SetIdleHandler(CIdleHandler* handler);

  // Runs `work` on a worker thread: one whose earlier work has returned,
  // else a new one (a thread left without work for 30 s ends). The loop
  // counts the work as live until it has returned (an exception leaving it
  // is swallowed) and its captures are destroyed; FALSE when no thread
  // could be started. The loop's destructor lets queued work run, then
  // joins every thread.
  BOOL BeginWorker(std::function<void()> work);
  int LiveWorkers() const;
  // On a thread of a loop's pool, inside its work: one more live work of
  // that loop until the token is let go, on any thread. For an object the
  // work hands over in a message and that is finished on the owner thread
  // after the work has returned: WaitForWorkers waits for it too. Null on
  // any other thread and while the loop is being destroyed.
  static std::shared_ptr<const void> KeepWorkLive();
  // PumpUntil no worker is live.
  void WaitForWorkers();

 private:
  friend class CMessageTarget;
  using Clock = CLoopDriver::Clock;
  void CheckOwner(const char* what) const;
  void Rearm();
  int ServeBatch(std::unique_lock<std::mutex>& lock, const std::function<bool()>* done, bool stopOnQuit,
                 bool* doneReached);
  bool DispatchHead(std::unique_lock<std::mutex>& lock);
  bool FireDueTimer(std::unique_lock<std::mutex>& lock, Clock::time_point asOf);
  void ReapWorkers(std::unique_lock<std::mutex>& lock);
  bool TimerDue(Clock::time_point now) const;
  bool HasWork(Clock::time_point now, bool countQuit) const;
  std::optional<Clock::time_point> NextTimer() const;

  std::shared_ptr<CLoopShared> m_shared;
  CIdleHandler* m_idle = nullptr;
  int m_depth = 0;
  bool m_idleArmed = true;
  LONG m_idleCount = 0;
};
