#include "platform/messages.h"

#include "platform/threadsafety.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using Clock = CLoopDriver::Clock;

// Shortest timer period; shorter ones would keep the thread spinning.
constexpr UINT kMinTimerMs = 10;

thread_local CMessageLoop* t_currentLoop = nullptr;

// Sleeps while `word` holds `expected`, at most `timeout` (none: no limit);
// it may also return early for no reason.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, std::optional<Clock::duration> timeout) {
  timespec relative{};
  if (timeout) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
    relative.tv_sec = static_cast<time_t>(ns / 1000000000);
    relative.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
          timeout ? &relative : nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Where a cross-thread sender waits for its answer. Shared with the queued
// message, because a sender that timed out leaves the message behind.
//
// A sender sleeps on `state` itself (a futex): the answer is one atomic
// exchange, and one system call only when the sender really sleeps, with no
// lock or condition variable of the slot's own on either side.
struct CReplySlot {
  static constexpr uint32_t kPending = 0;
  static constexpr uint32_t kSleeping = 1;  // the sender sleeps, or is about to
  static constexpr uint32_t kDone = 2;      // handled or dropped: result and handled are final
  std::atomic<uint32_t> state{kPending};
  // Written before `state` becomes kDone, read only after it was seen so.
  LRESULT result = 0;
  bool handled = false;  // WindowProc ran and result is its answer
};

struct CTimer {
  CTargetCore* core;  // timers are removed when their target closes
  UINT id;
  Clock::duration period;
  Clock::time_point due;
};

struct CQueuedMessage {
  std::shared_ptr<CTargetCore> core;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool sent;                          // sent (and perhaps waited for), not posted
  std::shared_ptr<CReplySlot> reply;  // null when nobody waits for the answer
  std::shared_ptr<const void> keepAlive;
};

// Releases a sender whose message was dropped or answered. Called with no
// lock of the loop held: the sender wakes up and runs at once.
void Answer(const std::shared_ptr<CReplySlot>& reply, bool handled, LRESULT result) {
  if (!reply) return;
  reply->handled = handled;
  reply->result = handled ? result : 0;
  // The caller holds the slot, so it is still there for the wake even when
  // the sender has seen kDone and returned.
  if (reply->state.exchange(CReplySlot::kDone, std::memory_order_acq_rel) == CReplySlot::kSleeping)
    FutexWake(reply->state);
}

// Waits until the slot is kDone, at most until the deadline (none: no
// limit). False when the deadline came first.
bool AwaitAnswer(CReplySlot& reply, std::optional<Clock::time_point> deadline) {
  uint32_t expected = CReplySlot::kPending;
  if (!reply.state.compare_exchange_strong(expected, CReplySlot::kSleeping, std::memory_order_acq_rel))
    return true;  // answered already
  for (;;) {
    std::optional<Clock::duration> left;
    if (deadline) {
      const Clock::time_point now = Clock::now();
      if (now >= *deadline) return reply.state.load(std::memory_order_acquire) == CReplySlot::kDone;
      left = *deadline - now;
    }
    FutexWait(reply.state, CReplySlot::kSleeping, left);
    if (reply.state.load(std::memory_order_acquire) == CReplySlot::kDone) return true;
  }
}

// A pool thread waiting for work sleeps on a word of its own, so that a
// wake-up goes to the thread chosen for it: the one that began to wait
// last, whose stack and caches are the likeliest still to be warm.
struct CPoolWaiter {
  static constexpr uint32_t kWaiting = 0;
  static constexpr uint32_t kWoken = 1;  // taken off the idle stack by a waker
  std::atomic<uint32_t> state{kWaiting};
};

}  // namespace

