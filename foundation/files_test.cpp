/*
 * Runs the path, listing, loading and deleting functions against real files. Many tests are tables
 * of cases worked through by one loop, with the path or pattern streamed into the failure message,
 * so a new case is usually one more row. Tests that touch the disk build their files in a
 * temporary folder whose path is known only at run time; rows that need it begin with '|', which
 * the loop replaces. The helpers Items and Folders turn a returned list and a folder tree into
 * plain vectors that can be compared whole.
 */
#include "foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/allocator.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The items of a NUL-separated list, each with the prefix taken off.
std::vector<std::string> Items(const CByteString& list, const std::string& prefix) {
  // Counts on a NUL after every item, the last one included, because the search goes on just past
  // the NUL it found.
  std::vector<std::string> items;
  std::string all(list.begin(), list.GetSize());
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    std::string item = all.substr(start, end - start);
    // rfind with position 0 can match only at the very start, so an item without the prefix, such
    // as "kept", stays whole.
    if (item.rfind(prefix, 0) == 0) item = item.substr(prefix.size());
    items.push_back(item);
    start = end + 1;
  }
  return items;
}

// Every folder below the root, as relative paths in order.
std::vector<std::string> Folders(const std::string& root) {
  std::vector<std::string> folders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_directory()) folders.push_back(fs::relative(it->path(), root).string());
  // Directory iteration has no defined order, so the result is sorted before it is compared.
  std::sort(folders.begin(), folders.end());
  return folders;
}

// What follows the last separator counts as a file name and is not made: "|/p/x.htm" makes only p,
// "|/p/q/" makes both. Dot parts are resolved before anything is made, so "|/p/../q/./r/" leaves
// no p behind.
TEST(CreateDirectoryPath, MakesTheFoldersOfThePath) {
  struct Case {
    const char* path;  // below the temporary folder; '|' stands for its path
    // When TRUE, each of : * ? " < > | in a folder still to be made becomes '-': the six in
    // w*?"<>|x give w------x. When FALSE the name is used as written.
    BOOL replace;
    BOOL result;
    std::vector<std::string> folders;  // all folders afterwards
  };
  const Case cases[] = {
      {"|/p/q/", FALSE, TRUE, {"p", "p/q"}},
      {"|/p/x.htm", FALSE, TRUE, {"p"}},
      {"|\\p\\q\\r\\f.htm", FALSE, TRUE, {"p", "p/q", "p/q/r"}},
      {"|/p/a:b/c.htm", TRUE, TRUE, {"p", "p/a-b"}},
      {"|/p/a:b/c.htm", FALSE, TRUE, {"p", "p/a:b"}},
      {"|/p/w*?\"<>|x/y|z/f:g.htm", TRUE, TRUE, {"p", "p/w------x", "p/w------x/y-z"}},
      {"|/ex:ist/n*w/f", TRUE, TRUE, {"ex:ist", "ex:ist/n-w"}},  // an existing folder keeps its name
      {"|/p/../q/./r/", FALSE, TRUE, {"q", "q/r"}},
      {"|/file.txt/sub/f", TRUE, FALSE, {}},  // a file stands where a folder should be
      {"|/ex:ist/a/b/c/f", TRUE, TRUE, {"ex:ist/a", "ex:ist/a/b", "ex:ist/a/b/c"}},
      {"|/m:x/y/f", TRUE, TRUE, {"m-x/y"}},      // there under its mapped name already
      {"|/ex:ist/file.txt/f", TRUE, FALSE, {}},  // a file deeper down
      {"", FALSE, FALSE, {}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, since Folders reports everything below it and would otherwise
    // also see what earlier cases made.
    CTempDir dir;
    fs::create_directory(dir.Sub("ex:ist"));
    fs::create_directory(dir.Sub("m-x"));
    WriteFileText(dir.Sub("file.txt"), "x");
    WriteFileText(dir.Sub("ex:ist/file.txt"), "x");
    std::string path = c.path;
    // Only a leading '|' is replaced; later ones are part of the name under test, as in "y|z". For
    // the empty path, path[0] is the terminating NUL, so it passes through unchanged.
    if (path[0] == '|') path = dir.Path() + path.substr(1);
    EXPECT_EQ(CreateDirectoryPath(path.c_str(), c.replace), c.result) << c.path;
    std::vector<std::string> expected = c.folders;
    // The two folders made above are there after every case, so rows need not list them. The row
    // for ex:ist/n*w does list ex:ist, and the search keeps it from being expected twice.
    for (const char* made : {"ex:ist", "m-x"})
      if (std::find(expected.begin(), expected.end(), made) == expected.end()) expected.push_back(made);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Folders(dir.Path()), expected) << c.path;
  }
}

