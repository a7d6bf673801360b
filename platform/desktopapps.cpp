/*
 * Finds the installed desktop applications for a file type and starts programs.
 * FindApplicationsForType reads the desktop entries and the mimeapps.list files afresh on each
 * call, with nothing cached, and returns the candidates with the default first. BuildExecArgv
 * turns an entry's Exec line and a target into an argument list without a shell, and
 * LaunchDetached spawns such a list. Folder order carries the precedence throughout: the user's
 * own folders come before the system's, and the first hit wins.
 */
#include "platform/desktopapps.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "platform/shell.h"
#include "platform/userdirs.h"

// POSIX leaves this declaration to the program. It is passed on at the spawn so that the child
// inherits our environment.
extern char** environ;

namespace {

std::string Trim(std::string_view s) {
  // Carriage returns count as blanks, so files with CRLF line ends read the same.
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// The escapes of a desktop entry's string values: \s \n \t \r \\ .
std::string Unescape(std::string_view v) {
  // First of two passes over an Exec line; BuildExecArgv undoes the quoting later. \s becomes a
  // space here, while \" stays as it is and turns into a plain quote there, inside double quotes.
  // A lone backslash at the end is kept.
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    switch (c) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        // "\\" and anything else: the character itself, with its backslash
        // kept for the Exec line's own quoting when it is not a backslash.
        if (c != '\\') out += '\\';
        out += c;
        break;
    }
  }
  return out;
}

// Empty items are dropped, so "a;;b;" gives a and b and the usual closing ';' adds nothing.
std::vector<std::string> SplitList(std::string_view v) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < v.size()) {
    std::size_t end = v.find(';', start);
    if (end == std::string_view::npos) end = v.size();
    std::string item = Trim(v.substr(start, end - start));
    if (!item.empty()) out.push_back(item);
    start = end + 1;
  }
  return out;
}

// The key=value lines of the groups of an ini-style file.
using Groups = std::map<std::string, std::map<std::string, std::string>>;

// A file that cannot be opened gives no groups, which lets callers pass paths that may not exist.
// Lines before the first group header are ignored, and a value may itself contain '='. A
// translated key such as Name[de] remains a key of its own and never replaces Name.
Groups ReadIni(const std::string& path) {
  Groups groups;
  std::ifstream in(path);
  std::string line, group;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.front() == '[' && t.back() == ']') {
      group = t.substr(1, t.size() - 2);
      continue;
    }
    std::size_t eq = t.find('=');
    if (eq == std::string::npos || group.empty()) continue;
    std::string key = Trim(std::string_view(t).substr(0, eq));
    // The first of a repeated key counts.
    groups[group].emplace(key, Trim(std::string_view(t).substr(eq + 1)));
  }
  return groups;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // access alone would accept a folder, whose search permission looks like execute permission.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name with a slash is taken as a path; any other is looked up in PATH, with a fixed list when
// PATH is unset. Empty PATH elements are skipped.
bool ProgramExists(const std::string& program) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty() && IsExecutableFile(dir + "/" + program)) return true;
    start = end + 1;
  }
  return false;
}

// The order matters: ReadInstalled lets the first folder win, and MimeAppsFiles keeps the same
// order.
std::vector<std::string> ApplicationFolders() {
  CUserDirs dirs = GetUserDirs();
  std::vector<std::string> folders{dirs.DataHome + "/applications"};
  for (const std::string& d : dirs.DataDirs) folders.push_back(d + "/applications");
  return folders;
}

// Every desktop file below the folder, by id.
void ListDesktopFiles(const std::string& folder, const std::string& prefix,
                      std::map<std::string, std::string>& files, int depth = 0) {
  // stat follows links, so a link back up the tree would recurse without end; the depth limit
  // stops that.
  if (depth > 8) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (struct dirent* d = ::readdir(dir)) names.emplace_back(d->d_name);
  ::closedir(dir);
  // Sorting makes the result independent of readdir order, also when two files share an id:
  // a/b.desktop and a-b.desktop both become a-b.desktop, and the one in folder a is kept because
  // "a" sorts first.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Folder names become part of the id, joined by '-': office/edit.desktop has the id
      // office-edit.desktop.
      ListDesktopFiles(path, prefix + name + "-", files, depth + 1);
    } else if (name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0) {
      files.emplace(prefix + name, path);
    }
  }
}

// The installed entries by id, the first folder winning; a hidden entry
// still hides the same id in later folders.
struct CInstalled {
  std::map<std::string, CDesktopApp> Apps;
  std::vector<std::string> Order;  // ids in folder order, then name order
  // The MIME types each entry claims for itself, by id.
  std::map<std::string, std::vector<std::string>> Types;
};

