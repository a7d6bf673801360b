/*
 * Tests the desktop services against real files and processes inside temporary folders. The trash
 * tests move items and then read both the stored file and its info record. The MIME test writes a
 * system and a user database and checks which one decides. The opening tests put a script named
 * xdg-open first on PATH and read back the arguments it received, which shows what a launched
 * program really gets.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The user folders are redirected for the life of the fixture, and the checks look below DataHome.
// MoveToTrash uses that trash just for items on its file system, so the temporary folder and
// DataHome must share one.
class TrashTest : public ::testing::Test {
 protected:
  CScopedUserDirs m_Dirs;
  std::string Trash(const std::string& sub) const { return m_Dirs.Dirs().DataHome + "/Trash/" + sub; }
};

TEST_F(TrashTest, MovesTheItemAndRecordsWhereItCameFrom) {
  const std::string file = m_Dirs.Temp().Sub("work/a b%c.htm");
  WriteFileText(file, "page");
  ASSERT_TRUE(MoveToTrash(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(ReadFileText(Trash("files/a b%c.htm")), "page");
  std::string info = ReadFileText(Trash("info/a b%c.htm.trashinfo"));
  // The stored file keeps its plain name; only the Path line is escaped, the space as %20 and '%'
  // as %25. The temporary folder's own path goes in as it is, so it must need no escaping.
  std::string escaped = m_Dirs.Temp().Sub("work/a%20b%25c.htm");
  EXPECT_TRUE(
      std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + escaped +
                                        "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
      << info;

  // Its folder is resolved, so the record names where it really was.
  WriteFileText(m_Dirs.Temp().Sub("work/sub/f.htm"), "f");
  ASSERT_TRUE(MoveToTrash(m_Dirs.Temp().Sub("work/sub/../sub/./f.htm")));
  // The line end inside the searched text makes the path match to its very end.
  EXPECT_NE(ReadFileText(Trash("info/f.htm.trashinfo")).find("Path=" + m_Dirs.Temp().Sub("work/sub/f.htm\n")),
            std::string::npos);
}

TEST_F(TrashTest, SameNamesGetNumberedAndFoldersGoWhole) {
  WriteFileText(m_Dirs.Temp().Sub("one/index.htm"), "1");
  WriteFileText(m_Dirs.Temp().Sub("two/index.htm"), "2");
  WriteFileText(m_Dirs.Temp().Sub("site/sub/deep.htm"), "3");
  ASSERT_TRUE(MoveToTrash(m_Dirs.Temp().Sub("one/index.htm")));
  ASSERT_TRUE(MoveToTrash(m_Dirs.Temp().Sub("two/index.htm")));
  ASSERT_TRUE(MoveToTrash(m_Dirs.Temp().Sub("site")));
  EXPECT_EQ(ReadFileText(Trash("files/index.htm")), "1");
  EXPECT_EQ(ReadFileText(Trash("files/index.htm.2")), "2");
  // The info file must carry the same number as the stored file, as the shared name is what pairs
  // them.
  EXPECT_NE(ReadFileText(Trash("info/index.htm.2.trashinfo")).find("/two/index.htm\n"), std::string::npos);
  EXPECT_EQ(ReadFileText(Trash("files/site/sub/deep.htm")), "3");
  EXPECT_FALSE(fs::exists(m_Dirs.Temp().Sub("site")));
}

TEST_F(TrashTest, ALinkIsTrashedNotItsTarget) {
  WriteFileText(m_Dirs.Temp().Sub("target.htm"), "t");
  fs::create_symlink(m_Dirs.Temp().Sub("target.htm"), m_Dirs.Temp().Sub("link.htm"));
  ASSERT_TRUE(MoveToTrash(m_Dirs.Temp().Sub("link.htm")));
  // The target must be untouched and the trash must hold the link itself, not a copy of what it
  // points to.
  EXPECT_EQ(ReadFileText(m_Dirs.Temp().Sub("target.htm")), "t");
  EXPECT_TRUE(fs::is_symlink(Trash("files/link.htm")));
}

TEST_F(TrashTest, FailuresLeaveEverythingAsItWas) {
  EXPECT_FALSE(MoveToTrash(m_Dirs.Temp().Sub("missing.htm")));
  EXPECT_FALSE(MoveToTrash(""));
  // The folder exists, but a path ending in ".." names no entry of its own and is refused.
  EXPECT_FALSE(MoveToTrash(m_Dirs.Temp().Path() + "/.."));
  EXPECT_FALSE(fs::exists(Trash("info")) && !fs::is_empty(Trash("info")));

  // A home trash that cannot be made: the file stays where it is.
  const std::string file = m_Dirs.Temp().Sub("keep.htm");
  WriteFileText(file, "k");
  CUserDirs broken = m_Dirs.Dirs();
  // A folder below a plain file cannot be created, so choosing a trash fails before anything is
  // moved.
  broken.DataHome = file + "/data";
  SetUserDirsOverride(&broken);
  EXPECT_FALSE(MoveToTrash(file));
  // The fixture's folders are put back before broken goes out of scope.
  SetUserDirsOverride(&m_Dirs.Dirs());
  EXPECT_EQ(ReadFileText(file), "k");
}

// The user's marker hides both system globs for text/html, and the user's own list restores just
// *.html, so .htm finds nothing. For .gif, weight 80 beats 50 although it comes later in the file.
// The malformed lines, the name without '*' and the glob with an inner wildcard must be passed
// over without ending the search.
TEST(MimeDatabase, TypeOfAnExtension) {
  CScopedUserDirs dirs;
  WriteFileText(dirs.Dirs().DataDirs[0] + "/mime/globs2",
                "# system\n"
                "50:text/html:*.htm\n"
                "50:text/html:*.html\n"
                "50:image/gif:*.gif\n"
                "80:image/x-preferred:*.gif\n"
                "50:application/x-upper:*.UPPER:cs\n"
                "50:text/x-wild:*.a?c\n"
                "50:text/x-named:README\n"
                "garbage line\n"
                "x:text/x-badweight:*.bad\n");
  // The user's own database replaces the system's globs for text/html.
  WriteFileText(dirs.Dirs().DataHome + "/mime/globs2",
                "50:text/html:__NOGLOBS__\n"
                "50:text/html:*.html\n"
                "50:text/x-user:*.usr\n");
  struct Case {
    const char* extension;
    const char* type;
  };
  const Case cases[] = {
      {".html", "text/html"},
      {".HTML", "text/html"},
      {".htm", ""},
      {".gif", "image/x-preferred"},
      {".UPPER", "application/x-upper"},
      {".upper", ""},
      {".abc", ""},
      {".usr", "text/x-user"},
      {".bad", ""},
      {".none", ""},
      {"htm", ""},
      {".", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LookupMimeTypeOfExtension(c.extension), c.type) << c.extension;
}

// A stand-in xdg-open on PATH that writes its arguments, one a line, into a
// FIFO the test reads, so the test waits on the write, not on a clock.
class ShellOpenTest : public ::testing::Test {
 protected:
  CTempDir m_Dir;
  std::string m_OldPath;
  // Built from m_Dir, so it must stay declared after it.
  std::string m_Fifo = m_Dir.Sub("args.fifo");

  void SetUp() override {
    ASSERT_EQ(mkfifo(m_Fifo.c_str(), 0600), 0);
    // The script opens the FIFO once for the whole loop, so the reader meets the end of file after
    // the last argument and not between two. The path stands in single quotes and so must hold
    // none itself.
    WriteFileText(m_Dir.Sub("bin/xdg-open"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + m_Fifo + "'\n");
    chmod(m_Dir.Sub("bin/xdg-open").c_str(), 0700);
    const char* path = std::getenv("PATH");
    // Copied into a string, since setenv may invalidate the pointer getenv returned.
    m_OldPath = path != nullptr ? path : "/usr/bin:/bin";
    setenv("PATH", (m_Dir.Sub("bin") + ":" + m_OldPath).c_str(), 1);
  }
  // PATH belongs to the whole process, so later tests would otherwise still find the script.
  void TearDown() override { setenv("PATH", m_OldPath.c_str(), 1); }

  // Opening the FIFO for reading blocks until the script opens it for writing, so call this only
  // after a launch that succeeded; otherwise it would wait for ever.
  std::string Arguments() { return ReadFileText(m_Fifo); }
};

// The script prints one line per argument, so a target split at its spaces would arrive as several
// lines. The second case would also leave a file named "pwned" if a shell ran its text.
TEST_F(ShellOpenTest, TargetsArriveAsOneArgumentWhateverTheyHold) {
  struct Case {
    std::string target, arrives;
  };
  const Case cases[] = {
      {"/srv/a b/c.htm", "/srv/a b/c.htm\n"},
      {"http://h/x?a=1&b=$(touch pwned);rm -rf *", "http://h/x?a=1&b=$(touch pwned);rm -rf *\n"},
      {"'quoted' \"double\" `tick`", "'quoted' \"double\" `tick`\n"},
      {"--help", "./--help\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ShellOpen(c.target)) << c.target;
    EXPECT_EQ(Arguments(), c.arrives);
  }
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(ShellOpen(""));
}

// The failed start must show in the result of the call itself, and an empty argument list must be
// refused, as it names no program.
TEST(SpawnDetached, AMissingProgramIsAFailure) {
  EXPECT_FALSE(SpawnDetached({"/nonexistent/netcrane-no-such-program"}));
  EXPECT_FALSE(SpawnDetached({}));
}

}  // namespace
