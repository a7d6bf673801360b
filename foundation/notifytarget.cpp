/*
 * Holds one destination at a time: each setter clears the fields of the other form. Notify checks
 * IsSet first, so an unset target answers 0 and never calls a null callback.
 */
#include "foundation/notifytarget.h"

void CNotifyTarget::Set(UINT message, const CTargetRef& window) {
  m_message = message;
  m_window = window;
  m_callback = nullptr;
  m_isWindow = TRUE;
}

void CNotifyTarget::SetCallback(NotifyCallback callback) {
  m_message = 0;
  m_window = CTargetRef();
  m_callback = callback;
  m_isWindow = FALSE;
}

BOOL CNotifyTarget::IsSet() const {
  if (m_isWindow) return !m_window.IsNull() && m_message != 0;
  return m_callback != nullptr;
}

LRESULT CNotifyTarget::Notify(WPARAM wParam, LPARAM lParam) const {
  if (!IsSet()) return 0;
  if (m_isWindow) return SendMessage(m_window, m_message, wParam, lParam);
  return m_callback(wParam, lParam);
}
