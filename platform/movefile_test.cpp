/*
 * Moves small files inside a temporary directory, showing that a taken target is refused with both
 * contents intact, and that a missing source or an empty name fails too.
 */
#include "platform/movefile.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

TEST(MoveFileNoReplace, MovesOnlyToAFreeName) {
  CTempDir dir;
  const std::string a = dir.Sub("a"), b = dir.Sub("b"), c = dir.Sub("c");
  WriteFileText(a, "first");
  WriteFileText(b, "second");
  EXPECT_FALSE(MoveFileNoReplace(a, b));
  EXPECT_EQ(ReadFileText(a), "first");
  EXPECT_EQ(ReadFileText(b), "second");
  EXPECT_TRUE(MoveFileNoReplace(a, c));
  EXPECT_EQ(ReadFileText(c), "first");
  EXPECT_EQ(ReadFileText(a), "");
  EXPECT_FALSE(MoveFileNoReplace(a, dir.Sub("d")));
  EXPECT_FALSE(MoveFileNoReplace("", c));
}