// Everything a loop shares with the handles and workers that may outlive it.
// The queue, the timers and the quit request are guarded by `lock`, except
// `owner`, which never changes, and `dead` and `driver`, which only the
// owner thread changes (under the lock) and which it may therefore read
// unlocked. The worker pool has a lock of its own, `poolLock`, so that
// workers starting, ending and waiting for work do not contend with the
// messages; where both are needed `poolLock` comes first (a worker wakes
// the loop while it holds it), and no code takes `poolLock` while it holds
// `lock`.
//
// The loop waits and releases the lock around every handler through a
// std::unique_lock, which the lock analysis cannot follow: where one is
// taken or handed in, `lock.AssertHeld()` says so, and the stretches in
// which it is released again are not checked.
struct CLoopShared : std::enable_shared_from_this<CLoopShared> {
  CMutex lock;
  std::thread::id owner;
  bool dead = false;  // the loop is gone: refuse everything
  // Shared with senders that wake it after they let the lock go.
  std::shared_ptr<CLoopDriver> driver;
  // The driver is the plain headless one, which needs a wake only while the
  // owner waits in it, and takes it without the lock.
  bool plainHeadless = false;
  std::deque<CQueuedMessage> queue GUARDED_BY(lock);
  size_t posted GUARDED_BY(lock) = 0;  // posted messages in `queue`
  std::vector<CTimer> timers GUARDED_BY(lock);
  bool quit GUARDED_BY(lock) = false;
  int exitCode GUARDED_BY(lock) = 0;
  unsigned long long wakes GUARDED_BY(lock) = 0;  // lets a waiter tell that a wake came since it last looked
  // While the owner thread waits in the driver: until when, at the latest
  // (Clock::time_point::max() for no limit). Read by unhurried sends.
  bool ownerWaiting GUARDED_BY(lock) = false;
  Clock::time_point waitingUntil GUARDED_BY(lock){};
  bool wakeSent GUARDED_BY(lock) = false;  // since the owner began to wait

  CMutex poolLock;
  bool poolClosed GUARDED_BY(poolLock) = false;  // the loop is being destroyed
  int live GUARDED_BY(poolLock) = 0;             // work started and not yet returned, queued included
  // The worker threads, kept for later work once theirs has returned.
  std::list<std::thread> threads GUARDED_BY(poolLock);
  // Retired threads; capacity kept >= threads.size().
  std::vector<std::list<std::thread>::iterator> finished GUARDED_BY(poolLock);
  std::atomic<size_t> retired{0};                               // finished.size(), read without poolLock
  std::deque<std::function<void()>> work GUARDED_BY(poolLock);  // not yet taken by a thread
  // The threads waiting for work and not yet woken, the latest last.
  std::vector<CPoolWaiter*> idle GUARDED_BY(poolLock);
  size_t starting GUARDED_BY(poolLock) = 0;  // threads made that have not yet looked for work
  // Threads woken (taken off `idle`) that have not yet come back for work.
  size_t signalled GUARDED_BY(poolLock) = 0;
  // PumpUntil calls of the owner thread under way: only they need to hear
  // of a worker's end (their test may count the live workers), so the
  // top-level loop is not woken for every job and scan that ends.
  std::atomic<int> pumpsUntil{0};
};

namespace {

// Tells the owner thread of new work. The plain headless driver is woken
// only while the owner waits in it (otherwise it looks at its queue before
// it waits again) and once a wait; that wake is left to the caller, to make
// once it has let the lock go, so that the woken owner does not wait for the
// lock: the driver to wake then, or null.
std::shared_ptr<CLoopDriver> WakeLoopLater(CLoopShared& shared) REQUIRES(shared.lock) {
  ++shared.wakes;
  if (!shared.plainHeadless) {
    shared.driver->Wake();
    return nullptr;
  }
  if (!shared.ownerWaiting || shared.wakeSent) return nullptr;
  shared.wakeSent = true;
  return shared.driver;
}

void WakeLoop(CLoopShared& shared) REQUIRES(shared.lock) {
  if (const std::shared_ptr<CLoopDriver> later = WakeLoopLater(shared)) later->Wake();
}

// The driver's wait, with the loop's lock held, told to unhurried senders.
void WaitInDriver(CLoopShared& shared, std::unique_lock<std::mutex>& lock,
                  std::optional<Clock::time_point> deadline) REQUIRES(shared.lock) {
  shared.ownerWaiting = true;
  shared.wakeSent = false;
  shared.waitingUntil = deadline ? *deadline : Clock::time_point::max();
  shared.driver->Wait(lock, deadline);
  shared.lock.AssertHeld();
  shared.ownerWaiting = false;
}

}  // namespace

