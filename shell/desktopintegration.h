// The program's place on the Linux desktop: a desktop entry that starts it
// with a project file, a shared-MIME-info type for project files (".ncx"
// and the older ".ncp" and ".ncu") with the program's icon, and the icon
// itself, all installed for the user under $XDG_DATA_HOME (applications/,
// mime/packages/, icons/hicolor/) when missing or different from what this
// program would write. The desktop's own tools refresh their caches after a
// change when they are installed (update-mime-database,
// update-desktop-database). Opening a project from the file manager then
// starts "netcrane PATH".
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kProjectMimeType = "application/x-netcrane-project";
inline constexpr const char* kDesktopFileId = "netcrane.desktop";

// The desktop entry that starts the program file at programPath.
std::string DesktopEntryText(const std::string& programPath);
// The shared-MIME-info package of the project files.
std::string MimePackageText();
// A path as one word of a desktop entry's Exec line (quoted and escaped so
// that the desktop gives the program exactly this path).
std::string QuoteExecWord(const std::string& path);

struct CIntegrationResult {
  std::vector<std::string> Written;  // the files written, in order
  bool Failed = false;               // a file could not be written
};
enum class CacheRefresh { Run, Skip };
// Writes what is missing or outdated; refreshes the caches after a change
// (the tools are started and not waited for) unless told to skip it.
CIntegrationResult InstallDesktopIntegration(const std::string& programPath,
                                             CacheRefresh refresh = CacheRefresh::Run);
