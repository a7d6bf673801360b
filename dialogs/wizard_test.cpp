/*
 * Drives the wizard through headless controls, as a user would: choose a kind, type, click, and
 * press Next, Back or Finish. A fake project holds the properties the wizard writes and records
 * the addresses it adds, and the tests compare both with tables of expected values. Table cases
 * that open the wizard build a fresh run each, so no state passes between them. The title rule is
 * tested by calling its function directly.
 */
#include "dialogs/wizard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/headlesscontrols.h"
#include "dialogs/startaddressdlg.h"
#include "resources/ids.h"

namespace {

// Copies of the carrier's fields, needed because the wizard's carriers are locals that are gone
// once the step has been handled.
struct CAdded {
  std::string Address, Account, Password, Title;
  int Depth, ExternalDepth, Boundary;
};

class CFakeProject : public CWizardProject {
 public:
  CProjectProperties Props;
  std::vector<CAdded> Added;
  CProjectProperties& Properties() override { return Props; }
  // Accepts each address, repeated ones included, and returns its position counted from 0.
  LONG AddStartingAddress(CStartAddressDlg& d) override {
    Added.push_back({d.m_strAddress.GetText(), d.m_strAccount.GetText(), d.m_strPassword.GetText(),
                     d.m_strTitle.GetText(), d.m_nDepth, d.m_nExternalDepth, d.m_nBoundary});
    return static_cast<LONG>(Added.size()) - 1;
  }
};

// Indexed by kind number, so the order must match WizardKind.
constexpr int kKindIds[] = {IDC_WIZ_KIND0, IDC_WIZ_KIND1, IDC_WIZ_KIND2,
                            IDC_WIZ_KIND3, IDC_WIZ_KIND4, IDC_WIZ_KIND5};

// A wizard opened headless over a fake project, with step 2's depth preset
// as the command presets it.
struct CWizardRun {
  // The order of these three members matters: the sheet keeps a reference to the project and the
  // host is built over the sheet, so each must be constructed after the one it uses.
  CFakeProject project;
  CWizSheet sheet{project};
  // The comma expression sets the depth before the host is constructed, so the preset is there
  // before a page opens. The cases that leave the depth box alone expect this 3 to reach the
  // project.
  CHeadlessSheet host{(sheet.m_Page2.m_nDepth = 3, sheet)};

