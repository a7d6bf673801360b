/*
 * Drives the project commands of the document through its public commands and compares the results
 * on disk, in the URL table and in the headless windows. A test adds addresses, gives some entries
 * a real file under the temporary folder, prepares the answers of the fake dialogs, runs the
 * command and reads everything back. The answers have to be set before the command, because it
 * runs to its end within the call. Property changes take the path from the document into a sheet,
 * through an edit of the sheet, and back by ApplyPropertySheet. Fixture state such as the
 * document, the presenter's texts and the boxes builds up within a test, so the order of steps
 * matters.
 */
#include "shell/projectcmds.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "dialogs/headlesscontrols.h"
#include "engine/queues.h"
#include "foundation/files.h"
#include "platform/ui/services.h"
#include "platform/userdirs.h"
#include "scanning/localname.h"
#include "shell/addresscmds.h"
#include "shell/doccommands_test.h"

namespace {

// True for a folder as well as for a file, which the clearing test uses to check that the project
// folder itself is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Presses Cancel on every box as soon as it is made: the first poll of the
// operation sees it.
class CCancellingBoxes : public CHeadlessProgressBoxes {
 public:
  // The box comes from the base class, so it is a normal headless box; the cancel reaches the
  // operation's events before the operation has even received the box.
  std::unique_ptr<CProgressBoxView> CreateBox(CUiWindow* owner, CProgressBoxEvents& events) override {
    auto box = CHeadlessProgressBoxes::CreateBox(owner, events);
    events.OnCancelPressed();
    return box;
  }
};

}  // namespace

// Adds to the DocCommands fixture what these commands need: entries that own a real file on disk,
// and a sheet filled from the current properties.
class ProjectCommands : public DocCommands {
 protected:
  // A retrieved page with its saved file (text given), and its path.
  std::string SavePage(int entry, const std::string& text = "page", WORD mime = 1) {
    // The entry is made to look retrieved before its path is asked for, and the file is then
    // written at exactly the path the document itself will look up.
    CUrlEntry& e = At(entry);
    e.Status = 200;
    e.MimeNo = mime;
    CByteString path;
    e.GetLocalPath(path);
    EXPECT_FALSE(path.IsEmpty());
    WriteFileText(path.GetText(), text);
    return path.GetText();
  }
  // Asks the entry again on each call, so the answer follows the current file name settings. A
  // string returned earlier by SavePage keeps the old name; the renaming test compares the two.
  std::string PathOf(int entry) {
    CByteString path;
    At(entry).GetLocalPath(path);
    return path.GetText();
  }
  // Returns a separate sheet, so a test can edit it freely; the document changes only when the
  // sheet is applied.
  CPropSheet Filled() {
    CPropSheet sheet;
    doc.FillPropertySheet(sheet);
    return sheet;
  }
};

// ---- Project properties -------------------------------------------------------------------------

TEST_F(ProjectCommands, TheSheetCopiesEveryValueBackAsItWasShown) {
  // A reference to the live properties: the checks after ApplyPropertySheet read the applied
  // values through it, while the state to compare with needs the real copy made further down.
  CProjectProperties& p = doc.Properties;
  // The sheet shows some settings the other way round: NoCookies 1 must appear as m_bAcceptCookies
  // 0, and NoScripts 0 as m_bProcessScripts 1.
  p.NoCookies = 1;
  p.NoScripts = 0;
  p.NoCharsetTags = 1;
  p.RetrievalMode = 1;
  p.ThreadCount = 7;
  p.UpdateMode = 2;
  p.AgentIdentity = 4;
  p.BrowserFileNames = 0;
  CopyToField(p.FileTypes[0], "Graphics\t*.gif;*.jpg");
  p.FileTypeMinKB[0] = 2;
  p.FileTypeMaxKB[0] = 900;
  CopyToField(p.CustomAgent, "agent/1");
  CopyToField(p.ExcludedAddresses, "http://x.test/\r\nhttp://y.test/");
  p.SetKeywords(std::string(300, 'k').c_str());
  p.ExtraHeaders = "X-One: 1\r\n";
  const CProjectProperties before = p;

  CPropSheet sheet = Filled();
  EXPECT_EQ(sheet.m_Exploration.m_bAcceptCookies, 0);
  EXPECT_EQ(sheet.m_Exploration.m_bProcessScripts, 1);
  EXPECT_EQ(sheet.m_Browsing.m_bAddCharsetTags, 0);
  EXPECT_EQ(sheet.m_FileRetrieval.m_nFileTypeCount, 1);
  EXPECT_TRUE(doc.ApplyPropertySheet(sheet));
  // Comparing the whole block also catches a field that this test never set but that the round
  // trip through the sheet alters. Keywords and extra headers are compared on their own below.
  EXPECT_EQ(std::memcmp(p.GetBlockBytes(), before.GetBlockBytes(), kPropertiesBlockSize), 0);
  EXPECT_STREQ(p.GetKeywords().GetText(), before.GetKeywords().GetText());
  EXPECT_STREQ(p.ExtraHeaders.GetText(), "X-One: 1\r\n");
  EXPECT_TRUE(doc.IsModified());

  // Inverted boxes, limits and ranges.
  sheet.m_Exploration.m_bAcceptCookies = 1;
  sheet.m_Browsing.m_bAddCharsetTags = 1;
  // Values beyond the limits are cut, not refused: 70 characters become 50, the 15 digits of the
  // version become 11, 40 threads become 10 and 300 retries become 15.
  sheet.m_Netiquette.m_strRefererDomain = std::string(70, 'r').c_str();
  sheet.m_Netiquette.m_strMsieVersion = "123456789012345";
  sheet.m_Exploration.m_nThreadCount = 40;
  sheet.m_Exploration.m_nReceiveRetries = 300;
  doc.ApplyPropertySheet(sheet);
  // The unary plus makes a plain temporary number of the field, so the macro binds no reference to
  // the field itself and prints a byte as a number, not as a character.
  EXPECT_EQ(+p.NoCookies, 0);
  EXPECT_EQ(+p.NoCharsetTags, 0);
  EXPECT_EQ(std::strlen(p.RefererDomain), 50u);
  EXPECT_STREQ(p.MsieVersion, "12345678901");
  EXPECT_EQ(+p.ThreadCount, 10u);
  EXPECT_EQ(+p.ReceiveRetries, 15);
}

