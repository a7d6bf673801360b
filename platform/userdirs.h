// The per-user folders the program reads and writes, after the XDG base
// directory rules: settings and keys under $XDG_CONFIG_HOME/netcrane, the
// trash under $XDG_DATA_HOME, shared data (the MIME database) under
// $XDG_DATA_HOME and $XDG_DATA_DIRS. Tests redirect all of them at once.
#pragma once

#include <string>
#include <vector>

struct CUserDirs {
  std::string ConfigHome;               // $XDG_CONFIG_HOME, or ~/.config
  std::string DataHome;                 // $XDG_DATA_HOME, or ~/.local/share
  std::vector<std::string> DataDirs;    // $XDG_DATA_DIRS, or /usr/local/share and /usr/share
  std::vector<std::string> ConfigDirs;  // $XDG_CONFIG_DIRS, or /etc/xdg
};

// The folders in force: the override when one is set, else the environment.
// Relative or empty environment values are ignored, as the XDG rules say.
CUserDirs GetUserDirs();

// The program's own folder of settings, keys and credentials:
// ConfigHome + "/netcrane".
std::string GetProgramConfigDir();

// Replaces the folders for this process (tests); a null pointer goes back to
// the environment. Safe to call while other threads read the folders.
void SetUserDirsOverride(const CUserDirs* dirs);

// Creates the folder and any missing parents; every folder it creates gets
// mode 0700. True when the folder exists afterwards.
bool MakePrivateDirs(const std::string& dir);
