// The main window's size and position and its bars' docking state, kept in
// section Settings from one run of the program to the next: the placement
// as the text value "Windows" (ten numbers, below), the bars' state as the
// binary value "Layout", whose bytes are the toolkit's own.
//
// The rules: nothing is saved while the window is minimised (the layout
// saved before stays); a window closed maximised starts maximised; a
// program started with a show command of its own (minimised, say) ignores
// the saved placement; a missing or malformed value changes nothing.
#pragma once

#include <string>

#include "foundation/bytestring.h"
#include "platform/types.h"

// Show commands of a window.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;
// Flag of the placement: the window goes back to maximised when restored.
inline constexpr UINT kRestoreToMaximized = 2;

struct CWindowPlacement {
  UINT Flags = 0;
  UINT ShowCommand = kShowNormal;
  int MinX = -1, MinY = -1;  // where the minimised window's icon goes; -1: the system's choice
  int MaxX = -1, MaxY = -1;  // where the maximised window goes
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the restored window's rectangle
  bool operator==(const CWindowPlacement&) const = default;
};

// "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" in the order of the fields.
CByteString FormatWindowPlacement(const CWindowPlacement& placement);
// FALSE unless the text holds exactly ten whole numbers separated by commas
// (blanks around them are allowed), the first two not negative.
BOOL ParseWindowPlacement(const char* text, CWindowPlacement& placement);

// What the window does with the saved placement when it is created.
struct CRestoreDecision {
  int ShowCommand = kShowNormal;  // how the window is first shown
  BOOL ApplyPlacement = FALSE;    // Placement's rectangle is applied
  CWindowPlacement Placement;
};
// From the saved text and the program's own show command.
CRestoreDecision DecideWindowRestore(const char* saved, int appShowCommand);

// Reads "Windows" and decides (DecideWindowRestore).
CRestoreDecision RestoreWindowPlacement(int appShowCommand);
// Writes "Windows" and then "Layout"; FALSE, writing nothing, when the
// placement could not be had or the window is minimised. The flags are
// made from the show command.
BOOL SaveWindowLayout(BOOL havePlacement, const CWindowPlacement& placement, const std::string& dockState);
// The saved docking state; empty when there is none.
std::string LoadDockState();
