// The exit status of the netcrane process: how the run ended, or why there
// was none. The README lists the same values.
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
}  // namespace ExitStatus
