/*
 * Lets the user pick one of a list of applications for a path, and shows a path's properties. A
 * choice comes back as an index into the caller's list, or -1. Properties go first to the file
 * manager on the session bus; when that request cannot be sent, the lines of
 * DescribeFileProperties fill a modal box instead.
 */
#include "gui/shellverbui.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "gui/qttext.h"

namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";

}  // namespace

int CQtShellVerbUi::ChooseApplication(const std::vector<CDesktopApp>& apps, const std::string& path) {
  if (apps.empty()) {
    QMessageBox::information(m_Owner, QStringLiteral("Open with"),
                             QStringLiteral("No application is registered for this type of file."));
    return -1;
  }
  QStringList names;
  for (const CDesktopApp& app : apps) names << ToQt(app.Name.empty() ? app.Id : app.Name);
  // Without a slash, npos + 1 wraps to 0 and the whole path is shown; "/a/b.txt" gives "b.txt".
  std::size_t slash = path.find_last_of('/');
  bool ok = false;
  QString chosen = QInputDialog::getItem(m_Owner, QStringLiteral("Open with"),
                                         QStringLiteral("Open %1 with:").arg(ToQt(path.substr(slash + 1))),
                                         names, 0, false, &ok);
  if (!ok) return -1;
  return static_cast<int>(names.indexOf(chosen));
}

bool CQtShellVerbUi::AskFileManager(const std::string& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Only a service already registered on the bus counts, so otherwise the caller falls back at
  // once.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kFileManager))
    return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kFileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                     kFileManager, QStringLiteral("ShowItemProperties"));
  call << QStringList{QUrl::fromLocalFile(ToQt(path)).toString()} << QString();
  // Queues the call without waiting for a reply.
  return bus.send(call);
}

void CQtShellVerbUi::ShowProperties(const std::string& path) {
  if (AskFileManager(path)) return;
  std::vector<std::string> lines = DescribeFileProperties(path);
  if (lines.empty()) return;
  QString text;
  for (const std::string& line : lines) text += ToQt(line) + "\n";
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Properties"), text.trimmed(), QMessageBox::Ok,
                  m_Owner);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}
