/*
 * Drives the Project Properties sheet through headless controls and checks which fields are
 * enabled, which prompts appear and what ends up in the page members. A fake project supplies the
 * run state and the counts, and records what the pages ask of it. A typical test sets project and
 * page members first, opens a page, then clicks or types and looks at controls, messages and
 * members. The members belong to the sheet and outlive the headless host, so a value left by one
 * opening is still there at the next one in the same test.
 */
#include "dialogs/propsheet.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/headlesscontrols.h"

namespace {

// The project as the pages see it.
class CFakeProject : public CPropSheetProject {
 public:
  BOOL IsRunning() const override { return Running; }
  UINT GetUrlCount() const override { return Urls; }
  UINT GetStartCount() const override { return Starts; }
  // Drops the count to the start addresses without asking, so the default 5 becomes 1 and the next
  // statistics text shows the change.
  void ClearDatabase() override {
    ++Cleared;
    Urls = Starts;
  }
  // Only the fourth line follows the state: with 5 addresses the text is "0\n0\n0\n5\n1", after a
  // clear "0\n0\n0\n1\n1". The last line is fixed and does not follow Starts.
  CByteString GetStatistics() const override {
    return CByteString(("0\n0\n0\n" + std::to_string(Urls) + "\n1").c_str());
  }
  void RelinkNow(const CPropPage6& page) override {
    ++Relinked;
    // Taken at the moment of the call, so a test can tell whether the page had read its controls
    // before handing itself over. The initial -1 matches neither state of a check box.
    RelinkedWith = page.m_bLocalizeLinks;
  }
  BOOL Running = FALSE;
  UINT Urls = 5;
  UINT Starts = 1;
  int Cleared = 0;
  int Relinked = 0;
  int RelinkedWith = -1;
};

// The values are passed as page indexes, so their order must stay that of the sheet's tabs.
enum Page { kSummary, kFiles, kBrowsing, kExploration, kExclusions, kNetiquette, kAdvanced };

// The host is declared last and so destroyed first, while the sheet it was built on and the
// project the sheet points to still exist.
class PropSheet : public ::testing::Test {
 protected:
  PropSheet() { sheet.m_pProject = &project; }
  // The returned controls belong to the current host, so the next call leaves an earlier reference
  // dangling. The old host goes before the new one is built, so two never share the sheet.
  CHeadlessControls& Open(int page) {
    host.reset();  // the sheet opens afresh
    host = std::make_unique<CHeadlessSheet>(sheet);
    EXPECT_TRUE(sheet.SetActivePage(page));
    return *host->Page(page);
  }
  CFakeProject project;
  CPropSheet sheet;
  std::unique_ptr<CHeadlessSheet> host;
};

}  // namespace

TEST_F(PropSheet, SevenTabsInOrder) {
  const char* titles[] = {"Summary",    "File Retrieval", "Browsing/Mirroring", "Exploration", "Exclusions",
                          "Netiquette", "Advanced"};
  ASSERT_EQ(sheet.GetPageCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(sheet.GetPage(i)->GetTitle(), titles[i]);
  EXPECT_EQ(sheet.GetCaption(), "Project Properties");
  // Built directly because Open would activate a page itself and hide which one the sheet shows
  // first.
  CHeadlessSheet opened(sheet);
  EXPECT_EQ(opened.ShownPage(), 0);
}

TEST_F(PropSheet, SummaryClearButtonFollowsTheRunAndTheDatabase) {
  const struct {
    BOOL running;
    UINT urls;
    BOOL clearEnabled;
    BOOL relinkEnabled;
  } cases[] = {{FALSE, 5, TRUE, TRUE}, {FALSE, 0, FALSE, TRUE}, {TRUE, 5, FALSE, FALSE}};
  // A run disables both buttons. An empty database disables only clearing, so relinking stays
  // enabled with 0 addresses.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.running << " " << c.urls);
    project.Running = c.running;
    project.Urls = c.urls;
    CHeadlessControls& summary = Open(kSummary);
    EXPECT_EQ(summary.IsEnabled(IDC_SUMMARY_CLEARDATABASE), c.clearEnabled);
    EXPECT_TRUE(sheet.SetActivePage(kBrowsing));
    EXPECT_EQ(host->Page(kBrowsing)->IsEnabled(IDC_RELINK_NOW), c.relinkEnabled);
  }
}

