#include "shell/addresscmds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/doccommands_test.h"

namespace {

const std::string kProtocol = kProtocolRefusedText;
const std::string kInvalid = kInvalidAddressText;
const std::string kPromoted = kPromotedAddressText;

}  // namespace

// ---- AddStartingAddress and every route into it ---------------------------------------------

TEST_F(DocCommands, AddingAnAddressTwiceReplacesItsSettings) {
  ASSERT_EQ(AddAddress("http://a.test/x/", "First", 2, "*.a.test", "a2.test"), 0);
  Start(0).LastRun = CTimeStamp(123456);
  const int entry = Find("http://a.test/x/");
  EXPECT_EQ(TreeEntries(), std::vector<LONG>{entry});
  EXPECT_TRUE(doc.IsModified());

  EXPECT_EQ(AddAddress(" http://a.test/x/ ", "Second", 8, "", "b.test"), 0);
  ASSERT_EQ(Starts(), 1u);
  EXPECT_STREQ(Start(0).Title, "Second");
  EXPECT_EQ(+Start(0).Mode, 8);
  EXPECT_EQ(Start(0).LastRun.GetTime(), 0);
  ASSERT_NE(SetOf(0), nullptr);
  EXPECT_STREQ(SetOf(0)->AliasesText.GetText(), "b.test");
  EXPECT_EQ(SetOf(0)->Aliases.GetSize(), 1u);
  EXPECT_EQ(TreeEntries(), std::vector<LONG>{entry});
  EXPECT_TRUE(presenter.Texts.empty());
}

TEST_F(DocCommands, AFoundAddressIsPromotedWithItsNotice) {
  AddAddress("http://a.test/");
  const int found = Add("http://a.test/page.htm", Find("http://a.test/"));
  EXPECT_EQ(AddAddress("http://a.test/page.htm", "Page"), 1);
  EXPECT_EQ(+At(found).Parent, -1);
  EXPECT_TRUE(At(found).IsRoot());
  EXPECT_EQ(+Start(1).Entry, static_cast<DWORD>(found));
  EXPECT_EQ(TreeEntries(), (std::vector<LONG>{0, found}));
  EXPECT_EQ(presenter.Texts, std::vector<std::string>{kPromoted});
  // Quiet: the same without the notice.
  const int other = Add("http://a.test/other.htm", 0);
  presenter.Texts.clear();
  EXPECT_EQ(doc.AddStartingAddressUrl("http://a.test/other.htm"), 2);
  EXPECT_EQ(+At(other).Parent, -1);
  EXPECT_TRUE(presenter.Texts.empty());
}

TEST_F(DocCommands, ADeletedStartingAddressComesBack) {
  AddAddress("http://a.test/");
  AddAddress("http://b.test/");
  const int b = Find("http://b.test/");
  tree.Select(b);
  presenter.Answers = {NoticeAnswer::Ok};
  doc.OnFileDelete();
  ASSERT_EQ(Starts(), 1u);
  EXPECT_TRUE(At(b).HasFlag(UrlFlag::HiddenFromTree | UrlFlag::Deleted));

  EXPECT_EQ(AddAddress("http://b.test/", "Again"), 1);
  EXPECT_EQ(Starts(), 2u);
  EXPECT_FALSE(At(b).HasFlag(UrlFlag::HiddenFromTree | UrlFlag::Deleted | UrlFlag::Disabled));
  EXPECT_EQ(TreeEntries(), (std::vector<LONG>{0, b}));
}

TEST_F(DocCommands, AnOrphanRootIsNotMistakenForTheFirstStartingAddress) {
  AddAddress("http://a.test/", "A");
  // A root that no starting address names (a damaged file) must not
  // overwrite the first starting address.
  const int orphan = Add("http://orphan.test/", -1);
  EXPECT_EQ(AddAddress("http://orphan.test/", "O"), 1);
  EXPECT_STREQ(Start(0).Title, "A");
  EXPECT_EQ(+Start(1).Entry, static_cast<DWORD>(orphan));
}

