// The netcrane program's main, shared by the program with its window and
// the one without: "--help" and "--version" print their texts, "/close" and
// "/add ADDRESS" hand their request to the running instance, and otherwise
// the program opens its window when there is a display to show it on
// (DISPLAY or WAYLAND_DISPLAY set, or QT_QPA_PLATFORM naming a platform)
// unless "--no-window" asks for none; without a window it runs as
// shell/windowless.h says. The command line, the exit statuses, the
// hand-overs and the interrupts are the same either way.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The help text's line about the window.
inline constexpr const char* kNoWindowOption = "--no-window";

// Whether the program opens its window for these arguments and this
// environment (getenv stands for the process's).
bool WantsWindow(const std::vector<std::string>& args, const std::function<const char*(const char*)>& getenv);
// The arguments without "--no-window".
std::vector<std::string> WithoutWindowOption(std::vector<std::string> args);

// --help, --version or a hand-over: TRUE with the exit status set when one
// of them was handled.
bool HandleInfoOrHandOver(const std::vector<std::string>& args, int& status);

// The program without its window; the process's exit status.
int RunWithoutWindow(const std::vector<std::string>& args);

// The window's code, with Qt, lives in a shared object beside the program
// file that only a run with a window loads: this entry of it runs the
// program with its window (gui/windowprogram.h) and gives the exit status.
// args are the program's own arguments, without --no-window.
extern "C" int NetcraneRunWithWindow(int& argc, char** argv, const std::vector<std::string>& args);
inline constexpr const char* kWindowEntryName = "NetcraneRunWithWindow";
// Loads the shared object of that name from the program file's folder and
// runs its entry; when it cannot be loaded, says why on standard error and
// gives ExitStatus::Failed.
int RunWindowFrom(const char* objectName, int& argc, char** argv, const std::vector<std::string>& args);