struct CTargetCore {
  std::shared_ptr<CLoopShared> shared;
  CMessageTarget* target = nullptr;  // null once closed
};

struct CMessageAccess {
  static LRESULT Call(CMessageTarget* target, UINT message, WPARAM wParam, LPARAM lParam) {
    return target->WindowProc(message, wParam, lParam);
  }

  // timeout: none waits for ever. unhurried (with a timeout of 0): the
  // longest the message may wait for a loop that does not wake for it.
  static BOOL Send(const CTargetRef& ref, UINT message, WPARAM wParam, LPARAM lParam,
                   std::optional<std::chrono::milliseconds> timeout, LRESULT* result,
                   std::shared_ptr<const void> keepAlive,
                   std::optional<std::chrono::milliseconds> unhurried = std::nullopt) {
    if (result) *result = 0;
    const std::shared_ptr<CTargetCore>& core = ref.m_core;
    if (!core) return FALSE;
    CLoopShared& shared = *core->shared;
    if (std::this_thread::get_id() == shared.owner) {
      // The owner thread alone writes these, so it may read them unlocked.
      if (shared.dead || !core->target) return FALSE;
      LRESULT answer = Call(core->target, message, wParam, lParam);
      if (result) *result = answer;
      return TRUE;
    }
    // A send that is not waited for needs no place for its answer.
    const bool waits = !timeout || timeout->count() > 0;
    std::shared_ptr<CReplySlot> reply = waits ? std::make_shared<CReplySlot>() : nullptr;
    std::shared_ptr<CLoopDriver> wake;
    {
      CLockGuard lock(shared.lock);
      if (shared.dead || !core->target) return FALSE;
      shared.queue.push_back(
          CQueuedMessage{core, message, wParam, lParam, true, reply, std::move(keepAlive)});
      // A loop that is not waiting looks at its queue before it waits again.
      if (!unhurried || (shared.ownerWaiting && shared.waitingUntil > Clock::now() + *unhurried))
        wake = WakeLoopLater(shared);
    }
    if (wake) wake->Wake();
    if (!waits) return FALSE;  // queued, and not waited for at all
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    if (!AwaitAnswer(*reply, deadline)) return FALSE;
    if (!reply->handled) return FALSE;
    if (result) *result = reply->result;
    return TRUE;
  }

  static BOOL Post(const CTargetRef& ref, UINT message, WPARAM wParam, LPARAM lParam,
                   std::shared_ptr<const void> keepAlive) {
    const std::shared_ptr<CTargetCore>& core = ref.m_core;
    if (!core) return FALSE;
    CLoopShared& shared = *core->shared;
    std::shared_ptr<CLoopDriver> wake;
    {
      CLockGuard lock(shared.lock);
      if (shared.dead || !core->target) return FALSE;
      shared.queue.push_back(
          CQueuedMessage{core, message, wParam, lParam, false, nullptr, std::move(keepAlive)});
      ++shared.posted;
      wake = WakeLoopLater(shared);
    }
    if (wake) wake->Wake();
    return TRUE;
  }
};

// ---- drivers and idle ------------------------------------------------------

void CHeadlessDriver::Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) {
  if (deadline)
    m_wake.wait_until(lock, *deadline);
  else
    m_wake.wait(lock);
}

void CHeadlessDriver::Wake() { m_wake.notify_one(); }

BOOL CIdleHandler::OnIdle(LONG count) { return count < 1 ? TRUE : FALSE; }

// ---- sending ---------------------------------------------------------------

LRESULT SendMessage(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  CMessageAccess::Send(target, message, wParam, lParam, std::nullopt, &result, nullptr);
  return result;
}

BOOL SendMessageTimeout(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs,
                        LRESULT* result, std::shared_ptr<const void> keepAlive) {
  std::optional<std::chrono::milliseconds> timeout;
  if (timeoutMs != INFINITE) timeout = std::chrono::milliseconds(timeoutMs);
  return CMessageAccess::Send(target, message, wParam, lParam, timeout, result, std::move(keepAlive));
}

