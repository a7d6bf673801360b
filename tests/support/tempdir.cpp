/*
 * Creates and deletes temporary folders for tests and reads and writes whole files.
 * CScopedUserDirs builds its folder paths inside a CTempDir it owns and registers the address of
 * its m_Dirs through SetUserDirsOverride. Its destructor withdraws that pointer before the members
 * are destroyed.
 */
#include "tests/support/tempdir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

CTempDir::CTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/netcrane-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_Path = pattern;
}

CTempDir::~CTempDir() {
  std::error_code error;
  // Tests may leave folders without write permission behind.
  std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               error);
  for (auto it = std::filesystem::recursive_directory_iterator(m_Path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // A folder gets its owner rights before the iterator steps into it; otherwise its contents
    // couldn't be listed or removed. Symbolic links are left out because permissions would follow
    // them to a target outside the tree.
    if (it->is_directory(error) && !it->is_symlink(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(m_Path, error);
}

CScopedUserDirs::CScopedUserDirs() {
  m_Dirs.ConfigHome = m_Temp.Sub("config");
  m_Dirs.DataHome = m_Temp.Sub("data");
  m_Dirs.DataDirs = {m_Temp.Sub("share")};
  for (const std::string& dir : {m_Dirs.ConfigHome, m_Dirs.DataHome, m_Dirs.DataDirs[0]})
    ::mkdir(dir.c_str(), 0700);
  SetUserDirsOverride(&m_Dirs);
}

CScopedUserDirs::~CScopedUserDirs() { SetUserDirsOverride(nullptr); }

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::error_code error;
  // The error is dropped on purpose: a bare file name has an empty parent path.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::ofstream(path, std::ios::binary) << text;
}
