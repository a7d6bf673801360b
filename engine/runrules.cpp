/*
 * Decides from plain values what a run may do next, so the rules can be applied without a project
 * at hand. The command and status rules read a CRunFlags snapshot, and the dispatch, delay and
 * due-time tests take loads and times as arguments. The probe functions share a cursor kept by the
 * caller: StartMapProbes sets it up, AdvanceMapProbe moves it after each point sent, and
 * ResetMapProbes idles it. The last part builds a request's extra header lines.
 */
#include "engine/runrules.h"

#include <algorithm>
#include <cstdint>

#include "model/propertytable.h"

const char* GetRunStatusText(const CRunFlags& run) {
  if (!run.Running) return "Idle";
  if (run.Aborting) return "Aborting";
  if (run.Stopping) return "Stopping";
  if (run.Paused) return "Paused";
  if (run.UpdatePhase) return "Updating";
  return "Running";
}

BOOL GetRunCommandState(UINT id, const CRunFlags& run, CCommandState& state) {
  const BOOL canStart = !run.Running && run.HasStartingAddresses;
  // Pause and Stop need a run that is not yet ending, whereas Abort below stays available while
  // stopping, so a slow Stop can be cut short.
  const BOOL steering = run.Running && !run.Aborting && !run.Stopping;
  switch (id) {
    case ID_PROJECT_START:
      state = {canStart, run.Running};
      return TRUE;
    case ID_PROJECT_PAUSE:
      state = {steering, run.Paused};
      return TRUE;
    case ID_PROJECT_STOP:
      state = {steering, run.Stopping && !run.UserAbort};
      return TRUE;
    case ID_PROJECT_ABORT:
      state = {run.Running && !run.Aborting, run.UserAbort};
      return TRUE;
    case ID_PROJECT_RUNSEQUENTIALLY:
      state = {canStart, run.Running && run.Sequential};
      return TRUE;
    case ID_PROJECT_DEPTHFIRST:
      state = {TRUE, run.DepthFirst};
      return TRUE;
    default:
      return FALSE;
  }
}

LONG ClampThreadCount(DWORD threadCount) { return PropertyRange::ThreadCount.Clamp<LONG>(threadCount); }

BOOL HasDispatchRoom(LONG load, DWORD threadCount, LONG pendingScans) {
  // The load must be below the clamped count: a stored 0 still lets one request out, and a stored
  // 50 counts as 10. Eight pending scans hold back dispatch whatever the load.
  return load < ClampThreadCount(threadCount) && pendingScans < 8;
}

DelayDecision DecideRequestDelay(BOOL sameServer, LONG load, BOOL delayAllServers, DWORD elapsedMs,
                                 DWORD delaySeconds) {
  if (!sameServer || (load < 2 && !delayAllServers)) return DelayDecision::Dispatch;
  // Widened before multiplying, as a large delay in seconds times 1000 would overflow 32 bits.
  if (static_cast<std::uint64_t>(elapsedMs) >= static_cast<std::uint64_t>(delaySeconds) * 1000)
    return DelayDecision::Dispatch;
  return elapsedMs > 2000 ? DelayDecision::WaitAndShow : DelayDecision::Wait;
}

BOOL IsTimeLimitReached(CTimeStamp now, CTimeStamp start, DWORD limitMinutes) {
  if (limitMinutes == 0) return FALSE;
  const std::int64_t seconds = static_cast<std::int64_t>(now.GetTime()) - start.GetTime();
  if (seconds < 0) return FALSE;
  // Whole minutes only: with a limit of 5, 299 seconds give 4 and the run goes on, 300 give 5 and
  // it ends.
  return seconds / 60 >= static_cast<std::int64_t>(limitMinutes);
}

BOOL IsAutoSaveDue(CTimeStamp now, CTimeStamp last, DWORD intervalSeconds) {
  // A clock set back must leave here, since the negative difference would turn into a huge
  // unsigned number below and count as due.
  if (intervalSeconds == 0 || now.GetTime() <= last.GetTime()) return FALSE;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(now.GetTime()) - last.GetTime()) >
         intervalSeconds;
}