TEST_F(ProjectCommands, TheSummaryTexts) {
  AddAddress("http://a.test/");
  Add("http://a.test/b.htm", 0);
  doc.Properties.PagesRead = 4;
  doc.Properties.FilesRetrieved = 5;
  // Above the largest signed 32-bit value, 2147483647. Formatted as signed, it would show as
  // -294967296 in the statistics.
  doc.Properties.BytesReceived = 4000000000u;
  CPropSheet sheet = Filled();
  EXPECT_STREQ(sheet.m_Summary.m_strProject.GetText(), "Project site");
  EXPECT_STREQ(sheet.m_Summary.m_strLastRun.GetText(), kNeverRunText);
  // One value to a line: pages read, files retrieved and bytes received, then 2 and 1, which fit
  // the two addresses in the database, one of them a starting address.
  EXPECT_STREQ(sheet.m_Summary.m_strStatistics.GetText(), "4\n5\n4000000000\n2\n1");
  // With a run time set, the text for a project never run gives way to the date in month/day/year
  // order: 2024, 3, 9 shows as 03/09/2024.
  doc.Properties.LastRunTime = CTimeStamp::FromFields(2024, 3, 9, 12, 0, 0, -1);
  EXPECT_STREQ(Filled().m_Summary.m_strLastRun.GetText(), "This project was last run on 03/09/2024");
}

TEST_F(ProjectCommands, CancellingTheSheetCopiesNothing) {
  // Cleared first, so that the check after the cancelled sheet proves something about the command
  // and not about the setup.
  doc.SetModifiedFlag(FALSE);
  // Plays the user: it edits the sheet while it is open and returns the button that closes it. The
  // same edit is made in both rounds, so only the button decides whether 9 arrives.
  dialogs.OnSheet = [](CPropSheet& sheet) {
    sheet.m_Exploration.m_nThreadCount = 9;
    return IDCANCEL;
  };
  doc.OnProjectProperties();
  // Shows that the sheet really was opened; otherwise the unchanged properties below would prove
  // nothing.
  EXPECT_EQ(dialogs.Sheets, 1);
  EXPECT_NE(+doc.Properties.ThreadCount, 9u);
  EXPECT_FALSE(doc.IsModified());
  dialogs.OnSheet = [](CPropSheet& sheet) {
    sheet.m_Exploration.m_nThreadCount = 9;
    return IDOK;
  };
  doc.OnProjectProperties();
  EXPECT_EQ(+doc.Properties.ThreadCount, 9u);
}

TEST_F(ProjectCommands, RobotsObedienceTurnsTheStatusOfExcludedEntriesBothWays) {
  doc.Properties.ObeyRobots = 1;
  AddAddress("http://a.test/");
  const int excluded = Add("http://a.test/private/x.htm", 0);
  const int also = Add("http://a.test/private/y.htm", 0);
  const int other = Add("http://a.test/z.htm", 0);
  // Set through SetUrlStatus, not by plain assignment as for the 404 entry: the two entries must
  // also end up with the RobotsExcluded flag, which is checked below.
  SetUrlStatus(At(excluded), 715);
  SetUrlStatus(At(also), 715);
  At(other).Status = 404;

  CPropSheet sheet = Filled();
  sheet.m_Netiquette.m_bObeyRobots = 0;
  doc.ApplyPropertySheet(sheet);
  // Turning obedience off gives excluded entries status 0 again but leaves their flag, the only
  // record of which entries to exclude when obedience returns. The 404 entry has another reason
  // for its status and stays.
  EXPECT_EQ(+At(excluded).Status, 0);
  EXPECT_EQ(+At(also).Status, 0);
  EXPECT_EQ(+At(other).Status, 404);
  EXPECT_TRUE(At(excluded).HasFlag(UrlFlag::RobotsExcluded));

  // Unchanged: nothing happens.
  At(also).Status = 200;
  // The sheet still holds m_bObeyRobots 0, equal to the property, so this call leaves the 200
  // alone. Only the next one, with the box changed to 1, walks the entries.
  doc.ApplyPropertySheet(sheet);
  sheet.m_Netiquette.m_bObeyRobots = 1;
  doc.ApplyPropertySheet(sheet);
  EXPECT_EQ(+At(excluded).Status, 715);
  // The flag decides, not the status: even the 200 set in between is replaced by 715.
  EXPECT_EQ(+At(also).Status, 715);
  EXPECT_EQ(+At(other).Status, 404);
  EXPECT_EQ(+At(0).Status, 0);
  EXPECT_EQ(+doc.Properties.ObeyRobots, 1);
}

