// The window's pictures: the desktop theme's icon where a standard
// freedesktop icon name covers it, else (and when the theme lacks it) our
// own drawing from resources/icons.
#pragma once

#include <QIcon>

// The theme's icon of that name, our own of the same name as fallback.
QIcon ThemedIcon(const char* name);
// Our own drawing only (names beginning "netcrane-").
QIcon OwnIcon(const char* name);
// The Thread Bar's picture of a job state 0..7 (0 for any other).
QIcon SlotIcon(int image);
// The file list's picture of a file kind (CUrlEntry::GetFileKind).
QIcon FileKindIcon(int kind);
// The page tree's pictures: 0 closed, 1 open, 2 and 3 the same disabled.
QIcon PageTreeIcon(int image);
// The program's icon.
QIcon AppIcon();
