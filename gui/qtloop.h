// The message loop's driver for Qt (see platform/messages.h for the
// contract): the UI thread waits in Qt's event processing, so the windows
// stay painted and responsive while the loop waits for workers' messages.
//
// - Wait processes Qt events until one arrives (a Wake, a window event, or
//   the loop's next timer, which a Qt timer stands in for).
// - Wake, from any thread, posts one event to the application object (many
//   wakes before it is handled post one): it ends the wait. When Qt runs a
//   modal loop of its own (a menu, a drag), the event serves the loop's
//   pending messages there (PumpPending), so workers never wait on a menu.
// - PumpNative processes the Qt events pending now, without waiting.
// - Objects given to deleteLater are deleted when the top-level loop waits
//   (never inside a nested pump, where a handler further up may still use
//   them).
//
// The driver needs the QApplication, on the thread that owns the loop.
#pragma once

#include <memory>

#include "platform/messages.h"

class CQtLoopDriver : public CLoopDriver {
 public:
  // std::logic_error without a QCoreApplication.
  CQtLoopDriver();
  ~CQtLoopDriver() override;

  void Wait(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> deadline) override;
  void Wake() override;
  void PumpNative() override;

  struct CState;

 private:
  std::shared_ptr<CState> m_state;
};
