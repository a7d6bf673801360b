/*
 * Writes values through the registry functions and reads them back to pin down round trips,
 * fallbacks to defaults, key deletion, protected values and file types. Setup writes are asserted,
 * so a failed write ends the test before the reads that rely on it. Expected values differ from
 * the defaults passed, so a fallback cannot pass for a stored value.
 */
#include "foundation/registry.h"

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace {

const char kKey[] = "Software\\Corrigan Ludford\\Netcrane QIV\\Settings";

class RegistryTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this member is set up before the test
  // body and destroyed after it.
  CScopedUserDirs m_Dirs;
};

TEST_F(RegistryTest, TextsAndNumbersRoundTrip) {
  const std::string long300(300, 'L');
  for (const std::string& text : {long300, std::string("C:\\Program Files\\netcrane"), std::string("")}) {
    // An empty text reads back just like a missing value, so for that case the TRUE returned here
    // is what shows it was stored.
    ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, "Location", text.c_str()));
    EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, kKey, "Location").Equals(text.c_str()));
    EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, kKey, "Location").GetSize(), text.size());
  }
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, "Splitter", 0xFFFFFFFFu));
  EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, kKey, "Splitter", 200), 0xFFFFFFFFu);
  // The length is given because three of the four bytes are NUL; counted as a C string, the value
  // would end after one byte.
  const CByteString contexts("\xff\x00\x00\x00", 4);
  ASSERT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, "MenuExt", "Contexts", contexts));
  CRegValue raw;
  ASSERT_TRUE(GetUserSettingsStore().Read(HKEY_CURRENT_USER, "MenuExt", "Contexts", raw));
  EXPECT_EQ(raw, CRegValue::Binary(std::string("\xff\x00\x00\x00", 4)));
}

TEST_F(RegistryTest, MissingValuesAndOtherTypesReadAsTheDefault) {
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, kKey, "Text", "24"));
  ASSERT_TRUE(RegWriteDword(HKEY_CURRENT_USER, kKey, "Number", 24));
  ASSERT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, kKey, "Bytes", CByteString("ab")));
  struct Case {
    const char* key;
    const char* name;
    DWORD number;  // RegReadDword with default 7
    const char* text;
  };
  // Types are not converted: the text "24" gives the default 7 as a number, and the number 24
  // gives an empty text.
  const Case cases[] = {
      {kKey, "Text", 7, "24"},  {kKey, "Number", 24, ""},         {kKey, "Bytes", 7, ""},
      {kKey, "Missing", 7, ""}, {"No\\Such\\Key", "Text", 7, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegReadDword(HKEY_CURRENT_USER, c.key, c.name, 7), c.number) << c.name;
    EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, c.key, c.name).Equals(c.text)) << c.name;
  }
  // The same path and name hold 24 under HKEY_CURRENT_USER, so 7 here shows that the roots are
  // kept apart.
  EXPECT_EQ(RegReadDword(HKEY_LOCAL_MACHINE, kKey, "Number", 7), 7u) << "another root";
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubkeys) {
  const char* menu = "Software\\Microsoft\\Internet Explorer\\MenuExt\\Add to &Netcrane";
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, menu, "", "/opt/netcrane/netcrane.htm"));
  ASSERT_TRUE(RegWriteBinary(HKEY_CURRENT_USER, menu, "Contexts", CByteString("\xff\x00\x00\x00", 4)));
  EXPECT_TRUE(RegDeleteKeyTree(HKEY_CURRENT_USER, menu));
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, menu, "").IsEmpty());
  // The first call removed the key, so the second finds nothing to delete. The empty path after it
  // names the root itself, which is refused.
  EXPECT_FALSE(RegDeleteKeyTree(HKEY_CURRENT_USER, menu));
  EXPECT_FALSE(RegDeleteKeyTree(HKEY_CURRENT_USER, ""));
}

TEST_F(RegistryTest, ProtectedValuesReadOldPlainTexts) {
  const char* proxy = "Software\\Corrigan Ludford\\Netcrane QIV\\Proxy";
  // An ordinary text write leaves the value in the unprotected form that RegReadProtected must
  // still accept.
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, proxy, "Password", "left plain"));
  EXPECT_TRUE(RegReadProtected(HKEY_CURRENT_USER, proxy, "Password").Equals("left plain"));
  ASSERT_TRUE(RegWriteProtected(HKEY_CURRENT_USER, proxy, "Password", "now sealed"));
  EXPECT_TRUE(RegReadString(HKEY_CURRENT_USER, proxy, "Password").IsEmpty()) << "no longer a text";
  EXPECT_TRUE(RegReadProtected(HKEY_CURRENT_USER, proxy, "Password").Equals("now sealed"));
  EXPECT_TRUE(RegReadProtected(HKEY_CURRENT_USER, proxy, "Missing").IsEmpty());
}

TEST_F(RegistryTest, FileTypesComeFromTheClassesKeyThenTheMimeDatabase) {
  WriteFileText(m_Dirs.Dirs().DataDirs[0] + "/mime/globs2",
                "50:text/html:*.htm\n50:application/gzip:*.gz\n50:application/x-tar:*.tar\n");
  ASSERT_TRUE(RegWriteString(HKEY_CLASSES_ROOT, ".ncx", "", "qiv.Document"));
  // An empty default value must not end the lookup: "x.tar" still gets its type from the MIME
  // database.
  ASSERT_TRUE(RegWriteString(HKEY_CLASSES_ROOT, ".tar", "", ""));  // registered without a type
  // The same extension under another root must be ignored, so ".HTM" below still gives
  // "text/html".
  ASSERT_TRUE(RegWriteString(HKEY_CURRENT_USER, ".htm", "", "not the classes root"));
  struct Case {
    const char* path;
    const char* type;
  };
  // The extension starts at the last '.' of the last path part: "x.tar.gz" is looked up as ".gz",
  // while the '.' in "dir.d" does not count. "PAGE.HTM" matches "*.htm" whatever its case, and a
  // '.' with nothing after it finds no type.
  const Case cases[] = {
      {"/p/site.ncx", "qiv.Document"},
      {"C:\\p\\PAGE.HTM", "text/html"},
      {"x.tar.gz", "application/gzip"},
      {"x.tar", "application/x-tar"},
      {"/p/dir.d/file", ""},
      {"file.", ""},
      {"noext", ""},
      {"x.unknown", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_TRUE(GetFileTypeOfExtension(c.path).Equals(c.type)) << c.path;
}

}  // namespace
