#include "gui/windowprogram.h"

#include "gui/mainwindow.h"
#include "gui/qtapp.h"
#include "gui/qtservices.h"
#include "platform/program.h"
#include "shell/cmdline.h"
#include "shell/desktopintegration.h"
#include "shell/windowless.h"
#include "shell/zelapp.h"

int RunWithWindow(int& argc, char** argv, const std::vector<std::string>& args,
                  const std::function<void()>& beforeLoop) {
  BlockInterrupts();
  CQtApplication qt(argc, argv);
  // The window's message boxes, dialogs, progress boxes, tray, clipboard
  // and file dialogs; the main window adds itself and its status line.
  CQtUiServices ui;
  // An unattended run (-e, -l, -s) answers the project's questions itself;
  // the wizard's (-w) are the user's, even when the window closes after it.
  CAppCommandLineInfo switches;
  switches.Parse(args);
  ui.DocumentUi.SetUnattended(switches.ExitWhenDone && !switches.Wizard);
  CUiServicesScope services(ui.Services());
  CZelApp app;
  CMainWindow* window = nullptr;
  app.SetWindowMaker([&window](CZelApp& a) {
    InstallDesktopIntegration(GetProgramFilePath());
    auto made = std::make_unique<CMainWindow>(a);
    window = made.get();
    return std::unique_ptr<CAppWindow>(std::move(made));
  });
  if (app.InitInstance(args) && window) {
    WatchInterrupts(app);
    window->Place();
    qt.Loop().SetIdleHandler(&app);
    if (beforeLoop) beforeLoop();
    qt.Loop().Run();
    qt.Loop().SetIdleHandler(nullptr);
    NoteProjectClosed();
    WriteRunEnd(app);
  }
  return app.ExitInstance();
}
