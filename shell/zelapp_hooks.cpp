// The engine hooks of the application: each hands its message or command to
// the project document's operation named beside its declaration in
// shell/zelapp.h.
#include "engine/engineidle.h"
#include "engine/relink.h"
#include "engine/runrules.h"
#include "model/zeldoc.h"
#include "network/fetchjob.h"
#include "scanning/foundlink.h"
#include "scanning/localname.h"
#include "shell/exitstatus.h"
#include "shell/mainfrm.h"
#include "shell/windowless.h"
#include "shell/zelapp.h"

// Passes the application's virtual hooks on to the project document and a few free functions, so
// that a test can replace a single hook. A frame command is tried as the interrupt first, then as
// a run command, then as any other document command. The Starts noted on that path fill the run
// record from which the exit status is later worked out.
BOOL CZelApp::EngineStep(CZelDoc& doc) { return RunEngineIdle(&doc); }

BOOL CZelApp::OnFrameCommand(UINT id) {
  if (id == kCommandInterrupt) {
    OnInterrupt(*this);
    return TRUE;
  }
  CZelDoc* doc = m_pDoc.get();
  if (!doc) return FALSE;
  // Read before the command runs, since a Start changes it: NoteStart needs the state from both
  // sides of the command.
  const BOOL wasRunning = doc->Running ? TRUE : FALSE;
  if (doc->OnRunCommand(id)) {
    if (id == ID_PROJECT_START || id == ID_PROJECT_RUNSEQUENTIALLY)
      NoteStart(m_RunRecord, wasRunning, doc->Running);
    return TRUE;
  }
  return doc->OnDocumentCommand(id);
}

void CZelApp::AbortAndEndRun(CZelDoc& doc) {
  doc.OnProjectAbort();
  doc.EndRun();
}

void CZelApp::AddStartingAddressUrl(CZelDoc& doc, const CByteString& url) {
  doc.AddStartingAddressUrl(url.GetText());
}

int CZelApp::GetRunExitStatus(CZelDoc& doc) {
  return GetExitStatusOfRuns(m_RunRecord, doc.Running, m_pNotices->GetScheduledRunResult().Result,
                             doc.LastSaveFailed || doc.RunUnsaved != 0 ? TRUE : FALSE);
}

void CZelApp::EndRunAfterFailedLoad(CZelDoc& doc) { doc.EndRun(); }

DWORD CZelApp::LocalNameCrc(const CUrlEntry& entry) { return GetLocalNameCrc(entry); }

void CZelApp::InstallBrowserMenu() {}

void CZelApp::RemoveBrowserMenu() {}
