/*
 * Installs the desktop entry, the MIME package and the icons under the user's data home. Each text
 * is generated in memory and compared with the file on disk, and only a difference leads to a
 * write, so repeated calls with the same program path settle to no work. Writes go through a
 * temporary file, and a cache tool is started only for a file that was really replaced.
 */
#include "shell/desktopintegration.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/desktopapps.h"
#include "platform/userdirs.h"
#include "resources/appicon.h"

namespace {

constexpr const char* kIconName = "netcrane";
constexpr const char* kProjectIconName = "application-x-netcrane-project";

// A file that is missing or cannot be opened reads as empty text, which differs from the generated
// entry and package and so leads to a write.
std::string ReadWhole(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Beside the file, then renamed over it: a reader never sees half a file.
bool WriteReplacing(const std::string& path, const std::string& text) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || !MakePrivateDirs(path.substr(0, slash))) return false;
  // The temporary name lies in the same folder, which keeps the rename within one file system;
  // O_TRUNC clears what an interrupted attempt left behind.
  std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so the loop goes on from what is done.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the final name is not given to contents still on
  // their way to disk. In the next line close stands left of the && so that the descriptor is
  // closed even after a failure.
  bool ok = done == text.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

// The tool with the folder, when it is installed; not waited for.
void Refresh(const char* tool, const std::string& folder) {
  std::vector<std::string> argv{tool, folder};
  LaunchDetached(argv, {});
}

}  // namespace

std::string QuoteExecWord(const std::string& path) {
  // Inside the quotes the Exec rules want \" \` \$ \\ ; the entry's own
  // string escaping then doubles every backslash, and '%' is written %%.
  std::string quoted = "\"";
  // Two layers of escaping add up: a backslash becomes four, and a quote, backtick or dollar gets
  // two in front. The path a"b comes out as "a\\"b", which the entry's string rules reduce to
  // "a\"b" and the Exec rules to a"b.
  for (char c : path) {
    if (c == '\\') {
      quoted += "\\\\\\\\";
      continue;
    }
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '%') {
      quoted += "%%";
      continue;
    }
    // These need the string layer only, hence a single backslash; a raw newline would end the Exec
    // line in the middle of the path.
    if (c == '\n' || c == '\r' || c == '\t') {
      quoted += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
      continue;
    }
    quoted += c;
  }
  return quoted + "\"";
}

std::string DesktopEntryText(const std::string& programPath) {
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Netcrane QIV\n"
             "GenericName=Web Site Retriever\n"
             "Comment=Retrieve web sites for offline browsing and analysis\n"
             "Exec=") +
         QuoteExecWord(programPath) +
         " %f\n"
         "Icon=" +
         kIconName +
         "\n"
         "Terminal=false\n"
         "Categories=Network;FileTransfer;\n"
         "MimeType=" +
         kProjectMimeType + ";\n";
}

std::string MimePackageText() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kProjectMimeType +
         "\">\n"
         "    <comment>Netcrane QIV Project</comment>\n"
         "    <icon name=\"" +
         kProjectIconName +
         "\"/>\n"
         "    <glob pattern=\"*.ncx\"/>\n"
         "    <glob pattern=\"*.ncp\"/>\n"
         "    <glob pattern=\"*.ncu\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

CIntegrationResult InstallDesktopIntegration(const std::string& programPath, CacheRefresh refresh) {
  CIntegrationResult result;
  const std::string data = GetUserDirs().DataHome;
  const std::string icons = data + "/icons/hicolor/scalable/";
  struct CFile {
    std::string Path;
    std::string Text;
    const char* Tool;  // the cache to refresh after a change
    std::string ToolFolder;
  };
  // The order is also that of Written. Icons and package come before the entry that refers to
  // their type, and the icons name no tool to run.
  const CFile files[] = {
      {icons + "apps/" + kIconName + ".svg", kAppIconSvg, nullptr, {}},
      {icons + "mimetypes/" + kProjectIconName + ".svg", kAppIconSvg, nullptr, {}},
      {data + "/mime/packages/netcrane.xml", MimePackageText(), "update-mime-database", data + "/mime"},
      {data + "/applications/" + kDesktopFileId, DesktopEntryText(programPath), "update-desktop-database",
       data + "/applications"},
  };
  for (const CFile& f : files) {
    if (ReadWhole(f.Path) == f.Text) continue;
    if (!WriteReplacing(f.Path, f.Text)) {
      result.Failed = true;
      // One failed file does not stop the others; Failed stays set for the whole call.
      continue;
    }
    result.Written.push_back(f.Path);
    if (f.Tool && refresh == CacheRefresh::Run) Refresh(f.Tool, f.ToolFolder);
  }
  return result;
}
