// Opening retrieved files with the desktop's applications: the verbs a
// file's type offers (one per application registered for its MIME type, the
// default one first as "open"), Open with... (a chooser of those
// applications), Properties..., and opening an entry's Internet address with
// the desktop's handler for its scheme. Programs are started with argument
// vectors (platform/desktopapps.h), never through a shell; the failures are
// told with the program's own messages.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/desktopapps.h"
#include "platform/types.h"

// One item of a verb list: the verb, and the label the menu shows.
struct CShellVerb {
  std::string Verb;
  std::string Label;
  bool operator==(const CShellVerb&) const = default;
};

inline constexpr const char* kVerbOpenWith = "ncpopenwith";
inline constexpr const char* kVerbProperties = "properties";
// The prefix of the verb of an application other than the default one.
inline constexpr const char* kVerbAppPrefix = "app:";
// Commands 4000..4008: at most nine verbs on a menu.
inline constexpr std::size_t kMaxMenuVerbs = 9;

// The verbs of a file extension (with its '.'): "open" labelled with the
// default application's name, then "app:ID" for each other application.
// Empty when the type has no application.
std::vector<CShellVerb> GetShellVerbs(const std::string& extension);

// The list a context menu shows for the entry: its local file's verbs when
// it has a local file name (the name cut at its first '?', '/' or '\', an
// empty name counting as ".htm"), then "Open with..." and "Properties...",
// all within the nine commands.
std::vector<CShellVerb> BuildContextMenuVerbs(LONG entry);

// What the verbs ask of the window; without one, the chooser chooses
// nothing and the properties are not shown.
class CShellVerbUi {
 public:
  virtual ~CShellVerbUi() = default;
  // The application chosen for the file, -1 for none.
  virtual int ChooseApplication(const std::vector<CDesktopApp>& /*apps*/, const std::string& /*path*/) {
    return -1;
  }
  // Shows the item's properties (the file manager's, or a box of our own).
  virtual void ShowProperties(const std::string& /*path*/) {}
};
CShellVerbUi& GetShellVerbUi();
// Not owned; null goes back to the default.
void SetShellVerbUi(CShellVerbUi* ui);

// Carries out the verb on the entry's local file (fromInternet: on its
// address); an empty verb is the default action. TRUE when a program was
// started (or the chooser or properties were shown).
BOOL RunShellVerb(LONG entry, const std::string& verb, BOOL fromInternet);

// The lines of the small properties box: name, type, size, modified,
// accessed and location of a file; empty when it does not exist.
std::vector<std::string> DescribeFileProperties(const std::string& path);
