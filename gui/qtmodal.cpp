/*
 * Shows a dialog and pumps the thread's message loop until the dialog finishes, is hidden or is
 * destroyed, whichever comes first.
 */
#include "gui/qtmodal.h"

#include <QPointer>

#include "platform/messages.h"

int RunModal(QDialog& dialog) {
  CMessageLoop* loop = CMessageLoop::Current();
  if (loop == nullptr) return dialog.exec();
  bool finished = false;
  int result = QDialog::Rejected;
  QPointer<QDialog> guard(&dialog);
  QMetaObject::Connection done = QObject::connect(&dialog, &QDialog::finished, [&](int r) {
    finished = true;
    result = r;
  });
  dialog.setWindowModality(dialog.parentWidget() != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  loop->PumpUntil([&] { return finished || guard.isNull() || !guard->isVisible(); });
  if (!guard.isNull()) {
    QObject::disconnect(done);
    // Hidden without finishing, the dialog gives its own stored result; destroyed before
    // finishing, it leaves Rejected.
    if (!finished) result = guard->result();
    guard->hide();
  }
  return result;
}