TEST_F(DocCommands, EveryRouteRefusesTheSameSchemes) {
  const char* refused[] = {"mailto:someone@mail.test", "news:comp.lang.test", "gopher://g.test/1/", ""};
  for (const char* url : refused) {
    SCOPED_TRACE(url);
    presenter.Texts.clear();
    EXPECT_EQ(AddAddress(url), -1);
    ASSERT_EQ(presenter.Texts.size(), 1u);
    EXPECT_EQ(presenter.Texts[0], *url ? kProtocol : kInvalid);
    // The hand-over, quietly.
    presenter.Texts.clear();
    EXPECT_EQ(doc.AddStartingAddressUrl(url), -1);
    EXPECT_TRUE(presenter.Texts.empty());
    // The New starting address command.
    dialogs.OnAddress = [&](CStartAddressDlg& d) {
      d.m_strAddress = url;
      return IDOK;
    };
    doc.OnProjectNewStartingAddress();
  }
  EXPECT_EQ(Starts(), 0u);
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 0u);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocCommands, NothingIsAddedWhileARunGoes) {
  doc.Running = 1;
  EXPECT_EQ(AddAddress("http://a.test/"), -1);
  doc.OnProjectNewStartingAddress();
  doc.Running = 0;
  EXPECT_EQ(dialogs.AddressDialogs, 0);
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 0u);
}

TEST_F(DocCommands, TheHandOverTakesTheLastUsedSettingsButNoCredentials) {
  doc.LastStartMode = 8;
  doc.LastStartDepth = 7;
  doc.LastStartExternalDepth = 2;
  doc.LastStartAccount = "typed-for";
  doc.LastStartPassword = "another-server";
  ASSERT_EQ(doc.AddStartingAddressUrl("b.test/dir/"), 0);
  EXPECT_EQ(+Start(0).Mode, 8);
  EXPECT_EQ(+Start(0).Depth, 7);
  EXPECT_EQ(+Start(0).ExternalDepth, 2);
  EXPECT_STREQ(Start(0).Account, "");
  EXPECT_STREQ(Start(0).Password, "");
  EXPECT_STREQ(At(0).GetUrl().GetText(), "http://b.test/dir/");
}

// ---- New and Edit -----------------------------------------------------------------------------

TEST_F(DocCommands, NewStartingAddressShowsAndStoresTheLastUsedSettings) {
  doc.LastStartMode = 8;
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_strAddress = "http://user:pw@a.test/";
    d.m_nBoundary = 3;
    d.m_nDepth = 9;
    d.m_nExternalDepth = 4;
    d.m_strInclusions = "*.b.test";
    return IDOK;
  };
  doc.OnProjectNewStartingAddress();
  EXPECT_EQ(dialogs.Shown.m_nBoundary, 4);  // the fifth button for the stored 8
  EXPECT_EQ(dialogs.Shown.m_bAddressEditable, 1);
  ASSERT_EQ(Starts(), 1u);
  EXPECT_EQ(+Start(0).Mode, 3);
  EXPECT_EQ(+Start(0).Depth, 9);
  EXPECT_STREQ(Start(0).Account, "user");
  EXPECT_STREQ(Start(0).Password, "pw");
  EXPECT_EQ(SetOf(0)->Inclusions.GetSize(), 1u);
  EXPECT_EQ(doc.LastStartMode, 3u);
  EXPECT_EQ(doc.LastStartDepth, 9u);
  EXPECT_EQ(doc.LastStartExternalDepth, 4u);

  // Index 4 comes back as mode 8.
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_strAddress = "http://c.test/";
    d.m_nBoundary = 4;
    return IDOK;
  };
  doc.OnProjectNewStartingAddress();
  EXPECT_EQ(+Start(1).Mode, 8);
  EXPECT_EQ(doc.LastStartMode, 8u);
  // Cancel adds nothing.
  dialogs.OnAddress = nullptr;
  doc.OnProjectNewStartingAddress();
  EXPECT_EQ(Starts(), 2u);
}

TEST_F(DocCommands, EditingKeepsTheLastRunAndAsksAboutChangedAliases) {
  AddAddress("http://a.test/", "Old", 8, "", "www.a.test");
  Start(0).LastRun = CTimeStamp(5000);
  const int child = Add("http://a.test/x.htm", 0);
  tree.Select(0);
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_strTitle = "New";
    d.m_nBoundary = 2;
    return IDOK;
  };
  doc.SetModifiedFlag(FALSE);
  doc.EditStartingAddress();
  EXPECT_EQ(dialogs.Shown.m_nBoundary, 4);
  EXPECT_EQ(dialogs.Shown.m_bAddressEditable, 0);
  EXPECT_STREQ(dialogs.Shown.m_strAddress.GetText(), "http://a.test/");
  EXPECT_STREQ(dialogs.Shown.m_strAliases.GetText(), "www.a.test");
  EXPECT_STREQ(Start(0).Title, "New");
  EXPECT_EQ(+Start(0).Mode, 2);
  EXPECT_EQ(Start(0).LastRun.GetTime(), 5000);
  EXPECT_TRUE(presenter.Texts.empty());  // aliases unchanged: no question
  EXPECT_TRUE(doc.IsModified());

  // Changed aliases: No keeps the database, Yes clears it without asking again.
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_strAliases = "a2.test";
    return IDOK;
  };
  presenter.Answers = {NoticeAnswer::No};
  doc.EditStartingAddress();
  EXPECT_EQ(presenter.Texts, std::vector<std::string>{kAliasesChangedText});
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 2u);
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_strAliases = "a3.test";
    return IDOK;
  };
  presenter.Texts.clear();
  presenter.Answers = {NoticeAnswer::Yes};
  tree.Select(0);
  doc.EditStartingAddress();
  EXPECT_EQ(presenter.Texts, std::vector<std::string>{kAliasesChangedText});
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 1u);
  EXPECT_EQ(Find("http://a.test/x.htm"), -1);
  EXPECT_STREQ(SetOf(0)->AliasesText.GetText(), "a3.test");
  EXPECT_EQ(doc.ClearWithoutPrompt, 0);
  (void)child;

  // A selection below a starting address edits its root.
  const int page = Add("http://a.test/y.htm", 0);
  tree.Select(page);
  presenter.Texts.clear();
  dialogs.OnAddress = nullptr;
  doc.EditStartingAddress();
  EXPECT_STREQ(dialogs.Shown.m_strAddress.GetText(), "http://a.test/");
}

