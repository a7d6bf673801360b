// A project with saved pages in its folder and the program around it for the
// tests of the end of a run and of relinking: the jobs fixture's loop, main
// frame and notice service, plus a clock the test sets, a presenter that
// records what was shown (and can act while a timed notice is up), and an
// end-of-run host that records the rerun timer and the closes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/endrun.h"
#include "engine/jobsfixture_test.h"
#include "engine/relink.h"
#include "foundation/files.h"
#include "foundation/progress.h"
#include "platform/ui/presenter.h"
#include "platform/ui/progress.h"
#include "platform/ui/services.h"
#include "scanning/linkform.h"

class CSetClock : public CEngineClock {
 public:
  CTimeStamp Time{1000000000};
  DWORD Tick = 5000000;
  CTimeStamp Now() const override { return Time; }
  DWORD TickCount() const override { return Tick; }
  DWORD MonotonicSeconds() const override { return 100000; }
};

class CEndRunTestHost : public CTestRunHost {
 public:
  CSetClock Clock;
  DWORD FreeSpaceMinimum = 0;
  const CEngineClock& GetClock() override { return Clock; }
  DWORD GetFreeSpaceMinimumMB() override { return FreeSpaceMinimum; }
};

class CRecordingEndRunHost : public CEndRunHost {
 public:
  std::vector<UINT> Timers;  // every rerun timer asked for, in ms
  BOOL TimerWorks = TRUE;
  int ButtonResets = 0;
  int Closes = 0;
  BOOL RelinkSwitch = FALSE;
  CHangUpSettings HangUp;

  void ResetRunButtons() override { ++ButtonResets; }
  BOOL SetRerunTimer(UINT ms) override {
    Timers.push_back(ms);
    return TimerWorks;
  }
  CHangUpSettings GetHangUpSettings() override { return HangUp; }
  BOOL GetRelinkSwitch() override { return RelinkSwitch; }
  void CloseProgram() override {
    ++Closes;
    CEndRunHost::CloseProgram();
  }
};

// The window's presenter: every box and timed notice, in order.
class CRecordingPresenter : public CNoticePresenter {
 public:
  std::vector<std::string> Boxes;
  std::vector<std::string> Timed;
  std::vector<int> TimedSeconds;
  NoticeAnswer Answer = NoticeAnswer::Yes;
  std::function<void()> WhileTimed;  // runs while a timed notice is up

  NoticeAnswer MessageBox(std::string_view text, NoticeButtons, NoticeIcon, NoticeAnswer) override {
    Boxes.emplace_back(text);
    return Answer;
  }
  void TimedNotice(std::string_view text, int seconds) override {
    Timed.emplace_back(text);
    TimedSeconds.push_back(seconds);
    if (WhileTimed) WhileTimed();
  }
  CMainWindowState GetMainWindowState() const override { return {TRUE, TRUE, FALSE, TRUE}; }
};

class EndRunFixture : public JobsFixture {
 protected:
  CEndRunTestHost runHost;
  CRecordingEndRunHost endHost;
  CRecordingPresenter presenter;
  CHeadlessProgressBoxes boxes;
  std::vector<UINT> posted;  // every message the main frame got other than the scanners'
  std::function<void(UINT)> onPosted;
  std::optional<CUiServicesScope> uiServices;

  EndRunFixture() {
    runHost.frame = frame.GetHandle();
    SetRunHost(&runHost);
    SetEndRunHost(&endHost);
    CUiServices services = GetUiServices();
    services.ProgressBoxes = &boxes;
    services.Presenter = &presenter;
    uiServices.emplace(services);
    frame.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      switch (message) {
        case WM_SCAN_LINK:
        case WM_SCAN_LINKS:
        case WM_SCAN_DONE:
          return DispatchWorkerMessage(doc, message, wParam, lParam);
        default:
          posted.push_back(message == WM_COMMAND ? static_cast<UINT>(wParam) : message);
          if (onPosted) onPosted(message);
          return 0;
      }
    });
    SetLinkSettings();
  }
  // Links rewritten; a link to what is not here points to the Internet; no
  // normalisation of saved pages, so their texts are what the tests wrote.
  void SetLinkSettings() {
    doc.Properties.LocalizeLinks = 1;
    doc.Properties.UnretrievedLinks = 1;
    doc.Properties.NoCharsetTags = 1;
  }
  // An empty project with these settings again.
  void ClearProject() {
    doc.DeleteContents();
    SetLinkSettings();
  }
  ~EndRunFixture() override {
    uiServices.reset();
    SetEndRunHost(nullptr);
  }

  // A retrieved file of the project, saved in the project folder.
  int Saved(const char* url, LONG parent, const std::string& text, LinkKind kind = LinkKind::Link,
            const char* type = "text/html") {
    const int n = Add(url, kind, parent);
    At(n).Status = 200;
    At(n).MimeNo = static_cast<WORD>(doc.Database.MimePool.Add(type));
    doc.AssignLocalNameVariant(n);
    WriteFileText(PathOf(n), text);
    return n;
  }
  std::string PathOf(int n) {
    CByteString path;
    At(n).GetLocalPath(path);
    return DiskPath(path.GetText());
  }
  std::string FileOf(int n) {
    doc.FinishPendingSaves();
    return ReadFileText(PathOf(n));
  }
  // The run as the engine step leaves it when it calls the end of the run.
  void Running() {
    doc.Running = 1;
    doc.RunRequested = 5;
    doc.RunReceived = 5;
  }
  const CScheduledRunResult& Report() { return notices->GetScheduledRunResult(); }
  std::string ReportText() { return std::string(Report().Result.GetText()); }
  BOOL Posted(UINT id) { return std::find(posted.begin(), posted.end(), id) != posted.end(); }
};