TEST_F(ProjectCommands, OnlyAChangedKeywordTextClearsTheKeywordMarks) {
  doc.Properties.SetKeywords("alpha;beta");
  AddAddress("http://a.test/");
  At(0).SetFlag(UrlFlag::NoKeywords);
  // The second text differs from the first only in the case of one letter. That counts as a
  // change, so the comparison has to be case-sensitive.
  struct Case {
    const char* text;
    bool marked;
  } cases[] = {{"alpha;beta", true}, {"alpha;Beta", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Set again in each pass, so that a mark cleared by one case cannot decide the result of the
    // next.
    At(0).SetFlag(UrlFlag::NoKeywords);
    CPropSheet sheet = Filled();
    sheet.m_Exclusions.m_strKeywords = c.text;
    doc.ApplyPropertySheet(sheet);
    EXPECT_EQ(At(0).HasFlag(UrlFlag::NoKeywords) != 0, c.marked);
    EXPECT_STREQ(doc.Properties.GetKeywords().GetText(), c.text);
  }
}

// ---- renaming saved pages ----------------------------------------------------------------------

TEST_F(ProjectCommands, RenamingNeverReplacesAFileAndFollowsTheSetting) {
  // The file names expected below hold only when the test starts from this setting, so it stops
  // here if the default differs.
  ASSERT_EQ(doc.Properties.BrowserFileNames, 1);
  AddAddress("http://a.test/");
  const int plain = Add("http://a.test/page.php", 0);
  const int named = Add("http://a.test/index.htm", 0);
  const int blocked = Add("http://a.test/other.php", 0);
  const int image = Add("http://a.test/pic.jpg", 0);
  // Four kinds of entry: page.php moves from page.php.htm to page.php, index.htm has the same name
  // under both settings, other.php finds its new name taken, and the picture is no page.
  const std::string plainOld = SavePage(plain);
  const std::string namedOld = SavePage(named);
  const std::string blockedOld = SavePage(blocked, "saved page");
  SavePage(image, "jpeg", 3);
  // Under the other setting the page's name is already taken by a file.
  const std::string blockedNew = dir.Sub("site/other.php");
  WriteFileText(blockedNew, "someone else's");
  EXPECT_EQ(plainOld, dir.Sub("site/page.php.htm"));

  CPropSheet sheet = Filled();
  sheet.m_Browsing.m_bBrowserFileNames = 0;
  EXPECT_TRUE(doc.ApplyPropertySheet(sheet));
  EXPECT_EQ(+doc.Properties.BrowserFileNames, 0);
  // The file is moved, not copied: the old name is gone, and PathOf, which now answers under the
  // new setting, finds the text.
  EXPECT_FALSE(Exists(plainOld));
  EXPECT_EQ(ReadFileText(PathOf(plain)), "page");
  EXPECT_EQ(ReadFileText(namedOld), "page");
  // The blocked page stays under its old name and the foreign file keeps its text. Renaming over
  // it would lose a file the project does not own.
  EXPECT_EQ(ReadFileText(blockedOld), "saved page");
  EXPECT_EQ(ReadFileText(blockedNew), "someone else's");
  // The new name is taken in the set of local names.
  EXPECT_TRUE(doc.Database.HasNameCrc(GetLocalNameCrc(CByteString("page.php"))));

  // Must stop the test on failure, because the next lines read element 0.
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0]->Message, kRenamingText);
  EXPECT_FALSE(boxes.Boxes()[0]->PercentVisible);
  // The range is the size of the whole URL table, so entries with nothing to rename count as well.
  EXPECT_EQ(boxes.Boxes()[0]->High, static_cast<LONG>(doc.Database.UrlTable.GetSize()));

  // And back.
  sheet.m_Browsing.m_bBrowserFileNames = 1;
  EXPECT_TRUE(doc.ApplyPropertySheet(sheet));
  EXPECT_EQ(ReadFileText(plainOld), "page");
}