BOOL SendMessageUnhurried(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam,
                          DWORD maxDelayMs) {
  return CMessageAccess::Send(target, message, wParam, lParam, std::chrono::milliseconds(0), nullptr, nullptr,
                              std::chrono::milliseconds(maxDelayMs));
}

BOOL PostMessage(const CTargetRef& target, UINT message, WPARAM wParam, LPARAM lParam,
                 std::shared_ptr<const void> keepAlive) {
  return CMessageAccess::Post(target, message, wParam, lParam, std::move(keepAlive));
}

BOOL CTargetRef::IsClosed() const {
  if (!m_core) return TRUE;
  CLockGuard lock(m_core->shared->lock);
  return m_core->shared->dead || !m_core->target;
}

// ---- targets ---------------------------------------------------------------

CMessageTarget::CMessageTarget()
    : CMessageTarget([]() -> CMessageLoop& {
        CMessageLoop* loop = CMessageLoop::Current();
        if (!loop) throw std::logic_error("message target on a thread without a message loop");
        return *loop;
      }()) {}

CMessageTarget::CMessageTarget(CMessageLoop& loop) : m_loop(&loop), m_core(std::make_shared<CTargetCore>()) {
  m_core->shared = loop.m_shared;
  m_core->target = this;
}

CMessageTarget::~CMessageTarget() { Close(); }

void CMessageTarget::Close() {
  CLoopShared& shared = *m_core->shared;
  std::deque<CQueuedMessage> dropped;
  {
    CLockGuard lock(shared.lock);
    if (!m_core->target) return;
    m_core->target = nullptr;
    if (shared.dead) return;
    std::deque<CQueuedMessage> kept;
    for (CQueuedMessage& queued : shared.queue) {
      if (queued.core != m_core) {
        kept.push_back(std::move(queued));
        continue;
      }
      if (!queued.sent) --shared.posted;
      dropped.push_back(std::move(queued));
    }
    shared.queue.swap(kept);
    std::erase_if(shared.timers, [&](const CTimer& timer) { return timer.core == m_core.get(); });
  }
  // Release the senders and free what the messages kept alive, unlocked.
  for (CQueuedMessage& queued : dropped) Answer(queued.reply, false, 0);
}

BOOL CMessageTarget::IsClosed() const { return GetHandle().IsClosed(); }

BOOL CMessageTarget::SetTimer(UINT id, UINT elapseMs) {
  CLoopShared& shared = *m_core->shared;
  CLockGuard lock(shared.lock);
  if (shared.dead || !m_core->target) return FALSE;
  Clock::duration period = std::chrono::milliseconds(std::max(elapseMs, kMinTimerMs));
  Clock::time_point due = Clock::now() + period;
  auto found = std::find_if(shared.timers.begin(), shared.timers.end(), [&](const CTimer& timer) {
    return timer.core == m_core.get() && timer.id == id;
  });
  if (found != shared.timers.end()) {
    found->period = period;
    found->due = due;
  } else {
    shared.timers.push_back(CTimer{m_core.get(), id, period, due});
  }
  WakeLoop(shared);  // a waiting loop must see the new deadline
  return TRUE;
}

BOOL CMessageTarget::KillTimer(UINT id) {
  CLoopShared& shared = *m_core->shared;
  CLockGuard lock(shared.lock);
  size_t removed = std::erase_if(
      shared.timers, [&](const CTimer& timer) { return timer.core == m_core.get() && timer.id == id; });
  return removed ? TRUE : FALSE;
}

// ---- the loop --------------------------------------------------------------

namespace {

class CDepthScope {
 public:
  explicit CDepthScope(int& depth) : m_depth(depth) { ++m_depth; }
  ~CDepthScope() { --m_depth; }
  CDepthScope(const CDepthScope&) = delete;
  CDepthScope& operator=(const CDepthScope&) = delete;

 private:
  int& m_depth;
};

}  // namespace

CMessageLoop::CMessageLoop(std::unique_ptr<CLoopDriver> driver) : m_shared(std::make_shared<CLoopShared>()) {
  if (t_currentLoop) throw std::logic_error("second message loop on one thread");
  m_shared->owner = std::this_thread::get_id();
  if (!driver) driver = std::make_unique<CHeadlessDriver>();
  // Not a derived driver: that may want every wake, under the lock.
  const CLoopDriver& given = *driver;
  m_shared->plainHeadless = typeid(given) == typeid(CHeadlessDriver);
  m_shared->driver = std::move(driver);
  t_currentLoop = this;
}

