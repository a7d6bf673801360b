/*
 * Turns a verb on an entry of the URL table into a desktop application started on the entry's file
 * or address. The menu functions look up the applications for the file's type and encode each as a
 * verb; RunShellVerb looks them up again when the verb comes back, so a verb carries an
 * application's id and not its position. Files go through Launch, addresses through OpenAddress,
 * which uses Launch when a handler is registered. The code leans on shared state: the table behind
 * CUrlEntry, the document in g_pDoc and the window's CShellVerbUi, which is set separately.
 */
#include "shell/shellverbs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "foundation/bytestring.h"
#include "foundation/files.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "model/zeldoc.h"
#include "platform/shell.h"
#include "shell/commandhost.h"

namespace {

constexpr const char* kOutOfMemoryText = "Windows is out of memory or resources, and cannot open this file.";
constexpr const char* kNoAssociationText =
    "The Windows association between this filename and the program used to open it is missing or invalid.";
constexpr const char* kNotSavedQuestion =
    "Netcrane QIV cannot find this file in the project folder.  The file was read by Netcrane QIV, but "
    "possibly not saved to disk because your Project Properties did not require it at that time.  Would you "
    "like to open this file instead from its Internet address?";
constexpr const char* kBadProgramText =
    "The program normally used to open this file is invalid or cannot be run.";
constexpr const char* kUnavailableText =
    "This file no longer exists in the Project folder, or is unavailable and cannot be opened.";

// Handed out while g_Ui is null, so callers of GetShellVerbUi need no null test.
CShellVerbUi g_DefaultUi;
CShellVerbUi* g_Ui = nullptr;

// Null covers a missing table, a negative number and one past the end, so an entry of -1 gives a
// menu of the two fixed items and makes RunShellVerb return FALSE. The sign is tested before the
// cast to unsigned. The result points into the table; it is no copy.
CUrlEntry* EntryAt(LONG n) {
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || n < 0 || static_cast<UINT>(n) >= table->GetSize()) return nullptr;
  return &(*table)[static_cast<UINT>(n)];
}

void Tell(const char* text) { AskUser(text, NoticeButtons::Ok, NoticeIcon::None, NoticeAnswer::Ok); }

// Starts the application on the target; the failure is told.
BOOL Launch(const CDesktopApp& app, const std::string& target, bool isUrl, const std::string& folder) {
  std::vector<std::string> argv;
  if (!BuildExecArgv(app, target, isUrl, argv)) {
    Tell(kBadProgramText);
    return FALSE;
  }
  int error = LaunchDetached(argv, folder);
  if (error == 0) return TRUE;
  // ENOMEM and EAGAIN mean the system is short of resources; any other error, such as ENOENT for a
  // missing program, is blamed on the program.
  Tell(error == ENOMEM || error == EAGAIN ? kOutOfMemoryText : kBadProgramText);
  return FALSE;
}

// The address with the desktop's handler for its scheme, else its opener.
BOOL OpenAddress(const std::string& url) {
  std::size_t colon = url.find(':');
  std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (!scheme.empty()) {
    std::vector<CDesktopApp> apps = FindApplicationsForType("x-scheme-handler/" + scheme);
    // Once a handler is found its result is final: if it fails to start, the user is told and
    // ShellOpen is not tried.
    if (!apps.empty()) return Launch(apps.front(), url, true, {});
  }
  return ShellOpen(url) ? TRUE : FALSE;
}