  // Looks up the active page on each call, so it must be called again after a step change to reach
  // the new page.
  CHeadlessControls& Page() { return *host.ActivePage(); }
  // Works from step 1 alone. A failed ASSERT here leaves this helper but not the calling test,
  // which is why the tests check the active step themselves where it matters.
  void ChooseKind(int kind) {
    ASSERT_EQ(sheet.GetActiveIndex(), 0);
    ASSERT_TRUE(Page().Click(kKindIds[kind]));
    sheet.PressNext();
  }
};

// The slot as a string. Its text begins with the category's name and a tab, which the comparisons
// below use.
std::string Slot(const CProjectProperties& p, int i) { return p.FileTypes[i]; }

TEST(NewProjectWizard, EachKindWritesItsPropertiesAndItsStartingAddress) {
  struct Case {
    int kind;
    const char* typed;  // step 2's address, or its list for kind 4
    // The embedded value is expected of both RetrieveEmbedded and RetrieveBackgrounds.
    BYTE saveHtml, localize, unretrieved, replicate, namesOnly, mode, embedded;
    std::vector<std::string> categories;  // the names in the first slots
    std::vector<std::string> addresses;
    int depth, boundary;
  } cases[] = {
      {0, "http://www.example.test/", 1, 1, 0, 0, 0, 0, 1, {}, {"http://www.example.test/"}, 3, 0},
      {1, "http://www.example.test/", 1, 1, 0, 1, 0, 0, 1, {}, {"http://www.example.test/"}, 3, 0},
      {2,
       "http://www.example.test/",
       0,
       1,
       0,
       0,
       0,
       1,
       1,
       {"PDF", "Audio"},
       {"http://www.example.test/"},
       3,
       0},
      {3, "http://hub.example.test/", 1, 0, 1, 0, 1, 0, 1, {}, {"http://hub.example.test/"}, 3, 2},
      {4,
       "http://a.test/x.pdf\r\n\r\n  http://b.test/y.zip \n \t\n",
       0,
       0,
       1,
       0,
       0,
       0,
       0,
       {},
       {"http://a.test/x.pdf", "http://b.test/y.zip"},
       0,
       0},
      {5, "http://www.example.test/news/", 1, 1, 1, 0, 0, 0, 1, {}, {"http://www.example.test/news/"}, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CWizardRun run;
    run.ChooseKind(c.kind);
    ASSERT_EQ(run.sheet.GetActiveIndex(), 1);
    EXPECT_EQ(run.host.WizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);
    const int field = c.kind == 4 ? IDC_WIZ_ADDRESS_LIST : IDC_WIZ_ADDRESS;
    ASSERT_TRUE(run.Page().Type(field, c.typed));
    // For kind 4 this press already writes the project and jumps to step 4; for the others it
    // opens step 3 with nothing written yet.
    run.sheet.PressNext();
    if (c.kind != 4) {
      ASSERT_EQ(run.sheet.GetActiveIndex(), 2);
      EXPECT_TRUE(run.project.Added.empty()) << "nothing is written before step 3 is left";
      if (c.kind == 2) {
        // The pick is queued ahead so that the click on Add finds it waiting. This kind needs at
        // least one category, or step 3 would refuse to go on.
        run.Page().QueueMenuPick(ID_CATEGORY_PDF);
        ASSERT_TRUE(run.Page().Click(IDC_CATEGORY_ADD));
        run.Page().QueueMenuPick(ID_CATEGORY_AUDIO);
        ASSERT_TRUE(run.Page().Click(IDC_CATEGORY_ADD));
      }
      if (c.kind == 5) {
        ASSERT_TRUE(run.Page().Type(IDC_KEYWORDS, "crane;hoist"));
      }
      run.sheet.PressNext();
    }
    ASSERT_EQ(run.sheet.GetActiveIndex(), 3);
    EXPECT_EQ(run.host.WizardButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    const CProjectProperties& p = run.project.Props;
    EXPECT_EQ(p.AlwaysSaveHtml, c.saveHtml);
    EXPECT_EQ(p.LocalizeLinks, c.localize);
    EXPECT_EQ(p.UnretrievedLinks, c.unretrieved);
    EXPECT_EQ(p.ReplicateDirectories, c.replicate);
    EXPECT_EQ(p.NamesOnly, c.namesOnly);
    EXPECT_EQ(p.RetrievalMode, c.mode);
    EXPECT_EQ(p.RetrieveEmbedded, c.embedded);
    EXPECT_EQ(p.RetrieveBackgrounds, c.embedded);
    // The tab is part of the comparison, so a longer category name with the same beginning would
    // not pass.
    for (std::size_t i = 0; i < c.categories.size(); ++i)
      EXPECT_EQ(Slot(p, static_cast<int>(i)).substr(0, c.categories[i].size() + 1), c.categories[i] + "\t");
    if (c.kind == 5) {
      EXPECT_STREQ(p.GetKeywords().GetText(), "crane;hoist");
    }
    // Has to be an ASSERT, since the loop below indexes Added by the expected count.
    ASSERT_EQ(run.project.Added.size(), c.addresses.size());
    for (std::size_t i = 0; i < c.addresses.size(); ++i) {
      const CAdded& a = run.project.Added[i];
      EXPECT_EQ(a.Address, c.addresses[i]);
      EXPECT_EQ(a.Depth, c.depth);
      EXPECT_EQ(a.ExternalDepth, 0);
      EXPECT_EQ(a.Boundary, c.boundary);
      EXPECT_EQ(a.Title, "");
    }
    run.sheet.PressFinish();
    EXPECT_EQ(run.host.GetResult(), ID_WIZFINISH);
  }
}

// Covers the first three choices, and "Everything" for exploring. Kind 3 with choice 1 saves no
// HTML, while choice 2 does, though both list Graphics alone.
TEST(NewProjectWizard, QuickChoicesWriteTheirCategoriesAndExploringTakesGraphicsOnly) {
  struct Case {
    int kind, choice;
    BYTE mode, saveHtml, embedded;
    std::vector<std::string> categories;
  } cases[] = {
      {0, 0, 1, 1, 0, {"Text"}},
      {0, 1, 1, 1, 1, {"Graphics", "Text"}},
      {1, 2, 1, 1, 1, {"Graphics", "Text", "Audio"}},
      {3, 0, 1, 1, 0, {"Text"}},
      {3, 1, 1, 0, 1, {"Graphics"}},
      {3, 2, 1, 1, 1, {"Graphics"}},
      {3, 3, 0, 1, 1, {}},
  };
  constexpr int kQuick[] = {IDC_WIZ_QUICK0, 1161, 1162, 1163};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.choice);
    CWizardRun run;
    run.ChooseKind(c.kind);
    run.Page().Type(IDC_WIZ_ADDRESS, "http://www.example.test/");
    run.sheet.PressNext();
    // Checked before the click, so it shows the choice the step opens with.
    EXPECT_EQ(run.Page().GetCheck(kQuick[3]), 1) << "Everything is the first choice";
    EXPECT_EQ(run.Page().IsVisible(IDC_WIZ_NOTE), c.kind == 3);
    EXPECT_EQ(run.Page().GetText(kQuick[1]), c.kind == 3 ? "Graphics" : "Text and graphics");
    ASSERT_TRUE(run.Page().Click(kQuick[c.choice]));
    run.sheet.PressNext();
    const CProjectProperties& p = run.project.Props;
    EXPECT_EQ(p.RetrievalMode, c.mode);
    EXPECT_EQ(p.AlwaysSaveHtml, c.saveHtml);
    EXPECT_EQ(p.RetrieveEmbedded, c.embedded);
    for (std::size_t i = 0; i < c.categories.size(); ++i)
      EXPECT_EQ(Slot(p, static_cast<int>(i)).substr(0, c.categories[i].size() + 1), c.categories[i] + "\t");
    // The slot after the last expected category must be empty, so one category too many fails.
    // With none expected, this checks the first slot.
    EXPECT_EQ(Slot(p, static_cast<int>(c.categories.size())), "");
  }
}

TEST(NewProjectWizard, RefusalsKeepTheStepAndWriteNothing) {
  struct Case {
    int kind;
    const char* typed;
    const char* message;
    // The index of the page the wizard must remain on: 1 for step 2, 2 for step 3.
    int staysOn;
  } cases[] = {
      {0, "", kWizardAddressRefused, 1},
      {0, "www.example.test", kWizardAddressRefused, 1},  // no scheme and no account
      {0, "news:comp.infosystems", kWizardAddressRefused, 1},
      {1, "gopher://old.example.test/", kWizardAddressRefused, 1},
      {4, "\r\n  \n", kWizardAddressRefused, 1},
      {4, "", kWizardAddressRefused, 1},
      {2, "http://www.example.test/", kWizardNoFileType, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.typed);
    CWizardRun run;
    run.ChooseKind(c.kind);
    run.Page().Type(c.kind == 4 ? IDC_WIZ_ADDRESS_LIST : IDC_WIZ_ADDRESS, c.typed);
    run.sheet.PressNext();
    // The file search passes step 2 with its valid address and is refused on leaving step 3, so it
    // takes a second press.
    if (c.staysOn == 2) run.sheet.PressNext();
    EXPECT_EQ(run.sheet.GetActiveIndex(), c.staysOn);
    ASSERT_FALSE(run.Page().Messages().empty());
    EXPECT_EQ(run.Page().Messages().back().Text, c.message);
    EXPECT_TRUE(run.project.Added.empty());
    // Compared with freshly constructed properties, so the test does not depend on what the
    // default mode is.
    EXPECT_EQ(run.project.Props.RetrievalMode, CProjectProperties().RetrievalMode);
  }
  // Too deep: the framework's prompt.
  CWizardRun run;
  run.ChooseKind(0);
  // One above kWizardDepthMax. The address typed next is valid, so the depth alone can hold the
  // step.
  run.Page().Type(IDC_WIZ_DEPTH, "65501");
  run.Page().Type(IDC_WIZ_ADDRESS, "http://www.example.test/");
  run.sheet.PressNext();
  EXPECT_EQ(run.sheet.GetActiveIndex(), 1);
  EXPECT_EQ(run.Page().Messages().back().Text, "Please enter an integer between 0 and 65500.");
}

// Goes from kind 4 back to kind 2 in one run, so step 2 has to swap its controls on a second visit
// to the same page and not just when it is first made.
TEST(NewProjectWizard, StepsShowWhatTheKindNeeds) {
  CWizardRun run;
  run.ChooseKind(4);
  EXPECT_EQ(run.Page().GetText(IDC_START_TITLE), "Files to Retrieve");
  EXPECT_TRUE(run.Page().IsVisible(IDC_WIZ_ADDRESS_LIST));
  EXPECT_FALSE(run.Page().IsVisible(IDC_WIZ_ADDRESS));
  EXPECT_FALSE(run.Page().IsVisible(IDC_WIZ_DEPTH));
  run.sheet.PressBack();
  run.ChooseKind(2);
  EXPECT_EQ(run.Page().GetText(IDC_START_TITLE), "Starting Address");
  EXPECT_FALSE(run.Page().IsVisible(IDC_WIZ_ADDRESS_LIST));
  EXPECT_TRUE(run.Page().IsVisible(IDC_WIZ_DEPTH));
  run.Page().Type(IDC_WIZ_ADDRESS, "http://www.example.test/");
  run.sheet.PressNext();
  // Keeping this reference works because the test stays on step 3 from here on.
  CHeadlessControls& step3 = run.Page();
  EXPECT_EQ(step3.GetText(IDC_WIZ_INSTRUCTION), "Search for the types and sizes of files listed below:");
  for (int id : {IDC_WIZ_CATEGORY_LIST, IDC_CATEGORY_ADD, IDC_CATEGORY_EDIT, IDC_WIZ_CATEGORY_DELETE})
    EXPECT_TRUE(step3.IsVisible(id) && step3.IsEnabled(id)) << id;
  EXPECT_FALSE(step3.IsVisible(IDC_WIZ_QUICK0));
  EXPECT_FALSE(step3.IsVisible(IDC_KEYWORDS));
  EXPECT_TRUE(step3.IsVisible(IDC_ACCOUNT));
  // A seventeenth category is refused as on the File Retrieval page.
  for (int i = 0; i < 17; ++i) {
    step3.QueueMenuPick(ID_CATEGORY_TEXT);
    step3.Click(IDC_CATEGORY_ADD);
  }
  // The last click must leave the list at its capacity; the message checked next tells why it was
  // refused.
  EXPECT_EQ(step3.GetItemCount(IDC_WIZ_CATEGORY_LIST), kFileTypeCount);
  EXPECT_EQ(step3.Messages().back().Text, "You cannot add more file type categories to the project.");
}

TEST(NewProjectWizard, CredentialsInTheAddressMoveToStep3) {
  CWizardRun run;
  run.ChooseKind(0);
  // No scheme, but an account: accepted, and normalised on step 3.
  run.Page().Type(IDC_WIZ_ADDRESS, "crane:hoist@www.example.test/docs/");
  // Entering step 3 splits the address, so the account and password show there before anything is
  // written.
  run.sheet.PressNext();
  EXPECT_EQ(run.Page().GetText(IDC_ACCOUNT), "crane");
  EXPECT_EQ(run.Page().GetText(IDC_PASSWORD), "hoist");
  run.sheet.PressNext();
  ASSERT_EQ(run.project.Added.size(), 1u);
  EXPECT_EQ(run.project.Added[0].Address, "http://www.example.test/docs/");
  EXPECT_EQ(run.project.Added[0].Account, "crane");
  EXPECT_EQ(run.project.Added[0].Password, "hoist");
}

// First leaves a quick choice of "Just text" behind and returns to step 1, then chooses another
// kind to see the choice reset both on the buttons and in what is written.
TEST(NewProjectWizard, BackAndOnAgainRepeatsTheWritesAndKindsResetTheQuickChoice) {
  CWizardRun run;
  run.ChooseKind(0);
  run.Page().Type(IDC_WIZ_ADDRESS, "http://www.example.test/");
  run.sheet.PressNext();
  ASSERT_TRUE(run.Page().Click(IDC_WIZ_QUICK0));  // "Just text"
  run.sheet.PressBack();
  run.sheet.PressBack();
  run.ChooseKind(3);
  run.sheet.PressNext();
  // 1163 is the fourth quick button, "Everything".
  EXPECT_EQ(run.Page().GetCheck(1163), 1);
  EXPECT_EQ(run.Page().GetCheck(IDC_WIZ_QUICK0), 0);
  run.sheet.PressNext();
  // "Everything" gives mode 0; had "Just text" survived, its category would have made it 1.
  EXPECT_EQ(run.project.Props.RetrievalMode, 0);
  // Back from step 4 goes to step 3, and on again adds the address again.
  run.sheet.PressBack();
  EXPECT_EQ(run.sheet.GetActiveIndex(), 2);
  run.sheet.PressNext();
  // The fake keeps duplicates, so a repeated write shows as a second entry.
  EXPECT_EQ(run.project.Added.size(), 2u);
  // Kind 4 skips step 3 both ways.
  CWizardRun files;
  files.ChooseKind(4);
  files.Page().Type(IDC_WIZ_ADDRESS_LIST, "http://a.test/x.pdf");
  files.sheet.PressNext();
  // Step 4's Back must land on index 1, the list of files, since step 3 was not visited.
  files.sheet.PressBack();
  EXPECT_EQ(files.sheet.GetActiveIndex(), 1);
}

TEST(NewProjectWizard, TitleRule) {
  struct Case {
    const char* address;
    const char* title;
  } cases[] = {
      {"http://www.example.com/", "example"},
      {"http://www.com/", "Untitled"},
      {"www.net.org", "Untitled"},
      {"http://www.bbc.co.uk/news/", "bbc"},  // "co" occurs inside "com"
      {"http://abc.xyz.com/", "abc"},         // equal lengths: the first
      {"http://docs.python.org:8080/3/", "python"},
      {"http://192.168.10.1/", "192"},
      {"http://user:pw@files.example.net/", "example"},
      {"", "Untitled"},
      {"c:/site/index.htm", "Untitled"},
  };
  for (const Case& c : cases) EXPECT_EQ(WizardProjectTitle(c.address), c.title) << c.address;
}

}  // namespace