CMessageLoop::~CMessageLoop() {
  std::deque<CQueuedMessage> dropped;
  std::list<std::thread> threads;
  std::shared_ptr<CLoopDriver> driver;
  {
    CLockGuard lock(m_shared->lock);
    m_shared->dead = true;
    dropped.swap(m_shared->queue);
    m_shared->posted = 0;
    m_shared->timers.clear();
    driver = std::move(m_shared->driver);
  }
  {
    CLockGuard pool(m_shared->poolLock);
    m_shared->poolClosed = true;
    threads.splice(threads.end(), m_shared->threads);
    m_shared->finished.clear();
    m_shared->retired = 0;
    // Waiting threads end; queued work still runs. Woken under the lock:
    // none can leave before it is let go, so each word is still there.
    for (CPoolWaiter* waiter : m_shared->idle) {
      waiter->state.store(CPoolWaiter::kWoken, std::memory_order_release);
      FutexWake(waiter->state);
    }
    m_shared->signalled += m_shared->idle.size();
    m_shared->idle.clear();
  }
  for (CQueuedMessage& queued : dropped) Answer(queued.reply, false, 0);
  dropped.clear();
  for (std::thread& thread : threads) thread.join();
  if (t_currentLoop == this) t_currentLoop = nullptr;
}

CMessageLoop* CMessageLoop::Current() { return t_currentLoop; }

BOOL CMessageLoop::IsOwnerThread() const {
  return std::this_thread::get_id() == m_shared->owner ? TRUE : FALSE;
}

void CMessageLoop::CheckOwner(const char* what) const {
  if (!IsOwnerThread()) throw std::logic_error(std::string(what) + " called off the loop's thread");
}

int CMessageLoop::Depth() const {
  CheckOwner("Depth");
  return m_depth;
}

void CMessageLoop::SetIdleHandler(CIdleHandler* handler) {
  CheckOwner("SetIdleHandler");
  m_idle = handler;
}

void CMessageLoop::Rearm() {
  m_idleArmed = true;
  m_idleCount = 0;
}

bool CMessageLoop::DispatchHead(std::unique_lock<std::mutex>& lock) {
  CLoopShared& shared = *m_shared;
  shared.lock.AssertHeld();
  if (shared.queue.empty()) return false;
  CQueuedMessage queued = std::move(shared.queue.front());
  shared.queue.pop_front();
  if (!queued.sent) --shared.posted;
  CMessageTarget* target = queued.core->target;
  Rearm();
  lock.unlock();
  LRESULT result = 0;
  try {
    if (target) result = CMessageAccess::Call(target, queued.message, queued.wParam, queued.lParam);
  } catch (...) {
    Answer(queued.reply, false, 0);
    throw;
  }
  Answer(queued.reply, target != nullptr, result);
  queued = CQueuedMessage{};  // frees what it kept alive while unlocked
  lock.lock();
  return true;
}

bool CMessageLoop::FireDueTimer(std::unique_lock<std::mutex>& lock, Clock::time_point asOf) {
  CLoopShared& shared = *m_shared;
  shared.lock.AssertHeld();
  auto due = std::find_if(shared.timers.begin(), shared.timers.end(),
                          [&](const CTimer& timer) { return timer.due <= asOf; });
  if (due == shared.timers.end()) return false;
  // Rescheduling from now makes a late timer fire once, and keeps it from
  // firing again within the same batch.
  due->due = Clock::now() + due->period;
  CMessageTarget* target = due->core->target;
  UINT id = due->id;
  Rearm();
  lock.unlock();
  CMessageAccess::Call(target, WM_TIMER, id, 0);
  lock.lock();
  return true;
}