CInstalled ReadInstalled() {
  CInstalled all;
  std::set<std::string> seen;
  for (const std::string& folder : ApplicationFolders()) {
    std::map<std::string, std::string> files;
    ListDesktopFiles(folder, "", files);
    for (const auto& [id, path] : files) {
      // The id is marked before the entry is read, so one that is then rejected still blocks its
      // namesakes in later folders.
      if (!seen.insert(id).second) continue;
      CDesktopApp app;
      if (!ReadDesktopEntry(path, app)) continue;
      // Replaces the bare file name set by ReadDesktopEntry, which lacks the subfolder prefix.
      app.Id = id;
      Groups g = ReadIni(path);
      all.Types[id] = SplitList(g["Desktop Entry"]["MimeType"]);
      all.Apps[id] = app;
      all.Order.push_back(id);
    }
  }
  return all;
}

// Highest precedence first: configuration folders, then application folders.
// FindApplicationsForType relies on this order.
std::vector<std::string> MimeAppsFiles() {
  CUserDirs dirs = GetUserDirs();
  std::vector<std::string> files{dirs.ConfigHome + "/mimeapps.list"};
  for (const std::string& d : dirs.ConfigDirs) files.push_back(d + "/mimeapps.list");
  for (const std::string& f : ApplicationFolders()) files.push_back(f + "/mimeapps.list");
  return files;
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// True for an entry that can be offered: an application, not hidden, with a non-empty Exec and, if
// TryExec is given, with that program present. On false, app must not be used, as it may be partly
// changed.
bool ReadDesktopEntry(const std::string& path, CDesktopApp& app) {
  Groups groups = ReadIni(path);
  auto found = groups.find("Desktop Entry");
  if (found == groups.end()) return false;
  auto& e = found->second;
  auto value = [&](const char* key) {
    auto it = e.find(key);
    return it == e.end() ? std::string() : it->second;
  };
  if (value("Type") != "Application" || value("Hidden") == "true") return false;
  std::string tryExec = Unescape(value("TryExec"));
  if (!tryExec.empty() && !ProgramExists(tryExec)) return false;
  app.Exec = Unescape(value("Exec"));
  if (app.Exec.empty()) return false;
  app.Name = Unescape(value("Name"));
  app.Icon = Unescape(value("Icon"));
  app.Path = path;
  std::size_t slash = path.find_last_of('/');
  app.Id = slash == std::string::npos ? path : path.substr(slash + 1);
  return true;
}

std::string MimeTypeOfFileName(std::string_view name) {
  std::size_t dot = name.find_last_of('.');
  std::size_t slash = name.find_last_of('/');
  // A dot in a folder name is no extension: "/a.d/file" gives an empty type. Otherwise the part
  // from the last dot counts, so "x.tar.gz" is looked up as ".gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return LookupMimeTypeOfExtension(name.substr(dot));
}

std::vector<CDesktopApp> FindApplicationsForType(std::string_view mimeType) {
  std::vector<CDesktopApp> out;
  if (mimeType.empty()) return out;
  const std::string type(mimeType);
  CInstalled installed = ReadInstalled();
  std::vector<std::string> ids;
  std::vector<std::string> removed;
  std::string defaultId;
  // Files come in order of precedence, so the first usable default is kept, and a removal in an
  // earlier file blocks defaults and additions in later ones. Ids that are not installed are
  // passed over, which lets the next default in the list step in.
  for (const std::string& file : MimeAppsFiles()) {
    Groups g = ReadIni(file);
    if (defaultId.empty())
      for (const std::string& id : SplitList(g["Default Applications"][type]))
        if (installed.Apps.count(id) && !Contains(removed, id)) {
          defaultId = id;
          break;
        }
    for (const std::string& id : SplitList(g["Added Associations"][type]))
      if (installed.Apps.count(id) && !Contains(removed, id) && !Contains(ids, id)) ids.push_back(id);
    // A removal holds for this file's and every later file's associations.
    for (const std::string& id : SplitList(g["Removed Associations"][type]))
      if (!Contains(removed, id)) removed.push_back(id);
  }
  // Applications that claim the type themselves follow the explicitly added ones, unless some file
  // removed them.
  for (const std::string& id : installed.Order)
    if (Contains(installed.Types[id], type) && !Contains(removed, id) && !Contains(ids, id))
      ids.push_back(id);
  // The default moves to the front, or is put there if it was not listed: a, b, c with default c
  // becomes c, a, b.
  if (!defaultId.empty()) {
    ids.erase(std::remove(ids.begin(), ids.end(), defaultId), ids.end());
    ids.insert(ids.begin(), defaultId);
  }
  for (const std::string& id : ids) out.push_back(installed.Apps[id]);
  return out;
}

std::string FileUrlOfPath(std::string_view path) { return "file://" + PercentEscapePath(path); }

// Splits first and expands field codes afterwards, so a target with blanks or quotes remains one
// argument. With the target "/a b", the line view "%f" 100%% gives the three arguments view, /a b
// and 100%. Returns false for an unclosed quote, an empty line or a first word that begins with a
// field code.
bool BuildExecArgv(const CDesktopApp& app, std::string_view target, bool isUrl,
                   std::vector<std::string>& argv) {
  argv.clear();
  // For a URL target this holds the URL itself, so %f and %u then give the same text.
  const std::string path(target);
  const std::string url = isUrl ? path : FileUrlOfPath(target);
  // Words first, quoting undone; a field code is kept as a marker byte pair
  // so that a quoted "%f" still expands but a literal '%' never does.
  std::vector<std::string> words;
  std::vector<std::vector<std::size_t>> codes;  // positions of '%' that begin a field code, per word
  std::string word;
  std::vector<std::size_t> wordCodes;
  bool inWord = false, quoted = false;
  const std::string& exec = app.Exec;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        // A '%' taken this way is not recorded as a code and stays literal. Outside quotes a
        // backslash is an ordinary character.
        word += exec[++i];
      } else {
        if (c == '%') wordCodes.push_back(word.size());
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) {
        words.push_back(word);
        codes.push_back(wordCodes);
        word.clear();
        wordCodes.clear();
        inWord = false;
      }
      continue;
    }
    // Set by an opening quote too, so that "" counts as a word although it has no characters.
    inWord = true;
    if (c == '"') {
      quoted = true;
    } else {
      if (c == '%') wordCodes.push_back(word.size());
      word += c;
    }
  }
  if (quoted) return false;
  if (inWord) {
    words.push_back(word);
    codes.push_back(wordCodes);
  }
  // The program is the line's own first word, never a file's name.
  if (words.empty() || (!codes[0].empty() && codes[0][0] == 0)) return false;

  bool usedTarget = false;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::string& text = words[w];
    const std::vector<std::size_t>& at = codes[w];
    // A word that is just one of these codes becomes a word of its own (or
    // none): the icon option gives two words, an empty value none.
    if (text.size() == 2 && at.size() == 1 && at[0] == 0) {
      switch (text[1]) {
        case 'i':
          if (!app.Icon.empty()) {
            argv.push_back("--icon");
            argv.push_back(app.Icon);
          }
          // Goes on with the next word; the breaks in this switch lead to the general expansion
          // below instead.
          continue;
        case 'f':
        case 'F':
          argv.push_back(path);
          usedTarget = true;
          continue;
        case 'u':
        case 'U':
          argv.push_back(url);
          usedTarget = true;
          continue;
        default:
          break;
      }
    }
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Just the recorded positions expand. A '%' that ends the word has no code letter after it
      // and is copied, so "50%" stays "50%".
      bool code = text[i] == '%' && std::find(at.begin(), at.end(), i) != at.end() && i + 1 < text.size();
      if (!code) {
        out += text[i];
        continue;
      }
      char k = text[++i];
      switch (k) {
        case '%':
          out += '%';
          break;
        case 'f':
        case 'F':
          out += path;
          usedTarget = true;
          break;
        case 'u':
        case 'U':
          out += url;
          usedTarget = true;
          break;
        case 'c':
          out += app.Name;
          break;
        case 'k':
          out += app.Path;
          break;
        default:  // %i inside a word, and the deprecated codes, give nothing
          break;
      }
    }
    // A word whose codes all gave nothing disappears, while one written as "" is passed on as an
    // empty argument.
    if (!out.empty() || text.empty()) argv.push_back(out);
  }
  if (argv.empty()) return false;
  // An entry without a file or URL code still gets the target, as its last argument.
  if (!usedTarget) argv.push_back(path);
  return true;
}

// Returns 0 or an errno value. 0 means that the program was started and says nothing about how it
// ends.
int LaunchDetached(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty() || argv[0].empty()) return ENOENT;
  std::vector<char*> args;
  // The pointers refer to the caller's strings, which outlive the spawn call; the cast is there
  // because posix_spawnp takes non-const pointers.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child alone; ours is shared by all threads and must stay.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  // Searches PATH for a name without a slash, and returns the error number directly instead of
  // setting errno.
  int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error;
  // Reap the child whenever it ends, so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    // Waits for this one child, so the exit status of others is left to whoever started them; a
    // wait broken off by a signal is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}
