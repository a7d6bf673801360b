// The engine's host in the program: what a run and its end need of the
// application around the project document, answered from the main frame
// (its message target, the run-state pane, the slot texts, timer 2), the
// user's settings (the free-space minimum, dial-up and hang-up, the
// connectivity probes, the count of retrieved files) and the command line
// (the l switch).
//
// The application makes one and puts it in force for its lifetime.
// User-interface thread only.
#pragma once

#include "engine/endrun.h"
#include "engine/runhost.h"

class CZelApp;

class CAppRunHost : public CRunHost, public CEndRunHost {
 public:
  explicit CAppRunHost(CZelApp& app) : m_App(app) {}

  CTargetRef GetMainFrame() override;
  void SetRunStatusPane(const char* text) override;
  CByteString GetSlotText(LONG slot) override;
  // The thread bar's menu needs the window; without one nothing is shown.
  void TrackThreadMenu(LONG slot, const CByteString& text) override;
  DWORD GetFreeSpaceMinimumMB() override;
  BOOL UsesDialup() override;
  // A line already up is used as it is; otherwise the Connecting dialog
  // dials the user's entry with the redial tries + 1 (without a window
  // nothing dials and the answer is FALSE).
  BOOL DialUp() override;
  BOOL LineNeedsReconnect() override;
  BOOL ReestablishConnection() override;
  void ClearDatabase(CZelDoc& doc) override;
  // The connectivity probes are settings of the program.
  CByteString GetProbeAddress(int which) override;
  void CountRetrievedFile() override;

  // The toolbar comes with the window: nothing to reset without it.
  void ResetRunButtons() override {}
  BOOL SetRerunTimer(UINT milliseconds) override;
  CHangUpSettings GetHangUpSettings() override;
  BOOL GetRelinkSwitch() override;

 private:
  CZelApp& m_App;
};
