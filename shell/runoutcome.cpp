#include "shell/runoutcome.h"

#include "shell/exitstatus.h"

void NoteStart(CRunRecord& record, BOOL wasRunning, BOOL nowRunning) {
  if (wasRunning) return;
  ++record.Starts;
  if (nowRunning) ++record.Runs;
  record.LastStartFailed = nowRunning ? FALSE : TRUE;
}

namespace {

int StatusOfRuns(const CRunRecord& record, BOOL stillRunning, const CByteString& report) {
  if (record.Starts == 0) return ExitStatus::Completed;
  if (record.LastStartFailed) return ExitStatus::CouldNotStart;
  if (stillRunning) return ExitStatus::Aborted;
  if (report.StartsWith("Project Aborted")) return ExitStatus::Aborted;
  if (report.StartsWith("Project Stopped")) return ExitStatus::Stopped;
  return ExitStatus::Completed;
}

}  // namespace

int GetExitStatusOfRuns(const CRunRecord& record, BOOL stillRunning, const CByteString& report,
                        BOOL notAllSaved) {
  const int status = StatusOfRuns(record, stillRunning, report);
  return notAllSaved && status != ExitStatus::CouldNotStart ? ExitStatus::NotSaved : status;
}
