// Message ids that cross layers: workers and other instances talk to the main
// frame with these, and the loop itself delivers WM_TIMER. Values follow the
// desktop conventions the rest of the program was written against.
#pragma once

#include "platform/types.h"

inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;  // wParam: timer id, lParam: 0
inline constexpr UINT WM_USER = 0x0400;

// From other instances (wParam 0, lParam 0).
inline constexpr UINT WM_ADDURL = WM_USER + 4;
inline constexpr UINT WM_QUITAPP = WM_USER + 5;

// From fetch jobs.
inline constexpr UINT WM_JOB_STATE = WM_USER + 101;
inline constexpr UINT WM_JOB_PEERADDR = WM_USER + 102;
inline constexpr UINT WM_JOB_DONE = WM_USER + 103;

// From page scanners.
inline constexpr UINT WM_SCAN_LINK = WM_USER + 200;
inline constexpr UINT WM_SCAN_DONE = WM_USER + 201;
