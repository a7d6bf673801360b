/*
 * Checks the lookup against a real temporary file and folder, then a missing, an overlong and an
 * empty path.
 */
#include "platform/shortpath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/tempdir.h"

namespace {

TEST(GetShortPathName, AnExistingPathIsItsOwnShortFormAMissingOneHasNone) {
  CTempDir dir;
  std::string file = dir.Sub("Long Name.html");
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string shortPath;
  std::string mixed = dir.Path() + "\\Long Name.html";
  ASSERT_TRUE(GetShortPathName(mixed, shortPath));
  EXPECT_EQ(shortPath, mixed);
  EXPECT_TRUE(GetShortPathName(dir.Path() + "/", shortPath));
  EXPECT_FALSE(GetShortPathName(dir.Sub("missing.htm"), shortPath));
  // The length check refuses this before stat; the directory prefix only pushes it further past
  // the limit.
  EXPECT_FALSE(GetShortPathName(dir.Path() + "/" + std::string(kShortPathLimit, 'a'), shortPath));
  EXPECT_FALSE(GetShortPathName("", shortPath));
}

}  // namespace
