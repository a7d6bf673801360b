// The window program's Qt start-up: the QApplication with the program's
// names, the desktop's own style, fonts and colours (dark themes included)
// and high-DPI scaling, and the UI thread's message loop over the Qt driver.
// Construct one on the main thread before any window; destroy it last.
#pragma once

#include <QApplication>
#include <memory>

#include "platform/messages.h"

class CQtApplication {
 public:
  CQtApplication(int& argc, char** argv);
  ~CQtApplication();
  CQtApplication(const CQtApplication&) = delete;
  CQtApplication& operator=(const CQtApplication&) = delete;

  QApplication& App() { return *m_App; }
  CMessageLoop& Loop() { return *m_Loop; }

 private:
  std::unique_ptr<QApplication> m_App;
  std::unique_ptr<CMessageLoop> m_Loop;
};
