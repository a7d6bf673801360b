// The rules of the end of a run that need no running program: the final
// message of a run, the restart notice, and the levels and lines of the
// session report.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "foundation/bytestring.h"
#include "platform/types.h"

class CUrlTable;
class CUrlEntry;

// ---- the final message ---------------------------------------------------------

// What the final message of a run is chosen from.
struct CRunEndFacts {
  BOOL UserAbort = FALSE;
  BOOL Stopping = FALSE;
  BOOL AwaitingFirstRequest = FALSE;  // no request of the run ever got through
  BOOL DatabaseFull = FALSE;          // the URL table reached its limit of addresses
  BOOL UsesProxy = FALSE;             // the fetch manager uses a proxy
  DWORD RunRequested = 0;
  DWORD RunReceived = 0;
  DWORD PagesRead = 0;  // the project's pages read in all its runs
  BOOL StopTimeLimit = FALSE;
  BOOL StopLineLost = FALSE;
  BOOL StopFreeSpace = FALSE;
  DWORD RunTimeLimit = 0;        // minutes
  DWORD FreeSpaceMinimumMB = 0;  // the user's free-space minimum
};

struct CRunEndMessage {
  CByteString Text;
  BOOL Statistics = FALSE;  // the run's counts are appended
  DWORD Error = 0;          // the scheduled-run error code
};

// The first message that applies: an abort or stop by the user; the first
// request never got through; the database is full; a limit's stop reason
// (time limit, lost line, free space); nothing requested (three texts, by
// the proxy and by whether the project ever read a page); nothing received;
// else "Project Completed:". A limit that ended the run is named even when
// the run requested or received nothing before it struck.
CRunEndMessage ChooseRunEndMessage(const CRunEndFacts& facts);

// "Project Completed:  Restarting in %s seconds." with the delay.
CByteString GetRestartText(DWORD seconds);

// ---- the session report ----------------------------------------------------------

// The level of every entry of the table, in table order: 0 for a root or an
// entry that leaves its boundary, else the parent's level (-1 while the
// parent is not computed yet: a later entry, a missing one) plus one, with
// nothing added for a frame, below a redirect or a script, and for a meta
// refresh of a root. Uses the current database (the table's entries).
void ComputeReportLevels(const CUrlTable& table, std::vector<LONG>& levels);

// The line of one entry: twelve fields separated by TAB, ending in CR LF
// (see WriteSessionReport for the fields). A TAB, CR or LF inside a text
// field is written as %09, %0D or %0A, so every entry stays one line of
// twelve fields whatever a server sent. level is the entry's report level.
CByteString FormatReportLine(UINT number, CUrlEntry& entry, LONG level);

// The report's date form, in local time; empty for 0.
CByteString FormatReportDate(LONG seconds);