BOOL IsSweepDue(CTimeStamp now, CTimeStamp last) {
  return static_cast<std::int64_t>(now.GetTime()) - last.GetTime() > kSweepSeconds;
}

BOOL IsBelowFreeSpaceMinimum(std::uint64_t freeBytes, DWORD minimumMB) {
  return minimumMB != 0 && freeBytes < static_cast<std::uint64_t>(minimumMB) * 1048576u;
}

// ---- image-map probes ----------------------------------------------------------

LONG ProbeColumns(LONG step) { return step < 1 ? 0 : kProbeWidth / step; }
LONG ProbeRows(LONG step) { return step < 1 ? 0 : kProbeHeight / step; }

BOOL StartMapProbes(CProbeCursor& probes, LONG step, LONG map) {
  // A step of 1 would put the first point at 0, which means "nothing to
  // send", while every cell's answer stayed awaited for ever.
  if (step < 2) return FALSE;
  probes.X = step / 2;
  probes.Y = step / 2;
  probes.Map = map;
  // For a step of 30 this is 640 / 30 = 21 columns by 480 / 30 = 16 rows, 336 answers.
  probes.Left = ProbeColumns(step) * ProbeRows(step);
  return TRUE;
}

LONG ProbeColumn(const CProbeCursor& probes, LONG step) {
  return step < 1 ? 0 : (probes.X - step / 2) / step;
}
LONG ProbeRow(const CProbeCursor& probes, LONG step) { return step < 1 ? 0 : (probes.Y - step / 2) / step; }

void AdvanceMapProbe(CProbeCursor& probes, LONG step) {
  // 64 bits: a damaged step near the top of its field must not wrap.
  std::int64_t x = static_cast<std::int64_t>(probes.X) + step;
  std::int64_t y = probes.Y;
  // A point counts only if its half step still fits the picture. With a step of 30, x runs from 15
  // to 615; 645 would pass the edge, so the next row starts at 15.
  if (x + step / 2 > kProbeWidth) {
    x = step / 2;
    y += step;
    if (y + step / 2 > kProbeHeight) {
      probes.X = probes.Y = 0;
      probes.Map = -1;
      return;
    }
  }
  probes.X = static_cast<LONG>(x);
  probes.Y = static_cast<LONG>(y);
}

void ResetMapProbes(CProbeCursor& probes) { probes = CProbeCursor{}; }

// ---- request header lines --------------------------------------------------------

namespace {

void AppendHeaderValue(CByteString& out, const CByteString& value) {
  for (UINT i = 0; i < value.GetSize(); ++i) {
    // Dropping line ends keeps a value on its own line: "a\r\nX: 1" goes out as "aX: 1".
    const char c = value[i];
    if (c != '\r' && c != '\n' && c != '\0') out.AppendChar(c);
  }
}

}  // namespace

CByteString BuildExtraHeaderLines(const CByteString& projectLines, const CByteString& cookieText,
                                  const CByteString& url, const CByteString& file, const CByteString& host) {
  CByteString out;
  struct Marker {
    const char* Text;
    UINT Length;
    const CByteString* Value;
  };
  const Marker markers[] = {{"$URL", 4, &url}, {"$FILE", 5, &file}, {"$HOST", 5, &host}};
  const UINT size = projectLines.GetSize();
  for (UINT i = 0; i < size;) {
    const Marker* hit = nullptr;
    if (projectLines[i] == '$') {
      for (const Marker& m : markers) {
        // The length is checked first, so a marker cut off at the end of the text is copied as it
        // stands and nothing is read past the end.
        if (size - i >= m.Length && std::equal(m.Text, m.Text + m.Length, projectLines.PtrAt(i))) {
          hit = &m;
          break;
        }
      }
    }
    if (hit) {
      AppendHeaderValue(out, *hit->Value);
      i += hit->Length;
    } else {
      out.AppendChar(projectLines[i++]);
    }
  }
  // Searches the project's text and not the built one, so "Cookie:" inside a substituted address
  // does not suppress the cookies.
  if (!cookieText.IsEmpty() && projectLines.FindNoCase("Cookie:") < 0) {
    out += "\r\nCookie: ";
    AppendHeaderValue(out, cookieText);
  }
  return out;
}
