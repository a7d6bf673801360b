// The program without its window. Nobody can answer a question or close the
// program, so every start is unattended: the e switch holds whether given or
// not (its notices and reports go to standard error and never wait), and a
// command line that would leave the program waiting for a person ends it at
// once with the reason. An interrupt (SIGINT, SIGTERM) stands in for the
// window's close button: the run is aborted and ends as a closed window
// ends it, with the project saved; a second interrupt ends the process.
#pragma once

#include <string>
#include <vector>

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

class CZelApp;

// The arguments with the e switch added when none of e, l and s is there.
std::vector<std::string> WindowlessArgs(std::vector<std::string> args);

// After start-up: FALSE, with the reason, when nothing that was asked for
// can ever end the program (no run to start, no relinking, or the New
// Project Wizard, which needs the window).
BOOL HasWindowlessWork(const CZelApp& app, CByteString& reason);

// The interrupt in the application: abort the run going, else close.
void OnInterrupt(CZelApp& app);

// Waits for SIGINT and SIGTERM on a thread of its own and posts
// kCommandInterrupt to the main frame for the first; the second ends the
// process by the signal's default action. Call before any other thread is
// started (the signals are blocked for every thread made afterwards).
void BlockInterrupts();
void WatchInterrupts(CZelApp& app);
