// The engine hooks of the application. Each stands for one operation of the
// project document that the engine integration supplies (named beside each
// declaration in shell/zelapp.h); until then they do nothing, so a project
// opens but never runs and no worker message reaches it.
#include "model/zeldoc.h"
#include "shell/exitstatus.h"
#include "shell/zelapp.h"

BOOL CZelApp::EngineStep(CZelDoc&) { return FALSE; }

void CZelApp::OnJobPeerAddress(CZelDoc&, CFetchJob*) {}

BYTE CZelApp::OnFetchJobDone(CZelDoc&, CFetchJob*) { return 0; }

BYTE CZelApp::ProcessFoundLink(CZelDoc&, CFoundLink*, LONG*) { return 0; }

void CZelApp::OnPageScanDone(CZelDoc&, CPageScanner*) {}

BOOL CZelApp::OnFrameCommand(UINT) { return FALSE; }

void CZelApp::AbortAndEndRun(CZelDoc&) {}

void CZelApp::AddStartingAddressUrl(CZelDoc& doc, const CByteString& url) { doc.AddStartingAddressUrl(url.GetText()); }

int CZelApp::GetRunExitStatus(CZelDoc&) { return ExitStatus::Completed; }

void CZelApp::EndRunAfterFailedLoad(CZelDoc&) {}

DWORD CZelApp::LocalNameCrc(const CUrlEntry&) { return 0; }

void CZelApp::InstallBrowserMenu() {}

void CZelApp::RemoveBrowserMenu() {}
