#include "dialogs/startaddressdlg.h"

#include <gtest/gtest.h>

#include "foundation/url.h"

TEST(StartAddressDlg, NormalizeAddress) {
  struct Case {
    const char* given;
    const char* address;
    const char* account;
    const char* password;
  } cases[] = {
      {"www.example.test/a/", "http://www.example.test/a/", "", ""},
      {"ftp://files.test/pub/", "ftp://files.test/pub/", "", ""},
      {"c:\\site\\index.htm", "c:\\site\\index.htm", "", ""},
      {"file:///C:/My%20Site/index.htm", "C:/My Site/index.htm", "", ""},
      // A POSIX path after the three slashes: the root is drive c.
      {"file:///home/u/My%20Site/a.htm", "c:/home/u/My Site/a.htm", "", ""},
      {"FILE://D:/x%2", "D:/x%2", "", ""},
      {"file://d:/a%zzb%41", "d:/a%zzbA", "", ""},
      {"http://user:secret@host.test/p/", "http://host.test/p/", "user", "secret"},
      {"user:secret@host.test/", "http://host.test/", "user", "secret"},
      // Only an account before the '@': nothing is split.
      {"http://user@host.test/", "http://user@host.test/", "", ""},
      {"https://a:b:c@host.test/", "https://a:b:c@host.test/", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    CStartAddressDlg d;
    CByteString text(c.given);
    d.NormalizeAddress(text);
    EXPECT_STREQ(text.GetText(), c.address);
    EXPECT_STREQ(d.m_strAddress.GetText(), c.given);
    EXPECT_STREQ(d.m_strAccount.GetText(), c.account);
    EXPECT_STREQ(d.m_strPassword.GetText(), c.password);
  }
}

TEST(StartAddressDlg, ModesAndIndicesAndSchemes) {
  for (int mode : {0, 1, 2, 3}) {
    EXPECT_EQ(CStartAddressDlg::IndexFromMode(mode), mode);
    EXPECT_EQ(CStartAddressDlg::ModeFromIndex(mode), mode);
  }
  EXPECT_EQ(CStartAddressDlg::IndexFromMode(8), 4);
  EXPECT_EQ(CStartAddressDlg::ModeFromIndex(4), 8);
  for (BYTE s : {UrlScheme::Http, UrlScheme::Https, UrlScheme::Ftp, UrlScheme::LocalDrive})
    EXPECT_TRUE(CStartAddressDlg::IsRetrievableScheme(s)) << int(s);
  for (BYTE s : {UrlScheme::Unknown, UrlScheme::News, UrlScheme::Mailto, UrlScheme::Gopher})
    EXPECT_FALSE(CStartAddressDlg::IsRetrievableScheme(s)) << int(s);
  CStartAddressDlg d;
  EXPECT_EQ(d.m_nDepth, 3);
  EXPECT_EQ(d.m_nExternalDepth, 0);
  EXPECT_EQ(d.m_nBoundary, 0);
  EXPECT_EQ(d.m_nLastScheme, 0x7FFFFFFF);
}