int CMessageLoop::ServeBatch(std::unique_lock<std::mutex>& lock, const std::function<bool()>* done,
                             bool stopOnQuit, bool* doneReached) {
  CLoopShared& shared = *m_shared;
  shared.lock.AssertHeld();
  auto reached = [&] {
    if (!done) return false;
    lock.unlock();
    bool result = (*done)();
    lock.lock();
    if (result && doneReached) *doneReached = true;
    return result;
  };
  int handled = 0;
  Clock::time_point asOf = Clock::now();
  size_t count = shared.queue.size();
  for (size_t i = 0; i < count; ++i) {
    if (stopOnQuit && shared.quit) return handled;
    if (!DispatchHead(lock)) break;
    ++handled;
    if (reached()) return handled;
  }
  for (;;) {
    if (stopOnQuit && shared.quit) return handled;
    if (!FireDueTimer(lock, asOf)) break;
    ++handled;
    if (reached()) return handled;
  }
  return handled;
}

void CMessageLoop::ReapWorkers(std::unique_lock<std::mutex>& lock) {
  CLoopShared& shared = *m_shared;
  shared.lock.AssertHeld();
  if (shared.retired.load() == 0) return;
  lock.unlock();
  std::list<std::thread> ended;
  {
    CLockGuard pool(shared.poolLock);
    for (auto thread : shared.finished) ended.splice(ended.end(), shared.threads, thread);
    shared.finished.clear();
    shared.retired = 0;
  }
  for (std::thread& thread : ended) thread.join();
  lock.lock();
}

bool CMessageLoop::TimerDue(Clock::time_point now) const {
  m_shared->lock.AssertHeld();
  return std::any_of(m_shared->timers.begin(), m_shared->timers.end(),
                     [&](const CTimer& timer) { return timer.due <= now; });
}

bool CMessageLoop::HasWork(Clock::time_point now, bool countQuit) const {
  const CLoopShared& shared = *m_shared;
  shared.lock.AssertHeld();
  return !shared.queue.empty() || shared.retired.load() != 0 || (countQuit && shared.quit) || TimerDue(now);
}

std::optional<Clock::time_point> CMessageLoop::NextTimer() const {
  m_shared->lock.AssertHeld();
  std::optional<Clock::time_point> next;
  for (const CTimer& timer : m_shared->timers)
    if (!next || timer.due < *next) next = timer.due;
  return next;
}

int CMessageLoop::Run() {
  CheckOwner("Run");
  if (m_depth != 0) throw std::logic_error("Run called inside a message pump");
  CDepthScope depth(m_depth);
  CLoopShared& shared = *m_shared;
  std::unique_lock<std::mutex> lock(shared.lock.Native());
  shared.lock.AssertHeld();
  Rearm();
  for (;;) {
    if (shared.quit) {
      shared.quit = false;
      return shared.exitCode;
    }
    ReapWorkers(lock);
    int handled = ServeBatch(lock, nullptr, true, nullptr);
    if (shared.quit) continue;
    Clock::time_point now = Clock::now();
    // Sends still queued do not hold an idle pass off; a posted message
    // or a due timer does, as it would in the framework.
    if (m_idleArmed && shared.posted == 0 && !TimerDue(now)) {
      lock.unlock();
      LONG count = m_idleCount;
      if (m_idleCount < std::numeric_limits<LONG>::max()) ++m_idleCount;
      BOOL more = m_idle ? m_idle->OnIdle(count) : CIdleHandler().OnIdle(count);
      if (!more) m_idleArmed = false;
      lock.lock();
      continue;
    }
    if (handled > 0) {
      lock.unlock();
      shared.driver->PumpNative();
      lock.lock();
      continue;
    }
    if (!HasWork(now, true)) WaitInDriver(shared, lock, NextTimer());
  }
}

void CMessageLoop::Quit(int exitCode) {
  CLockGuard lock(m_shared->lock);
  m_shared->quit = true;
  m_shared->exitCode = exitCode;
  if (!m_shared->dead) WakeLoop(*m_shared);
}

int CMessageLoop::PumpPending() {
  CheckOwner("PumpPending");
  CDepthScope depth(m_depth);
  int handled;
  {
    std::unique_lock<std::mutex> lock(m_shared->lock.Native());
    m_shared->lock.AssertHeld();
    ReapWorkers(lock);
    handled = ServeBatch(lock, nullptr, false, nullptr);
  }
  m_shared->driver->PumpNative();
  return handled;
}

