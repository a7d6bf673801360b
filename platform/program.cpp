/*
 * Asks Linux for the running executable's path through the /proc/self/exe link.
 */
#include "platform/program.h"

#include <unistd.h>

#include <climits>

std::string GetProgramFilePath() {
  char buffer[PATH_MAX + 1];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  // readlink cuts a long path without an error, so a full buffer counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer - 1) return {};
  return std::string(buffer, static_cast<size_t>(n));
}