TEST_F(PropSheet, SummaryTextsClearAndAutosave) {
  sheet.m_Summary.m_strProject = "Project R&D";
  sheet.m_Summary.m_strLastRun = "This project has never been run.";
  // The first three lines differ from what the fake returns, so the zeros seen after the clear can
  // only have come from asking the project again.
  sheet.m_Summary.m_strStatistics = "1\n2\n3\n5\n1";
  sheet.m_Summary.m_nAutoSaveInterval = 300;
  CHeadlessControls& c = Open(kSummary);
  EXPECT_EQ(c.ShownText(IDC_SUMMARY_PROJECT), "Project R&D");
  EXPECT_EQ(c.ShownText(IDC_SUMMARY_LASTRUN), "This project has never been run.");
  EXPECT_FALSE(c.IsEnabled(IDC_AUTOSAVE_INTERVAL));
  c.Click(IDC_AUTOSAVE);
  EXPECT_TRUE(c.IsEnabled(IDC_AUTOSAVE_INTERVAL));
  c.Click(IDC_SUMMARY_CLEARDATABASE);
  EXPECT_EQ(project.Cleared, 1);
  EXPECT_EQ(c.ShownText(IDC_SUMMARY_STATISTICS), "0\n0\n0\n1\n1");
  // The 300 set beforehand is still shown after the box was clicked and the statistics were
  // refreshed.
  EXPECT_EQ(c.GetText(IDC_AUTOSAVE_INTERVAL), "300");
  c.Type(IDC_AUTOSAVE_INTERVAL, "x");
  sheet.PressOK();
  EXPECT_FALSE(host->IsEnded());
  EXPECT_EQ(c.Messages().back().Text, "Please enter a positive integer.");
}

TEST_F(PropSheet, FileRetrievalModeRule) {
  CHeadlessControls& c = Open(kFiles);
  EXPECT_TRUE(c.IsEnabled(IDC_SIZE_LIMIT));
  for (int id : {IDC_CATEGORY_LIST, IDC_CATEGORY_ADD, IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE})
    EXPECT_FALSE(c.IsEnabled(id)) << id;
  c.Click(IDC_RETRIEVE_LISTED);
  EXPECT_FALSE(c.IsEnabled(IDC_SIZE_LIMIT));
  for (int id : {IDC_CATEGORY_LIST, IDC_CATEGORY_ADD, IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE})
    EXPECT_TRUE(c.IsEnabled(id)) << id;
  EXPECT_EQ(sheet.m_FileRetrieval.m_nRetrievalMode, 1);
}

// Unchecking the charset box clears and disables the meta box. Checking it again only enables the
// meta box: the earlier 1 is not brought back.
TEST_F(PropSheet, CharsetTagsTakeTheMetaTagsAlong) {
  sheet.m_Browsing.m_bAddCharsetTags = 1;
  sheet.m_Browsing.m_bAddMetaTags = 1;
  CHeadlessControls& c = Open(kBrowsing);
  c.Click(IDC_CHARSET_TAGS);
  EXPECT_FALSE(c.IsEnabled(IDC_META_TAGS));
  EXPECT_EQ(c.GetCheck(IDC_META_TAGS), 0);
  c.Click(IDC_CHARSET_TAGS);
  EXPECT_TRUE(c.IsEnabled(IDC_META_TAGS));
  EXPECT_EQ(c.GetCheck(IDC_META_TAGS), 0);
}

TEST_F(PropSheet, LocalizeRule) {
  CHeadlessControls& c = Open(kBrowsing);
  const int ids[] = {IDC_UNRETRIEVED_MESSAGE, IDC_UNRETRIEVED_INTERNET, IDC_UNRETRIEVED_LOCAL,
                     IDC_SHORT_NAME_LINKS};
  for (int id : ids) EXPECT_FALSE(c.IsEnabled(id)) << id;
  c.Click(IDC_LOCALIZE_LINKS);
  for (int id : ids) EXPECT_TRUE(c.IsEnabled(id)) << id;
}

TEST_F(PropSheet, ChangingTheFolderStructureOfAProjectThatRanAsksFirst) {
  const struct {
    UINT urls;
    NoticeAnswer answer;
    std::size_t messages;
    // The first case queues Cancel although no question is expected: had one been asked, the check
    // would have gone back to 0. Its count of 1 equals the fake's number of start addresses.
    int checked;
  } cases[] = {
      {1, NoticeAnswer::Cancel, 0, 1},  // never ran: no question
      {5, NoticeAnswer::Cancel, 1, 0},  // the check goes back
      {5, NoticeAnswer::Ok, 1, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.urls);
    project.Urls = k.urls;
    // The sheet is shared by the cases, so a 1 left by an earlier one would make the click uncheck
    // the box.
    sheet.m_Browsing.m_bReplicateDirectories = 0;
    CHeadlessControls& c = Open(kBrowsing);
    c.QueueAnswer(k.answer);
    c.Click(IDC_REPLICATE_DIRECTORIES);
    ASSERT_EQ(c.Messages().size(), k.messages);
    if (k.messages) {
      EXPECT_EQ(c.Messages()[0].Text, kFolderStructureWarning);
      EXPECT_EQ(c.Messages()[0].Buttons, NoticeButtons::OkCancel);
    }
    EXPECT_EQ(c.GetCheck(IDC_REPLICATE_DIRECTORIES), k.checked);
    // The member must agree with the box right after the click, without waiting for OK.
    EXPECT_EQ(sheet.m_Browsing.m_bReplicateDirectories, k.checked);
  }
}

