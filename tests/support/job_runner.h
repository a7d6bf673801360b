// Runs fetch jobs to their end for network and end-to-end tests: a message
// loop on the test's thread, a fetch manager, and a notify target that keeps
// what the engine would copy out of each finished job.
//
//   CJobRunner runner;
//   CFetchRequest r = runner.Request("http://127.0.0.1:8080/a.htm");
//   CJobResult got = runner.Run(r);
//   EXPECT_EQ(got.Status, 200);
//
// Header-only, so the shared test library needs no network layer.
#pragma once

#include "network/fetchjob.h"
#include "network/fetchmanager.h"
#include "platform/messages.h"
#include "resources/workermessages.h"

#include <map>
#include <string>

struct CJobResult {
  bool Done = false;  // false when the job did not end within the failsafe
  WORD Status = 0;
  std::string Body;
  std::string HeaderBlock;
  std::string RequestText;
  std::string ContentType;
  std::string SpillFile;
  std::string Redirect;  // the redirect target's text, empty for none
  DWORD ContentLength = 0;
  DWORD Received = 0;
  BOOL NoHeader = FALSE;
  LONG Date = 0;
  LONG RequestTime = 0;
};

class CJobRunner {
 public:
  ~CJobRunner() {
    Manager.StopAll();
    Loop.WaitForWorkers();
  }

  // A request for the address with this runner as its target; the server
  // address is left for the job to resolve (loopback names only).
  CFetchRequest Request(const std::string& url, LONG id = 1) {
    CFetchRequest r;
    r.Url = CUrlParts(url.c_str(), g_DefaultUrl, FALSE);
    r.NotifyWindow = m_Target.GetHandle();
    r.RequestId = id;
    return r;
  }

  // Starts the job and pumps until it has ended.
  CJobResult Run(const CFetchRequest& request, DWORD failsafeMs = 30000) {
    m_Target.Results.erase(request.RequestId);
    if (!Manager.GetFile(request)) return CJobResult();
    Loop.PumpUntil([&] { return m_Target.Results.count(request.RequestId) != 0; }, failsafeMs);
    auto found = m_Target.Results.find(request.RequestId);
    return found == m_Target.Results.end() ? CJobResult() : found->second;
  }

  CMessageLoop Loop;  // first: the target attaches to it
  CFetchManager Manager;

 private:
  class CTarget : public CMessageTarget {
   public:
    std::map<LONG, CJobResult> Results;

   protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message != WM_JOB_DONE) return 0;
      CFetchJob* job = CJobDoneMsg::Unpack(wParam, lParam).Job;
      auto text = [](const CByteString& s) { return std::string(s.PtrAt(0), s.GetSize()); };
      CJobResult r;
      r.Done = true;
      r.Status = job->Status;
      r.Body = text(job->Body);
      r.HeaderBlock = text(job->HeaderBlock);
      r.RequestText = text(job->RequestText);
      r.ContentType = text(job->ContentType);
      r.SpillFile = text(job->SpillFile);
      if (job->RedirectUrl.GetScheme() != UrlScheme::Unknown) r.Redirect = text(job->RedirectUrl.GetUrl());
      r.ContentLength = job->ContentLength;
      r.Received = job->Received;
      r.NoHeader = job->NoHeader;
      r.Date = job->Date.GetTime();
      r.RequestTime = job->RequestTime.GetTime();
      Results[job->RequestId] = r;
      return 0;
    }
  };
  CTarget m_Target;
};
