/*
 * Plays the New Project Wizard from first page to last without a screen and checks what is left
 * behind. The test installs a scripted sheet player and a scripted save prompt as the thread's UI
 * services, then calls RunNewProjectWizard, which reaches both through those services. The return
 * value, the scheduled run's result and the project are then compared for a finished wizard, a
 * cancelled save and a cancelled wizard.
 */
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
  struct Case {
    const char* name;
    BOOL finish;
    const char* saveAs;  // the save dialog's answer; empty: cancelled
    BOOL saved;
  };
  // The last case gives a usable file name, so its FALSE can come only from cancelling the wizard
  // and not from an empty answer at the save prompt.
  const Case cases[] = {
      {"finished and saved", TRUE, "/saved.ncx", TRUE},
      {"save dialog cancelled", TRUE, "", FALSE},
      {"wizard cancelled", FALSE, "/never.ncx", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWizardPlayer player;
    player.Finish = c.finish;
    CUiServices services = GetUiServices();
    services.Dialogs = &player;
    CNamingUi naming;
    // An empty saveAs leaves Answer empty, which makes PromptSaveName return FALSE as a cancelled
    // dialog does; "/saved.ncx" becomes a path in the test's folder.
    naming.Answer = *c.saveAs ? dir.Path() + c.saveAs : std::string();
    services.DocumentUi = &naming;
    CUiServicesScope scope(services);
    EXPECT_EQ(RunNewProjectWizard(doc), c.saved);
    // A scheduler reads "saved" as a project it can run.
    EXPECT_STREQ(notices->GetScheduledRunResult().Result.GetText(), c.saved ? "saved" : "canceled");
    if (c.saved) {
      // The proposal comes from the address typed: docs.example.test gives a name beginning with
      // "example".
      EXPECT_EQ(naming.Proposed.rfind("example", 0), 0u) << naming.Proposed;
      EXPECT_STREQ(doc.GetPathName().GetText(), naming.Answer.c_str());
      ASSERT_EQ(Starts(), 1u);
      EXPECT_EQ(doc.GetProperties()->ReplicateDirectories, 0);
      EXPECT_EQ(doc.GetProperties()->AlwaysSaveHtml, 1);
    } else if (!c.finish) {
      EXPECT_EQ(Starts(), 0u) << "a cancelled wizard leaves an empty project";
      EXPECT_TRUE(doc.GetPathName().IsEmpty());
    }
  }
}

}  // namespace