// The box is clicked but the sheet is not confirmed, so the 1 received shows that relinking uses
// what is on screen.
TEST_F(PropSheet, RelinkNowHandsThePageOver) {
  CHeadlessControls& c = Open(kBrowsing);
  c.Click(IDC_LOCALIZE_LINKS);
  c.Click(IDC_RELINK_NOW);
  EXPECT_EQ(project.Relinked, 1);
  EXPECT_EQ(project.RelinkedWith, 1);
}

// Each case lies one step outside a range, and neither changing the tab nor pressing OK may get
// past it.
TEST_F(PropSheet, NumbersOutOfRangeKeepTheUserOnThePage) {
  // The probe step field is enabled only while this box is checked.
  sheet.m_Exploration.m_bExploreServerMaps = 1;
  const struct {
    int id;
    const char* typed;
    const char* prompt;
  } cases[] = {
      {IDC_THREAD_COUNT, "0", "Please enter an integer between 1 and 10."},
      {IDC_THREAD_COUNT, "11", "Please enter an integer between 1 and 10."},
      {IDC_IDLE_TIMEOUT, "59", "Please enter an integer between 60 and 1200."},
      {IDC_IDLE_TIMEOUT, "1201", "Please enter an integer between 60 and 1200."},
      {IDC_MAP_PROBE_STEP, "1", "Please enter an integer between 2 and 600."},
      {IDC_MAP_PROBE_STEP, "601", "Please enter an integer between 2 and 600."},
      {IDC_BUSY_RETRIES, "16", "Please enter an integer between 0 and 15."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.typed);
    // Start every case from valid values. Otherwise the 11 refused as a thread count would still
    // be in its member when the idle timeout is tried, and could bring up the wrong prompt.
    sheet.m_Exploration.m_nThreadCount = 4;
    sheet.m_Exploration.m_nIdleTimeout = 60;
    sheet.m_Exploration.m_nMapProbeStep = 2;
    sheet.m_Exploration.m_nBusyRetries = 0;
    CHeadlessControls& c = Open(kExploration);
    c.Type(k.id, k.typed);
    EXPECT_FALSE(sheet.SetActivePage(kNetiquette));
    EXPECT_EQ(sheet.GetActiveIndex(), kExploration);
    ASSERT_FALSE(c.Messages().empty());
    EXPECT_EQ(c.Messages().back().Text, k.prompt);
    EXPECT_EQ(c.GetFocus(), k.id);
    sheet.PressOK();
    EXPECT_FALSE(host->IsEnded());
  }
  // The edge values themselves are taken. (A refused value stays in the
  // page's member, as the framework's exchange leaves it.)
  sheet.m_Exploration.m_nBusyRetries = 0;
  CHeadlessControls& c = Open(kExploration);
  c.Type(IDC_THREAD_COUNT, "10");
  c.Type(IDC_IDLE_TIMEOUT, "1200");
  c.Type(IDC_MAP_PROBE_STEP, "600");
  sheet.PressOK();
  EXPECT_EQ(host->GetResult(), IDOK);
  EXPECT_EQ(sheet.m_Exploration.m_nThreadCount, 10u);
  EXPECT_EQ(sheet.m_Exploration.m_nIdleTimeout, 1200u);
  EXPECT_EQ(sheet.m_Exploration.m_nMapProbeStep, 600u);
}

// The boxes start at 0, so each field must begin disabled, and the second click shows that the
// rule works in both directions.
TEST_F(PropSheet, CheckBoxesThatEnableTheirField) {
  const struct {
    Page page;
    int box;
    int field;
  } cases[] = {
      {kExploration, IDC_EXPLORE_MAPS, IDC_MAP_PROBE_STEP},
      {kAdvanced, IDC_RUN_CONTINUOUSLY, IDC_RERUN_DELAY},
      {kSummary, IDC_AUTOSAVE, IDC_AUTOSAVE_INTERVAL},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.box);
    CHeadlessControls& c = Open(k.page);
    EXPECT_FALSE(c.IsEnabled(k.field));
    c.Click(k.box);
    EXPECT_TRUE(c.IsEnabled(k.field));
    c.Click(k.box);
    EXPECT_FALSE(c.IsEnabled(k.field));
  }
}

