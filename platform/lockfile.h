// An advisory lock that tells processes apart: one process at a time holds
// the lock of a path. The lock is a POSIX record lock on a small file beside
// the path (".NAME.lock"), so the kernel releases it when the process ends,
// however it ends, and a killed process never leaves a stale lock; the lock
// file holds the holder's process id and is removed by the holder when it
// lets go.
//
// Within one process the locks of a path are shared: taking a path that the
// process holds already succeeds (the lock goes when the last holder lets
// go). Thread-safe.
#pragma once

#include <string>

#include <sys/types.h>

class CLockFile {
 public:
  enum class Result {
    Taken,  // held by this process now
    Held,   // another process holds it (GetHolder says which)
    Failed  // no lock file could be made (GetError says why)
  };

  CLockFile() = default;
  ~CLockFile() { Release(); }
  CLockFile(const CLockFile&) = delete;
  CLockFile& operator=(const CLockFile&) = delete;
  CLockFile(CLockFile&& other) noexcept;
  CLockFile& operator=(CLockFile&& other) noexcept;

  // Takes the lock of the path (the target of a symbolic link, when it is
  // one), letting go of the one held before. Never waits.
  Result Take(const std::string& path);
  void Release();

  bool IsHeld() const { return !m_Key.empty(); }
  // The path taken (as given), empty when none is held.
  const std::string& GetPath() const { return m_Path; }
  // After Held: the other process's id (0 when the system did not say).
  pid_t GetHolder() const { return m_Holder; }
  // After Failed: the system's error number.
  int GetError() const { return m_Error; }

  // The lock file of a path.
  static std::string LockFileOf(const std::string& path);
  // The name of a running process's program ("netcrane"), empty when unknown.
  static std::string ProgramOf(pid_t pid);

 private:
  std::string m_Path;
  std::string m_Key;  // the lock file, when held
  pid_t m_Holder = 0;
  int m_Error = 0;
};
