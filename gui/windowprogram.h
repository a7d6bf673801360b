// The program with its window: the Qt application and the UI thread's loop
// over the Qt driver, the application object with its main window (made
// right after the main frame, so the views exist when the project opens),
// the desktop integration brought up to date, then the loop until the
// window closes. The idle handler is the application's own: an engine step
// per idle pass while a project runs, timer 1 keeping the passes coming.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The process's exit status. argc and argv go to Qt; args are the program's
// own arguments (without --no-window). beforeLoop, when set, is called once
// the window is placed, right before the loop starts (a benchmark adds its
// probes there).
int RunWithWindow(int& argc, char** argv, const std::vector<std::string>& args,
                  const std::function<void()>& beforeLoop = {});
