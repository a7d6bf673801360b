/*
 * Drives the protection calls, the protected settings values and the credential store through real
 * files, in user folders that the fixture holds. The first fixture serves the sealing, key file
 * and settings tests; the second derives from it and adds a project path for the credential tests.
 * Where opening should fail, several cases check two things: the answer is false, and the text
 * passed in comes back empty even if it held something before. Some tests then look past the
 * interface, into the key file, the store's file or its tree, to see what was really kept.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/tempdir.h"

namespace {

class ProtectTest : public ::testing::Test {
 protected:
  CScopedUserDirs m_Dirs;
  std::string KeyFile() const { return m_Dirs.Dirs().ConfigHome + "/netcrane/protect.key"; }
};

TEST_F(ProtectTest, RoundTripsAnyBytesUnderTheirContext) {
  struct Case {
    std::string plain, context;
  };
  // The explicit length of 4 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after "a".
  const Case cases[] = {
      {"", ""}, {"secret", ""}, {std::string("a\0b\xff", 4), "ctx"}, {std::string(5000, 'p'), "long"}};
  for (const Case& c : cases) {
    std::string sealed, opened;
    ASSERT_TRUE(ProtectData(c.plain, sealed, c.context));
    // An empty text is found at position 0 of any string, so the empty case searches for three
    // fixed bytes instead.
    EXPECT_EQ(sealed.find(c.plain.empty() ? std::string("\x01\x02\x03") : c.plain), std::string::npos)
        << "the plain bytes never show in the sealed form";
    ASSERT_TRUE(UnprotectData(sealed, opened, c.context));
    EXPECT_EQ(opened, c.plain);
    // At this point opened still holds the plain text of the good call, so the emptiness check
    // below proves that the failing call cleared it.
    EXPECT_FALSE(UnprotectData(sealed, opened, c.context + "x")) << "another context does not open it";
    EXPECT_TRUE(opened.empty());
  }
  std::string first, second;
  ASSERT_TRUE(ProtectData("same", first));
  ASSERT_TRUE(ProtectData("same", second));
  EXPECT_NE(first, second) << "every seal takes a fresh nonce";
}

TEST_F(ProtectTest, AnyChangedOrMissingByteFailsToOpen) {
  std::string sealed, opened;
  ASSERT_TRUE(ProtectData("hunter2", sealed, "entry"));
  // One flipped bit at each position in turn covers the whole sealed form without the test having
  // to know its layout.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    std::string tampered = sealed;
    tampered[i] = static_cast<char>(tampered[i] ^ 0x01);
    EXPECT_FALSE(UnprotectData(tampered, opened, "entry")) << "byte " << i;
  }
  // Runs from the empty string to one byte short of the whole; the full length is left out because
  // it would open.
  for (std::size_t length = 0; length < sealed.size(); ++length)
    EXPECT_FALSE(UnprotectData(sealed.substr(0, length), opened, "entry")) << "cut to " << length;
  EXPECT_FALSE(UnprotectData(sealed + "x", opened, "entry"));
  EXPECT_FALSE(UnprotectData("garbage that is long enough to pass the size check", opened, "entry"));
}

TEST_F(ProtectTest, TheKeyIsPrivatePersistentAndPerUser) {
  std::string sealed, opened;
  ASSERT_TRUE(ProtectData("pw", sealed));
  struct stat st;
  ASSERT_EQ(stat(KeyFile().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. The size below is the 256-bit key
  // as 32 raw bytes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  std::string key = ReadFileText(KeyFile());
  {
    CScopedUserDirs otherUser;  // another user's folders, so another key
    EXPECT_FALSE(UnprotectData(sealed, opened));
  }
  SetUserDirsOverride(&m_Dirs.Dirs());  // back again: the key is read from its file
  ASSERT_TRUE(UnprotectData(sealed, opened));
  EXPECT_EQ(opened, "pw");
  EXPECT_EQ(ReadFileText(KeyFile()), key) << "an existing key is never replaced";
}

TEST_F(ProtectTest, ADamagedKeyFileFailsAndIsLeftAlone) {
  std::filesystem::create_directories(m_Dirs.Dirs().ConfigHome + "/netcrane");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ProtectData reads it. Its 9 bytes cannot be a 32-byte key.
  std::ofstream(KeyFile(), std::ios::binary) << "too short";
  std::string sealed;
  EXPECT_FALSE(ProtectData("pw", sealed));
  EXPECT_EQ(ReadFileText(KeyFile()), "too short");
}

TEST_F(ProtectTest, ProcessesRacingForTheFirstKeyAgreeOnOne) {
  constexpr int kChildren = 4;
  pid_t children[kChildren];
  for (int child = 0; child < kChildren; ++child) {
    // The parent has sealed nothing yet, so no key file exists and the children compete to create
    // it.
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      std::string sealed;
      bool ok = ProtectData("shared", sealed);
      // A child's memory is not shared with the parent, so the sealed bytes travel back through a
      // file named after the child's index.
      std::ofstream(m_Dirs.Temp().Sub("sealed" + std::to_string(child)), std::ios::binary) << sealed;
      // _exit skips destructors and exit handlers: the child must neither run the fixture's
      // cleanup under its siblings nor go on into the rest of the test.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All children have ended, so their files are complete. The parent opens the four results under
  // one key; a child that had sealed under a key of its own would fail here.
  for (int child = 0; child < kChildren; ++child) {
    std::string opened;
    EXPECT_TRUE(UnprotectData(ReadFileText(m_Dirs.Temp().Sub("sealed" + std::to_string(child))), opened));
    EXPECT_EQ(opened, "shared");
  }
}

TEST_F(ProtectTest, ProtectedSettingsValuesNeverHoldTheText) {
  const char* key = "Software\\Corrigan Ludford\\Netcrane QIV\\Proxy";
  ASSERT_TRUE(RegWriteProtectedText(HKEY_CURRENT_USER, key, "Password", "s3cr3t-pw"));
  CRegValue raw;
  // Reads past the protecting layer, straight from the store, to see the type that was really
  // written.
  ASSERT_TRUE(GetUserSettingsStore().Read(HKEY_CURRENT_USER, key, "Password", raw));
  EXPECT_EQ(raw.Type, REG_BINARY);
  EXPECT_EQ(ReadFileText(GetUserSettingsStore().GetFile()).find("s3cr3t"), std::string::npos);
  std::string text;
  ASSERT_TRUE(RegReadProtectedText(HKEY_CURRENT_USER, key, "Password", text));
  EXPECT_EQ(text, "s3cr3t-pw");

  // An older version's plain text is still the password.
  ASSERT_TRUE(GetUserSettingsStore().Write(HKEY_CURRENT_USER, key, "Password", CRegValue::Text("old plain")));
  ASSERT_TRUE(RegReadProtectedText(HKEY_CURRENT_USER, key, "Password", text));
  EXPECT_EQ(text, "old plain");

  struct Case {
    const char* what;
    CRegValue stored;
  };
  // Two ways to fail: bytes of the right type that do not open, and a type that is neither bytes
  // nor text.
  const Case failing[] = {{"damaged bytes", CRegValue::Binary("NCP1 not sealed at all, just bytes")},
                          {"a number", CRegValue::Dword(5)}};
  for (const Case& c : failing) {
    ASSERT_TRUE(GetUserSettingsStore().Write(HKEY_CURRENT_USER, key, "Password", c.stored));
    text = "stale";
    EXPECT_FALSE(RegReadProtectedText(HKEY_CURRENT_USER, key, "Password", text)) << c.what;
    EXPECT_EQ(text, "") << c.what;
  }
  EXPECT_FALSE(RegReadProtectedText(HKEY_CURRENT_USER, key, "Missing", text));
}

class CredentialStoreTest : public ProtectTest {
 protected:
  // The base fixture is constructed before this member, so m_Dirs is ready to use here. SetUp
  // makes only the folder; the project file itself is not created, and its path must still
  // resolve.
  std::string m_Project = m_Dirs.Temp().Sub("projects/site.ncx");
  void SetUp() override { std::filesystem::create_directories(m_Dirs.Temp().Sub("projects")); }
  std::string CredentialFileText() const {
    return ReadFileText(m_Dirs.Dirs().ConfigHome + "/netcrane/credentials");
  }
};

TEST_F(CredentialStoreTest, KeyedByCanonicalPathAndEntry) {
  ASSERT_TRUE(CredentialWrite(m_Project, 3, "pw-three"));
  ASSERT_TRUE(CredentialWrite(m_Project, 4, "pw-four"));
  std::filesystem::create_symlink(m_Dirs.Temp().Sub("projects"), m_Dirs.Temp().Sub("link"));
  std::string backslashed = m_Dirs.Temp().Path() + "\\projects\\site.ncx";
  struct Case {
    std::string path;
    LONG entry;
    bool found;
    const char* password;
  };
  const Case cases[] = {
      {m_Project, 3, true, "pw-three"},
      {m_Project, 4, true, "pw-four"},
      {m_Project, 5, false, ""},
      {m_Dirs.Temp().Sub("projects/../projects/./site.ncx"), 3, true, "pw-three"},
      {m_Dirs.Temp().Sub("link/site.ncx"), 4, true, "pw-four"},
      {backslashed, 3, true, "pw-three"},
      {m_Dirs.Temp().Sub("projects/other.ncx"), 3, false, ""},
      {"", 3, false, ""},
  };
  for (const Case& c : cases) {
    std::string password = "stale";
    EXPECT_EQ(CredentialRead(c.path, c.entry, password), c.found) << c.path << " " << c.entry;
    EXPECT_EQ(password, c.password) << c.path << " " << c.entry;
  }
  std::string text = CredentialFileText();
  EXPECT_EQ(text.find("pw-"), std::string::npos) << text;
}

TEST_F(CredentialStoreTest, ReplacingAProjectDropsEntriesNoLongerUsed) {
  const std::string other = m_Dirs.Temp().Sub("projects/other.ncx");
  ASSERT_TRUE(CredentialWrite(m_Project, 1, "a"));
  ASSERT_TRUE(CredentialWrite(m_Project, 2, "b"));
  ASSERT_TRUE(CredentialWrite(other, 1, "other"));
  // From {1: a, 2: b} this leaves {2: b2, 7: g}: 1 is not in the map, and 8 has an empty password.
  ASSERT_TRUE(CredentialReplaceProject(m_Project, {{2, "b2"}, {7, "g"}, {8, ""}}));
  std::string password;
  EXPECT_FALSE(CredentialRead(m_Project, 1, password));
  ASSERT_TRUE(CredentialRead(m_Project, 2, password));
  EXPECT_EQ(password, "b2");
  ASSERT_TRUE(CredentialRead(m_Project, 7, password));
  EXPECT_EQ(password, "g");
  EXPECT_FALSE(CredentialRead(m_Project, 8, password));
  ASSERT_TRUE(CredentialRead(other, 1, password)) << "other projects are untouched";

  ASSERT_TRUE(CredentialReplaceProject(m_Project, {}));
  EXPECT_FALSE(CredentialRead(m_Project, 2, password));
  EXPECT_TRUE(CredentialReplaceProject(m_Project, {})) << "nothing to remove is still success";
  // The store writes a header even for a childless key without values, so a key that was emptied
  // but not removed would show its path here.
  EXPECT_EQ(CredentialFileText().find("site.ncx"), std::string::npos) << "no empty key is left behind";

  ASSERT_TRUE(CredentialWrite(other, 1, ""));
  EXPECT_FALSE(CredentialRead(other, 1, password)) << "an empty password removes the entry";
  EXPECT_FALSE(CredentialDelete(other, 1));
}

TEST_F(CredentialStoreTest, APasswordMovedToAnotherEntryDoesNotOpen) {
  ASSERT_TRUE(CredentialWrite(m_Project, 1, "first"));
  ASSERT_TRUE(CredentialWrite(m_Project, 2, "second"));
  CSettingsStore& store = GetProgramStore("credentials");
  ASSERT_TRUE(store.Modify([&](CRegTree& tree) {
    // The path is given as a list, so the whole project path is one key name below "Credentials".
    // Its values are named by the entry number in decimal.
    CRegKey* key = tree.CurrentUser.Find({"Credentials", CanonicalProjectPath(m_Project)});
    // Answering false makes Modify give up without writing, and the assertion around it then
    // fails.
    if (key == nullptr) return false;
    key->Values["2"] = key->Values["1"];
    return true;
  }));
  std::string password;
  // Entry 2 now holds intact bytes under the right key and project, so only the entry number bound
  // into them can make this fail.
  EXPECT_FALSE(CredentialRead(m_Project, 2, password));
  ASSERT_TRUE(CredentialRead(m_Project, 1, password));
  EXPECT_EQ(password, "first");
}

}  // namespace