// Local time, as in "2001-02-03 04:05:06": 19 characters and the terminator, well within the
// buffer.
std::string TimeText(std::time_t t) {
  struct tm local;
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

CShellVerbUi& GetShellVerbUi() { return g_Ui ? *g_Ui : g_DefaultUi; }
// The pointer stays in use until the next call, so an owner must pass null before its object is
// destroyed.
void SetShellVerbUi(CShellVerbUi* ui) { g_Ui = ui; }

std::vector<CShellVerb> GetShellVerbs(const std::string& extension) {
  std::vector<CShellVerb> verbs;
  // A bare extension serves as a file name here: ".htm" matches the pattern "*.htm".
  std::string type = MimeTypeOfFileName(extension);
  std::vector<CDesktopApp> apps = FindApplicationsForType(type);
  for (std::size_t i = 0; i < apps.size(); ++i) {
    CByteString label(apps[i].Name.empty() ? apps[i].Id.c_str() : apps[i].Name.c_str());
    // A menu would take '&' as the mark of an access key, so "Other &Viewer" is shown as "Other
    // Viewer".
    label.Remove("&");
    // Relies on the lookup listing the default application first.
    verbs.push_back({i == 0 ? std::string("open") : kVerbAppPrefix + apps[i].Id, label.GetText()});
  }
  return verbs;
}

std::vector<CShellVerb> BuildContextMenuVerbs(LONG entry) {
  std::vector<CShellVerb> verbs;
  CUrlEntry* e = EntryAt(entry);
  if (e && e->NameVariant != 0) {
    CByteString name;
    e->GetLocalFileName(name);
    std::string file = name.IsEmpty() ? std::string(".htm") : std::string(name.GetText());
    // The cut comes before the search for the dot: "page.htm?x=1.gif" becomes "page.htm", so the
    // type follows .htm and not .gif.
    std::size_t cut = file.find_first_of("?/\\");
    if (cut != std::string::npos) file.resize(cut);
    std::size_t dot = file.find_last_of('.');
    if (dot != std::string::npos) verbs = GetShellVerbs(file.substr(dot));
  }
  // Trimmed before the two fixed items are added, so these survive: of 14 applications 7 stay, and
  // the menu has 9 items.
  if (verbs.size() > kMaxMenuVerbs - 2) verbs.resize(kMaxMenuVerbs - 2);
  verbs.push_back({kVerbOpenWith, "Open with..."});
  verbs.push_back({kVerbProperties, "Properties..."});
  return verbs;
}

// The order of the checks matters: the address needs no file, Properties and Open with... need one
// that exists, and the remaining verbs need one that can be read.
BOOL RunShellVerb(LONG entry, const std::string& verb, BOOL fromInternet) {
  CUrlEntry* e = EntryAt(entry);
  if (!e) return FALSE;
  const std::string url = e->GetUrl().GetText();
  if (fromInternet) return OpenAddress(url);

  CByteString local;
  e->GetLocalPath(local);
  // The project's form separates a subfolder with '\'; the disk, the
  // application and the properties box take the file's real path.
  const std::string path = local.IsEmpty() ? std::string() : DiskPath(local.GetText());
  struct stat st;
  // Comes before the verb is looked at, so Properties and Open with... on a missing file ask the
  // question too.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (AskUser(kNotSavedQuestion, NoticeButtons::YesNo, NoticeIcon::Information, NoticeAnswer::No) ==
        NoticeAnswer::Yes)
      return OpenAddress(url);
    return FALSE;
  }
  if (verb == kVerbProperties) {
    GetShellVerbUi().ShowProperties(path);
    return TRUE;
  }
  std::vector<CDesktopApp> apps = FindApplicationsForType(MimeTypeOfFileName(path));
  const std::string folder = g_pDoc ? std::string(g_pDoc->GetProjectFolder().GetText()) : std::string();
  if (verb == kVerbOpenWith) {
    int chosen = GetShellVerbUi().ChooseApplication(apps, path);
    // The index comes from the window, so both ends are checked. No choice gives FALSE without a
    // message, as nothing failed.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= apps.size()) return FALSE;
    return Launch(apps[static_cast<std::size_t>(chosen)], path, false, folder);
  }
  if (::access(path.c_str(), R_OK) != 0) {
    Tell(kUnavailableText);
    return FALSE;
  }
  // "view", "edit" and the default action all take the default application:
  // the desktop's types name no viewer or editor of their own.
  const CDesktopApp* app = apps.empty() ? nullptr : &apps.front();
  // rfind with position 0 tests for the prefix at the start of the verb and nowhere else.
  if (verb.rfind(kVerbAppPrefix, 0) == 0) {
    // Cleared so that an application gone since the menu was built leads to the message below, not
    // to the default application.
    app = nullptr;
    for (const CDesktopApp& a : apps)
      if (a.Id == verb.substr(std::string(kVerbAppPrefix).size())) app = &a;
  }
  if (!app) {
    Tell(kNoAssociationText);
    return FALSE;
  }
  return Launch(*app, path, false, folder);
}

std::vector<std::string> DescribeFileProperties(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A slash at position 0 is the root itself: "/a.txt" gives "/", "/a/b.txt" gives "/a", and
  // "b.txt" gives ".".
  std::string location = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
  std::string type = MimeTypeOfFileName(name);
  // Overrides the type found by name, since a folder may be called "x.htm".
  if (S_ISDIR(st.st_mode)) type = "inode/directory";
  return {
      "Name: " + name,
      "Type: " + (type.empty() ? std::string("unknown") : type),
      "Size: " + std::to_string(static_cast<long long>(st.st_size)) + " bytes",
      "Modified: " + TimeText(st.st_mtime),
      "Accessed: " + TimeText(st.st_atime),
      "Location: " + location,
  };
}
