// The project tool's work (netcrane-project, and the end-to-end tests and
// benchmarks that stand on it), done with the program's own project-file
// code: a project with its starting addresses and chosen properties, the
// list of a project's entries (address, status, flags, local path) after a
// run, and settings that keep an unattended run on the local machine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

class CProjectProperties;
class CUrlDatabase;
class CUrlEntry;

struct CProjectStart {
  // Parsed without a base; "http://" is added when it has no scheme.
  std::string Url;
  BYTE Mode = 1;  // boundary mode 0..8
  WORD Depth = 3;
  WORD ExternalDepth = 0;
  std::string Account;
  std::string Password;
  std::string Title;
  std::string Inclusions;  // wildcard patterns, ";" between them
  std::string Aliases;
};

struct CProjectPlan {
  // Properties by their field names (ThreadCount, RequestDelay, ...), set in
  // order over the defaults of a new project.
  std::vector<std::pair<std::string, std::string>> Properties;
  std::vector<CProjectStart> Starts;
};

// Sets one property of model/propertytable.h by its name: numbers in
// decimal (or 0x hex), flags also as yes/no, texts as given. Any number its
// field holds is taken, outside the property's range too, so that a test
// can write the damaged values the program must cope with (the tool checks
// the ranges first). FALSE with the reason for an unknown name or a bad
// value.
bool SetProjectProperty(CProjectProperties& properties, const std::string& name, const std::string& value,
                        std::string& error);

// How starting addresses are taken: as the Starting Address Properties
// dialog takes them (normalised: an account and password written into the
// address are moved to Account and Password; only the schemes a project
// retrieves), or as given, for tests that write what a damaged or foreign
// project file may hold.
enum class StartAddressForm { AsGiven, AsTheDialog };

// Writes a new project: the defaults of a new project (not the user's
// default.cfg), the properties, then the starting addresses. Passwords go to
// the user's protected store as the program keeps them.
bool WriteProject(const std::string& path, const CProjectPlan& plan, std::string& error,
                  StartAddressForm form = StartAddressForm::AsGiven);

// Opens the project, sets the properties in order and saves it in place.
bool ChangeProjectProperties(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& properties,
                             std::string& error);

// One URL entry of a saved project.
struct CProjectEntry {
  LONG Number = -1;
  std::string Url;
  WORD Status = 0;
  DWORD Flags = 0;
  int Kind = 0;
  LONG Parent = -1;
  LONG Target = -1;
  // Below the project folder with '/' between the parts; empty when the
  // entry has no local file (no name variant or not loaded). A redirect
  // gives the file of the address its redirects end at.
  std::string LocalPath;
};

struct CProjectContents {
  std::vector<CProjectEntry> Entries;
  std::vector<CProjectStart> Starts;
  std::string Folder;  // the project folder, with its '/'
};

// Below the project folder, with '/' between the parts: the file that holds
// the entry's saved copy (its own, or for a redirect that of the address the
// redirects end at). Empty when there is none.
std::string SavedCopyPath(CUrlDatabase& db, CUrlEntry& entry);

// Opens the project file as the program would and lists its entries. FALSE
// with the reason when it cannot be opened.
bool ReadProject(const std::string& path, CProjectContents& contents, std::string& error);
// The same with the project's properties.
bool ReadProject(const std::string& path, CProjectContents& contents, CProjectProperties& properties,
                 std::string& error);

// Settings that keep a run on this machine: the connectivity probes go to
// closed ports of 127.0.0.1, and the browser's proxy is taken as checked, so
// no proxy from the environment is looked for. Written to the settings store
// of the user folders in force.
bool WriteLoopbackSettings(std::string& error);