// ---- Paste and Copy Url --------------------------------------------------------------------------

namespace {

void PutOnClipboard(CHeadlessClipboard& clipboard, const std::string& text,
                    const std::string* record = nullptr) {
  ASSERT_TRUE(clipboard.Open());
  clipboard.Empty();
  clipboard.SetData(kClipboardText, text);
  if (record) clipboard.SetData(kClipboardStartAddress, *record);
  clipboard.Close();
}

}  // namespace

TEST_F(DocCommands, PasteTakesTheFirstLineAndRefusesOtherProtocols) {
  doc.LastStartMode = 2;
  doc.LastStartDepth = 6;
  doc.LastStartAccount = "not-pasted";
  PutOnClipboard(clipboard, "http://a.test/one/\r\nmailto:x@mail.test\r\nhttp://b.test/");
  doc.OnEditPasteStartingAddress();
  ASSERT_EQ(Starts(), 1u);
  EXPECT_STREQ(At(0).GetUrl().GetText(), "http://a.test/one/");
  EXPECT_EQ(+Start(0).Mode, 2);
  EXPECT_EQ(+Start(0).Depth, 6);
  EXPECT_STREQ(Start(0).Account, "");
  EXPECT_FALSE(clipboard.IsOpen());

  struct Case {
    const char* text;
  } refused[] = {{"mailto:x@mail.test\r\nhttp://b.test/"},
                 {"news:comp.test"},
                 {"gopher://g.test/"},
                 {"\thttp://b.test/"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    presenter.Texts.clear();
    PutOnClipboard(clipboard, c.text);
    doc.OnEditPasteStartingAddress();
    EXPECT_EQ(presenter.Texts, std::vector<std::string>{kProtocol});
    EXPECT_FALSE(clipboard.IsOpen());
  }
  EXPECT_EQ(Starts(), 1u);
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 1u);

  // A clipboard that cannot be opened: nothing.
  PutOnClipboard(clipboard, "http://c.test/");
  clipboard.FailNextOpen();
  doc.OnEditPasteStartingAddress();
  EXPECT_EQ(Starts(), 1u);
}

TEST_F(DocCommands, CopyUrlJoinsTheAddressesAndCopiesTheRecordWithoutItsPassword) {
  AddAddress("http://a.test/", "Site", 3);
  Start(0).SetAccount("me");
  Start(0).SetPassword("secret");
  Start(0).Depth = 12;
  const int page = Add("http://a.test/b.htm", 0);
  At(page).Status = 200;
  list.AddOrRedrawUrl(page, 0);
  list.AddOrRedrawUrl(0, 10);
  list.Select(page);
  list.Select(0);
  list.SetFocus(TRUE);
  doc.OnEditCopyUrl();
  EXPECT_FALSE(clipboard.IsOpen());

  ASSERT_TRUE(clipboard.Open());
  std::string text, block;
  EXPECT_TRUE(clipboard.GetData(kClipboardText, text));
  EXPECT_TRUE(clipboard.GetData(kClipboardStartAddress, block));
  clipboard.Close();
  EXPECT_EQ(text, "http://a.test/\r\nhttp://a.test/b.htm");
  ASSERT_EQ(block.size(), kClipboardRecordSize);
  EXPECT_EQ(block.find("secret"), std::string::npos);
  CStartAddress copied;
  BYTE image[CStartAddress::StoredSize];
  std::memcpy(image, block.data(), sizeof image);
  copied.SetFromStoredImage(image);
  EXPECT_STREQ(copied.Account, "me");
  EXPECT_STREQ(copied.Password, "");
  EXPECT_EQ(+copied.Mode, 3);
  EXPECT_EQ(+copied.Depth, 12);
  EXPECT_EQ(block.substr(CStartAddress::StoredSize), std::string(4, '\0'));

  // Pasting it into another project takes its settings, with no password.
  doc.DeleteContents();
  doc.OnEditPasteStartingAddress();
  ASSERT_EQ(Starts(), 1u);
  EXPECT_STREQ(At(0).GetUrl().GetText(), "http://a.test/");
  EXPECT_STREQ(Start(0).Account, "me");
  EXPECT_STREQ(Start(0).Password, "");
  EXPECT_EQ(+Start(0).Mode, 3);
  EXPECT_EQ(+Start(0).Depth, 12);
}

