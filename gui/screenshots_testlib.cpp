/*
 * Saves a window's picture as PNG in the folder named by the environment, else the build's, else
 * "screenshots", handling pending events before the grab so that the layout and painting have
 * caught up.
 */
#include "gui/screenshots_testlib.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

QString SaveScreenshot(QWidget& window, const QString& name) {
  const char* dir = std::getenv("NETCRANE_SCREENSHOTS");
#ifdef NETCRANE_SCREENSHOT_DIR
  if (dir == nullptr || *dir == '\0') dir = NETCRANE_SCREENSHOT_DIR;
#endif
  QDir folder(QString::fromUtf8(dir != nullptr && *dir != '\0' ? dir : "screenshots"));
  if (!folder.mkpath(QStringLiteral("."))) return {};
  if (!window.isVisible()) window.show();
  QApplication::processEvents();
  QString path = folder.filePath(name + QStringLiteral(".png"));
  return window.grab().save(path) ? path : QString();
}