TEST_F(ProjectCommands, ACancelledRenamingLeavesTheFilesAndTheSettingAgreeing) {
  AddAddress("http://a.test/");
  std::vector<std::string> saved;
  for (int i = 0; i < 40; ++i)
    saved.push_back(SavePage(Add(("http://a.test/p" + std::to_string(i) + ".php").c_str(), 0)));
  doc.SetModifiedFlag(FALSE);
  // Declared outside the inner scope so that it outlives the services that point to it.
  CCancellingBoxes cancelling;
  CPropSheet sheet = Filled();
  sheet.m_Browsing.m_bBrowserFileNames = 0;
  // Two more changes travel with the cancelled renaming, to show which settings have been copied
  // by the time it is cancelled.
  sheet.m_Browsing.m_bAlwaysSaveHtml = !doc.Properties.AlwaysSaveHtml;
  sheet.m_Exploration.m_nThreadCount = 2;
  const DWORD threads = doc.Properties.ThreadCount;
  {
    // A copy of the current services with only the progress boxes exchanged. The scope object
    // installs it, and the end of the block puts the former services back.
    CUiServices services = GetUiServices();
    services.ProgressBoxes = &cancelling;
    CUiServicesScope scope(services);
    EXPECT_FALSE(doc.ApplyPropertySheet(sheet));
  }
  EXPECT_EQ(+doc.Properties.BrowserFileNames, 1);
  // No page may be left under the new name, since the setting still says the old one and the
  // document would no longer find its file.
  for (const std::string& path : saved) EXPECT_EQ(ReadFileText(path), "page") << path;
  // Cancelling stops the copying partway: the thread count is not taken over, but the
  // AlwaysSaveHtml change is kept, which is why the document counts as modified.
  EXPECT_EQ(+doc.Properties.ThreadCount, threads);
  EXPECT_EQ(+doc.Properties.AlwaysSaveHtml, sheet.m_Browsing.m_bAlwaysSaveHtml);
  EXPECT_TRUE(doc.IsModified());
}

// ---- properties files ----------------------------------------------------------------------------

TEST_F(ProjectCommands, PropertiesFilesAndTheDefaultsFile) {
  doc.Properties.ThreadCount = 6;
  doc.Properties.PagesRead = 77;
  doc.Properties.ExtraHeaders = "X-A: b\r\n";
  const std::string path = dir.Sub("saved.cfg");
  // The headless dialog hands out queued answers, so the path has to be waiting before the command
  // asks for it.
  fileDialogs.QueueAnswer(path);
  doc.OnFileSaveProperties();
  ASSERT_EQ(fileDialogs.Requests().size(), 1u);
  EXPECT_FALSE(fileDialogs.Requests()[0].Open);
  EXPECT_EQ(fileDialogs.Requests()[0].DefaultExtension, "cfg");
  EXPECT_TRUE(fileDialogs.Requests()[0].OverwritePrompt);

  // Resets the settings so that a 6 found later can come only from the file. PagesRead becomes 5,
  // different from the saved 77, to tell a kept statistic from a loaded one.
  doc.Properties.SetDefaults();
  doc.Properties.PagesRead = 5;
  // The question must be answered OK.
  fileDialogs.QueueAnswer(path);
  doc.OnFileLoadProperties();
  EXPECT_NE(+doc.Properties.ThreadCount, 6u);
  // The one queued path is still there for this call: the question comes before the file dialog,
  // and the refused load never reached it.
  presenter.Answers = {NoticeAnswer::Ok};
  doc.OnFileLoadProperties();
  EXPECT_EQ(presenter.Texts, (std::vector<std::string>{kLoadPropertiesText, kLoadPropertiesText}));
  EXPECT_EQ(+doc.Properties.ThreadCount, 6u);
  EXPECT_EQ(+doc.Properties.PagesRead, 5u);  // the statistics stay
  EXPECT_STREQ(doc.Properties.ExtraHeaders.GetText(), "X-A: b\r\n");

  // The defaults file lives in the user's settings folder and gives every
  // new project its settings.
  EXPECT_TRUE(doc.SaveDefaultProperties());
  EXPECT_TRUE(Exists(GetProgramConfigDir() + "/default.cfg"));
  // Emptying the document goes back to the saved defaults, so ThreadCount is 6 again, while
  // PagesRead starts from 0 and not from the 5 it had when they were saved.
  doc.DeleteContents();
  EXPECT_EQ(+doc.Properties.ThreadCount, 6u);
  EXPECT_EQ(+doc.Properties.PagesRead, 0u);

  // A file that cannot be written is reported and the old one kept.
  const int errors = ui.GetErrorCount();
  // The folder "missing" does not exist, so the file cannot be created. The failure must be
  // returned and also shown, exactly once.
  EXPECT_FALSE(doc.SavePropertiesFile(dir.Sub("missing/x.cfg").c_str()));
  EXPECT_EQ(ui.GetErrorCount(), errors + 1);
}

// ---- Add to Favorites ----------------------------------------------------------------------------

