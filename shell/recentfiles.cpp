#include "shell/recentfiles.h"

#include <algorithm>

#include "shell/settings.h"

namespace {

constexpr const char* kSection = "Recent File List";

std::string ValueName(int i) { return "File" + std::to_string(i + 1); }

void Store(const std::vector<std::string>& files) {
  for (int i = 0; i < kRecentFileCount; ++i)
    WriteProfileString(
        kSection, ValueName(i).c_str(),
        static_cast<std::size_t>(i) < files.size() ? files[static_cast<std::size_t>(i)].c_str() : "");
}

}  // namespace

std::vector<std::string> GetRecentFiles() {
  std::vector<std::string> files;
  for (int i = 0; i < kRecentFileCount; ++i) {
    std::string path = GetProfileString(kSection, ValueName(i).c_str()).GetText();
    if (!path.empty() && std::find(files.begin(), files.end(), path) == files.end()) files.push_back(path);
  }
  return files;
}

void AddRecentFile(const std::string& path) {
  if (path.empty()) return;
  std::vector<std::string> files = GetRecentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  files.insert(files.begin(), path);
  if (files.size() > static_cast<std::size_t>(kRecentFileCount)) files.resize(kRecentFileCount);
  Store(files);
}

void RemoveRecentFile(const std::string& path) {
  std::vector<std::string> files = GetRecentFiles();
  files.erase(std::remove(files.begin(), files.end(), path), files.end());
  Store(files);
}