// Gives each listing test the same tree: names in mixed case, a hidden file, a hidden folder with
// a matching file in it, an empty folder, and a link to a folder.
class ListFilesTest : public ::testing::Test {
 protected:
  CTempDir m_Dir;
  void SetUp() override {
    // The files come first because nothing else here makes the folder a, which sub2 and link need.
    for (const char* file : {"a/Index.HTM", "a/b.html", "a/noext", "a/.hidden", "a/sub/c.htm", "a/.git/d.htm",
                             "a/sub/deeper/e.HtM"})
      WriteFileText(m_Dir.Sub(file), "x");
    fs::create_directory(m_Dir.Sub("a/sub2"));
    // A recursive listing that followed this link would report c.htm a second time as
    // a/link/c.htm; no row expects that.
    fs::create_directory_symlink(m_Dir.Sub("a/sub"), m_Dir.Sub("a/link"));
  }
};

// Hidden files are listed, but recursion does not enter .git, so d.htm never appears. The names
// are compared unsorted, which makes byte order part of the contract: Index.HTM comes before
// b.html. The separators of the pattern come back in the names, so a pattern with backslashes
// gives names with backslashes.
TEST_F(ListFilesTest, MatchesNamesWithoutCaseAndRecursesBelowVisibleFolders) {
  struct Case {
    const char* pattern;  // '|' stands for the temporary folder
    // With folders set, matching folders are listed among the files, the link to a folder too.
    // Without it they are left out, even when recurse goes into them.
    BOOL recurse, folders;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"|/a/*.htm", FALSE, FALSE, {"/a/Index.HTM"}},
      {"|/a/*.*", FALSE, FALSE, {"/a/.hidden", "/a/Index.HTM", "/a/b.html", "/a/noext"}},
      {"|/a/*.*",
       FALSE,
       TRUE,
       {"/a/.hidden", "/a/Index.HTM", "/a/b.html", "/a/link", "/a/noext", "/a/sub", "/a/sub2"}},
      {"|/a/*", FALSE, FALSE, {"/a/.hidden", "/a/Index.HTM", "/a/b.html", "/a/noext"}},
      {"|/a/*.htm", TRUE, FALSE, {"/a/Index.HTM", "/a/sub/c.htm", "/a/sub/deeper/e.HtM"}},
      {"|\\a\\*.htm", TRUE, FALSE, {"\\a\\Index.HTM", "\\a\\sub\\c.htm", "\\a\\sub\\deeper\\e.HtM"}},
      {"|/a/?.html", FALSE, FALSE, {"/a/b.html"}},
      {"|/a/sub*", FALSE, TRUE, {"/a/sub", "/a/sub2"}},
      {"|/a/", TRUE, TRUE, {}},
      {"|/missing/*.*", TRUE, TRUE, {}},
  };
  for (const Case& c : cases) {
    std::string pattern = c.pattern;
    pattern = m_Dir.Path() + pattern.substr(1);
    CByteString list;
    // An item put in beforehand shows that ListFiles appends instead of starting the list afresh.
    list.AddItem("kept");
    int added = ListFiles(list, pattern.c_str(), c.recurse, c.folders);
    std::vector<std::string> names = Items(list, m_Dir.Path());
    // An assertion that ends the test, because names[0] and the erase below need at least one
    // item.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "kept") << "the list is appended to";
    names.erase(names.begin());
    EXPECT_EQ(names, c.names) << c.pattern;
    // The return value counts only what this call added, so "kept" is not in it.
    EXPECT_EQ(added, static_cast<int>(c.names.size())) << c.pattern;
  }
}

