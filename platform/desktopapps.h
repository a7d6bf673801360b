// The desktop's applications for a type of file, after the freedesktop
// rules: the file's MIME type from the shared MIME database, the
// applications whose desktop entries list that type (under
// $XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/applications, the
// first folder winning for an entry's id), the user's and the system's
// choices in mimeapps.list (a default, added and removed associations), and
// the argument vector an entry's Exec line gives for a file.
//
// Nothing here goes through a shell: an application is started with the
// vector its Exec line gives, so no byte of a file name can change what runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct CDesktopApp {
  std::string Id;    // the desktop file id: its path below applications/, '/' turned into '-'
  std::string Name;  // Name=
  std::string Exec;  // Exec=, with the entry's escapes undone
  std::string Icon;  // Icon=
  std::string Path;  // the desktop file
  bool operator==(const CDesktopApp&) const = default;
};

// Reads a desktop entry file. False when it is no application that can be
// started: not Type=Application, Hidden, no Exec, or a TryExec program that
// is not there.
bool ReadDesktopEntry(const std::string& path, CDesktopApp& app);

// The MIME type of a file name by its extension (the text after its last
// '.'); "" when the database knows none.
std::string MimeTypeOfFileName(std::string_view name);

// The applications for the type, the default one first: the first default
// of mimeapps.list (in the order of the user's config folder, the system's
// config folders, the applications folders) that is installed, else the
// first of the others; then the added associations and the entries that list
// the type, in the order of the folders, without those a mimeapps.list of
// the same or higher precedence removed. No application comes twice.
std::vector<CDesktopApp> FindApplicationsForType(std::string_view mimeType);

// The argument vector of the entry for one file (a path, or an address when
// isUrl): the Exec line split into words (double quotes group, and inside
// them a backslash takes the next character literally), with %f and %F the
// path, %u and %U the address (a path as a file:// address), %i the icon
// option, %c the name, %k the desktop file and %% a '%'; other field codes
// go. When the line has no file code the target is added at the end. False
// for an empty or malformed line (an unclosed quote) and for a line whose
// program would be a field code.
bool BuildExecArgv(const CDesktopApp& app, std::string_view target, bool isUrl,
                   std::vector<std::string>& argv);

// Starts the program of argv[0] (looked up on PATH when it has no '/') in
// the folder (none: the current one) without waiting for it; the child is
// reaped in the background. 0, or the errno of the failure (ENOENT when the
// program is missing, EACCES or ENOEXEC when it cannot be run, ENOMEM or
// EAGAIN when the system is out of resources).
int LaunchDetached(const std::vector<std::string>& argv, const std::string& folder);

// A path as a file:// address, every byte outside the unreserved set and '/'
// escaped.
std::string FileUrlOfPath(std::string_view path);
