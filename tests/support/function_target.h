// A message target whose handler is a function, for tests of code that
// sends or posts to a window (the main frame in the program).
#pragma once

#include <functional>
#include <utility>

#include "platform/messages.h"

class CFunctionTarget : public CMessageTarget {
 public:
  using Handler = std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)>;

  explicit CFunctionTarget(CMessageLoop& loop, Handler handler = {})
      : CMessageTarget(loop), m_handler(std::move(handler)) {}
  ~CFunctionTarget() override { Close(); }

  void SetHandler(Handler handler) { m_handler = std::move(handler); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    return m_handler ? m_handler(message, wParam, lParam) : 0;
  }

 private:
  Handler m_handler;
};
