// What the tests of the document commands share: the engine's fixture (a
// project in a temporary folder, fake fetch manager and run host) with the
// user-interface services played by the test: dialogs, message boxes, file
// dialogs, the clipboard, the page tree and the file list.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogrunner.h"
#include "dialogs/propsheet.h"
#include "dialogs/startaddressdlg.h"
#include "foundation/notices.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/filedialog.h"
#include "platform/ui/presenter.h"
#include "platform/ui/services.h"
#include "shell/commandhost.h"
#include "tests/support/engine_fixture.h"

// Answers the boxes in the order queued (then each box's safe answer) and
// keeps every text shown.
class CPlayedPresenter : public CNoticePresenter {
 public:
  NoticeAnswer MessageBox(std::string_view text, NoticeButtons, NoticeIcon, NoticeAnswer safe) override {
    Texts.emplace_back(text);
    if (Answers.empty()) return safe;
    NoticeAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  void TimedNotice(std::string_view text, int) override { Texts.emplace_back(text); }
  CMainWindowState GetMainWindowState() const override { return {TRUE, TRUE, FALSE, TRUE}; }

  std::deque<NoticeAnswer> Answers;
  std::vector<std::string> Texts;
};

// Plays the user of the modal dialogs: the function edits the values and
// gives IDOK or IDCANCEL; none set: Cancel.
class CPlayedDialogs : public CDialogRunner {
 public:
  int RunStartAddressDialog(CStartAddressDlg& d) override {
    ++AddressDialogs;
    Shown = d;
    return OnAddress ? OnAddress(d) : IDCANCEL;
  }
  int RunPropertySheet(CPropSheet& sheet) override {
    ++Sheets;
    return OnSheet ? OnSheet(sheet) : IDCANCEL;
  }

  std::function<int(CStartAddressDlg&)> OnAddress;
  std::function<int(CPropSheet&)> OnSheet;
  CStartAddressDlg Shown;  // the values the last address dialog opened with
  int AddressDialogs = 0;
  int Sheets = 0;
};

class CTestCommandHost : public CCommandHost {
 public:
  BOOL OpenWithShell(const char* path, const char*) override {
    Opened.emplace_back(path);
    return TRUE;
  }
  CByteString GetProgramPath() override { return CByteString("/opt/netcrane/netcrane"); }
  std::vector<std::string> Opened;
};

class DocCommands : public EngineTest {
 protected:
  CNoticeContext context;
  CPlayedPresenter presenter;
  std::unique_ptr<CNoticeService> notices;
  CPlayedDialogs dialogs;
  CHeadlessFileDialogs fileDialogs;
  CHeadlessClipboard clipboard;
  CTestCommandHost commandHost;
  CHeadlessPageTree tree;
  CHeadlessFileList list;
  std::optional<CUiServicesScope> commandUi;

  void SetUp() override {
    EngineTest::SetUp();
    notices = std::make_unique<CNoticeService>(context);
    CUiServices services = GetUiServices();
    services.Presenter = &presenter;
    services.Dialogs = &dialogs;
    services.FileDialogs = &fileDialogs;
    services.Clipboard = &clipboard;
    commandUi.emplace(services);
    SetCommandHost(&commandHost);
    doc.SetPageTree(&tree);
    doc.SetFileList(&list);
  }
  void TearDown() override {
    doc.SetPageTree(nullptr);
    doc.SetFileList(nullptr);
    SetCommandHost(nullptr);
    commandUi.reset();
    notices.reset();
    EngineTest::TearDown();
  }

  // A starting address added as the dialog carries it (mode as stored).
  LONG AddAddress(const char* url, const char* title = "", int mode = 1, const char* inclusions = "",
                  const char* aliases = "") {
    CStartAddressDlg d;
    d.m_strAddress = url;
    d.m_strTitle = title;
    d.m_nBoundary = mode;
    d.m_strInclusions = inclusions;
    d.m_strAliases = aliases;
    return doc.AddStartingAddress(d);
  }
  CStartAddress& Start(LONG position) { return doc.Database.StartAddresses[static_cast<UINT>(position)]; }
  UINT Starts() const { return doc.Database.StartAddresses.GetSize(); }
  // The entry number of an address, -1 when the database does not hold it.
  int Find(const char* url) { return doc.Database.FindUrl(CUrlParts(url, g_DefaultUrl)); }
  const CPatternSet* SetOf(LONG position) const {
    for (const CPatternSet& s : doc.Database.PatternSets)
      if (s.Id == position) return &s;
    return nullptr;
  }
  std::vector<LONG> TreeEntries() const {
    std::vector<LONG> v;
    for (const CHeadlessTreeItem& i : tree.Items()) v.push_back(i.Entry);
    return v;
  }
};
