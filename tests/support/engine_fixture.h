// Fakes for the tests of the engine: a fetch manager whose jobs never get a
// thread (a test moves their states and ends them), a clock a test sets, a
// run host that records what the run showed, and a project document in a
// temporary folder wired to them. Header only, for the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/runhost.h"
#include "foundation/progress.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"
#include "platform/ui/progress.h"
#include "platform/ui/services.h"
#include "platform/ui/status.h"
#include "tests/support/tempdir.h"

// Jobs are made and listed as usual, but no worker starts: they stay listed
// (idle) until the test ends them with Finish. A job the manager closes
// (StopAll, a sweep, the thread menu) leaves the list as it would, and is
// deleted here in place of its worker.
class CFakeFetchManager : public CFetchManager {
 public:
  BOOL RefuseStarts = FALSE;            // every start fails, as when no thread can be made
  std::vector<CFetchRequest> Requests;  // every request accepted, in order

  ~CFakeFetchManager() override { FinishAll(); }

  // The listed jobs, oldest first.
  std::vector<CFetchJob*> Listed() { return GetJobs(); }
  CFetchJob* Newest() {
    auto jobs = Listed();
    return jobs.empty() ? nullptr : jobs.back();
  }
  // As the worker does after its last message: off the list and deleted.
  void Finish(CFetchJob* job) {
    m_Owned.erase(std::remove(m_Owned.begin(), m_Owned.end(), job), m_Owned.end());
    RemoveJob(job);
  }
  void FinishAll() {
    std::vector<CFetchJob*> owned;
    owned.swap(m_Owned);
    for (CFetchJob* job : owned) RemoveJob(job);
  }
  // Whether the job is still alive (listed or closed, not finished).
  BOOL Owns(const CFetchJob* job) const {
    return std::find(m_Owned.begin(), m_Owned.end(), job) != m_Owned.end();
  }
  // Marks the job as past its idle state (IsHostBusy counts it).
  static void SetBusy(CFetchJob* job) { job->State = JobConnecting; }
  // A listed, busy job of an address (load 1 more for an id of 0 or more).
  CFetchJob* AddBusyJob(const char* url, LONG requestId = 9999) {
    CFetchRequest r;
    r.Url = CUrlParts(url, g_DefaultUrl);
    r.RequestId = requestId;
    if (!GetFile(r)) return nullptr;
    Requests.pop_back();
    CFetchJob* job = Newest();
    SetBusy(job);
    return job;
  }

 protected:
  BOOL StartWorker(CFetchJob* job) override {
    if (RefuseStarts) return FALSE;
    m_Owned.push_back(job);
    CFetchRequest copy;
    copy.Url = job->Url;
    copy.ServerAddress = job->ServerAddress;
    copy.NotifyWindow = job->NotifyWindow;
    copy.Slot = job->Slot;
    copy.RequestId = job->RequestId;
    copy.OnlyPages = job->OnlyPages;
    copy.Referer = job->Referer;
    copy.UserAgent = job->UserAgent;
    copy.IfModifiedSince = job->IfModifiedSince;
    copy.MinSize = job->MinSize;
    copy.MaxSize = job->MaxSize;
    copy.Account = job->Account;
    copy.Password = job->Password;
    copy.MapProbeX = job->MapProbeX;
    copy.MapProbeY = job->MapProbeY;
    copy.NotBefore = job->NotBefore;
    copy.NotAfter = job->NotAfter;
    copy.Post = job->Post;
    copy.FormData = job->FormData;
    copy.ExtraHeaders = job->ExtraHeaders;
    copy.SpillFolder = job->SpillFolder;
    copy.SpillThreshold = job->SpillThreshold;
    copy.IdleTimeout = job->IdleTimeout;
    Requests.push_back(copy);
    return TRUE;
  }

 private:
  std::vector<CFetchJob*> m_Owned;
};

class CFakeClock : public CEngineClock {
 public:
  CTimeStamp Time{1000000000};
  DWORD Tick = 5000000;
  DWORD Monotonic = 100000;

