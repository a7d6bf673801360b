// The end of a run (CZelDoc::EndRun, engine/endrun.cpp) and what it needs of
// the program around the document beyond the run host (engine/runhost.h):
// the toolbar, timer 2 of the main frame, the dial-up settings, the l switch
// and closing the program. Its rules are in engine/endrules.h.
//
// User-interface thread only.
#pragma once

#include "engine/endrules.h"
#include "foundation/bytestring.h"
#include "platform/types.h"

// ---- what the end of a run needs of the program --------------------------------------

// The user's dial-up hang-up settings (section Dialer).
struct CHangUpSettings {
  DWORD AutoDisconnect = 0;  // 1: disconnect when a project completes or stops
  BOOL ConfirmDisconnect = FALSE;
  BOOL UseEntry = FALSE;  // the user's own connection is in use
  CByteString Entry;      // its name
};

class CEndRunHost {
 public:
  virtual ~CEndRunHost() = default;

  // The toolbar's Start, Pause, Abort and Stop buttons to the plain enabled
  // state (the next update pass sets their real states).
  virtual void ResetRunButtons() {}
  // Timer 2 of the main frame, which posts Project > Start when it fires;
  // FALSE when it cannot be set.
  virtual BOOL SetRerunTimer(UINT /*milliseconds*/) { return FALSE; }
  virtual CHangUpSettings GetHangUpSettings() { return CHangUpSettings(); }
  // The program was started with the l switch.
  virtual BOOL GetRelinkSwitch() { return FALSE; }
  // Closes the program after its work is done: WM_CLOSE to the main frame;
  // with no main frame to take it, the calling thread's loop is told to quit.
  virtual void CloseProgram();
};

// The host in force: the one set, else a process-wide default.
CEndRunHost& GetEndRunHost();
// Not owned; null goes back to the default.
void SetEndRunHost(CEndRunHost* host);

// Sets a flag for its lifetime: the guard of an operation that pumps
// messages and must not run inside itself.
class CBusyFlag {
 public:
  explicit CBusyFlag(BYTE& flag) : m_Flag(flag) { m_Flag = 1; }
  ~CBusyFlag() { m_Flag = 0; }
  CBusyFlag(const CBusyFlag&) = delete;
  CBusyFlag& operator=(const CBusyFlag&) = delete;

 private:
  BYTE& m_Flag;
};

// Whether an end of run is in progress (it pumps messages meanwhile).
BOOL IsRunEnding();

class CZelDoc;

// The spill folder: the project folder followed by "ncptmp", where fetch
// jobs keep large bodies and saves name new copies before they replace the
// old ones; empty without a project folder. The end of a run deletes it
// with everything in it.
CByteString GetSpillFolder(const CZelDoc& doc);
void DeleteSpillFolder(CZelDoc& doc);

// The message that makes the idle passes of the loop start again.
inline constexpr UINT kKickIdleMessage = 0x036A;
