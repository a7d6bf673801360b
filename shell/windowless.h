// The program without its window. Nobody can answer a question or close the
// program, so every start is unattended: the e switch holds whether given or
// not (its notices and reports go to standard error and never wait), and a
// command line that would leave the program waiting for a person ends it at
// once with the reason. An interrupt (SIGINT, SIGTERM) stands in for the
// window's close button: the run is aborted and ends as a closed window
// ends it, with the project saved; a second interrupt ends the process.
//
// When standard error is a terminal, the status bar is shown there as one
// line rewritten in place (platform/ui/termstatus.h); the line is taken off
// before every notice and report, and at the end. Once the run is over the
// program says where the copy is.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/bytestring.h"
#include "platform/messages.h"
#include "platform/types.h"
#include "platform/ui/services.h"
#include "resources/ids.h"

class CAppCommandLineInfo;
class CTerminalStatusLine;
class CZelApp;
class CZelDoc;
struct CRunRecord;

// The arguments with the e switch added when none of e, l and s is there.
std::vector<std::string> WindowlessArgs(std::vector<std::string> args);

// After start-up: FALSE, with the reason, when nothing that was asked for
// can ever end the program (no run to start, no relinking, or the New
// Project Wizard, which needs the window).
BOOL HasWindowlessWork(const CZelApp& app, CByteString& reason);

// The application's idle work, and the status bar on the terminal brought
// up to date after it. Nothing is shown when standard error is no terminal.
class CWindowlessStatus : public CIdleHandler {
 public:
  explicit CWindowlessStatus(CZelApp& app);
  ~CWindowlessStatus() override;
  CWindowlessStatus(const CWindowlessStatus&) = delete;
  CWindowlessStatus& operator=(const CWindowlessStatus&) = delete;

  BOOL OnIdle(LONG count) override;
  // The line is blanked and no more is shown.
  void Finish();

 private:
  CZelApp& m_App;
  std::unique_ptr<CTerminalStatusLine> m_Line;
  std::optional<CUiServicesScope> m_Ui;  // the line's, while it is shown
};

// What the program says after the run, one line each: where the copy is
// (the project folder, and the first starting address's local file when it
// exists), and after an update run the known addresses that no run has
// retrieved yet, which -r retrieves. None when nothing was run or relinked.
std::vector<std::string> DescribeRunEnd(CZelDoc& doc, const CAppCommandLineInfo& info,
                                        const CRunRecord& runs);
void WriteRunEnd(CZelApp& app);

// The interrupt in the application: abort the run going, else close.
void OnInterrupt(CZelApp& app);

// The message loop has ended (the run is over and the project was closed,
// and saved unless another instance's "/close" ended it): a second
// interrupt no longer says the project was not saved.
void NoteProjectClosed();

// BlockInterrupts waits for SIGINT and SIGTERM on a thread of its own: the
// first is posted as kCommandInterrupt to the main frame that
// WatchInterrupts named, the second ends the process by the signal's default
// action. Until WatchInterrupts has named the frame (start-up: the project
// is being opened and read, and nothing could take the command) the first
// ends the process at once. Call BlockInterrupts before any other thread is
// started (the signals are blocked for every thread made afterwards).
void BlockInterrupts();
void WatchInterrupts(CZelApp& app);
