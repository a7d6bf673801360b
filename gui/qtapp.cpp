#include "gui/qtapp.h"

#include <QGuiApplication>

#include "gui/qtloop.h"

namespace {

// Before the QApplication exists.
void PrepareQt() {
  // Fractional scale factors are kept as they are (a 150 % desktop shows
  // 150 %, not 200 %).
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

}  // namespace

CQtApplication::CQtApplication(int& argc, char** argv) {
  PrepareQt();
  m_App = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("netcrane"));
  QApplication::setApplicationDisplayName(QStringLiteral("Netcrane QIV"));
  QApplication::setOrganizationName(QStringLiteral("netcrane"));
  QGuiApplication::setDesktopFileName(QStringLiteral("netcrane"));
  // The last window closing does not end the program: the shell decides
  // when to quit (a run may still be ending, the tray may hold the window).
  QApplication::setQuitOnLastWindowClosed(false);
  m_Loop = std::make_unique<CMessageLoop>(std::make_unique<CQtLoopDriver>());
}

CQtApplication::~CQtApplication() {
  m_Loop.reset();
  m_App.reset();
}
