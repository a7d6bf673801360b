// A fresh temporary folder for one test, removed with everything in it when
// the test ends; a scope that points the user's XDG folders into one; and
// whole-file reads and writes for fixtures.
#pragma once

#include <string>

#include "platform/userdirs.h"

class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::string& Path() const { return m_Path; }
  // Path() + "/" + name
  std::string Sub(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

// While it lives, settings, keys, credentials, the trash and the MIME
// database are looked for under its temporary folder: config/, data/ and
// share/ (created empty).
class CScopedUserDirs {
 public:
  CScopedUserDirs();
  ~CScopedUserDirs();
  CScopedUserDirs(const CScopedUserDirs&) = delete;
  CScopedUserDirs& operator=(const CScopedUserDirs&) = delete;

  const CUserDirs& Dirs() const { return m_Dirs; }
  const CTempDir& Temp() const { return m_Temp; }

 private:
  CTempDir m_Temp;
  CUserDirs m_Dirs;
};

// The whole file, "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// Creates the file's folders as needed and replaces the file with the text.
void WriteFileText(const std::string& path, const std::string& text);
