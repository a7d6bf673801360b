/*
 * Pins down how address text becomes a path below a folder and which paths count as lying in it.
 * The cleaning and folder tests run tables of cases through one loop, and a failed expectation
 * prints its input while the loop goes on. The folder cases also depend on their order, because
 * the code under test remembers the last folder per thread.
 */
#include "scanning/localpath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CleanCase {
  // A std::string, so that a case can hold a NUL inside its bytes.
  std::string in;
  BOOL decode;
  const char* out;
};

TEST(CleanPathText, DecodesOnceMapsBytesAndNeutralisesParts) {
  const CleanCase cases[] = {
      {"h/dir/a%20b.htm", TRUE, "h\\dir\\a b.htm"},
      {"h/dir/a%20b.htm", FALSE, "h\\dir\\a%20b.htm"},
      // One decoding only: %252F is "%2F" afterwards, never a separator.
      {"h/..%252F..%252Fx", TRUE, "h\\..%2F..%2Fx"},
      {"h/%2e%2e/%2E%2E/x", TRUE, "h\\--\\--\\x"},
      {"h/./a/../x", FALSE, "h\\-\\a\\--\\x"},
      {"..", FALSE, "--"},
      {".", FALSE, "-"},
      {"...", FALSE, "..."},
      {"..a/a..", FALSE, "..a\\a.."},
      {"//h///a\\\\b", FALSE, "h\\a\\b"},
      {"\\..\\..\\etc", FALSE, "--\\--\\etc"},
      {"h/dir/", FALSE, "h\\dir\\"},
      {"a:b*c?d\"e<f>g|h", FALSE, "a-b-c-d-e-f-g-h"},
      {std::string("a\0b\x01"
                   "c\x7f"
                   "d\x1f",
                   8),
       FALSE, "a-b-c-d-"},
      {"a%00b%0a/%2f%5c/c", TRUE, "a-b-\\c"},
      {"", TRUE, ""},
      {"/", FALSE, ""},
  };
  for (const CleanCase& c : cases) {
    CByteString path(c.in.data(), static_cast<int>(c.in.size()));
    CleanPathText(path, c.decode);
    EXPECT_STREQ(path.GetText(), c.out) << c.in;
    // The text comparison stops at the first NUL, so the size is checked too: "//h///a\\b" goes in
    // as 10 bytes and must come out as 5, with no tail left over.
    EXPECT_EQ(path.GetSize(), std::strlen(c.out)) << c.in;
  }
}

struct InsideCase {
  const char* path;
  const char* folder;
  // Matters when the path resolves to the folder itself, as "/p/site/h/.." does for "/p/site/".
  BOOL orFolder;
  BOOL inside;
};

TEST(IsInsideFolder, ResolvesDotPartsAndComparesWholeParts) {
  // Both routes are covered: plain parts after the folder's text are settled by text alone, while
  // a dot part or "/p/sitex" against "/p/site" falls back to normalising, where byte 7 is 'x' and
  // not '/'.
  const InsideCase cases[] = {
      {"/p/site/h\\a.htm", "/p/site/", FALSE, TRUE},
      {"/p/site\\h\\a.htm", "/p/site\\", FALSE, TRUE},
      {"/p/site/h/../a.htm", "/p/site/", FALSE, TRUE},
      {"/p/site/../x", "/p/site/", FALSE, FALSE},
      {"/p/site/h\\..\\..\\x", "/p/site/", FALSE, FALSE},
      {"/p/site-other/x", "/p/site/", FALSE, FALSE},
      {"/p/sitex", "/p/site", FALSE, FALSE},
      {"/p/site/", "/p/site/", FALSE, FALSE},
      {"/p/site/", "/p/site/", TRUE, TRUE},
      {"/p/site/.", "/p/site/", FALSE, FALSE},
      {"/p/site/x", "", FALSE, FALSE},
      {"", "/p/site/", TRUE, FALSE},
      {"/x", "/", FALSE, TRUE},
      // Runs of separators and names that only start with dots; a folder
      // text that is not in normal form; folders asked one after another.
      {"/p/site//", "/p/site/", FALSE, FALSE},
      {"/p/site//", "/p/site/", TRUE, TRUE},
      {"/p/site\\x", "/p/site", FALSE, TRUE},
      {"/p/site/..a/.b", "/p/site/", FALSE, TRUE},
      {"/p/site/h/..", "/p/site/", TRUE, TRUE},
      {"/p/site/h//../..", "/p/site/", TRUE, FALSE},
      {"/p/./site/x", "/p/./site/", FALSE, TRUE},
      {"/p/./site/../x", "/p/./site/", FALSE, FALSE},
      {"/p/site/x", "/p/site/..", FALSE, TRUE},
  };
  for (const InsideCase& c : cases)
    EXPECT_EQ(IsInsideFolder(c.path, c.folder, c.orFolder), c.inside) << c.path << " in " << c.folder;
}

TEST(IsLocalFilePath, RefusesFoldersAndTheProjectFolder) {
  EXPECT_TRUE(IsLocalFilePath("/p/site/h\\a.htm", "/p/site/"));
  // Lies inside the folder, yet the trailing separator refuses it before the folder is considered.
  EXPECT_FALSE(IsLocalFilePath("/p/site/h\\j\\", "/p/site/"));
  EXPECT_FALSE(IsLocalFilePath("/p/site/", "/p/site/"));
  // Has no trailing separator, so the refusal comes from resolving it to "/p".
  EXPECT_FALSE(IsLocalFilePath("/p/site/..", "/p/site/"));
  EXPECT_FALSE(IsLocalFilePath(nullptr, "/p/site/"));
}

TEST(GetLocalDrivePath, DriveCIsTheRootOtherDrivesLieUnderMnt) {
  EXPECT_STREQ(GetLocalDrivePath(2, "/home/u/", "x.htm").GetText(), "/home/u/x.htm");
  // Drive numbers count from 0 for 'a', so 4 gives 'e'.
  EXPECT_STREQ(GetLocalDrivePath(4, "/data/", "").GetText(), "/mnt/e/data/");
  // With an empty path nothing supplies the '/' before "x", so the function adds it.
  EXPECT_STREQ(GetLocalDrivePath(0, "", "x").GetText(), "/mnt/a/x");
  // 25 is 'z', which makes 26 the first number refused.
  EXPECT_TRUE(GetLocalDrivePath(26, "/", "x").IsEmpty());
}

}  // namespace
