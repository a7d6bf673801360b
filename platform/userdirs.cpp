/*
 * Works out the folders afresh on each call: a copy of the override when one is set, else the
 * environment with fallbacks under the home folder. g_OverrideMutex guards g_Override, so a change
 * of override shows in the next GetUserDirs, not in a CUserDirs already handed out. The lookups
 * create nothing; a caller that needs a folder to exist passes it to MakePrivateDirs.
 */
#include "platform/userdirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::mutex g_OverrideMutex;
std::unique_ptr<CUserDirs> g_Override;

// Tries an absolute HOME, then the user's password entry, then "/", so the result is always an
// absolute path.
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/";
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value != nullptr && value[0] == '/') return value;
  return {};
}

// The size check keeps the root: "/a//" becomes "/a", but "/" stays.
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A colon-separated list of absolute folders from the environment, or the
// default list when the variable is unset or empty.
std::vector<std::string> FolderList(const char* name, const char* defaults) {
  const char* list = std::getenv(name);
  std::string all = (list != nullptr && list[0] != '\0') ? list : defaults;
  std::vector<std::string> folders;
  std::size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. "/a/::b:/c" gives "/a" and "/c":
  // the empty and the relative part are dropped.
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string part = all.substr(start, end - start);
    if (!part.empty() && part[0] == '/') folders.push_back(StripTrailingSlashes(part));
    start = end + 1;
  }
  return folders;
}

}  // namespace

CUserDirs GetUserDirs() {
  {
    // The copy is made under the lock, so SetUserDirsOverride cannot free the override meanwhile.
    std::lock_guard<std::mutex> lock(g_OverrideMutex);
    if (g_Override) return *g_Override;
  }
  CUserDirs dirs;
  dirs.ConfigHome = AbsoluteEnv("XDG_CONFIG_HOME");
  if (dirs.ConfigHome.empty()) dirs.ConfigHome = StripTrailingSlashes(HomeDir()) + "/.config";
  dirs.DataHome = AbsoluteEnv("XDG_DATA_HOME");
  if (dirs.DataHome.empty()) dirs.DataHome = StripTrailingSlashes(HomeDir()) + "/.local/share";
  dirs.ConfigHome = StripTrailingSlashes(dirs.ConfigHome);
  dirs.DataHome = StripTrailingSlashes(dirs.DataHome);

  dirs.DataDirs = FolderList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  dirs.ConfigDirs = FolderList("XDG_CONFIG_DIRS", "/etc/xdg");
  return dirs;
}

std::string GetProgramConfigDir() { return GetUserDirs().ConfigHome + "/netcrane"; }

void SetUserDirsOverride(const CUserDirs* dirs) {
  std::lock_guard<std::mutex> lock(g_OverrideMutex);
  if (dirs != nullptr)
    g_Override = std::make_unique<CUserDirs>(*dirs);
  else
    g_Override.reset();
}

bool MakePrivateDirs(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  // A folder already there is accepted with the mode it has; another kind of file fails.
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.find_last_of('/');
  // mkdir makes one level only, so the parents come first; slash > 0 ends the recursion below the
  // root.
  if (slash != std::string::npos && slash > 0 && !MakePrivateDirs(dir.substr(0, slash))) return false;
  if (mkdir(dir.c_str(), 0700) == 0) return true;
  // Another process may have made it meanwhile.
  return errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
