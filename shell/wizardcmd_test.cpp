#include "shell/wizardcmd.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/headlesscontrols.h"
#include "dialogs/wizard.h"
#include "resources/ids.h"
#include "shell/doccommands_test.h"

namespace {

// Plays the wizard: kind 0, the address, then Finish (or Cancel on step 4).
class CWizardPlayer : public CPlayedDialogs {
 public:
  BOOL Finish = TRUE;
  int RunSheet(CPropertySheet& sheet) override {
    CHeadlessSheet host(sheet);
    host.ActivePage()->Click(IDC_WIZ_KIND0);
    sheet.PressNext();
    host.ActivePage()->Type(IDC_WIZ_ADDRESS, "http://docs.example.test/guide/");
    sheet.PressNext();
    sheet.PressNext();
    if (Finish)
      sheet.PressFinish();
    else
      sheet.PressCancel();
    return host.GetResult();
  }
};

// Names the save as the test says and keeps the name proposed.
class CNamingUi : public CDocumentUi {
 public:
  std::string Answer, Proposed;
  BOOL PromptSaveName(const CByteString& proposed, CByteString& chosen) override {
    Proposed = proposed.GetText();
    chosen = Answer.c_str();
    return !Answer.empty();
  }
  NoticeAnswer AskSaveChanges(const CByteString&) override { return NoticeAnswer::No; }
  void ReportFileError(const CByteString&) override {}
};

class WizardCommand : public DocCommands {};

TEST_F(WizardCommand, FinishNamesAndSavesTheProjectCancelLeavesANewOne) {
  for (BOOL finish : {TRUE, FALSE}) {
    SCOPED_TRACE(finish);
    CWizardPlayer player;
    player.Finish = finish;
    CUiServices services = GetUiServices();
    services.Dialogs = &player;
    CNamingUi naming;
    naming.Answer = dir.Path() + (finish ? "/saved.ncx" : "/never.ncx");
    services.DocumentUi = &naming;
    CUiServicesScope scope(services);
    const std::string path = naming.Answer;
    EXPECT_EQ(RunNewProjectWizard(doc), finish);
    if (finish) {
      EXPECT_EQ(naming.Proposed.rfind("example", 0), 0u) << naming.Proposed;
      EXPECT_STREQ(doc.GetPathName().GetText(), path.c_str());
      ASSERT_EQ(Starts(), 1u);
      EXPECT_EQ(doc.GetProperties()->ReplicateDirectories, 0);
      EXPECT_EQ(doc.GetProperties()->AlwaysSaveHtml, 1);
      EXPECT_STREQ(notices->GetScheduledRunResult().Result.GetText(), "saved");
    } else {
      EXPECT_EQ(Starts(), 0u) << "a cancelled wizard leaves an empty project";
      EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
  }
}

}  // namespace
