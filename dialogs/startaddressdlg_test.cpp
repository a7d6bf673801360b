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

// ---- the dialog, played headless

#include "dialogs/headlesscontrols.h"

namespace {

struct CShown {
  std::string Directory, Server, External, Depth;
  BOOL DirectoryEnabled, OkEnabled;
};

CShown Captions(CHeadlessControls& c) {
  return {c.ShownText(IDC_START_BOUNDARY0),    c.ShownText(IDC_START_BOUNDARY1),
          c.GetText(IDC_START_EXTERNAL_LABEL), c.ShownText(IDC_START_DEPTH_LABEL),
          c.IsEnabled(IDC_START_BOUNDARY0),    c.IsEnabled(IDOK)};
}

constexpr const char* kSameDir = "but only URLs in the same directory as the starting address";

TEST(StartAddressDialog, BoundaryCaptionsFollowTheTypedAddress) {
  struct Case {
    const char* typed;
    CShown shown;
  } cases[] = {
      {"www.example.test/a/b/page.htm",
       {"but only URLs in the /a/b/ subdirectory", "but only URLs on www.example.test",
        "links away from any page not on www.example.test", "links away from this URL on www.example.test,",
        TRUE, TRUE}},
      {"http://www.example.test/",
       {kSameDir, "but only URLs on www.example.test", "links away from any page not on www.example.test",
        "links away from this URL on www.example.test,", FALSE, TRUE}},
      {"ftp://files.test/pub/",
       {"but only URLs in the /pub/ subdirectory", "but only URLs on files.test",
        "links away from any page not on files.test", "links away from this URL on files.test,", TRUE, TRUE}},
      // A local drive with backslashes: named as a drive, the path with backslashes.
      {"c:\\site\\deep\\index.htm",
       {"but only URLs in the \\site\\deep\\ subdirectory", "but only URLs on drive c:",
        "links away from any page not on drive c:", "links away from this URL on drive c:,", TRUE, TRUE}},
      {"d:\\",
       {kSameDir, "but only URLs on drive d:", "links away from any page not on drive d:",
        "links away from this URL on drive d:,", FALSE, TRUE}},
      // An ampersand shows once, in the captions and in the read-only field.
      {"http://a&b.test/x&y/",
       {"but only URLs in the /x&y/ subdirectory", "but only URLs on a&b.test",
        "links away from any page not on a&b.test", "links away from this URL on a&b.test,", TRUE, TRUE}},
      // No server: the generic captions, nothing to confirm.
      {"",
       {kSameDir, "but only URLs on the starting server",
        "links away from any page not on the starting server",
        "links away from this URL on the starting server,", FALSE, FALSE}},
      {"http://",
       {kSameDir, "but only URLs on the starting server",
        "links away from any page not on the starting server",
        "links away from this URL on the starting server,", FALSE, FALSE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CStartAddressDlg d;
    d.m_bAddressEditable = 1;
    d.m_strAddress = "http://start.test/";
    CHeadlessDialog s(d);
    ASSERT_TRUE(s->Type(IDC_START_URL, c.typed));
    CShown shown = Captions(s.Controls());
    EXPECT_EQ(shown.Directory, c.shown.Directory);
    EXPECT_EQ(shown.Server, c.shown.Server);
    EXPECT_EQ(shown.External, c.shown.External);
    EXPECT_EQ(shown.Depth, c.shown.Depth);
    EXPECT_EQ(shown.DirectoryEnabled, c.shown.DirectoryEnabled);
    EXPECT_EQ(shown.OkEnabled, c.shown.OkEnabled);
    EXPECT_TRUE(s->Messages().empty());
  }
}

TEST(StartAddressDialog, TheDirectoryCheckMovesToTheServerAtTheRootAndBack) {
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  d.m_strAddress = "http://www.example.test/docs/";
  d.m_nBoundary = 0;
  CHeadlessDialog s(d);
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY0), 1);
  s->Type(IDC_START_URL, "http://www.example.test/");
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY0), 0);
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY1), 1);
  s->Type(IDC_START_URL, "http://www.example.test/docs/api/");
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY0), 1);
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY1), 0);
  // A deeper path typed while already deep leaves a chosen server boundary.
  s->Click(IDC_START_BOUNDARY1);
  s->Type(IDC_START_URL, "http://www.example.test/docs/api/v2/");
  EXPECT_EQ(s->GetCheck(IDC_START_BOUNDARY1), 1);
}

