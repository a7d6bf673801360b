// A project document with the program around it for the tests of finished
// jobs, found links and saving: a message loop with a main frame that hands
// the scanners' messages to the document and records the commands posted
// to it, a run host over that frame with loopback probe addresses, and a
// fetch manager that keeps the jobs it is given instead of running them.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "engine/docfixture_test.h"
#include "engine/jobdone.h"
#include "engine/runhost.h"
#include "engine/workerdispatch.h"
#include "foundation/notices.h"
#include "network/fetchjob.h"
#include "network/fetchmanager.h"
#include "platform/messages.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"
#include "tests/support/function_target.h"

// Keeps every job it is given; no worker runs. Refuses them while `accept` is false.
class CKeepingFetchManager : public CFetchManager {
 public:
  BOOL accept = TRUE;
  std::vector<CFetchJob*> started;
  ~CKeepingFetchManager() override {
    for (CFetchJob* job : started) RemoveJob(job);
  }

 protected:
  BOOL StartWorker(CFetchJob* job) override {
    if (!accept) return FALSE;
    started.push_back(job);
    return TRUE;
  }
};

// Fails every write that goes past `bytes` while it lives.
class CFileSizeLimit {
 public:
  explicit CFileSizeLimit(rlim_t bytes) {
    m_Signal = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &m_Old);
    rlimit lower = m_Old;
    lower.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~CFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_Old);
    std::signal(SIGXFSZ, m_Signal);
  }

 private:
  rlimit m_Old{};
  void (*m_Signal)(int) = nullptr;
};

// Refuses every thread.
class CRefusingStarter : public CThreadStarter {
 public:
  int asked = 0;
  BOOL Start(std::function<void()>) override {
    ++asked;
    return FALSE;
  }
};

class CTestRunHost : public CRunHost {
 public:
  CTargetRef frame;
  CThreadStarter* starter = nullptr;  // null: the default
  std::string probes[2] = {"http://127.0.0.1:9/first", "http://127.0.0.2:9/second"};
  int retrievedCount = 0;

  CTargetRef GetMainFrame() override { return frame; }
  CByteString GetProbeAddress(int which) override { return CByteString(probes[which == 0 ? 0 : 1].c_str()); }
  void CountRetrievedFile() override { ++retrievedCount; }
  CThreadStarter* GetScanStarter() override { return starter ? starter : CRunHost::GetScanStarter(); }
};

// Records the notices and reports in a temporary stream.
class CRecordingNoticeContext : public CNoticeContext {};

class JobsFixture : public DocFixture {
 protected:
  CMessageLoop loop;
  CFunctionTarget frame{loop};
  CTestRunHost host;
  CKeepingFetchManager manager;
  CRecordingNoticeContext noticeContext;
  std::FILE* noticeStream = std::tmpfile();
  std::unique_ptr<CNoticeService> notices = std::make_unique<CNoticeService>(noticeContext, noticeStream);
  std::vector<UINT> commands;  // WM_COMMAND ids posted to the main frame

  JobsFixture() {
    host.frame = frame.GetHandle();
    SetRunHost(&host);
    frame.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      switch (message) {
        case WM_SCAN_LINK:
        case WM_SCAN_LINKS:
        case WM_SCAN_DONE:
          return DispatchWorkerMessage(doc, message, wParam, lParam);
        case WM_COMMAND:
          commands.push_back(static_cast<UINT>(wParam));
          return 0;
        default:
          return 0;
      }
    });
  }
  ~JobsFixture() override {
    loop.WaitForWorkers();
    notices.reset();
    std::fclose(noticeStream);
    SetRunHost(nullptr);
  }

  // Handles what was posted to the main frame.
  void Pump() { loop.PumpPending(); }
  // Waits, serving the frame, until no page scan is pending.
  void WaitForScans() {
    ASSERT_TRUE(loop.PumpUntil([this] { return doc.PendingScans == 0 && loop.LiveWorkers() == 0; }, 10000));
    doc.FinishPendingSaves();
  }
  // Everything the notice service showed.
  std::string NoticeText() {
    std::fflush(noticeStream);
    std::rewind(noticeStream);
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, noticeStream)) > 0;) text.append(buffer, n);
    return text;
  }

  // A finished job for the entry (or a special id) as a worker would leave it.
  std::unique_ptr<CFetchJob> MakeJob(LONG requestId, const char* url, WORD status,
                                     const std::string& body = "", const std::string& headers = "") {
    CFetchRequest request;
    request.Url = CUrlParts(url, g_DefaultUrl);
    request.RequestId = requestId;
    request.NotifyWindow = frame.GetHandle();
    auto job = std::make_unique<CFetchJob>(nullptr, request);
    job->Status = status;
    job->Body.Assign(body.data(), static_cast<UINT>(body.size()));
    job->Body.Terminate();
    job->HeaderBlock.Assign(headers.data(), static_cast<UINT>(headers.size()));
    job->Received = static_cast<DWORD>(body.size());
    job->RequestTime = CTimeStamp(2000000);
    return job;
  }
  // The entry's job finished as it would for its own address.
  std::unique_ptr<CFetchJob> JobFor(int entry, WORD status, const std::string& body = "",
                                    const std::string& headers = "") {
    return MakeJob(entry, At(entry).GetUrl().c_str(), status, body, headers);
  }
  // The job taken in, and the file it saved written.
  BOOL Done(CFetchJob& job) {
    const BOOL taken = doc.OnFetchJobDone(&job);
    doc.FinishPendingSaves();
    return taken;
  }

  std::string ProjectFolder() { return std::string(doc.GetProjectFolder().c_str()); }
  // The entry's file in the project folder, "" when it is not there.
  std::string SavedText(int entry) {
    doc.FinishPendingSaves();
    CByteString path;
    At(entry).GetLocalPath(path);
    return ReadFileText(path.c_str());
  }
};
