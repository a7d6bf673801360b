/*
 * Exercises CLockFile against real processes, since record locks conflict only between processes.
 * A forked child takes the lock with its own system calls and reports over a pipe, so a test goes
 * on only once the lock is in place or refused. The tests then check what Take reports, whether
 * the lock file exists, and when sharing, moving or releasing holders frees the path.
 */
#include "platform/lockfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/tempdir.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Another program holding the lock of the path until it is killed: a child
// that takes the lock file's record lock itself (a forked child would share
// this process's table of held locks, which no other program has). -1 when
// it could not take it.
pid_t HoldInChild(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const std::string file = CLockFile::LockFileOf(path);
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0644);
    // Zero start and length cover the whole file, the same range Take asks for, so the two
    // conflict.
    flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &l) == 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1 || answer != 'y') ::_exit(1);
    for (;;) ::pause();
  }
  char answer = 0;
  ::close(ready[1]);
  // Blocks until the child has tried the lock. With the parent's write end closed, a child that
  // dies unanswered gives end of file here, not a hang.
  const bool held = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
  if (!held) {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
    return -1;
  }
  return child;
}

// Returns only after the child is reaped, so its lock is gone. SIGKILL leaves it no chance to
// unlink the lock file.
void Kill(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(LockFile, AnotherProcessIsRefusedAndNamedUntilItEndsHoweverItEnds) {
  CTempDir dir;
  const std::string project = dir.Sub("site.ncx");
  const pid_t child = HoldInChild(project);
  // Stops the test on -1, which kill() would take as every process it may signal.
  ASSERT_GT(child, 0);
  CLockFile lock;
  EXPECT_EQ(lock.Take(project), CLockFile::Result::Held);
  EXPECT_EQ(lock.GetHolder(), child);
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_TRUE(Exists(dir.Sub(".site.ncx.lock")));
  // Killed: the kernel let go of its lock; the file it left is taken over.
  Kill(child);
  EXPECT_EQ(lock.Take(project), CLockFile::Result::Taken);
  EXPECT_TRUE(lock.IsHeld());
  EXPECT_EQ(lock.GetPath(), project);
  const pid_t second = HoldInChild(project);
  EXPECT_EQ(second, -1) << "now this process holds it";
  lock.Release();
  EXPECT_FALSE(Exists(dir.Sub(".site.ncx.lock"))) << "a holder that lets go removes its file";
}

TEST(LockFile, HoldersInOneProcessShareTheLockUntilTheLastLetsGo) {
  CTempDir dir;
  const std::string project = dir.Sub("p.ncx");
  CLockFile a, b;
  ASSERT_EQ(a.Take(project), CLockFile::Result::Taken);
  ASSERT_EQ(b.Take(project), CLockFile::Result::Taken);
  a.Release();
  EXPECT_EQ(HoldInChild(project), -1) << "b still holds it";
  // The move empties b's key and leaves the holder count at 1, so b's destructor releases nothing.
  CLockFile moved(std::move(b));
  EXPECT_FALSE(b.IsHeld());
  EXPECT_EQ(HoldInChild(project), -1) << "the moved lock still holds it";
  moved.Release();
  const pid_t child = HoldInChild(project);
  EXPECT_GT(child, 0) << "free once the last holder let go";
  if (child > 0) Kill(child);
}

TEST(LockFile, ALinkLocksItsTargetAndAFolderWithoutRoomForTheFileFails) {
  CTempDir dir;
  const std::string real = dir.Sub("real.ncx"), link = dir.Sub("link.ncx");
  WriteFileText(real, "x");
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(CLockFile::LockFileOf(link), dir.Sub(".real.ncx.lock"));
  const pid_t child = HoldInChild(real);
  ASSERT_GT(child, 0);
  CLockFile lock;
  EXPECT_EQ(lock.Take(link), CLockFile::Result::Held);
  Kill(child);

  // Opening the lock file creates no folders, so the missing one gives ENOENT.
  EXPECT_EQ(lock.Take(dir.Sub("missing/p.ncx")), CLockFile::Result::Failed);
  EXPECT_EQ(lock.GetError(), ENOENT);
  EXPECT_FALSE(lock.IsHeld());
}

}  // namespace
