/*
 * Checks the version order on pairs of words: neighbours in the table, equal words and words
 * outside it.
 */
#include "model/projectversion.h"

#include <gtest/gtest.h>

namespace {

using namespace ProjectVersion;

TEST(ProjectVersion, OrderOfTheVersionWords) {
  struct Case {
    DWORD v, k;
    BOOL before;
  } cases[] = {
      {Current, Current, FALSE},       {Refused, Old65A, TRUE},       {Old65A, Old65B, TRUE},
      {Old65B, Old65A, FALSE},         {Old65C, NoNameCrcs, TRUE},    {NoNameCrcs, NoLinkPairs, TRUE},
      {NoLinkPairs, Current, TRUE},    {Current, NoLinkPairs, FALSE}, {NoNameCrcs, Old65B, FALSE},
      {0x12345678, Current, TRUE},     {0x12345678, Refused, TRUE},   {Current, 0x12345678, TRUE},
      {0x12345678, 0x12345678, FALSE},
  };
  // An unknown word counts as older whichever side it is on, except against itself, where equality
  // decides first.
  for (const Case& c : cases) EXPECT_EQ(IsVersionBefore(c.v, c.k), c.before) << std::hex << c.v << " " << c.k;
  for (DWORD w : {Refused, Old65A, Old65B, Old65C, NoNameCrcs, NoLinkPairs, Current})
    EXPECT_FALSE(IsUnknownVersion(w));
  EXPECT_TRUE(IsUnknownVersion(0));
  // One above Current: a word has to match exactly to be known.
  EXPECT_TRUE(IsUnknownVersion(0xBABA1001));
}

}  // namespace