  CTimeStamp Now() const override { return Time; }
  DWORD TickCount() const override { return Tick; }
  DWORD MonotonicSeconds() const override { return Monotonic; }
  void AdvanceSeconds(int seconds) {
    Time = CTimeStamp(Time.GetTime() + seconds);
    Tick += static_cast<DWORD>(seconds) * 1000;
    Monotonic += static_cast<DWORD>(seconds);
  }
};

class CFakeRunHost : public CRunHost {
 public:
  CFakeClock Clock;
  CTargetRef MainFrame;
  std::string Pane = "(none)";
  std::array<std::string, 10> SlotTexts;
  std::vector<LONG> MenusShown;
  DWORD FreeSpaceMinimumMB = 0;
  std::uint64_t FreeBytes = ~std::uint64_t{0};
  int Clears = 0;

  CFakeRunHost() { SlotTexts.fill("Idle"); }
  CTargetRef GetMainFrame() override { return MainFrame; }
  void SetRunStatusPane(const char* text) override { Pane = text; }
  CByteString GetSlotText(LONG slot) override {
    return CByteString(SlotTexts.at(static_cast<size_t>(slot)).c_str());
  }
  void TrackThreadMenu(LONG slot, const CByteString&) override { MenusShown.push_back(slot); }
  DWORD GetFreeSpaceMinimumMB() override { return FreeSpaceMinimumMB; }
  std::uint64_t GetFreeSpace(const char*) override { return FreeBytes; }
  void ClearDatabase(CZelDoc&) override { ++Clears; }
  const CEngineClock& GetClock() override { return Clock; }
};

// A project in a temporary folder with the fakes in force. The project is
// saved there by Start; the engine's tests add addresses and run it.
class EngineTest : public ::testing::Test {
 protected:
  CScopedUserDirs dirs;
  CTempDir dir;
  CHeadlessDocumentUi ui;
  CHeadlessStatusLine line;
  CHeadlessProgressBoxes boxes;
  CFakeFetchManager fetch;
  CFakeRunHost host;
  CZelDoc doc;
  std::optional<CUiServicesScope> uiServices;

  void SetUp() override {
    CUiServices services = GetUiServices();
    services.DocumentUi = &ui;
    services.StatusLine = &line;
    services.ProgressBoxes = &boxes;
    uiServices.emplace(services);
    SetRunHost(&host);
    doc.SetPathName(dir.Sub("site.ncx").c_str(), FALSE);
    // The defaults ask for robots files and spread requests; the tests
    // that want either say so.
    doc.Properties.ObeyRobots = 0;
    doc.Properties.DomainDispersed = 0;
    doc.Properties.RequestDelay = 0;
  }
  void TearDown() override {
    fetch.FinishAll();
    SetRunHost(nullptr);
    uiServices.reset();
  }

  int Add(const char* url, LONG parent, LinkKind kind = LinkKind::Link) {
    BOOL added = FALSE;
    int n = doc.Database.AddUrl(CUrlParts(url, g_DefaultUrl), kind, parent, added);
    EXPECT_GE(n, 0) << url;
    return n;
  }
  int AddStart(const char* url) {
    int n = Add(url, -1);
    doc.Database.StartAddresses.Append(CStartAddress(0, 1, "", "", "", 3, 0, static_cast<DWORD>(n)));
    return n;
  }
  CUrlEntry& At(int n) { return doc.Database.UrlTable[static_cast<UINT>(n)]; }

  // A run going with exactly these entries queued, front to back, each
  // marked queued; nothing else of Start.
  void RunWithQueue(const std::vector<int>& entries) {
    doc.Running = 1;
    doc.MainQueue.RemoveAll();
    for (int n : entries) {
      At(n).SetFlag(UrlFlag::Queued);
      doc.MainQueue.Add(static_cast<DWORD>(n));
    }
  }
  std::vector<DWORD> Queue() const { return doc.MainQueue.ToVector(); }
  // The ids of the requests accepted so far.
  std::vector<LONG> RequestIds() const {
    std::vector<LONG> ids;
    for (const CFetchRequest& r : fetch.Requests) ids.push_back(r.RequestId);
    return ids;
  }
};
