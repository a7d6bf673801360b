#include "gui/qtloop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <stdexcept>

// Shared with the posted wake events, which may outlive the driver.
struct CQtLoopDriver::CState {
  std::atomic<bool> Alive{true};
  std::atomic<bool> WakePosted{false};
  // Owner thread only: how deep our own Wait and PumpNative are, and the Qt
  // loop level they were entered at.
  int Inside = 0;
  int Level = 0;
};

namespace {

// Marks a stretch of our own Qt event processing.
class CInside {
 public:
  explicit CInside(CQtLoopDriver::CState& state) : m_state(state), m_savedLevel(state.Level) {
    ++m_state.Inside;
    m_state.Level = QThread::currentThread()->loopLevel();
  }
  ~CInside() {
    --m_state.Inside;
    m_state.Level = m_savedLevel;
  }
  CInside(const CInside&) = delete;
  CInside& operator=(const CInside&) = delete;

 private:
  CQtLoopDriver::CState& m_state;
  int m_savedLevel;
};

}  // namespace

CQtLoopDriver::CQtLoopDriver() : m_state(std::make_shared<CState>()) {
  if (QCoreApplication::instance() == nullptr) throw std::logic_error("the Qt loop needs a QApplication");
}

CQtLoopDriver::~CQtLoopDriver() { m_state->Alive = false; }

void CQtLoopDriver::Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) {
  lock.unlock();
  {
    CInside inside(*m_state);
    if (deadline && *deadline <= Clock::now()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
      QTimer timer;
      if (deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timer.setTimerType(Qt::PreciseTimer);
        timer.setSingleShot(true);
        timer.start(static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
  }
  // Waiting at the top: no handler is running that could still use an
  // object given to deleteLater.
  CMessageLoop* loop = CMessageLoop::Current();
  if (loop != nullptr && loop->Depth() == 1 && m_state->Inside == 0)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  lock.lock();
}

void CQtLoopDriver::Wake() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || m_state->WakePosted.exchange(true)) return;
  std::shared_ptr<CState> state = m_state;
  QMetaObject::invokeMethod(
      app,
      [state] {
        state->WakePosted = false;
        if (!state->Alive) return;
        // Inside our own wait the wait simply ends; inside a modal loop of
        // Qt's own (or with no wait of ours at all) the loop is served here.
        bool foreign = state->Inside == 0 || QThread::currentThread()->loopLevel() > state->Level;
        if (!foreign) return;
        if (CMessageLoop* loop = CMessageLoop::Current(); loop != nullptr) loop->PumpPending();
      },
      Qt::QueuedConnection);
}

void CQtLoopDriver::PumpNative() {
  CInside inside(*m_state);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
