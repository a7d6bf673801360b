/*
 * Turns a window placement into a line of ten numbers and back, and decides from a saved line how
 * the window opens. Saving writes that line and the docking bytes to the settings; restoring reads
 * the line and hands it to DecideWindowRestore, which works on its arguments alone.
 */
#include "shell/layout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "shell/settings.h"

namespace {

constexpr const char* kSection = "Settings";
constexpr const char* kWindowsValue = "Windows";
constexpr const char* kLayoutValue = "Layout";
// Flags, show command and eight coordinates.
constexpr int kPlacementNumbers = 10;

BOOL ParseNumbers(const char* text, long long (&out)[kPlacementNumbers]) {
  if (!text) return FALSE;
  const char* p = text;
  for (int i = 0; i < kPlacementNumbers; ++i) {
    while (*p == ' ' || *p == '\t') ++p;
    // Stricter than strtoll, which would also take a leading '+' or a line break.
    if (!(*p == '-' || (*p >= '0' && *p <= '9'))) return FALSE;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so a value left from earlier would
    // reject a good number.
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (errno != 0 || end == p || v < INT_MIN || v > INT_MAX) return FALSE;
    out[i] = v;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    // A comma is needed between numbers but not after the tenth; an eleventh number or a trailing
    // comma then fails the end test.
    if (i + 1 < kPlacementNumbers) {
      if (*p != ',') return FALSE;
      ++p;
    }
  }
  return *p == '\0';
}

}  // namespace

CByteString FormatWindowPlacement(const CWindowPlacement& w) {
  std::string text = std::to_string(w.Flags) + "," + std::to_string(w.ShowCommand);
  for (int v : {w.MinX, w.MinY, w.MaxX, w.MaxY, w.Left, w.Top, w.Right, w.Bottom})
    text += "," + std::to_string(v);
  return CByteString(text.c_str());
}

BOOL ParseWindowPlacement(const char* text, CWindowPlacement& w) {
  long long n[kPlacementNumbers];
  // Checked before the first assignment, so a failed parse leaves w as it was.
  if (!ParseNumbers(text, n) || n[0] < 0 || n[1] < 0) return FALSE;
  w.Flags = static_cast<UINT>(n[0]);
  w.ShowCommand = static_cast<UINT>(n[1]);
  // Must keep the order used in FormatWindowPlacement, or saved values land in the wrong fields.
  int* fields[] = {&w.MinX, &w.MinY, &w.MaxX, &w.MaxY, &w.Left, &w.Top, &w.Right, &w.Bottom};
  for (int i = 0; i < 8; ++i) *fields[i] = static_cast<int>(n[i + 2]);
  return TRUE;
}

CRestoreDecision DecideWindowRestore(const char* saved, int appShowCommand) {
  CRestoreDecision d;
  d.ShowCommand = appShowCommand;
  CWindowPlacement w;
  if (!saved || !*saved || !ParseWindowPlacement(saved, w)) return d;
  // Only the x values are replaced; a -1 in MinY or MaxY stays.
  if (w.MinX == -1) w.MinX = 0;
  if (w.MaxX == -1) w.MaxX = -2;
  d.Placement = w;
  // A show command the program was started with stays in force.
  if (appShowCommand != kShowNormal) return d;
  switch (w.ShowCommand) {
    case kShowMaximized:
      d.ShowCommand = kShowMaximized;
      break;
    case kShowMinimized:
      d.ShowCommand = kShowNormal;
      break;
    // Any show command other than maximised or minimised lands here, so "0,1,..." applies the
    // rectangle and the window is shown normally.
    default:
      d.ApplyPlacement = TRUE;
      break;
  }
  return d;
}

CRestoreDecision RestoreWindowPlacement(int appShowCommand) {
  return DecideWindowRestore(GetProfileString(kSection, kWindowsValue).GetText(), appShowCommand);
}

BOOL SaveWindowLayout(BOOL havePlacement, const CWindowPlacement& placement, const std::string& dockState) {
  if (!havePlacement || placement.ShowCommand == kShowMinimized) return FALSE;
  CWindowPlacement w = placement;
  // The caller's flags are dropped: a maximised window is saved as "2,3,...", a normal one as
  // "0,1,...".
  w.Flags = w.ShowCommand == kShowMaximized ? kRestoreToMaximized : 0;
  WriteProfileString(kSection, kWindowsValue, FormatWindowPlacement(w).GetText());
  WriteProfileBinary(kSection, kLayoutValue, dockState);
  return TRUE;
}

std::string LoadDockState() {
  std::string bytes;
  GetProfileBinary(kSection, kLayoutValue, bytes);
  return bytes;
}
