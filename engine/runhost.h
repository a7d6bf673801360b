// What the run needs of the program around the project document: the main
// frame (where fetch jobs report and limits post their commands), the run
// status pane, the thread bar, settings the application keeps, dial-up, the
// disk, and the clock. The shell gives the engine its own host; without one
// (tests, tools) the defaults below answer, and a test puts in fakes.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "platform/messages.h"
#include "platform/types.h"

class CThreadStarter;
class CZelDoc;

// The engine's clocks: the time of day (run start, auto-save, sweeps and the
// time limit), a millisecond tick count that wraps (the per-server delay) and
// the monotonic seconds that fetch jobs stamp their states with (time-outs).
class CEngineClock {
 public:
  virtual ~CEngineClock() = default;
  virtual CTimeStamp Now() const;
  virtual DWORD TickCount() const;
  virtual DWORD MonotonicSeconds() const;
};

class CRunHost {
 public:
  virtual ~CRunHost() = default;

  // The main frame's message target, empty when there is none.
  virtual CTargetRef GetMainFrame() { return {}; }
  // Pane 1 of the status bar: the run state.
  virtual void SetRunStatusPane(const char* /*text*/) {}

  // The thread bar: the text of a slot ("Idle" when free), and its pop-up
  // menu (the text, a separator, "Abort retrieval") shown under the slot's
  // button; choosing Abort retrieval sends ID_THREAD_ABORT to the document.
  virtual CByteString GetSlotText(LONG /*slot*/) { return CByteString("Idle"); }
  virtual void TrackThreadMenu(LONG /*slot*/, const CByteString& /*text*/) {}

  // The user's free-space minimum in megabytes (0: none), and the free bytes
  // of the disk that holds a folder.
  virtual DWORD GetFreeSpaceMinimumMB() { return 0; }
  virtual std::uint64_t GetFreeSpace(const char* folder);

  // Dial-up: whether the remote-access service is there and the user's
  // connection is in use; dialling it; whether the line has dropped while
  // automatic reconnection is on; reconnecting.
  virtual BOOL UsesDialup() { return FALSE; }
  virtual BOOL DialUp() { return FALSE; }
  virtual BOOL LineNeedsReconnect() { return FALSE; }
  virtual BOOL ReestablishConnection() { return FALSE; }

  // Clears the project database without asking (the c switch at Start).
  virtual void ClearDatabase(CZelDoc& /*doc*/) {}

  virtual const CEngineClock& GetClock();

  // The address of connectivity probe 0 or 1, a setting of the program
  // (kProbeAddressValues in engine/jobdone.h; the defaults are
  // kDefaultProbeAddresses there).
  virtual CByteString GetProbeAddress(int which);
  // The user's count of files retrieved over all runs grows by one.
  virtual void CountRetrievedFile() {}
  // Where page scans get their threads; null when none can be had. The
  // default starts them as workers of the calling thread's message loop.
  virtual CThreadStarter* GetScanStarter();
};

// The host in force: the one set, else a process-wide default.
CRunHost& GetRunHost();
// Not owned; null goes back to the default.
void SetRunHost(CRunHost* host);
