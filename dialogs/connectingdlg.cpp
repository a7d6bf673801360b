/*
 * Runs a dial as a small state machine whose state is m_nResult: kDialling until Finish sets the
 * outcome. Opening the dialog starts the first attempt; from then on the service's reports and the
 * redial timer arrive at CEvents, which passes them to OnRasDialEvent and OnTimer. A failed
 * attempt hangs up and arms the timer, and the timer starts the next attempt while tries remain.
 * The outcomes all go through Finish, which stops the timer, closes the event target and ends the
 * window.
 */
#include "dialogs/connectingdlg.h"

#include "foundation/services.h"
#include "network/dialup.h"
#include "platform/messages.h"

// The service reports to this target; its timer is the redial timer.
class CConnectingDlg::CEvents : public CMessageTarget, public CRedialTimer {
 public:
  explicit CEvents(CConnectingDlg& dialog) : m_Dialog(dialog) {}
  ~CEvents() override { Close(); }

  BOOL Set(UINT id, UINT elapseMs) override { return SetTimer(id, elapseMs); }
  void Kill(UINT id) override { KillTimer(id); }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The state travels in wParam and the error code in lParam.
    if (message == WM_RASDIALEVENT)
      m_Dialog.OnRasDialEvent(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
    else if (message == WM_TIMER)
      m_Dialog.OnTimer(static_cast<UINT>(wParam));
    return 0;
  }

 private:
  CConnectingDlg& m_Dialog;
};

CByteString ConnectingCaption(const CByteString& entry, int attempt) {
  if (attempt <= 1) return FormatByteString("Connecting to %s...", entry.GetText());
  return FormatByteString("Connecting to %s (%s%s try)", entry.GetText(), IntToString(attempt).GetText(),
                          OrdinalSuffix(attempt));
}

CConnectingDlg::CConnectingDlg(const CByteString& entry, int tries, const CByteString& account,
                               const CByteString& password, const CByteString& number, BYTE disconnectOthers)
    : CDialog(IDD_CONNECTING),
      m_strEntry(entry),
      m_nEntryIndex(DialupFindEntry(entry.GetText())),
      m_nTriesLeft(tries),
      m_strAccount(account),
      m_strPassword(password),
      m_strNumber(number),
      m_bDisconnectOthers(disconnectOthers) {}

CConnectingDlg::~CConnectingDlg() = default;

int CConnectingDlg::Run() {
  if (m_nTriesLeft < 1) m_nTriesLeft = 1;
  m_bCancelled = 0;
  DoModal();
  // A runner that closed the window without the dialog's word (none at
  // all, without a window) dialled nothing that came up.
  if (m_nResult == kDialling) {
    // Hangs up only if an attempt was started, so a line this dialog did not dial stays up.
    if (m_nAttempt > 0) DialupHangUpEntry(m_nEntryIndex);
    Finish(kFailed);
  }
  return m_nResult;
}

CRedialTimer* CConnectingDlg::Timer() { return m_pTestTimer ? m_pTestTimer : m_pEvents.get(); }

BOOL CConnectingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_nResult != kDialling) return TRUE;
  if (CMessageLoop::Current() == nullptr) {
    // Nothing could hear the service's reports.
    Finish(kFailed);
    return TRUE;
  }
  // The target must exist before StartAttempt, which hands its handle to the service.
  if (!m_pEvents) m_pEvents = std::make_unique<CEvents>(*this);
  StartAttempt();
  return TRUE;
}

void CConnectingDlg::StartAttempt() {
  // Counts the tries left after this one: with 3 tries it reads 2, 1, 0 during the attempts, and a
  // failure at 0 isn't followed by another.
  --m_nTriesLeft;
  switch (DialupDialAsync(m_pEvents->GetHandle(), m_nEntryIndex, m_strAccount.GetText(),
                          m_strPassword.GetText(), m_strNumber.GetText(), m_bDisconnectOthers)) {
    case DialAlreadyConnected:
      Finish(kConnected);
      return;
    case DialStarted:
      break;
    default:
      // A dial that can't even start ends the whole run, whatever tries are left; redials follow
      // only attempts that began.
      Finish(kFailed);
      return;
  }
  ++m_nAttempt;
  // Drops the dots added during an earlier attempt. The text isn't shown until the authentication
  // stage.
  m_strStatus = kDialVerifyingText;
  if (IsWindowOpen()) SetWindowText(ConnectingCaption(m_strEntry, m_nAttempt).GetText());
}

void CConnectingDlg::ShowStatus(const char* text) {
  if (IsWindowOpen()) SetDlgItemText(IDC_CONNECTING_STATUS, text);
}

void CConnectingDlg::OnRasDialEvent(DWORD state, DWORD error) {
  if (m_nResult != kDialling) return;
  // OnCancel raises this flag before it hangs up, so a report arriving before its Finish can't
  // start a redial or count as connected.
  if (m_bHangingUp) {
    ShowStatus(kDialHangingUpText);
    DialupHangUpEntry(m_nEntryIndex);
    Finish(kFailed);
    return;
  }
  if (error != 0 || state == RASCS_Disconnected) {
    ShowStatus(kDialFailedText);
    DialupHangUpEntry(m_nEntryIndex);
    // Returning here keeps the result at kDialling and the window open for the wait. If the timer
    // can't be set, no redial could ever come, so the dial ends as failed.
    if (m_nTriesLeft > 0 && Timer()->Set(kRedialTimerId, kRedialDelayMs)) return;
    Finish(kFailed);
    return;
  }
  switch (state) {
    case RASCS_OpenPort:
      ShowStatus(kDialOpeningPortText);
      break;
    case RASCS_ConnectDevice:
      ShowStatus(kDialDialingText);
      break;
    case RASCS_Authenticate:
      ShowStatus(m_strStatus.GetText());
      break;
    case RASCS_AuthNotify:
      // Each notification adds one dot, which shows the user that authentication is still moving.
      m_strStatus += ".";
      ShowStatus(m_strStatus.GetText());
      break;
    case RASCS_LogonNetwork:
      ShowStatus(kDialLogonText);
      break;
    case RASCS_Connected:
      ShowStatus(kDialConnectedText);
      Finish(kConnected);
      break;
    default:
      break;
  }
}

void CConnectingDlg::OnTimer(UINT id) {
  if (id != kRedialTimerId) return;
  // The timer repeats until killed; left running, it would start another attempt every 3 seconds
  // on top of the current one.
  Timer()->Kill(kRedialTimerId);
  if (m_nResult != kDialling) return;
  StartAttempt();
}

void CConnectingDlg::OnCancel() {
  m_bHangingUp = 1;
  m_bCancelled = 1;
  if (m_nResult != kDialling) return;
  DialupHangUpEntry(m_nEntryIndex);
  Finish(kFailed);
}

void CConnectingDlg::Finish(int result) {
  // Set before anything is closed, so a report or timer call that still gets through sees a
  // finished dial and returns.
  m_nResult = result;
  // There is no target when the dial ends without a window or a message loop, and then no timer
  // was set either.
  if (m_pEvents) {
    // Closed, not destroyed: this may run inside the target's own handler.
    Timer()->Kill(kRedialTimerId);
    m_pEvents->Close();
  }
  if (IsWindowOpen()) EndDialog(result == kConnected ? IDOK : IDCANCEL);
}
