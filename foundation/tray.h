// The notification-area (tray) icon of a window, through the tray service
// of platform/ui/tray.h. Without a desktop tray both calls answer FALSE.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "platform/ui/window.h"
#include "resources/ids.h"

// The longest tip the tray shows, in bytes.
inline constexpr UINT kTrayTipMax = 127;

// The tip as the tray shows it: at most kTrayTipMax bytes, cut before a
// UTF-8 character that would not fit whole.
CByteString CutTrayTip(const char* tip);

// Adds the icon resource iconId for the window with the tip; the icon's id
// is iconId and clicks come back as WM_TRAYNOTIFY. TRUE when it is shown.
BOOL TrayAddIcon(CUiWindow* window, UINT iconId, const char* tip);
// Removes that icon; TRUE when the tray had it.
BOOL TrayDeleteIcon(CUiWindow* window, UINT iconId);
