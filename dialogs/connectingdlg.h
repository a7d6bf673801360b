// The Connecting dialog: dials a phone-book entry of the dial-up service,
// shows the progress the service reports, redials after a failure while
// tries are left, and says whether the line came up.
//
// Run shows it through the dialog runner and returns kConnected or kFailed;
// while it is open the runner's modal pump serves the thread's messages (the
// service's progress reports among them) but runs no idle pass, so no engine
// step happens during a dial. A failed attempt hangs the entry up and waits
// 3 seconds on the redial timer before the next; with n tries the entry is
// dialled at most n times (0 counts as 1). Cancel hangs the entry up at once
// and ends the dial as failed. The result never changes once the dial has
// ended; reports that arrive later are dropped.
//
// Without a window (the headless runner) nothing is dialled and Run answers
// kFailed. User-interface thread only.
#pragma once

#include <memory>

#include "dialogs/dialog.h"
#include "foundation/bytestring.h"
#include "platform/types.h"
#include "resources/ids.h"

inline constexpr UINT kRedialTimerId = 1;
inline constexpr UINT kRedialDelayMs = 3000;

inline constexpr const char* kDialVerifyingText = "Verifying username and password...";
inline constexpr const char* kDialFailedText = "Connection failed.";
inline constexpr const char* kDialHangingUpText = "Hanging up...";
inline constexpr const char* kDialOpeningPortText = "Opening port...";
inline constexpr const char* kDialDialingText = "Dialing...";
inline constexpr const char* kDialLogonText = "Logging on to network...";
inline constexpr const char* kDialConnectedText = "Connected.";

// The timer a failed attempt waits on: the dialog's own window timer unless
// a test brings its clock. Once elapseMs has passed it calls the dialog's
// OnTimer(id), again each period until killed.
class CRedialTimer {
 public:
  virtual ~CRedialTimer() = default;
  // FALSE when the timer cannot be set.
  virtual BOOL Set(UINT id, UINT elapseMs) = 0;
  virtual void Kill(UINT id) = 0;
};

class CConnectingDlg : public CDialog {
 public:
  enum : int { kConnected = 1, kFailed = 2, kDialling = 3 };

  // Looks the entry's index up in the phone book (-1 when it is not there).
  CConnectingDlg(const CByteString& entry, int tries, const CByteString& account, const CByteString& password,
                 const CByteString& number, BYTE disconnectOthers);
  ~CConnectingDlg() override;
  CConnectingDlg(const CConnectingDlg&) = delete;
  CConnectingDlg& operator=(const CConnectingDlg&) = delete;

  // Dials until the line is up, the tries are spent or the user cancels.
  int Run();

  CByteString m_strEntry;
  int m_nEntryIndex;
  int m_nTriesLeft;
  CByteString m_strAccount;   // empty: the entry's own
  CByteString m_strPassword;  // empty: the entry's own
  CByteString m_strNumber;    // empty: the entry's own
  BYTE m_bDisconnectOthers;
  CByteString m_strStatus;  // built up for the authentication stage
  int m_nAttempt = 0;       // attempts started
  BYTE m_bHangingUp = 0;
  BYTE m_bCancelled = 0;
  int m_nResult = kDialling;

  // The handlers: the first attempt starts when the dialog opens.
  BOOL OnInitDialog() override;
  void OnCancel() override;
  // A progress report of the service: the connection state and an error
  // code (0 for none).
  void OnRasDialEvent(DWORD state, DWORD error);
  void OnTimer(UINT id);

  // A test's clock in place of the window timer (not owned; null: the
  // window's).
  void UseRedialTimer(CRedialTimer* timer) { m_pTestTimer = timer; }

 private:
  class CEvents;
  void StartAttempt();
  void Finish(int result);
  void ShowStatus(const char* text);
  CRedialTimer* Timer();

  std::unique_ptr<CEvents> m_pEvents;
  CRedialTimer* m_pTestTimer = nullptr;
};

// The caption of the n-th attempt (from 1): "Connecting to Work..." first,
// "Connecting to Work (2nd try)" after.
CByteString ConnectingCaption(const CByteString& entry, int attempt);
