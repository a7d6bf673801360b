// Moving a file to a new name without ever replacing what is already there.
#pragma once

#include <string>

// Renames the file (POSIX paths, same file system) when nothing exists
// under the new name. False, with both names as they were, when something
// is there, the old name is missing, or the system refuses; the check and
// the move are one step, so a file that appears meanwhile is not replaced
// either.
bool MoveFileNoReplace(const std::string& from, const std::string& to);
