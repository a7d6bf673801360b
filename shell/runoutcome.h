// How the runs of an unattended program went, as its exit status
// (shell/exitstatus.h).
//
// The application notes every Start it hands to the document and whether a
// run came of it. When the program ends, the exit status follows from the
// last Start and from the run's one report: every report that ends a run
// begins with "Project Aborted", "Project Stopped" or "Project Completed"
// (a limit that struck first reports in the same words), so the status says
// what the user was told.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

struct CRunRecord {
  int Starts = 0;                // Start commands handed to the document
  int Runs = 0;                  // of them, those that started a run
  BOOL LastStartFailed = FALSE;  // the last Start did not start a run
};

// Notes one Start: wasRunning and nowRunning are the document's Running flag
// before and after it. A Start while a run goes changes nothing.
void NoteStart(CRunRecord& record, BOOL wasRunning, BOOL nowRunning);

// The exit status: CouldNotStart when the last Start started nothing;
// Aborted when a run was still going as the program ended (a quit from
// another instance); else by the run's report; Completed when no Start was
// asked for. Unless nothing could be started, NotSaved takes the place of
// all three when notAllSaved says that files of the run or the project
// itself could not be saved: nothing may report success then.
int GetExitStatusOfRuns(const CRunRecord& record, BOOL stillRunning, const CByteString& report,
                        BOOL notAllSaved = FALSE);