TEST_F(ProjectCommands, FavouritesAreNamedAfterTheirHost) {
  // Ends in a slash because the file name is appended directly to it.
  const std::string folder = dir.Sub("fav") + "/";
  ::mkdir(folder.c_str(), 0700);
  AddAddress("http://a.test/one.htm");
  AddAddress("http://a.test/two.htm");
  AddAddress("http://b.test/");
  AddAddress("c:/tmp/x.htm");
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {
      {"http://a.test/one.htm", "a.test.url"}, {"http://a.test/two.htm", "a.test-1.url"},
      {"http://a.test/one.htm", "a.test.url"},  // the same address again: overwritten
      {"http://b.test/", "b.test.url"},        {"c:/tmp/x.htm", "favorite.url"},
  };
  // The cases build on each other through the files left in the folder. The first takes
  // a.test.url; the second finds it naming another address and moves on to a.test-1.url; the third
  // finds its own address there and writes over it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const CByteString written = doc.AddToFavorites(Find(c.url), folder.c_str());
    EXPECT_EQ(std::string(written.GetText()), folder + c.name);
    const std::string url = At(Find(c.url)).GetUrl().GetText();
    // The address stands in the file twice, and the last line has no line end.
    EXPECT_EQ(ReadFileText(folder + c.name), "[DEFAULT]\r\nBASEURL=" + url +
                                                 "\r\n[InternetShortcut]\r\nURL=" + url +
                                                 "\r\nIconFile=/opt/netcrane/netcrane\r\nIconIndex=0");
  }
  // A file under the name that holds a longer address is another address.
  WriteFileText(folder + "b.test.url", "[DEFAULT]\r\nBASEURL=http://b.test/more\r\n");
  EXPECT_EQ(std::string(doc.AddToFavorites(Find("http://b.test/"), folder.c_str()).GetText()),
            folder + "b.test-1.url");
  // The slash, the backslash and the colon each become '-', while dots stay. The name ".." alone
  // is refused, since it would mean the parent folder.
  EXPECT_STREQ(FavoriteBaseName("a/b\\c:..").GetText(), "a-b-c-..");
  EXPECT_STREQ(FavoriteBaseName("..").GetText(), "favorite");

  // The command writes into the user's folder.
  tree.Select(Find("http://b.test/"));
  doc.OnFileAddToFavorites();
  const CByteString favorites = CCommandHost().GetFavoritesFolder();
  EXPECT_TRUE(Exists(std::string(favorites.GetText()) + "b.test.url"));
}

// ---- Clear database ---------------------------------------------------------------------------------

TEST_F(ProjectCommands, ClearingDeletesExactlyTheProjectFolder) {
  // The project folder is the project path without its last extension: my.site.ncx gives my.site,
  // and the dot in dotted.dir is left alone. For .ncx no name remains, and the path would be the
  // parent folder with the user's other files, so nothing may be deleted.
  struct Case {
    const char* project;  // under the temporary folder
    const char* folder;   // deleted; empty: nothing is
  } cases[] = {
      {"dotted.dir/my.site.ncx", "dotted.dir/my.site"},
      {"plain/site.ncx", "plain/site"},
      {"hidden/.ncx", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    const std::string project = dir.Sub(c.project);
    const std::string parent = project.substr(0, project.rfind('/'));
    WriteFileText(project, "project");
    WriteFileText(parent + "/keep.txt", "kept");
    // All cases share one document, so it is emptied before it takes the next path. The path must
    // be set before SavePage, which derives the file's place from it.
    doc.DeleteContents();
    doc.SetPathName(project.c_str(), FALSE);
    AddAddress("http://a.test/");
    const std::string saved = SavePage(Add("http://a.test/p.htm", 0));
    // Skips the question; the next test covers the answers to it.
    doc.ClearWithoutPrompt = 1;
    doc.ClearDatabase();
    EXPECT_EQ(Exists(saved), !*c.folder);
    if (*c.folder) {
      EXPECT_FALSE(Exists(dir.Sub(c.folder)));
    }
    // The project file and its neighbour lie beside the deleted folder and have to survive in each
    // case.
    EXPECT_EQ(ReadFileText(project), "project");
    EXPECT_EQ(ReadFileText(parent + "/keep.txt"), "kept");
    EXPECT_EQ(doc.Database.UrlTable.GetSize(), 1u);
  }
}

TEST_F(ProjectCommands, ClearingKeepsTheStartingAddressesAndTheirSettings) {
  // The arguments after the address are the title, the mode, the inclusions and the aliases, as
  // the checks at the end read them back.
  AddAddress("http://a.test/", "A", 8, "*.inc.test", "www.a.test");
  Start(0).SetAccount("me");
  Start(0).SetPassword("pw");
  Start(0).Depth = 9;
  AddAddress("http://b.test/dir/", "B", 3);
  Start(1).ExternalDepth = 4;
  const std::string saved = SavePage(Add("http://a.test/x.htm", 0));
  Add("http://b.test/dir/y.htm", 1);
  doc.Properties.PagesRead = doc.Properties.FilesRetrieved = doc.Properties.BytesReceived = 3;
  doc.Properties.ShortNameCounter = -5;
  doc.CookieJar.Append(CCookie());
  doc.UpdateQueue.Add(3);

  // No answer has been given to the presenter, which counts as a refusal: the two starting
  // addresses and the two pages found under them are all still there.
  doc.ClearDatabase();  // the question is cancelled
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 4u);
  presenter.Answers = {NoticeAnswer::Ok};
  doc.ClearDatabase();
  EXPECT_EQ(presenter.Texts, (std::vector<std::string>{kClearDatabaseText, kClearDatabaseText}));
  ASSERT_EQ(Starts(), 2u);
  EXPECT_EQ(doc.Database.UrlTable.GetSize(), 2u);
  // Looked up through the Entry field, because the table is built anew and the starting address
  // has to point to its new entry.
  EXPECT_STREQ(At(static_cast<int>(Start(0).Entry)).GetUrl().GetText(), "http://a.test/");
  EXPECT_STREQ(Start(0).Title, "A");
  EXPECT_STREQ(Start(0).Account, "me");
  EXPECT_STREQ(Start(0).Password, "pw");
  EXPECT_EQ(+Start(0).Mode, 8);
  EXPECT_EQ(+Start(0).Depth, 9);
  EXPECT_STREQ(SetOf(0)->InclusionsText.GetText(), "*.inc.test");
  EXPECT_STREQ(SetOf(0)->AliasesText.GetText(), "www.a.test");
  EXPECT_STREQ(At(static_cast<int>(Start(1).Entry)).GetUrl().GetText(), "http://b.test/dir/");
  EXPECT_EQ(+Start(1).ExternalDepth, 4);
  EXPECT_EQ(TreeEntries(), (std::vector<LONG>{0, 1}));
  EXPECT_FALSE(Exists(saved));  // to the trash
  EXPECT_EQ(doc.Properties.PagesRead + doc.Properties.FilesRetrieved + doc.Properties.BytesReceived, 0u);
  EXPECT_EQ(+doc.Properties.ShortNameCounter, 0);
  EXPECT_TRUE(doc.CookieJar.IsEmpty());
  EXPECT_TRUE(doc.UpdateQueue.IsEmpty());
  // The global pointer must still lead to the document's own database after the rebuilding; code
  // that goes through it would otherwise work on a different one.
  EXPECT_EQ(g_pUrlDatabase, &doc.Database);
}

