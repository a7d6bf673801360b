// The desktop's services: opening a file or address with its application,
// starting a program, the freedesktop trash, and the shared MIME database.
// Programs are always started with an argument vector, never through a
// shell, so no byte of a path or address can change the command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Starts argv[0] (looked up on PATH when it holds no '/') with the given
// arguments and does not wait for it; the child is reaped in the background.
// False when the program could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// The path with every byte outside the unreserved set and '/' written as
// %XX (upper-case hex), as trash info files and file:// addresses carry it.
std::string PercentEscapePath(std::string_view path);

// Opens a file path or an address with the desktop's choice of application
// (xdg-open). A target that begins with '-' is passed as "./target", so it
// is never read as an option.
bool ShellOpen(std::string_view target);

// Moves a file or folder (POSIX path) to the user's trash after the
// freedesktop trash rules: $XDG_DATA_HOME/Trash/files with its .trashinfo
// in Trash/info when the item is on the same file system as the home trash,
// else $topdir/.Trash/$uid (when the administrator made it) or
// $topdir/.Trash-$uid on the item's own file system. Nothing is copied.
// False when the item does not exist or cannot be moved; it is then untouched.
bool MoveToTrash(const std::string& path);

// The MIME type the shared MIME database gives a file extension (with its
// '.', as ".htm"), from the globs2 files under $XDG_DATA_HOME/mime and each
// of $XDG_DATA_DIRS/mime; "" when none matches. Letters match without regard
// to case unless the glob is marked case-sensitive.
std::string LookupMimeTypeOfExtension(std::string_view extension);
