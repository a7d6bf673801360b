/*
 * Compares both functions with what statvfs and stat report for a temporary folder that each test
 * makes for itself.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <set>

#include "tests/support/tempdir.h"

namespace {

TEST(DiskAvailableBytes, MeasuresTheUsersShareAtTheNearestExistingFolder) {
  CTempDir dir;
  struct statvfs fs;
  ASSERT_EQ(statvfs(dir.Path().c_str(), &fs), 0);
  // f_bavail counts blocks of f_frsize bytes, hence the product.
  const std::uint64_t expected = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  // The last two paths do not exist, so they must give the figure of the temporary folder above
  // them, with or without a trailing slash.
  for (const std::string& path : {dir.Path(), dir.Sub("not/yet/made.htm"), dir.Sub("not/yet/")}) {
    std::uint64_t bytes = 0;
    ASSERT_TRUE(DiskAvailableBytes(path, bytes)) << path;
    // Other writers on the machine move the figure a little.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(expected), 64.0 * 1024 * 1024) << path;
  }
}

TEST(MakeTempFile, MakesDistinctEmptyPrivateFilesInTheFolder) {
  CTempDir dir;
  std::set<std::string> names;
  for (const std::string& folder : {dir.Path(), dir.Path() + "/"}) {
    for (int i = 0; i < 3; ++i) {
      std::string name = MakeTempFile(folder, "ncp");
      ASSERT_EQ(name.rfind(dir.Path() + "/ncp", 0), 0u) << name;
      // One '/', three for "ncp", six random characters and four for ".tmp"; a folder given with
      // its slash must not get a second one.
      EXPECT_EQ(name.size(), dir.Path().size() + 1 + 3 + 6 + 4) << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
      struct stat st;
      ASSERT_EQ(stat(name.c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      names.insert(name);
    }
  }
  // Two spellings of the folder times three files, none sharing a name.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(MakeTempFile(dir.Sub("missing"), "ncp"), "");
  EXPECT_EQ(MakeTempFile(dir.Path(), "../escape"), "") << "the prefix cannot leave the folder";
}

}  // namespace