// A final ".*" also matches a name without any dot, so "*.*" takes "noext" and "readme.*" takes
// "README" but not "readme2". '?' needs exactly one character, while '*' may stand for none. An
// empty pattern matches only an empty name.
TEST(MatchFileName, WildcardsAndCase) {
  struct Case {
    const char* pattern;
    const char* name;
    BOOL match;
  };
  const Case cases[] = {
      {"*.*", "noext", TRUE},
      {"*.*", "a.b", TRUE},
      {"*.*", ".profile", TRUE},
      {"*.htm", "X.HTM", TRUE},
      {"*.htm", "x.html", FALSE},
      {"*.htm*", "x.html", TRUE},
      {"a?c", "abc", TRUE},
      {"a?c", "ac", FALSE},
      {"*a*b*c", "xaybzc", TRUE},
      {"*a*b*c", "xaybz", FALSE},
      {"readme.*", "README", TRUE},
      {"readme.*", "readme.txt", TRUE},
      {"readme.*", "readme2", FALSE},
      {"*", "", TRUE},
      {"", "", TRUE},
      {"", "x", FALSE},
      {"x", "", FALSE},
      {"**", "abc", TRUE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchFileName(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

// Both separators count, even mixed in one path. A path without a separator is its own name and
// also comes back whole as its folder part.
TEST(PathParts, NamesFoldersAndFullPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\a\\b.htm", "b.htm", "C:\\a\\"}, {"/a/b/c", "c", "/a/b/"}, {"/a\\b/c\\d", "d", "/a\\b/c\\"},
      {"plain", "plain", "plain"},          {"/a/b/", "", "/a/b/"},   {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(GetFileNamePart(c.path), c.name) << c.path;
    EXPECT_TRUE(GetDirectoryPart(c.path).Equals(c.folder)) << c.path;
  }
  EXPECT_STREQ(GetFileNamePart(nullptr), "");

  // Relative paths are completed with the working directory, so their expected results can only be
  // put together at run time.
  const std::string cwd = fs::current_path().string();
  struct FullCase {
    std::string path, full;
  };
  // Paths with a drive letter come back as given; others get single forward slashes and have their
  // dot parts resolved. A final "." or ".." leaves a closing slash ("/a/b/.." gives "/a/"), and
  // ".." at the root stays there. Names that merely begin with dots, such as "..y", are ordinary
  // names.
  const FullCase full[] = {
      {"c:relative", "c:relative"},
      {"C:\\x\\y", "C:\\x\\y"},
      {"/a/b/../c", "/a/c"},
      {"/a/./b/", "/a/b/"},
      {"\\a\\b", "/a/b"},
      {"//a//b", "/a/b"},
      {"/..", "/"},
      {"x/y", cwd + "/x/y"},
      {"", ""},
      {"/a/b/..", "/a/"},
      {"/a/b/.", "/a/b/"},
      {"/a/../..//b/", "/b/"},
      {"//", "/"},
      {"/.../.x/..y", "/.../.x/..y"},
      {"./x/..", cwd + "/"},
      // Already in the normal form: as given.
      {"/a/b", "/a/b"},
      {"/", "/"},
      {"/a/b/", "/a/b/"},
      {"/a/.b/c./..d", "/a/.b/c./..d"},
  };
  for (const FullCase& c : full) EXPECT_TRUE(GetFullPath(c.path.c_str()).Equals(c.full.c_str())) << c.path;
}

// A folder counts as existing but has length 0, the same as an empty or missing file, so the
// length alone does not tell these apart.
TEST(FileQueries, ExistenceFoldersAndLengths) {
  CTempDir dir;
  WriteFileText(dir.Sub("five"), "12345");
  WriteFileText(dir.Sub("empty"), "");
  fs::create_directory(dir.Sub("folder"));
  // The target is never made. The queries look through the link, so the link itself does not count
  // as an existing file.
  fs::create_symlink(dir.Sub("gone"), dir.Sub("dangling"));
  struct Case {
    std::string path;
    BOOL exists, folder;
    DWORD length;
  };
  const Case cases[] = {
      {dir.Sub("five"), TRUE, FALSE, 5},
      {dir.Sub("empty"), TRUE, FALSE, 0},
      {dir.Sub("folder"), TRUE, TRUE, 0},
      {dir.Sub("folder/"), TRUE, TRUE, 0},
      {dir.Sub("folder\\"), TRUE, TRUE, 0},
      {dir.Path() + "\\five", TRUE, FALSE, 5},
      {dir.Sub("missing"), FALSE, FALSE, 0},
      {dir.Sub("dangling"), FALSE, FALSE, 0},
      {"/", TRUE, TRUE, 0},
      {"", FALSE, FALSE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(IsExistingDirectory(c.path.c_str()), c.folder) << c.path;
    EXPECT_EQ(GetFileLength(c.path.c_str()), c.length) << c.path;
  }
  EXPECT_EQ(FileExists(nullptr), FALSE);
  EXPECT_EQ(IsExistingDirectory(nullptr), FALSE);
}

// A DWORD ends at 0xFFFFFFFF, so larger sizes are reported as that value. Cut to 32 bits,
// 0x100000005 would read as 5 bytes.
TEST(FileQueries, LengthsOfFourGibibytesAndMoreDoNotWrap) {
  CTempDir dir;
  struct Case {
    std::uintmax_t size;
    DWORD length;
  };
  const Case cases[] = {{0xFFFFFFFEull, 0xFFFFFFFEu},
                        {0xFFFFFFFFull, 0xFFFFFFFFu},
                        {0x100000000ull, 0xFFFFFFFFu},
                        {0x100000005ull, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    std::string path = dir.Sub("sparse");
    // Empties the file left by the case before, so that each resize starts from zero bytes.
    WriteFileText(path, "");
    std::error_code error;
    fs::resize_file(path, c.size, error);  // sparse: no real space used
    if (error) GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(GetFileLength(path.c_str()), c.length) << c.size;
  }
}

// A large file is read into a kept block where one serves: the text is the
// file's, terminated, whatever the block held.
TEST(LoadFile, IntoAKeptBlockHoldsOnlyTheFile) {
  CTempDir dir;
  std::string large(300000, '\0');
  // Steps through the alphabet by 7, so neighbouring bytes differ and a shifted or repeated piece
  // is likely to show: i = 4 gives 28 % 26 = 2, a 'c'.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  WriteFileText(dir.Sub("large"), large);
  // Drops blocks kept by earlier tests, so that the one handed over below is the one to be reused.
  FreeKeptBlocks();
  // 400 << 10 is 409600 bytes, room for the 300000 of the file and its terminator.
  void* dirty = std::malloc(400 << 10);
  // 'Z' does not occur in the file and is not NUL, so leftover bytes and a missing terminator
  // would both be noticed.
  std::memset(dirty, 'Z', 400 << 10);
  KeepLargeBlock(dirty, 400 << 10);
  CByteString s;
  ASSERT_TRUE(s.LoadFile(dir.Sub("large").c_str()));
  // Without this check the test could pass on a new block and prove nothing about reuse.
  EXPECT_EQ(s.PtrAt(0), dirty);
  EXPECT_EQ(std::string(s.begin(), s.GetSize()), large);
  EXPECT_EQ(*s.PtrAt(s.GetSize()), '\0');
  FreeKeptBlocks();
}

TEST(LoadFile, ReadsTheWholeFileOrReportsFailure) {
  CTempDir dir;
  // The length is given because the text contains a NUL, at which the constructor would otherwise
  // stop.
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteFileText(dir.Sub("bin"), bytes);
  WriteFileText(dir.Sub("empty"), "");
  CByteString s("old");
  ASSERT_TRUE(s.LoadFile(dir.Sub("bin").c_str()));
  EXPECT_EQ(std::string(s.begin(), s.GetSize()), bytes);
  ASSERT_TRUE(s.LoadFile((dir.Path() + "\\bin").c_str())) << "either separator";
  EXPECT_TRUE(s.LoadFile(dir.Sub("empty").c_str()));
  EXPECT_EQ(s.GetSize(), 0u);
  // Into new storage and into storage already large enough, each text whole
  // and terminated.
  std::string large(300000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i * 7 % 26);
  WriteFileText(dir.Sub("large"), large);
  // The order matters: the short text after the long one would show an old tail, and the long one
  // then returns to storage that has held both.
  for (const auto& [name, text] :
       {std::pair{"large", large}, std::pair{"bin", bytes}, std::pair{"large", large}}) {
    ASSERT_TRUE(s.LoadFile(dir.Sub(name).c_str())) << name;
    EXPECT_EQ(std::string(s.begin(), s.GetSize()), text) << name;
    EXPECT_EQ(*s.PtrAt(s.GetSize()), '\0') << name;
  }
  // A pipe is not read (nothing would ever write to it).
  ASSERT_EQ(::mkfifo(dir.Sub("pipe").c_str(), 0600), 0);
  // The string is filled again before each failure, so a size of 0 proves that the failed load
  // emptied it.
  for (const std::string& bad : {dir.Sub("missing"), dir.Path(), dir.Sub("pipe"), std::string()}) {
    s = "old";
    EXPECT_FALSE(s.LoadFile(bad.c_str())) << bad;
    EXPECT_EQ(s.GetSize(), 0u) << bad;
  }
}

// DeleteFileNoUndo removes a whole tree, and RecycleFile moves a file to Trash/files below the
// data folder. Both return FALSE when there is nothing at the path.
TEST(Deleting, ForGoodAndToTheTrash) {
  CScopedUserDirs dirs;
  const CTempDir& dir = dirs.Temp();
  WriteFileText(dir.Sub("site/a/b/c.htm"), "c");
  WriteFileText(dir.Sub("keep/k.htm"), "k");
  // Points out of the tree about to be deleted, so a deletion that followed links would take
  // keep/k.htm with it.
  fs::create_directory_symlink(dir.Sub("keep"), dir.Sub("site/link"));
  EXPECT_TRUE(DeleteFileNoUndo((dir.Path() + "\\site").c_str()));
  EXPECT_FALSE(fs::exists(dir.Sub("site")));
  EXPECT_EQ(ReadFileText(dir.Sub("keep/k.htm")), "k") << "a link is removed, not what it points to";
  EXPECT_FALSE(DeleteFileNoUndo(dir.Sub("site").c_str()));
  EXPECT_FALSE(DeleteFileNoUndo(""));

  WriteFileText(dir.Sub("old.htm"), "o");
  EXPECT_TRUE(RecycleFile(dir.Sub("old.htm").c_str()));
  EXPECT_FALSE(fs::exists(dir.Sub("old.htm")));
  EXPECT_EQ(ReadFileText(dirs.Dirs().DataHome + "/Trash/files/old.htm"), "o");
  EXPECT_FALSE(RecycleFile(dir.Sub("old.htm").c_str())) << "a missing file is not trashed";
  EXPECT_FALSE(RecycleFile(nullptr));
}

// MakeTempFileName creates the file, empty, and does not just choose a name; a missing folder
// gives an empty string. The trailing backslash passed in comes back as a single '/'.
TEST(TempFilesAndSpace, MadeInTheFolderAndMeasuredBelowIt) {
  CTempDir dir;
  CByteString name = MakeTempFileName("ncp", (dir.Path() + "\\").c_str());
  ASSERT_TRUE(name.StartsWith((dir.Path() + "/ncp").c_str())) << name;
  EXPECT_TRUE(FileExists(name.c_str()));
  EXPECT_EQ(GetFileLength(name.c_str()), 0u);
  EXPECT_TRUE(MakeTempFileName("ncp", dir.Sub("missing").c_str()).IsEmpty());

  EXPECT_GT(GetDiskFreeSpace64(dir.Path().c_str()), 0u);
  // None of these three folders exists, yet space is still reported, so a target can be measured
  // before it is made.
  EXPECT_GT(GetDiskFreeSpace64((dir.Path() + "\\not\\made\\yet").c_str()), 0u);
  EXPECT_EQ(GetDiskFreeSpace64(""), 0u);
}

}  // namespace