TEST_F(PropSheet, AgentIdentityEnablesItsField) {
  const int radios[] = {IDC_AGENT_ANONYMOUS, IDC_AGENT_OWN, IDC_AGENT_MSIE, IDC_AGENT_FIREFOX,
                        IDC_AGENT_CUSTOM};
  CHeadlessControls& c = Open(kNetiquette);
  // The loop index is both the button's position and the value expected in the member. Identities
  // 0 and 1 enable no text field, and going from 2 to 3 also shows that the previous field is
  // disabled again.
  for (int index = 0; index < 5; ++index) {
    SCOPED_TRACE(index);
    c.Click(radios[index]);
    EXPECT_EQ(sheet.m_Netiquette.m_nAgentIdentity, index);
    EXPECT_EQ(c.IsEnabled(IDC_MSIE_VERSION), index == 2);
    EXPECT_EQ(c.IsEnabled(IDC_FIREFOX_VERSION), index == 3);
    EXPECT_EQ(c.IsEnabled(IDC_CUSTOM_AGENT), index == 4);
  }
}

// The note only informs: the box stays unchecked after it, unlike the folder structure question,
// where Cancel restores the check.
TEST_F(PropSheet, UncheckingTheRobotStandardShowsTheNote) {
  sheet.m_Netiquette.m_bObeyRobots = 1;
  CHeadlessControls& c = Open(kNetiquette);
  c.Click(IDC_OBEY_ROBOTS);
  ASSERT_EQ(c.Messages().size(), 1u);
  EXPECT_EQ(c.Messages()[0].Text, kRobotsNote);
  EXPECT_EQ(c.GetCheck(IDC_OBEY_ROBOTS), 0);
  c.Click(IDC_OBEY_ROBOTS);  // checking again says nothing
  EXPECT_EQ(c.Messages().size(), 1u);
}

TEST_F(PropSheet, TextLimits) {
  const struct {
    Page page;
    int id;
    int limit;
  } cases[] = {
      {kExclusions, IDC_EXCLUDED_NAMES, 79},  {kExclusions, IDC_EXCLUDED_ADDRESSES, 1187},
      {kNetiquette, IDC_REFERER_DOMAIN, 50},  {kNetiquette, IDC_MSIE_VERSION, 11},
      {kNetiquette, IDC_FIREFOX_VERSION, 11}, {kNetiquette, IDC_CUSTOM_AGENT, 79},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    // A new sheet for each case keeps a refused text from blocking the next one. Its project
    // pointer stays null, so what runs here has to manage without a project.
    CPropSheet fresh;
    CHeadlessSheet opened(fresh);
    ASSERT_TRUE(fresh.SetActivePage(k.page));
    CHeadlessControls& c = *opened.Page(k.page);
    EXPECT_EQ(c.GetLimit(k.id), k.limit);
    // A longer text set from outside is refused when the page is left.
    c.SetText(k.id, std::string(static_cast<std::size_t>(k.limit) + 1, 'x'));
    // With a limit of 79 the field now holds 80 characters, so the page must refuse to be left and
    // name 79 in its prompt.
    EXPECT_FALSE(fresh.SetActivePage(kSummary));
    EXPECT_EQ(c.Messages().back().Text,
              "Please enter no more than " + std::to_string(k.limit) + " characters.");
  }
}

// Edits three pages in one opening. The first two are left by changing tabs and the last is still
// active at OK, so both ways of reading a page back are covered.
TEST_F(PropSheet, OkHandsBackWhatThePagesShow) {
  CHeadlessControls& files = Open(kFiles);
  files.Click(IDC_RETRIEVE_JAVA);
  ASSERT_TRUE(sheet.SetActivePage(kExclusions));
  // The line break must come back as the same two characters, since the comparison below is exact.
  host->Page(kExclusions)->Type(IDC_EXCLUDED_ADDRESSES, "http://a.test/\r\nhttp://b.test/");
  ASSERT_TRUE(sheet.SetActivePage(kAdvanced));
  host->Page(kAdvanced)->Type(IDC_EXTRA_HEADERS, "X-A: 1");
  sheet.PressOK();
  EXPECT_EQ(host->GetResult(), IDOK);
  EXPECT_EQ(sheet.m_FileRetrieval.m_bRetrieveJava, 1);
  EXPECT_STREQ(sheet.m_Exclusions.m_strExcludedAddresses.GetText(), "http://a.test/\r\nhttp://b.test/");
  EXPECT_STREQ(sheet.m_Advanced.m_strExtraHeaders.GetText(), "X-A: 1");
}
