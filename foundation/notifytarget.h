// Where worker code reports: a window target and a message, delivered with
// SendMessage (the worker waits until the window's thread has handled it),
// or a plain callback.
#pragma once

#include "platform/messages.h"
#include "platform/types.h"

using NotifyCallback = LRESULT (*)(WPARAM wParam, LPARAM lParam);

class CNotifyTarget {
 public:
  // A window target.
  void Set(UINT message, const CTargetRef& window);
  void SetCallback(NotifyCallback callback);
  // A window target needs a window and a non-zero message; a callback
  // target a callback.
  BOOL IsSet() const;
  // 0 when not set; else the window's answer or the callback's result.
  LRESULT Notify(WPARAM wParam, LPARAM lParam) const;
  // Notify with the value as wParam and 0 as lParam.
  LRESULT Invoke(WPARAM value) const { return Notify(value, 0); }

  // The window of a window target (an empty handle otherwise), for
  // reporting other messages to the same window.
  BOOL IsWindow() const { return m_isWindow; }
  const CTargetRef& GetWindow() const { return m_window; }

 private:
  UINT m_message = 0;
  CTargetRef m_window;
  NotifyCallback m_callback = nullptr;
  BOOL m_isWindow = FALSE;
};