// ---- Retrieve Now, Update Now ---------------------------------------------------------------------

TEST_F(ProjectCommands, UpdateNowQueuesTheEntryToBeDispatchedNext) {
  AddAddress("http://a.test/");
  const int a = Add("http://a.test/a.htm", 0);
  const int b = Add("http://a.test/b.htm", 0);
  const int c = Add("http://a.test/c.htm", 0);
  // The entry to be sent next stands at the end of the queue. Updating a turns a, b, c into b, c,
  // a: it is moved, not queued a second time.
  RunWithQueue({a, b, c});
  // The entry needs a row in the list before it can be selected, and the focus makes the command
  // take the list's selection.
  list.AddOrRedrawUrl(a, 0);
  list.Select(a);
  list.SetFocus(TRUE);
  doc.OnItemUpdateNow();
  EXPECT_EQ(Queue(), (std::vector<DWORD>{DWORD(b), DWORD(c), DWORD(a)}));
  EXPECT_TRUE(At(a).HasFlag(UrlFlag::Forced));
  EXPECT_TRUE(At(a).HasFlag(UrlFlag::KeepDateCheck));
  EXPECT_TRUE(At(a).HasFlag(UrlFlag::Queued));
  list.Select(a, FALSE);
  list.AddOrRedrawUrl(c, 0);
  list.Select(c);
  doc.OnItemRetrieveNow();
  // Retrieving c moves it behind a, giving b, a, c. Unlike Update Now, it leaves KeepDateCheck
  // unset; Forced is set by both.
  EXPECT_EQ(Queue(), (std::vector<DWORD>{DWORD(b), DWORD(a), DWORD(c)}));
  EXPECT_TRUE(At(c).HasFlag(UrlFlag::Forced));
  EXPECT_FALSE(At(c).HasFlag(UrlFlag::KeepDateCheck));
}

TEST_F(ProjectCommands, RetrieveNowStartsARunWithTheQueuesAsTheyAre) {
  AddAddress("http://a.test/");
  const int a = Add("http://a.test/a.htm", 0);
  Add("http://a.test/b.htm", 0);
  list.AddOrRedrawUrl(a, 0);
  list.Select(a);
  list.SetFocus(TRUE);
  doc.OnItemRetrieveNow();
  EXPECT_TRUE(doc.Running);
  // No pre-run scan: only the chosen entry was queued, and it is sent.
  doc.EngineTick();
  // b.htm is just as unretrieved as a.htm, so a scan at the start of the run would have queued it
  // too and a second request would appear here.
  EXPECT_EQ(RequestIds(), std::vector<LONG>{a});
  EXPECT_TRUE(At(a).HasFlag(UrlFlag::Forced));
}

// ---- Delete ------------------------------------------------------------------------------------------

