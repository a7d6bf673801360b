// Modal windows as nested pumps of the UI thread's message loop: while the
// window is open, workers' messages and timers are served (PumpUntil) but no
// idle pass runs, so no engine step happens inside a dialog. Every modal
// window of gui/ (dialogs, message boxes, file dialogs) is run here, never
// with QDialog::exec.
#pragma once

#include <QDialog>

// Shows the dialog window-modal over its parent (application-modal without
// one) and pumps until it is finished; its result. Without a message loop on
// this thread, QDialog::exec.
int RunModal(QDialog& dialog);
