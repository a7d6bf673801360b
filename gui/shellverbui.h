// What the shell verbs ask of the window (shell/shellverbs.h): the chooser
// of Open with... (the type's applications by name) and Properties... (the
// file manager's own properties of the item, through the freedesktop
// org.freedesktop.FileManager1 interface on the session bus where a file
// manager answers there; else a small box of our own: name, type, size,
// dates, location).
#pragma once

#include "shell/shellverbs.h"

class QWidget;

class CQtShellVerbUi : public CShellVerbUi {
 public:
  explicit CQtShellVerbUi(QWidget* owner) : m_Owner(owner) {}
  int ChooseApplication(const std::vector<CDesktopApp>& apps, const std::string& path) override;
  void ShowProperties(const std::string& path) override;
  // TRUE when a file manager took the request.
  static bool AskFileManager(const std::string& path);

 private:
  QWidget* m_Owner;
};
