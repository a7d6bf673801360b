#include "shell/recentfiles.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace {

TEST(RecentFiles, FourNewestFirstEachOnce) {
  CScopedUserDirs dirs;
  EXPECT_TRUE(GetRecentFiles().empty());
  for (const char* p : {"/p/a.ncx", "/p/b.ncx", "/p/c.ncx", "/p/d.ncx", "/p/e.ncx"}) AddRecentFile(p);
  EXPECT_EQ(GetRecentFiles(), (std::vector<std::string>{"/p/e.ncx", "/p/d.ncx", "/p/c.ncx", "/p/b.ncx"}));
  AddRecentFile("/p/c.ncx");  // opened again: moves up, nothing falls off
  EXPECT_EQ(GetRecentFiles(), (std::vector<std::string>{"/p/c.ncx", "/p/e.ncx", "/p/d.ncx", "/p/b.ncx"}));
  RemoveRecentFile("/p/e.ncx");
  AddRecentFile("");
  EXPECT_EQ(GetRecentFiles(), (std::vector<std::string>{"/p/c.ncx", "/p/d.ncx", "/p/b.ncx"}));
}

}  // namespace