TEST_F(DocCommands, CopyUrlNeedsASelectionAndAClipboard) {
  AddAddress("http://a.test/");
  PutOnClipboard(clipboard, "kept");
  doc.OnEditCopyUrl();  // nothing selected
  clipboard.FailNextOpen();
  tree.Select(0);
  doc.OnEditCopyUrl();  // the clipboard cannot be opened
  ASSERT_TRUE(clipboard.Open());
  std::string text;
  EXPECT_TRUE(clipboard.GetData(kClipboardText, text));
  clipboard.Close();
  EXPECT_EQ(text, "kept");
  // The text cannot be placed: no record either.
  clipboard.FailNextSet();
  doc.OnEditCopyUrl();
  EXPECT_FALSE(clipboard.HasFormat(kClipboardText));
  EXPECT_FALSE(clipboard.HasFormat(kClipboardStartAddress));
  EXPECT_FALSE(clipboard.IsOpen());
}

// ---- Import ------------------------------------------------------------------------------------

TEST(TabFields, SplitsAtTheFirstSixTabs) {
  struct Case {
    const char* line;
    const char* fields[7];
  } cases[] = {
      {"", {"", "", "", "", "", "", ""}},
      {"http://a.test/", {"http://a.test/", "", "", "", "", "", ""}},
      {"a\tb", {"a", "b", "", "", "", "", ""}},
      {"\t\t2", {"", "", "2", "", "", "", ""}},
      {"1\t2\t3\t4\t5\t6\t7\t8\t9", {"1", "2", "3", "4", "5", "6", "7\t8\t9"}},
      {"1\t2\t3\t4\t5\t6\t", {"1", "2", "3", "4", "5", "6", ""}},
      {"1\t2\t3\t4\t5\t", {"1", "2", "3", "4", "5", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CTabFields fields{CByteString(c.line)};
    for (int i = 0; i < CTabFields::kFields; ++i)
      EXPECT_STREQ(fields.GetField(i).GetText(), c.fields[i]) << i;
    EXPECT_STREQ(fields.GetField(7).GetText(), "");
    EXPECT_STREQ(fields.GetField(-1).GetText(), "");
  }
}

TEST(TabFields, NumbersAreClamped) {
  struct Case {
    const char* text;
    int low, high, value;
  } cases[] = {
      {"7", 0, 3, 3},
      {"2", 0, 3, 2},
      {"-4", 0, 3, 0},
      {"70000", 0, 65535, 65535},
      {"65535", 0, 65535, 65535},
      {"99999999999999999999999", 0, 65535, 65535},
      {"x", 0, 3, 0},
      {" 12abc", 0, 100, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseClampedField(CByteString(c.text), c.low, c.high), c.value) << c.text;
}

TEST_F(DocCommands, ImportTakesEachLinesFieldsAndTheDialogsForTheRest) {
  const std::string path = dir.Sub("list.txt");
  WriteFileText(path,
                "http://a.test/\r\n"                                          // only an address
                "http://b.test/\tB title\t7\t70000\t70001\tacct\tpw\tmore\n"  // every field, clamped
                "http://c.test/\t\t\t5\n"                                     // depth only
                "\n"                                                          // empty: refused quietly
                "mailto:x@mail.test\tMail\n"                                  // refused quietly
                "http://" +
                    std::string(3000, 'd') + ".test/\n" +           // cut, the rest dropped
                    std::string("http://f.test/\0junk\tF\n", 22) +  // a NUL ends no line
                    "http://e.test/\tE");                           // no final line end
  fileDialogs.QueueAnswer(path);
  doc.LastStartMode = 8;
  dialogs.OnAddress = [](CStartAddressDlg& d) {
    d.m_nBoundary = 2;
    d.m_nDepth = 4;
    d.m_nExternalDepth = 1;
    d.m_strAccount = "list";
    d.m_strPassword = "listpw";
    d.m_strInclusions = "*.inc.test";
    return IDOK;
  };
  doc.OnProjectImportStartingAddresses();
  EXPECT_EQ(dialogs.Shown.m_bListMode, 1);
  EXPECT_EQ(dialogs.Shown.m_nBoundary, 4);
  ASSERT_EQ(fileDialogs.Requests().size(), 1u);
  EXPECT_EQ(fileDialogs.Requests()[0].Title, kImportTitle);
  EXPECT_EQ(fileDialogs.Requests()[0].Filter, kImportFilter);
  EXPECT_TRUE(presenter.Texts.empty());
  EXPECT_EQ(doc.LastStartMode, 2u);

  const std::string longUrl = "http://" + std::string(kImportLineLimit - 7, 'd') + "/";
  struct Row {
    const char* url;
    const char* title;
    int mode, depth, externalDepth;
    const char* account;
    const char* password;
  } rows[] = {
      {"http://a.test/", "", 2, 4, 1, "list", "listpw"},
      {"http://b.test/", "B title", 3, 65535, 65535, "acct", "pw\tmore"},
      {"http://c.test/", "", 2, 5, 1, "list", "listpw"},
      {longUrl.c_str(), "", 2, 4, 1, "list", "listpw"},
      {"http://f.test/", "F", 2, 4, 1, "list", "listpw"},
      {"http://e.test/", "E", 2, 4, 1, "list", "listpw"},
  };
  ASSERT_EQ(Starts(), 6u);
  for (UINT i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].url);
    const CStartAddress& s = Start(static_cast<LONG>(i));
    EXPECT_STREQ(doc.Database.UrlTable[s.Entry].GetUrl().GetText(), rows[i].url);
    EXPECT_STREQ(s.Title, rows[i].title);
    EXPECT_EQ(+s.Mode, rows[i].mode);
    EXPECT_EQ(+s.Depth, rows[i].depth);
    EXPECT_EQ(+s.ExternalDepth, rows[i].externalDepth);
    EXPECT_STREQ(s.Account, rows[i].account);
    EXPECT_STREQ(s.Password, rows[i].password);
    EXPECT_EQ(SetOf(static_cast<LONG>(i))->Inclusions.GetSize(), 1u);
  }
}

TEST_F(DocCommands, ImportOfAMissingFileOrACancelledDialogAddsNothing) {
  CStartAddressDlg d;
  EXPECT_EQ(doc.ImportStartingAddresses(dir.Sub("missing.txt").c_str(), d), -1);
  const std::string path = dir.Sub("list.txt");
  WriteFileText(path, "http://a.test/\n");
  fileDialogs.QueueAnswer(path);
  doc.OnProjectImportStartingAddresses();  // the settings dialog is cancelled
  doc.OnProjectImportStartingAddresses();  // the file dialog is cancelled
  EXPECT_EQ(dialogs.AddressDialogs, 1);
  EXPECT_EQ(Starts(), 0u);
}

// ---- Enable, disable, sort -------------------------------------------------------------------------

TEST_F(DocCommands, EnableAndDisableTheSelectedAndAll) {
  AddAddress("http://a.test/");
  AddAddress("http://b.test/");
  tree.Select(1);
  doc.OnItemDisable();
  EXPECT_TRUE(At(1).HasFlag(UrlFlag::Disabled));
  EXPECT_FALSE(At(0).HasFlag(UrlFlag::Disabled));
  EXPECT_EQ(tree.Items()[1].Image, 2);
  doc.OnProjectDisableAll();
  EXPECT_TRUE(At(0).HasFlag(UrlFlag::Disabled));
  doc.OnItemEnable();
  EXPECT_FALSE(At(1).HasFlag(UrlFlag::Disabled));
  doc.OnProjectEnableAll();
  EXPECT_FALSE(At(0).HasFlag(UrlFlag::Disabled));
  EXPECT_EQ(tree.Items()[0].Image, 0);
}

TEST_F(DocCommands, SortOrdersTheTreeByTitleOrAddressAndKeepsTheRecords) {
  AddAddress("http://z.test/", "");
  AddAddress("http://y.test/", "b title");
  AddAddress("http://a.test/", "");
  doc.OnProjectSortStartingAddresses();
  EXPECT_EQ(TreeEntries(), (std::vector<LONG>{1, 2, 0}));
  EXPECT_EQ(+Start(0).Entry, 0u);
  EXPECT_EQ(+Start(2).Entry, 2u);
}