BOOL CMessageLoop::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  CheckOwner("PumpUntil");
  CDepthScope depth(m_depth);
  std::optional<Clock::time_point> deadline;
  if (timeoutMs != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (done()) return TRUE;
  CLoopShared& shared = *m_shared;
  // From here on a worker's end wakes the loop (see pumpsUntil); the
  // count is raised before done() is asked again below, so no end that
  // done() has not seen goes unheard.
  ++shared.pumpsUntil;
  struct CLeave {
    std::atomic<int>& count;
    ~CLeave() { --count; }
  } leave{shared.pumpsUntil};
  std::unique_lock<std::mutex> lock(shared.lock.Native());
  shared.lock.AssertHeld();
  for (;;) {
    unsigned long long wakes = shared.wakes;
    ReapWorkers(lock);
    bool reached = false;
    int handled = ServeBatch(lock, &done, false, &reached);
    if (reached) return TRUE;
    // Workers ending and other wakes change what done() sees.
    lock.unlock();
    bool finished = done();
    lock.lock();
    if (finished) return TRUE;
    Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return FALSE;
    if (handled > 0) {
      lock.unlock();
      shared.driver->PumpNative();
      lock.lock();
    } else if (!HasWork(now, false) && shared.wakes == wakes) {
      std::optional<Clock::time_point> wake = NextTimer();
      if (deadline && (!wake || *deadline < *wake)) wake = deadline;
      WaitInDriver(shared, lock, wake);
    }
  }
}

namespace {

// How long a worker thread waits for more work before it ends.
constexpr auto kWorkerIdleLimit = std::chrono::seconds(30);

// The pool a worker thread serves.
thread_local CLoopShared* t_pool = nullptr;

// One live work less: the pumps waiting for the workers hear of it.
void EndLive(CLoopShared& shared) REQUIRES(shared.poolLock) {
  --shared.live;
  if (shared.pumpsUntil.load() > 0) {
    CLockGuard loop(shared.lock);
    if (!shared.dead) WakeLoop(shared);
  }
}

// Whether queued work needs a waiting thread woken, and if so the caller's
// turn to wake one: the thread to wake (once the lock is let go), taken
// off the idle stack, or null. Only one wake-up is under way at a time:
// the thread it wakes takes one piece and passes the turn on while more
// wait, so the owner thread, which queues most work, wakes one thread
// however much it queues at once. Threads still starting take work
// without being woken.
CPoolWaiter* TakeWakeTurn(CLoopShared& shared) REQUIRES(shared.poolLock) {
  if (shared.work.size() <= shared.starting || shared.idle.empty()) return nullptr;
  if (shared.signalled > 0) return nullptr;
  ++shared.signalled;
  CPoolWaiter* waiter = shared.idle.back();
  shared.idle.pop_back();
  waiter->state.store(CPoolWaiter::kWoken, std::memory_order_release);
  return waiter;
}

// Wakes the thread TakeWakeTurn chose, with the pool's lock let go. The
// thread may have seen its word change and gone on already, even ended;
// a wake of a word nobody waits on any more is harmless to every waiter
// (each looks at its own word again).
void WakeWaiter(CPoolWaiter* waiter) {
  if (waiter) FutexWake(waiter->state);
}

// A worker thread: takes queued work until the loop is gone and nothing is
// left, or until it has waited kWorkerIdleLimit for more.
void ServeWork(CLoopShared& shared, std::list<std::thread>::iterator self) {
  t_pool = &shared;
  std::unique_lock<std::mutex> lock(shared.poolLock.Native());
  shared.poolLock.AssertHeld();
  --shared.starting;
  CPoolWaiter waiter;
  for (;;) {
    if (shared.work.empty()) {
      const Clock::time_point idleEnd = Clock::now() + kWorkerIdleLimit;
      while (shared.work.empty()) {
        if (shared.poolClosed) return;  // the loop's destructor joins it
        waiter.state.store(CPoolWaiter::kWaiting, std::memory_order_relaxed);
        shared.idle.push_back(&waiter);
        bool timedOut = false;
        lock.unlock();
        while (waiter.state.load(std::memory_order_acquire) == CPoolWaiter::kWaiting) {
          const Clock::time_point now = Clock::now();
          if (now >= idleEnd) {
            timedOut = true;
            break;
          }
          FutexWait(waiter.state, CPoolWaiter::kWaiting, idleEnd - now);
        }
        lock.lock();
        shared.poolLock.AssertHeld();
        if (waiter.state.load(std::memory_order_relaxed) == CPoolWaiter::kWoken) {
          timedOut = false;  // woken just as the time ran out: it counts as woken
          --shared.signalled;
        } else {
          std::erase(shared.idle, &waiter);
        }
        if (timedOut && shared.work.empty() && !shared.poolClosed) {
          // Idle too long: the owner thread joins it.
          shared.finished.push_back(self);
          ++shared.retired;
          CLockGuard loop(shared.lock);
          if (!shared.dead) WakeLoop(shared);
          return;
        }
      }
    }
    std::function<void()> work = std::move(shared.work.front());
    shared.work.pop_front();
    CPoolWaiter* const passOn = TakeWakeTurn(shared);
    lock.unlock();
    WakeWaiter(passOn);
    try {
      work();
    } catch (...) {
      // A worker reports through its messages; a stray exception
      // must not take the process down or leave the count raised.
    }
    work = nullptr;  // its captures go before the worker counts as ended
    lock.lock();
    shared.poolLock.AssertHeld();
    // Back in the pool before the lock is released, so whoever sees the
    // work ended also sees this thread free for the next.
    EndLive(shared);
  }
}

// Starts one more thread for the pool; FALSE when the system refuses.
bool StartThread(CLoopShared& shared) REQUIRES(shared.poolLock) {
  try {
    // Reserved here so that a thread's last step cannot fail.
    shared.finished.reserve(shared.threads.size() + 1);
    auto self = shared.threads.emplace(shared.threads.end());
    CLoopShared* owner = &shared;
    try {
      *self = std::thread([owner, self] { ServeWork(*owner, self); });
    } catch (...) {
      shared.threads.erase(self);
      throw;
    }
  } catch (const std::system_error&) {
    return false;
  }
  ++shared.starting;
  return true;
}

}  // namespace

