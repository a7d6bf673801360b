/*
 * Checks the settings store from outside: values are written through one store object, then read
 * back through another or compared with the text on disk, so a cached copy cannot hide a fault in
 * the file. The fixture gives each test a file in its own temporary folder, which several stores,
 * threads or forked processes can then share. The two form tests work on the text alone, through
 * FormatRegTree and ParseRegTree, with no file at all. Further tests cover name matching,
 * deletion, damaged lines, merging of changes and folders that are missing or cannot be made.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/tempdir.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  // Must stay declared before m_File, whose initializer calls it; members are built in the order
  // of their declaration.
  CTempDir m_Dir;
  std::string m_File = m_Dir.Sub("conf/settings");
};

// Each case's label is also the name its value is stored under, so labels must differ by more than
// ASCII case or one case would overwrite another.
TEST_F(SettingsStoreTest, ValuesSurviveTheFileUnchanged) {
  struct Case {
    const char* what;
    CRegValue value;
  };
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  // The text with a NUL is built with an explicit length of 3, since a plain literal would end at
  // the NUL and test just "a". Empty text and empty binary hold the same zero bytes and differ in
  // Type alone, which the comparison includes, so the file has to record the type too.
  const Case cases[] = {
      {"300-character text", CRegValue::Text(std::string(300, 'x'))},
      {"empty text", CRegValue::Text("")},
      {"quotes, backslashes, line ends", CRegValue::Text("a\"b\\c\r\nd\t\\x41 %25 ]")},
      {"UTF-8 text", CRegValue::Text("gr\xc3\xbc\xc3\x9f")},
      {"text holding NUL", CRegValue::Text(std::string("a\0b", 3))},
      {"every byte as binary", CRegValue::Binary(allBytes)},
      {"empty binary", CRegValue::Binary("")},
      {"dword 0", CRegValue::Dword(0)},
      {"dword max", CRegValue::Dword(0xFFFFFFFFu)},
  };
  {
    // The inner block destroys the writing store before the reading one is made.
    CSettingsStore store(m_File);
    for (const Case& c : cases)
      ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "Software\\T", c.what, c.value)) << c.what;
  }
  CSettingsStore fresh(m_File);  // nothing cached: everything comes from the file
  for (const Case& c : cases) {
    CRegValue read;
    ASSERT_TRUE(fresh.Read(HKEY_CURRENT_USER, "Software\\T", c.what, read)) << c.what;
    EXPECT_EQ(read, c.value) << c.what;
  }
}

TEST_F(SettingsStoreTest, FileIsPrivateReadableAndReplacedWhole) {
  CSettingsStore store(m_File);
  ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "Software\\Corrigan Ludford\\Netcrane QIV\\Proxy", "Port",
                          CRegValue::Dword(80)));
  ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "Software\\Corrigan Ludford\\Netcrane QIV\\Proxy", "Server",
                          CRegValue::Text("cache.local")));
  struct stat st;
  ASSERT_EQ(stat(m_File.c_str(), &st), 0);
  // The mask leaves the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(m_Dir.Sub("conf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string text = ReadFileText(m_File);
  // Fixes the exact text form: the full key path in brackets, then the values in name order. Port
  // 80 is 0x50 and comes out as eight lower-case hex digits, 00000050.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Corrigan Ludford\\Netcrane QIV\\Proxy]\n"
                      "\"Port\"=dword:00000050\n"
                      "\"Server\"=\"cache.local\"\n"),
            std::string::npos)
      << text;
  // Only the file and its lock remain: no temporary copies.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Sub("conf")))
    names.push_back(entry.path().filename().string());
  // A directory iterator returns entries in no fixed order, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"settings", "settings.lock"}));
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  CSettingsStore store(m_File);
  ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "Software\\App\\User", "FreeSpace", CRegValue::Dword(24)));
  // Same key and value in other letter case: the number must change from 24 to 30 while both names
  // keep their first spelling. That is why the list below has the single name "User", and the file
  // has "FreeSpace" with 0000001e, which is 30.
  ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "SOFTWARE\\app\\USER", "freespace", CRegValue::Dword(30)));
  CRegValue value;
  ASSERT_TRUE(store.Read(HKEY_CURRENT_USER, "software\\APP\\user", "FREESPACE", value));
  EXPECT_EQ(value.Number, 30u);
  std::vector<std::string> names;
  ASSERT_TRUE(store.ListSubKeys(HKEY_CURRENT_USER, "software\\app", names));
  EXPECT_EQ(names, std::vector<std::string>{"User"});
  EXPECT_NE(ReadFileText(m_File).find("\"FreeSpace\"=dword:0000001e"), std::string::npos);
}

TEST_F(SettingsStoreTest, RootsAreKeptApart) {
  CSettingsStore store(m_File);
  const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};
  // Each root gets the same key and the same unnamed default value, with the root's index as the
  // number. After the delete, 0 and 2 must still be found under the first and last root, so a
  // mix-up of roots would show as a wrong number.
  for (DWORD i = 0; i < 3; ++i) ASSERT_TRUE(store.Write(roots[i], ".htm", "", CRegValue::Dword(i)));
  ASSERT_TRUE(store.DeleteKeyTree(HKEY_LOCAL_MACHINE, ".htm"));
  CSettingsStore fresh(m_File);
  CRegValue value;
  ASSERT_TRUE(fresh.Read(HKEY_CURRENT_USER, ".htm", "", value));
  EXPECT_EQ(value.Number, 0u);
  EXPECT_FALSE(fresh.Read(HKEY_LOCAL_MACHINE, ".htm", "", value));
  ASSERT_TRUE(fresh.Read(HKEY_CLASSES_ROOT, ".htm", "", value));
  EXPECT_EQ(value.Number, 2u);
}

TEST_F(SettingsStoreTest, DeleteKeyTreeTakesTheSubtreeOnly) {
  CSettingsStore store(m_File);
  // The third key begins with the whole text of the first, and the fourth is itself the beginning
  // of the first. A delete that compared paths as plain text instead of part by part could take
  // one of them along.
  const char* keys[] = {"S\\MenuExt\\Add to &Netcrane", "S\\MenuExt\\Add to &Netcrane\\Sub\\Deep",
                        "S\\MenuExt\\Add to &Netcrane2", "S\\MenuExt\\Add"};
  for (const char* key : keys) ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, key, "v", CRegValue::Text(key)));
  EXPECT_TRUE(store.DeleteKeyTree(HKEY_CURRENT_USER, "s\\menuext\\ADD TO &NETCRANE"));
  EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, keys[0]));
  EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, keys[1]));
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, keys[2]));
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, keys[3]));
  EXPECT_FALSE(store.DeleteKeyTree(HKEY_CURRENT_USER, keys[0])) << "already gone";
  EXPECT_FALSE(store.DeleteKeyTree(HKEY_CURRENT_USER, "")) << "a root is never deleted";
  EXPECT_FALSE(store.DeleteKeyTree(HKEY_CURRENT_USER, "\\"));
  // Shows that the refused deletes of "" and "\" left the root's contents in place.
  EXPECT_TRUE(store.KeyExists(HKEY_CURRENT_USER, "S"));
}

TEST_F(SettingsStoreTest, EmptyKeysAndDefaultValuesPersist) {
  CSettingsStore store(m_File);
  ASSERT_TRUE(store.Modify([](CRegTree& tree) {
    // This key and its parents hold no value, so they last only if the file form writes a key for
    // its own sake and not just as the heading of its values.
    tree.ClassesRoot.Create({"qiv.Document", "shell", "open"});
    tree.ClassesRoot.Create({".ncx"}).Values[""] = CRegValue::Text("qiv.Document");
    return true;
  }));
  CSettingsStore fresh(m_File);
  EXPECT_TRUE(fresh.KeyExists(HKEY_CLASSES_ROOT, "qiv.Document\\shell\\open"));
  CRegValue value;
  ASSERT_TRUE(fresh.Read(HKEY_CLASSES_ROOT, ".ncx", "", value));
  EXPECT_EQ(value.Bytes, "qiv.Document");
}

TEST(SettingsFileForm, KeyNamesWithSeparatorsAndControlBytesRoundTrip) {
  CRegTree tree;
  // Each part tries one danger of the bracketed form: a separator inside a name, the escape sign
  // itself, a line end, text that looks like a value escape, and the closing bracket. In the file
  // '\' becomes %5c, '%' becomes %25 and the line end %0a, while "x41" and "]" stay as they are,
  // so the parser must take the last bracket of the line as the end.
  const std::vector<std::string> path{"a\\b", "100%", "line\nend", "x41", "]"};
  tree.CurrentUser.Create(path).Values["n\"ame"] = CRegValue::Text("t");
  std::string text = FormatRegTree(tree);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\a%5cb\\100%25\\line%0aend\\x41\\]]"), std::string::npos) << text;
  // Starts at -1, so that a parser which leaves the count unset fails the check for 0.
  int bad = -1;
  CRegTree back = ParseRegTree(text, &bad);
  EXPECT_EQ(bad, 0);
  const CRegKey* key = back.CurrentUser.Find(path);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Values.at("n\"ame").Bytes, "t");
}

// Each line is parsed alone below a good key heading, so the count must be exactly 0 or 1 and
// points to that line. An empty hex list is good, as empty binary values need it, while a dword
// needs one to eight digits.
TEST(SettingsFileForm, MalformedLinesAreCountedAndSkipped) {
  struct Case {
    const char* line;
    bool good;
  };
  const Case cases[] = {
      {"\"a\"=dword:1", true},
      {"\"a\"=dword:123456789", false},  // nine digits
      {"\"a\"=dword:", false},
      {"\"a\"=dword:12g4", false},
      {"\"a\"=hex:", true},
      {"\"a\"=hex:01,ff", true},
      {"\"a\"=hex:01,f", false},
      {"\"a\"=hex:01;02", false},
      {"\"a\"=\"unterminated", false},
      {"\"a\"=\"bad escape \\q\"", false},
      {"\"a\"=\"x\" trailing", false},
      {"\"a\"=\"\\x4\"", false},
      {"a=\"unquoted name\"", false},
      {"\"a\"", false},
      {"  ; comment", true},
      {"", true},
  };
  for (const Case& c : cases) {
    int bad = -1;
    CRegTree tree = ParseRegTree(std::string("[HKEY_CURRENT_USER\\K]\n") + c.line + "\n", &bad);
    EXPECT_EQ(bad, c.good ? 0 : 1) << c.line;
  }
  int bad = -1;
  ParseRegTree("\"orphan\"=dword:1\n[HKEY_NOWHERE\\K]\n\"lost\"=dword:1\n[HKEY_CURRENT_USER\\%zz]\n", &bad);
  EXPECT_EQ(bad, 3) << "a value before any key, an unknown root (its values count with it), a bad escape";

  // The value line after the refused heading adds nothing to the count, so two lines give 1. The
  // empty SubKeys below also shows that the first 512 levels are not left behind as a partial
  // chain.
  std::string deep = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 600; ++i) deep += "\\k";
  CRegTree tree = ParseRegTree(deep + "]\n\"v\"=dword:1\n", &bad);
  EXPECT_EQ(bad, 1) << "keys deeper than 512 levels are refused";
  EXPECT_TRUE(tree.CurrentUser.SubKeys.empty());
}

TEST_F(SettingsStoreTest, AFileWithBadLinesIsKeptBesideTheRewrittenOne) {
  // The file is written by hand here, before any store exists that could make its folder.
  std::filesystem::create_directories(m_Dir.Sub("conf"));
  const std::string original = "[HKEY_CURRENT_USER\\K]\n\"good\"=dword:2\n\"broken\"=dword:zz\n";
  WriteFileText(m_File, original);
  CSettingsStore store(m_File);
  CRegValue value;
  ASSERT_TRUE(store.Read(HKEY_CURRENT_USER, "K", "good", value));
  EXPECT_EQ(value.Number, 2u);
  ASSERT_TRUE(store.Write(HKEY_CURRENT_USER, "K", "new", CRegValue::Dword(3)));
  // The copy must equal the old file byte for byte, including the line the parser skipped, because
  // the rewritten file is made from the parsed tree and no longer has it.
  EXPECT_EQ(ReadFileText(m_File + ".bad"), original);
  // A new store reads the rewritten file, which shows that the good value beside the broken one
  // was carried over.
  ASSERT_TRUE(CSettingsStore(m_File).Read(HKEY_CURRENT_USER, "K", "good", value));
}

// Two store objects on one file have separate mutexes and cached trees, so within one process they
// stand in for two programs.
TEST_F(SettingsStoreTest, SeesWhatAnotherWriterStored) {
  CSettingsStore mine(m_File);
  CSettingsStore theirs(m_File);
  ASSERT_TRUE(mine.Write(HKEY_CURRENT_USER, "K", "v", CRegValue::Dword(1)));
  CRegValue value;
  ASSERT_TRUE(mine.Read(HKEY_CURRENT_USER, "K", "v", value));  // now cached
  ASSERT_TRUE(theirs.Write(HKEY_CURRENT_USER, "K", "v", CRegValue::Dword(2)));
  ASSERT_TRUE(theirs.Write(HKEY_CURRENT_USER, "K", "w", CRegValue::Dword(3)));
  // The value 1 is cached in this store by now; getting 2 means the read noticed that the file had
  // changed.
  ASSERT_TRUE(mine.Read(HKEY_CURRENT_USER, "K", "v", value));
  EXPECT_EQ(value.Number, 2u);
  // A change of mine merges into theirs instead of writing my old copy back.
  ASSERT_TRUE(mine.Write(HKEY_CURRENT_USER, "K", "x", CRegValue::Dword(4)));
  // Had the write of "x" started from the cached tree, which may lack "w", this value could be
  // gone.
  ASSERT_TRUE(theirs.Read(HKEY_CURRENT_USER, "K", "w", value));
  EXPECT_EQ(value.Number, 3u);
}

// Both children write 60 differently named values to one key. An update made from an outdated copy
// would drop a name the other child had just stored, so the parent looks for all 120.
TEST_F(SettingsStoreTest, TwoWriterProcessesLoseNothing) {
  constexpr int kValues = 60;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      // Made after the fork, so each child has its own mutex and cache and shares nothing but the
      // file.
      CSettingsStore store(m_File);
      bool ok = true;
      // The write stands left of && so that it runs even after an earlier one failed; with ok
      // first, the rest would be skipped.
      for (int i = 0; i < kValues; ++i)
        ok = store.Write(HKEY_CURRENT_USER, "Shared", "p" + std::to_string(child) + "_" + std::to_string(i),
                         CRegValue::Dword(static_cast<DWORD>(i))) &&
             ok;
      // _exit ends the child without running exit handlers or the destructors of objects copied
      // from the parent. The exit status carries the result, since a check that fails in the child
      // would not be recorded in the parent.
      _exit(ok ? 0 : 1);
    }
  }
  // Both children must have ended before the file is read, or values still on their way would
  // count as lost.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  CSettingsStore store(m_File);
  for (int child = 0; child < 2; ++child)
    for (int i = 0; i < kValues; ++i) {
      CRegValue value;
      std::string name = "p" + std::to_string(child) + "_" + std::to_string(i);
      ASSERT_TRUE(store.Read(HKEY_CURRENT_USER, "Shared", name, value)) << name;
      EXPECT_EQ(value.Number, static_cast<DWORD>(i));
    }
}

// All six threads share one store, but each has its own value name, so a thread must read back
// exactly the number it has just written whatever the others do. The index t is captured by value
// because the loop goes on changing it.
TEST_F(SettingsStoreTest, ThreadsReadAndWriteTogether) {
  CSettingsStore store(m_File);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 20; ++i) {
        store.Write(HKEY_CURRENT_USER, "T", "t" + std::to_string(t), CRegValue::Dword(static_cast<DWORD>(i)));
        CRegValue value;
        store.Read(HKEY_CURRENT_USER, "T", "t" + std::to_string(t), value);
        EXPECT_EQ(value.Number, static_cast<DWORD>(i));
      }
    });
  // The threads hold a reference to store, so they are joined before it goes out of scope.
  for (auto& thread : threads) thread.join();
}

TEST_F(SettingsStoreTest, AMissingOrUnwritableFolderIsAFailureNotACrash) {
  CSettingsStore missing(m_Dir.Sub("none/settings"));
  CRegValue value;
  // Reading with no folder and no file counts as "not found".
  EXPECT_FALSE(missing.Read(HKEY_CURRENT_USER, "K", "v", value));
  EXPECT_FALSE(missing.KeyExists(HKEY_CURRENT_USER, "K"));
  // A folder that cannot be made: a plain file stands where it should be.
  WriteFileText(m_Dir.Sub("plain"), "x");
  CSettingsStore blocked(m_Dir.Sub("plain/settings"));
  EXPECT_FALSE(blocked.Write(HKEY_CURRENT_USER, "K", "v", CRegValue::Dword(1)));
  EXPECT_FALSE(blocked.Read(HKEY_CURRENT_USER, "K", "v", value));
}

TEST(UserSettingsStore, LivesInTheProgramConfigFolder) {
  // Must come before the first call for the user's store, so that the write goes to the test's
  // folders and not to those of the person running it.
  CScopedUserDirs dirs;
  ASSERT_TRUE(GetUserSettingsStore().Write(HKEY_CURRENT_USER, "K", "v", CRegValue::Dword(7)));
  EXPECT_EQ(GetUserSettingsStore().GetFile(), dirs.Dirs().ConfigHome + "/netcrane/settings");
  EXPECT_TRUE(std::filesystem::exists(dirs.Dirs().ConfigHome + "/netcrane/settings"));
}

}  // namespace
