/*
 * Answers the engine's questions about the program by reading the application object anew at each
 * call, so a changed setting or a vanished window shows in the next answer. Methods that need the
 * main frame fetch it first and, without one, give a neutral answer or do nothing. DialUp is the
 * one path that makes a connection, and ReestablishConnection goes through it too.
 */
#include "shell/apprunhost.h"

#include <algorithm>

#include "dialogs/connectingdlg.h"
#include "dialogs/connectionsdlg.h"
#include "engine/jobdone.h"
#include "model/zeldoc.h"
#include "network/dialup.h"
#include "shell/mainfrm.h"
#include "shell/settings.h"
#include "shell/zelapp.h"

CTargetRef CAppRunHost::GetMainFrame() {
  CMainFrame* frame = m_App.GetMainFrame();
  // The frame object can be there without its window, so both are checked before the handle is
  // taken; otherwise the target is empty.
  return frame && frame->Exists() ? frame->GetHandle() : CTargetRef();
}

void CAppRunHost::SetRunStatusPane(const char* text) {
  if (CMainFrame* frame = m_App.GetMainFrame()) frame->SetPaneText(1, text);
}

CByteString CAppRunHost::GetSlotText(LONG slot) {
  CMainFrame* frame = m_App.GetMainFrame();
  return frame ? frame->GetSlotText(static_cast<int>(slot)) : CByteString("Idle");
}

void CAppRunHost::TrackThreadMenu(LONG slot, const CByteString& text) {
  CMainFrame* frame = m_App.GetMainFrame();
  if (frame && frame->GetView()) frame->GetView()->TrackThreadMenu(static_cast<int>(slot), text);
}

DWORD CAppRunHost::GetFreeSpaceMinimumMB() { return m_App.User.FreeSpace; }

BOOL CAppRunHost::UsesDialup() { return g_RasAvailable && m_App.Dialer.Use ? TRUE : FALSE; }

BOOL CAppRunHost::DialUp() {
  if (!g_RasAvailable) return FALSE;
  const CDialerOptions& d = m_App.Dialer;
  if (DialupIsConnected(d.Entry.c_str())) return TRUE;
  // A count from a settings file written elsewhere may lie outside the
  // dialog's range, and the first try is added to it.
  const int retries = static_cast<int>(std::clamp<LONG>(d.Retries, 0, kDialRetriesMax));
  // Retries counts the tries after the first: 0 gives one try, and -2 is held at 0 and gives one
  // as well.
  CConnectingDlg dialog(d.Entry, retries + 1, d.Account, d.Password, d.Number, d.DisconnectAll);
  return dialog.Run() == CConnectingDlg::kConnected ? TRUE : FALSE;
}

BOOL CAppRunHost::LineNeedsReconnect() {
  // The line itself is asked last, so nothing is queried when dial-up is absent or reconnecting is
  // switched off.
  return g_RasAvailable && m_App.Dialer.AutoReconnect && !DialupIsConnected(m_App.Dialer.Entry.c_str());
}

// A line that has come back by itself counts as success here, with no dialog.
BOOL CAppRunHost::ReestablishConnection() { return DialUp(); }

void CAppRunHost::ClearDatabase(CZelDoc& doc) { doc.ClearDatabase(); }

CByteString CAppRunHost::GetProbeAddress(int which) {
  // Every value but 0 picks the second probe, which keeps the index inside both tables.
  const int i = which == 0 ? 0 : 1;
  return GetProfileString(kProbeAddressSection, kProbeAddressValues[i], kDefaultProbeAddresses[i]);
}

void CAppRunHost::CountRetrievedFile() { ++m_App.User.Retrieved; }

BOOL CAppRunHost::SetRerunTimer(UINT milliseconds) {
  CMainFrame* frame = m_App.GetMainFrame();
  return frame && frame->Exists() ? frame->SetTimer(kRerunTimerId, milliseconds) : FALSE;
}

CHangUpSettings CAppRunHost::GetHangUpSettings() {
  CHangUpSettings s;
  s.AutoDisconnect = static_cast<DWORD>(m_App.Dialer.AutoDisconnect);
  // Nobody is asked in an unattended run: the setting stands.
  s.ConfirmDisconnect = m_App.Dialer.ConfirmDisconnect && !m_App.CmdInfo.ExitWhenDone ? TRUE : FALSE;
  s.UseEntry = m_App.Dialer.Use ? TRUE : FALSE;
  s.Entry = m_App.Dialer.Entry;
  return s;
}

BOOL CAppRunHost::GetRelinkSwitch() { return m_App.CmdInfo.Relink ? TRUE : FALSE; }