BOOL CMessageLoop::BeginWorker(std::function<void()> work) {
  CLoopShared& shared = *m_shared;
  CPoolWaiter* wake = nullptr;
  {
    CLockGuard lock(shared.poolLock);
    if (shared.poolClosed) return FALSE;
    shared.work.push_back(std::move(work));
    if (shared.work.size() > shared.idle.size() + shared.signalled + shared.starting) {
      bool started = false;
      try {
        started = StartThread(shared);
      } catch (...) {
        shared.work.pop_back();
        throw;
      }
      if (!started) {
        shared.work.pop_back();
        return FALSE;
      }
      ++shared.live;
      return TRUE;
    }
    ++shared.live;
    // A free thread takes it; a thread per job would cost a thread start
    // and end on the owner thread for every retrieval. Waking a sleeping
    // thread is what costs here, so none is woken for work that a starting
    // thread, or a thread already being woken, will take or pass on.
    wake = TakeWakeTurn(shared);
  }
  // Woken after the lock is let go, or the thread would wake only to wait
  // for it.
  WakeWaiter(wake);
  return TRUE;
}

std::shared_ptr<const void> CMessageLoop::KeepWorkLive() {
  CLoopShared* pool = t_pool;
  if (!pool) return nullptr;
  std::shared_ptr<CLoopShared> shared = pool->shared_from_this();
  {
    CLockGuard hold(shared->poolLock);
    if (shared->poolClosed) return nullptr;
    ++shared->live;
  }
  // Should the token itself not be made, its deleter runs at once.
  return std::shared_ptr<const void>(shared.get(), [shared](const void*) {
    CLockGuard hold(shared->poolLock);
    EndLive(*shared);
  });
}

int CMessageLoop::LiveWorkers() const {
  CLockGuard lock(m_shared->poolLock);
  return m_shared->live;
}

void CMessageLoop::WaitForWorkers() {
  CheckOwner("WaitForWorkers");
  PumpUntil([this] { return LiveWorkers() == 0; });
}