TEST(StartAddressDialog, OnlyUpToEnablesTheExternalDepth) {
  CStartAddressDlg d;
  d.m_strAddress = "http://www.example.test/docs/";
  CHeadlessDialog s(d);
  EXPECT_FALSE(s->IsEnabled(IDC_START_EXTERNAL_DEPTH));
  struct Case {
    int radio;
    BOOL enabled;
  } cases[] = {{IDC_START_BOUNDARY3, TRUE},  {IDC_START_BOUNDARY4, FALSE}, {IDC_START_BOUNDARY3, TRUE},
               {IDC_START_BOUNDARY0, FALSE}, {IDC_START_BOUNDARY1, FALSE}, {IDC_START_BOUNDARY2, FALSE}};
  for (const Case& c : cases) {
    ASSERT_TRUE(s->Click(c.radio));
    EXPECT_EQ(s->IsEnabled(IDC_START_EXTERNAL_DEPTH), c.enabled) << c.radio;
  }
  s->Click(IDC_START_BOUNDARY4);
  s->Click(IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_EQ(d.m_nBoundary, 4);  // the caller stores mode 8
}

TEST(StartAddressDialog, UnsupportedSchemesAreRefusedAsTypedAndTheFieldEmpties) {
  // Without "//" the text reads as a server name with an account
  // ("mailto:someone@..."), as the address rules have it; with it the
  // scheme is seen and refused.
  for (const char* typed :
       {"mailto://someone@example.test", "news://news.test/comp.lang.c", "gopher://gopher.test/1/"}) {
    SCOPED_TRACE(typed);
    CStartAddressDlg d;
    d.m_bAddressEditable = 1;
    CHeadlessDialog s(d);
    s->Type(IDC_START_URL, typed);
    ASSERT_EQ(s->Messages().size(), 1u);
    EXPECT_EQ(s->Messages()[0].Text, kProtocolRefusedText);
    EXPECT_EQ(s->GetText(IDC_START_URL), "");
    EXPECT_FALSE(s->IsEnabled(IDOK));
    EXPECT_EQ(d.m_strAddress.GetSize(), 0u);
    s->Type(IDC_START_URL, "www.example.test/");
    EXPECT_TRUE(s->IsEnabled(IDOK));
    EXPECT_EQ(s->Messages().size(), 1u);
  }
}

TEST(StartAddressDialog, OkHandsBackTheNormalisedAddressWithItsCredentials) {
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  CHeadlessDialog s(d);
  s->Type(IDC_START_TITLE, "Docs");  // typed before; the credentials must not undo it
  s->Type(IDC_START_URL, "  http://user:secret@www.example.test/docs/ ");
  EXPECT_EQ(s->GetText(IDC_ACCOUNT), "user");
  EXPECT_EQ(s->GetText(IDC_PASSWORD), "secret");
  EXPECT_EQ(s->GetText(IDC_START_TITLE), "Docs");
  s->Type(IDC_START_DEPTH, "7");
  s->Click(IDOK);
  ASSERT_EQ(d.GetResult(), IDOK);
  EXPECT_STREQ(d.m_strAddress.GetText(), "http://www.example.test/docs/");
  EXPECT_STREQ(d.m_strAccount.GetText(), "user");
  EXPECT_STREQ(d.m_strPassword.GetText(), "secret");
  EXPECT_STREQ(d.m_strTitle.GetText(), "Docs");
  EXPECT_EQ(d.m_nDepth, 7);
}

TEST(StartAddressDialog, OutOfRangeDepthsAreRefusedOnOkAndOnBoundaryClicks) {
  struct Case {
    int field;
    const char* typed;
    int click;
  } cases[] = {{IDC_START_DEPTH, "65501", IDOK},
               {IDC_START_DEPTH, "70000", IDC_START_BOUNDARY2},
               {IDC_START_EXTERNAL_DEPTH, "99999", IDOK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CStartAddressDlg d;
    d.m_strAddress = "http://www.example.test/";
    d.m_nBoundary = 3;
    CHeadlessDialog s(d);
    ASSERT_TRUE(s->Type(c.field, c.typed));
    s->Click(c.click);
    EXPECT_FALSE(s->IsEnded());
    ASSERT_EQ(s->Messages().size(), 1u);
    EXPECT_EQ(s->Messages()[0].Text, "Please enter an integer between 0 and 65500.");
    EXPECT_EQ(s->GetFocus(), c.field);
  }
}

TEST(StartAddressDialog, AnExistingAddressIsShownReadOnly) {
  CStartAddressDlg d;
  d.m_strAddress = "http://www.example.test/docs/";
  d.m_strTitle = "Docs";
  CHeadlessDialog s(d);
  EXPECT_EQ(s->GetCaption(), "Starting Address Properties");
  EXPECT_TRUE(s->IsReadOnly(IDC_START_URL));
  EXPECT_FALSE(s->Type(IDC_START_URL, "http://other.test/"));
  EXPECT_TRUE(s->Type(IDC_START_TITLE, "Manual"));
  s->Click(IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_STREQ(d.m_strAddress.GetText(), "http://www.example.test/docs/");
  EXPECT_STREQ(d.m_strTitle.GetText(), "Manual");
}

TEST(StartAddressDialog, ListModeAsksOnlyForTheSharedSettings) {
  CStartAddressDlg d;
  d.m_bListMode = 1;
  CHeadlessDialog s(d);
  EXPECT_EQ(s->GetCaption(), "Enter Address Properties...");
  for (int id : {int(IDC_START_URL), int(IDC_START_TITLE), int(IDC_START_ALIASES), int(IDC_START_INCLUSIONS)})
    EXPECT_FALSE(s->IsEnabled(id)) << id;
  for (int id : {int(IDC_START_BOUNDARY1), int(IDC_START_BOUNDARY2), int(IDC_START_BOUNDARY3), IDOK})
    EXPECT_TRUE(s->IsEnabled(id)) << id;
  EXPECT_EQ(s->ShownText(IDC_START_BOUNDARY1), "but only URLs on the starting server");
  s->Click(IDC_START_BOUNDARY2);
  s->Click(IDOK);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_EQ(d.m_nBoundary, 2);
}

TEST(StartAddressDialog, AnAddressOfAnUnknownSchemeCannotBeConfirmed) {
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  CHeadlessDialog s(d);
  s->Type(IDC_START_URL, "xyz://host.test/dir/");
  EXPECT_FALSE(s->IsEnabled(IDOK));
  EXPECT_FALSE(s->Click(IDOK));
  EXPECT_FALSE(s->IsEnded());
}

}  // namespace
