// The exit status of the netcrane process: how the run ended, or why there
// was none. The README lists the same values; --help prints the table
// below, which holds each of them.
#pragma once

namespace ExitStatus {
inline constexpr int Completed = 0;      // the run completed, or no run was asked for
inline constexpr int Failed = 1;         // the program could not start up
inline constexpr int Stopped = 2;        // the run was stopped (by the user or a limit)
inline constexpr int Aborted = 3;        // the run was aborted
inline constexpr int CouldNotStart = 4;  // the project could not be started
inline constexpr int CouldNotOpen = 5;   // the project named on the command line could not be opened
inline constexpr int NoInstance = 6;     // "/add": no running instance took the address
// Files of the run or the project itself could not be saved (a full disk, a
// folder that cannot be written); the next run retrieves the missing files.
inline constexpr int NotSaved = 7;
inline constexpr int Last = NotSaved;
}  // namespace ExitStatus

// What each status means, as --help explains it, in the order of the values.
struct CExitStatusText {
  int Status;
  const char* Meaning;
};
inline constexpr CExitStatusText kExitStatusTexts[] = {
    {ExitStatus::Completed, "the run completed, no run was asked for, or a hand-over was taken"},
    {ExitStatus::Failed, "the program could not start up"},
    {ExitStatus::Stopped, "the run was stopped (by the user or a limit)"},
    {ExitStatus::Aborted, "the run was aborted (also by Ctrl-C)"},
    {ExitStatus::CouldNotStart, "the project could not be started (or nothing was asked for it to do)"},
    {ExitStatus::CouldNotOpen, "the project named on the command line could not be opened"},
    {ExitStatus::NoInstance, "/add: no running instance took the address"},
    {ExitStatus::NotSaved,
     "files of the run or the project could not be saved (the next run retrieves them)"},
};
static_assert(sizeof kExitStatusTexts / sizeof kExitStatusTexts[0] == ExitStatus::Last + 1,
              "every exit status is explained");
