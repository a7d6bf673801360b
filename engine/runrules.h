// The run commands and the rules that do not need a project: which command
// is enabled and checked in which run state, the run status text, and the
// small tests of the engine step (thread count, per-server delay, the time
// limit, the due times, the image-map probe grid) and the extra header lines
// of a request. The project document applies them (engine/runcontrol.cpp,
// engine/enginestep.cpp).
#pragma once

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "platform/types.h"
#include "resources/ids.h"

// ---- run state ----------------------------------------------------------------

// What the command rules and the status text read of a run.
struct CRunFlags {
  BOOL Running = FALSE;
  BOOL Paused = FALSE;
  BOOL Stopping = FALSE;
  BOOL Aborting = FALSE;
  BOOL UserAbort = FALSE;
  BOOL Sequential = FALSE;
  BOOL UpdatePhase = FALSE;
  BOOL HasStartingAddresses = FALSE;
  BOOL DepthFirst = FALSE;
};

// "Idle" while not running, else by precedence "Aborting", "Stopping",
// "Paused", "Updating", "Running".
const char* GetRunStatusText(const CRunFlags& run);

// The state of a menu command or button.
struct CCommandState {
  BOOL Enabled = FALSE;
  BOOL Checked = FALSE;
};

// The enable and check rules of the six run commands; FALSE (and `state`
// untouched) for any other id.
BOOL GetRunCommandState(UINT id, const CRunFlags& run, CCommandState& state);

// ---- engine step ----------------------------------------------------------------

// The project's thread count as the dispatch gate uses it: 1..10.
LONG ClampThreadCount(DWORD threadCount);

// The load and pending-scan part of the dispatch gate: TRUE when another
// request may go out.
BOOL HasDispatchRoom(LONG load, DWORD threadCount, LONG pendingScans);

enum class DelayDecision : BYTE {
  Dispatch,     // no delay applies, or it is over
  Wait,         // the item stays queued for now
  WaitAndShow,  // as Wait, and the status line says so (waited over 2 s)
};

// The per-server delay: it applies when the chosen item's server is the one
// requested last and either two or more entry jobs are busy or the project
// delays all servers; it lasts delaySeconds from the last request.
// elapsedMs is the tick count since that request (unsigned difference).
DelayDecision DecideRequestDelay(BOOL sameServer, LONG load, BOOL delayAllServers, DWORD elapsedMs,
                                 DWORD delaySeconds);

// The run's time limit: TRUE when limitMinutes is not 0 and the whole
// minutes from start to now (truncated) reach it.
BOOL IsTimeLimitReached(CTimeStamp now, CTimeStamp start, DWORD limitMinutes);
// Auto-save: now is later than the last save and more than intervalSeconds
// have passed (unsigned); never with an interval of 0.
BOOL IsAutoSaveDue(CTimeStamp now, CTimeStamp last, DWORD intervalSeconds);
// The time-out and free-space sweep: more than 60 seconds since the last.
BOOL IsSweepDue(CTimeStamp now, CTimeStamp last);
inline constexpr int kSweepSeconds = 60;
// The free-space limit: a minimum of 0 MB is none.
BOOL IsBelowFreeSpaceMinimum(std::uint64_t freeBytes, DWORD minimumMB);

// ---- image-map probes ----------------------------------------------------------

// The grid covers a 640 x 480 picture whatever the map's size.
inline constexpr LONG kProbeWidth = 640;
inline constexpr LONG kProbeHeight = 480;

// Where the probes of one map stand: the next point to send (both 0 when
// none is left to send), the answers still awaited and the map's entry.
struct CProbeCursor {
  LONG X = 0;
  LONG Y = 0;
  LONG Left = 0;
  LONG Map = -1;
};

// The grid's columns and rows for a step (640 / step by 480 / step).
LONG ProbeColumns(LONG step);
LONG ProbeRows(LONG step);
// Starts the probes of the map: the first point (step / 2, step / 2) and
// every grid cell's answer awaited. FALSE, changing nothing, for a step
// below 2, which only a damaged project holds: such a map has no grid.
BOOL StartMapProbes(CProbeCursor& probes, LONG step, LONG map);
// The grid cell of the point the cursor stands on.
LONG ProbeColumn(const CProbeCursor& probes, LONG step);
LONG ProbeRow(const CProbeCursor& probes, LONG step);
// After a probe went out: the next point, row by row; past the last point
// X and Y become 0 and Map -1 (the answers are still awaited).
void AdvanceMapProbe(CProbeCursor& probes, LONG step);
// Back to idle (Start, Stop, Abort).
void ResetMapProbes(CProbeCursor& probes);

// ---- request header lines --------------------------------------------------------

// The extra header lines of a request: the project's text with "$URL",
// "$FILE" and "$HOST" replaced by the address's text, file part and host,
// then, unless the project's text already has a Cookie line (any case), a
// CR LF and "Cookie: " with the cookie text when it is not empty.
// The substituted values and the cookie text lose any CR, LF and NUL, so
// what an address or a server brings in can never add a header line, and
// inserted text is never searched again for the markers.
CByteString BuildExtraHeaderLines(const CByteString& projectLines, const CByteString& cookieText,
                                  const CByteString& url, const CByteString& file, const CByteString& host);
