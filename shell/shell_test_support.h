// What the shell's tests share: a presenter that answers as told and
// records what it was shown, an application whose engine hooks record their
// calls, and a fixture with private user folders, no proxy in the
// environment and the thread's message loop.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/localsocket.h"
#include "platform/messages.h"
#include "platform/ui/presenter.h"
#include "platform/ui/services.h"
#include "shell/zelapp.h"
#include "tests/support/tempdir.h"

struct CShownBox {
  std::string Text;
  NoticeButtons Buttons;
  NoticeIcon Icon;
};

// The whole environment of a netcrane child process: the test's folders.
inline std::vector<std::string> ProgramEnvironment(const CScopedUserDirs& dirs, const std::string& runtime) {
  const CUserDirs& d = dirs.Dirs();
  return {"XDG_RUNTIME_DIR=" + runtime, "XDG_CONFIG_HOME=" + d.ConfigHome, "XDG_DATA_HOME=" + d.DataHome,
          "XDG_DATA_DIRS=" + d.DataDirs.at(0), "HOME=" + dirs.Temp().Path()};
}

class CScriptedPresenter : public CNoticePresenter {
 public:
  NoticeAnswer MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                          NoticeAnswer safe) override {
    Boxes.push_back({std::string(text), buttons, icon});
    return Answer ? *Answer : safe;
  }
  void TimedNotice(std::string_view text, int) override { Timed.emplace_back(text); }
  CMainWindowState GetMainWindowState() const override { return {TRUE, TRUE, FALSE, TRUE}; }

  std::optional<NoticeAnswer> Answer;  // none: the caller's safe answer
  std::vector<CShownBox> Boxes;
  std::vector<std::string> Timed;
};

class CRecordingApp : public CZelApp {
 public:
  BOOL EngineStep(CZelDoc&) override {
    ++Steps;
    return FALSE;
  }
  BOOL OnFrameCommand(UINT id) override {
    Commands.push_back(id);
    if (OnCommand) OnCommand(id);
    return TRUE;
  }
  void AbortAndEndRun(CZelDoc&) override { ++Aborts; }
  void AddStartingAddressUrl(CZelDoc&, const CByteString& url) override {
    Added.emplace_back(url.begin(), url.GetSize());
  }

  int Steps = 0;
  int Aborts = 0;
  std::vector<UINT> Commands;
  std::vector<std::string> Added;
  std::function<void(UINT)> OnCommand;
};

class AppFixture : public ::testing::Test {
 protected:
  // driver: the loop's (the window's tests give Qt's, so a modal dialog's
  // pump serves the window's events); none: the headless one.
  explicit AppFixture(std::unique_ptr<CLoopDriver> driver = nullptr) : m_Loop(std::move(driver)) {
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
      ::unsetenv(name);
    m_Runtime = m_Dirs.Temp().Sub("runtime");
    ::mkdir(m_Runtime.c_str(), 0700);
    SetRuntimeDirOverride(&m_Runtime);
  }
  ~AppFixture() override {
    m_App.reset();
    SetRuntimeDirOverride(nullptr);
  }

  CRecordingApp& App() {
    if (!m_App) m_App = std::make_unique<CRecordingApp>();
    return *m_App;
  }
  // Start-up, the loop until it ends, exit: the exit status.
  int RunApp(const std::vector<std::string>& args) {
    CRecordingApp& app = App();
    if (app.InitInstance(args)) {
      m_Loop.SetIdleHandler(&app);
      m_Loop.Run();
      m_Loop.SetIdleHandler(nullptr);
    }
    return app.ExitInstance();
  }

  CScopedUserDirs m_Dirs;
  std::string m_Runtime;
  CMessageLoop m_Loop;
  CScriptedPresenter m_Presenter;
  CUiServicesScope m_PresenterScope{{.Presenter = &m_Presenter}};
  std::unique_ptr<CRecordingApp> m_App;
};