TEST_F(ProjectCommands, DeletingAStartingAddressRenumbersTheLaterPatternSets) {
  AddAddress("http://a.test/", "A", 1, "*.a.test");
  AddAddress("http://b.test/", "B", 1, "*.b.test");
  AddAddress("http://c.test/", "C", 1, "*.c.test");
  const std::string aFile = SavePage(0);
  const std::string bFile = SavePage(1);
  const int owned = Add("http://b.test/deep.htm", 1);
  const std::string ownedFile = SavePage(owned);
  const int image = Add("http://b.test/pic.gif", 1);
  SavePage(image, "gif", 4);
  tree.Select(1);
  doc.OnFileDelete();  // the question is cancelled
  EXPECT_EQ(Starts(), 3u);
  presenter.Answers = {NoticeAnswer::Ok};
  doc.OnFileDelete();
  ASSERT_EQ(Starts(), 2u);
  EXPECT_EQ(+Start(0).Entry, 0u);
  // Deleting removes the starting address record but not the table entry, so the third address
  // keeps entry 2 while it moves up to start 1.
  EXPECT_EQ(+Start(1).Entry, 2u);
  ASSERT_EQ(doc.Database.PatternSets.GetSize(), 2u);
  EXPECT_STREQ(SetOf(0)->InclusionsText.GetText(), "*.a.test");
  // The pattern sets close up from three to two, so the set of c.test moves from index 2 to 1. If
  // its starting address kept the old index, it would point past the end.
  EXPECT_STREQ(SetOf(1)->InclusionsText.GetText(), "*.c.test");
  EXPECT_EQ(TreeEntries(), (std::vector<LONG>{0, 2}));
  EXPECT_TRUE(Exists(aFile));
  EXPECT_FALSE(Exists(bFile));
  EXPECT_FALSE(Exists(ownedFile));
  EXPECT_TRUE(At(1).HasFlag(UrlFlag::Deleted | UrlFlag::Disabled | UrlFlag::HiddenFromTree));
  // Owned pages are marked deleted, but only files that are no page are disabled.
  EXPECT_TRUE(At(owned).HasFlag(UrlFlag::Deleted));
  EXPECT_FALSE(At(owned).HasFlag(UrlFlag::Disabled));
  EXPECT_TRUE(At(image).HasFlag(UrlFlag::Disabled));
  EXPECT_EQ(At(owned).Retrieved.GetTime(), 0);
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(ProjectCommands, DeletingFromTheFileListKeepsTheStartingAddressesAndHandlesLongPaths) {
  doc.Properties.ReplicateDirectories = 1;
  AddAddress("http://a.test/");
  std::string deep = "http://a.test/";
  // The folder names alone add up to 260 characters: ten of 8 and twenty of 9, slashes included.
  // With ReplicateDirectories on they become real folders, so the path is sure to pass the 258
  // checked below.
  for (int i = 0; i < 30; ++i) deep += "folder" + std::to_string(i) + "/";
  const int page = Add((deep + "p.htm").c_str(), 0);
  const std::string file = SavePage(page);
  ASSERT_GT(file.size(), 258u);
  list.AddOrRedrawUrl(page, 0);
  list.Select(page);
  list.SetFocus(TRUE);
  doc.OnFileDelete();  // not only starting addresses: no question
  EXPECT_TRUE(presenter.Texts.empty());
  EXPECT_FALSE(Exists(file));
  // The row leaves the list, but the entry stays in the table, marked as deleted.
  EXPECT_EQ(list.Find(page), -1);
  EXPECT_EQ(Starts(), 1u);
  EXPECT_TRUE(At(page).HasFlag(UrlFlag::Deleted));
}

// ---- the file list, title ----------------------------------------------------------------------------

TEST_F(ProjectCommands, ShowOnlyNewRefillsTheListForTheSelectedItem) {
  AddAddress("http://a.test/");
  tree.Select(0);
  doc.OnViewShowOnlyNew();
  EXPECT_EQ(doc.ShowOnlyNew, 1);
  // The list is refilled for entry 0, the item selected in the tree. Each toggle refills it once,
  // hence the count of 2 after switching on and off.
  EXPECT_EQ(list.GetLastPopulate().Entry, 0);
  EXPECT_TRUE(list.GetLastPopulate().OnlyNew);
  doc.OnViewShowOnlyNew();
  EXPECT_FALSE(list.GetLastPopulate().OnlyNew);
  EXPECT_EQ(list.GetPopulateCount(), 2);
  doc.SetTitleText("Wizard made");
  EXPECT_STREQ(doc.GetTitle().GetText(), "Wizard made");
}

// ---- Trim dead files ---------------------------------------------------------------------------------

TEST_F(ProjectCommands, TrimSaysHowManyDeadFilesWentOrNo) {
  AddAddress("http://a.test/");
  const int gone = Add("http://a.test/gone.htm", 0);
  const int kept = Add("http://a.test/kept.htm", 0);
  const std::string goneFile = SavePage(gone);
  const std::string keptFile = SavePage(kept);
  // No session status has been recorded yet, so no file counts as dead. The message then says "No"
  // in place of a number.
  doc.OnProjectTrimDeadFiles();
  EXPECT_EQ(presenter.Texts, std::vector<std::string>{"No dead files were removed from the project."});
  EXPECT_TRUE(Exists(goneFile));

  // The server answered 404 for it in this run.
  doc.SessionStatus.SetSize(doc.Database.UrlTable.GetSize());
  // SessionStatus is indexed by table entry and must have its size before this write. The entry's
  // own status is still 200 from SavePage; the 404 of the session is what makes the file dead.
  doc.SessionStatus[static_cast<UINT>(gone)] = 404;
  presenter.Texts.clear();
  doc.OnProjectTrimDeadFiles();
  EXPECT_EQ(presenter.Texts, std::vector<std::string>{"1 dead files were removed from the project."});
  EXPECT_FALSE(Exists(goneFile));
  EXPECT_TRUE(Exists(keptFile));
}

// ---- Export home page -----------------------------------------------------------------------------

TEST_F(ProjectCommands, ExportWithOneAddressRefreshesToItsCopy) {
  AddAddress("http://a.test/dir/");
  doc.OnProjectExportHomePage();
  const std::string page = dir.Sub("site.htm");
  CByteString relative;
  At(0).GetLocalRelPath(relative);
  // The page needs forward slashes, whichever separator the local path uses.
  relative.ReplaceChar('\\', '/');
  EXPECT_EQ(ReadFileText(page), std::string("<html><head><meta http-equiv=refresh content='0;url=site/") +
                                    relative.GetText() + "'></head></html>");
  EXPECT_EQ(commandHost.Opened, std::vector<std::string>{page});
}

TEST_F(ProjectCommands, ExportWithThreeAddressesListsThemEscaped) {
  // A quote, a blank and angle brackets in the project name reach the links through the folder
  // name, so the folder part needs escaping as well as the page names.
  const std::string project = dir.Sub("it's <b>.ncx");
  doc.SetPathName(project.c_str(), FALSE);
  AddAddress("http://a.test/", "Plain");
  AddAddress("http://b.test/", "<script>x</script> & 'q'");
  AddAddress("http://c.test/q%20r.htm?x='1'", "");
  const CByteString written = doc.WriteHomePage();
  // The file on disk carries the plain name; escaping applies only to what is written inside the
  // page.
  EXPECT_STREQ(written.GetText(), dir.Sub("it's <b>.htm").c_str());
  const std::string text = ReadFileText(written.GetText());
  EXPECT_EQ(text.rfind("<html><ul><li><a href='it%27s%20%3Cb%3E/", 0), 0u) << text;
  // Saved with CR LF line ends.
  EXPECT_NE(text.find("'>Plain</a>\r\n<li>"), std::string::npos);
  EXPECT_NE(text.find("'>&lt;script&gt;x&lt;/script&gt; &amp; &#39;q&#39;</a>\r\n"), std::string::npos);
  // An empty title is replaced by the address, escaped as HTML text. In the link the '?' has
  // become '-' in the local name and the quotes %27. The blank appears as %20, so the local name
  // holds a real blank: a '%' kept in it would come out as %25.
  EXPECT_NE(text.find("/q%20r.htm-x=%271%27'>http://c.test/q%20r.htm?x=&#39;1&#39;</a>\r\n</ul>"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), "</ul>");
  size_t items = 0;
  for (size_t at = text.find("<li>"); at != std::string::npos; at = text.find("<li>", at + 1)) ++items;
  EXPECT_EQ(items, 3u);
  // Every href stays within its quotes.
  for (size_t at = text.find("href='"); at != std::string::npos; at = text.find("href='", at + 1)) {
    // The six characters skipped are href=' itself; the next quote has to be the closing one, as
    // quotes within the path are escaped.
    const size_t end = text.find('\'', at + 6);
    const std::string href = text.substr(at + 6, end - at - 6);
    EXPECT_EQ(href.find_first_of("<> \"&"), std::string::npos) << href;
  }
}

TEST_F(ProjectCommands, CommandIdsReachTheirCommands) {
  AddAddress("http://a.test/");
  tree.Select(0);
  EXPECT_TRUE(doc.OnDocumentCommand(ID_ITEM_DISABLE));
  EXPECT_TRUE(At(0).HasFlag(UrlFlag::Disabled));
  EXPECT_TRUE(doc.OnDocumentCommand(ID_VIEW_SHOWONLYNEW));
  EXPECT_EQ(doc.ShowOnlyNew, 1);
  // An id that is not one of the document's commands is reported as not handled.
  EXPECT_FALSE(doc.OnDocumentCommand(1));
}

// Relink now writes the page's five link settings at once; Cancel afterwards
// keeps them and hands back nothing else.
TEST_F(ProjectCommands, RelinkNowThenCancelKeepsTheFiveLinkSettings) {
  CProjectProperties& p = doc.Properties;
  p.LocalizeLinks = 0;
  p.ShortNameLinks = 0;
  p.UnretrievedLinks = 0;
  p.ReplicateDirectories = 1;
  p.AlwaysSaveHtml = 0;
  doc.SetModifiedFlag(FALSE);
  dialogs.OnSheet = [](CPropSheet& sheet) {
    CHeadlessSheet host(sheet);
    // Gives the sheet headless controls, so the clicks run through the page's own handlers instead
    // of setting its fields directly.
    EXPECT_TRUE(sheet.SetActivePage(2));
    CHeadlessControls& c = *host.Page(2);
    c.Click(IDC_LOCALIZE_LINKS);
    c.Click(IDC_SHORT_NAME_LINKS);
    c.Click(IDC_UNRETRIEVED_LOCAL);
    c.Click(IDC_REPLICATE_DIRECTORIES);  // the project never ran: no question
    c.Click(IDC_ALWAYS_SAVE_HTML);
    EXPECT_TRUE(c.IsEnabled(IDC_RELINK_NOW));
    c.Click(IDC_RELINK_NOW);
    // Pressed after Relink now has already written to the document. The result goes back as the
    // closing button, so OnProjectProperties takes the cancelled path.
    sheet.PressCancel();
    return host.GetResult();
  };
  doc.OnProjectProperties();
  EXPECT_EQ(+p.LocalizeLinks, 1);
  EXPECT_EQ(+p.ShortNameLinks, 1);
  EXPECT_EQ(+p.UnretrievedLinks, 2);
  EXPECT_EQ(+p.ReplicateDirectories, 0);
  EXPECT_EQ(+p.AlwaysSaveHtml, 0);
  // The cancelled sheet copies nothing, so the flag cleared above can only have been set through
  // the relinking.
  EXPECT_TRUE(doc.IsModified());
}
