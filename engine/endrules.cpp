/*
 * Chooses the closing message of a run and formats the lines of its session report.
 * ChooseRunEndMessage turns the facts of the run into a text and two flags, the first fact that
 * holds deciding. For the report, ComputeReportLevels gives each table entry a level in one pass,
 * and FormatReportLine writes an entry with the level it is handed. Formatting is not free of side
 * effects: following a redirect can change the entry's status, so the order of the steps there
 * matters.
 */
#include "engine/endrules.h"

#include <cstdio>

#include "foundation/files.h"
#include "foundation/services.h"
#include "foundation/timestamp.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"

namespace {

constexpr const char* kCannotConnectText =
    "Project Aborted:  Netcrane QIV cannot connect to the Internet.  If you are on a corporate intranet or "
    "LAN, "
    "make sure that your Proxy settings are correct.  Otherwise, be sure you are using a 32-bit (or "
    "compatible "
    "16-bit) winsock connection, and that your host server is operating properly.  Finally, if you have not "
    "set up "
    "a default dial-up connection, try connecting manually and then rerunning the project.";
// FormatByteString puts a text in place of %s, so numbers pass through UIntToString first.
// Adjacent literals are joined as they stand, so each piece needs its trailing space.
constexpr const char* kDatabaseFullText =
    "Project Stopped:  This project has exceeded the maximum database size of %s URLs.  Try breaking the "
    "project "
    "into smaller pieces to avoid reaching this limit.  Note that the database size includes not only "
    "addresses of "
    "explored and retrieved files, but also ALL other addresses that Netcrane QIV encounters while exploring "
    "the "
    "Internet.";
constexpr const char* kNothingRequestedProxyText =
    "Project Completed:  No files were successfully requested during this session.  You should check your "
    "proxy "
    "settings, and verify that the proxy is available.  Or, the remote server could be down, or the "
    "project's "
    "Starting Address(es) are invalid.";
constexpr const char* kNothingRequestedBeforeText =
    "Project Completed:  No files were successfully requested during this session.  Since this project "
    "appears to "
    "have run successfully in the past, it is likely that the remote server was down.  Alternatively, there "
    "could "
    "be an error in your connection to the Internet, or the project's Starting Address(es) are invalid.";
constexpr const char* kNothingRequestedText =
    "Project Completed:  No files were successfully requested during this session.  It is likely that there "
    "is an "
    "error in your connection to the Internet, or that the project's Starting Address(es) are invalid, or "
    "that the "
    "remote server(s) were down.";
constexpr const char* kNothingReceivedText =
    "Project Completed:  %s files were read, but no new files matching this project's retrieval "
    "specifications "
    "were found, and no old files were updated.";
constexpr const char* kTimeLimitText = "Project Stopped:  The time limit (%s min) was reached.";
constexpr const char* kLineLostText =
    "Project Stopped:  Your Internet connection was severed, and Netcrane QIV could not reconnect it.";
constexpr const char* kFreeSpaceText =
    "Project Stopped:  The free space on your hard drive fell below the requested minimum (%s MB).";

CRunEndMessage Message(CByteString text, BOOL statistics, DWORD error) {
  CRunEndMessage m;
  m.Text = std::move(text);
  m.Statistics = statistics;
  m.Error = error;
  return m;
}

// Report fields hold texts from servers and pages: a TAB, CR or LF there
// would split a field or a line.
void AppendField(CByteString& line, const char* text) {
  // For example, a title holding a TAB between a and b is written as a%09b and stays one field.
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\t':
        line += "%09";
        break;
      case '\r':
        line += "%0D";
        break;
      case '\n':
        line += "%0A";
        break;
      default:
        line.AppendChar(*p);
    }
  }
}

void AppendNumber(CByteString& line, long long value) {
  // The longest long long has 19 digits and a minus sign, 21 bytes with the closing zero, so
  // nothing is cut off.
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lld", value);
  line += buffer;
}

}  // namespace

// ---- the final message ------------------------------------------------------------

CRunEndMessage ChooseRunEndMessage(const CRunEndFacts& f) {
  // The order of these tests is their priority: a run that the user aborted after its database
  // filled up is reported as aborted.
  if (f.UserAbort) return Message("Project Aborted by User:", TRUE, 0);
  if (f.Stopping) return Message("Project Stopped by User:", TRUE, 0);
  if (f.AwaitingFirstRequest) return Message(kCannotConnectText, FALSE, 1);
  if (f.DatabaseFull) return Message(FormatByteString(kDatabaseFullText, "40000000"), TRUE, 0);
  // A limit that struck names itself, whatever the run had got by then.
  if (f.StopTimeLimit)
    return Message(FormatByteString(kTimeLimitText, UIntToString(f.RunTimeLimit).GetText()), TRUE, 0);
  if (f.StopLineLost) return Message(kLineLostText, TRUE, 1);
  if (f.StopFreeSpace)
    return Message(FormatByteString(kFreeSpaceText, UIntToString(f.FreeSpaceMinimumMB).GetText()), TRUE, 0);
  // Nothing stopped the run, yet it requested no file. A proxy in use is named as the likely
  // cause; otherwise a PagesRead other than 0 is taken as a sign that earlier sessions worked.
  if (f.RunRequested == 0) {
    if (f.UsesProxy) return Message(kNothingRequestedProxyText, FALSE, 1);
    if (f.PagesRead != 0) return Message(kNothingRequestedBeforeText, FALSE, 1);
    return Message(kNothingRequestedText, FALSE, 1);
  }
  // Requests were made but brought nothing new, which is no error: with RunRequested 12 the text
  // says that 12 files were read.
  if (f.RunReceived == 0)
    return Message(FormatByteString(kNothingReceivedText, UIntToString(f.RunRequested).GetText()), FALSE, 0);
  return Message("Project Completed:", TRUE, 0);
}

CByteString GetRestartText(DWORD seconds) {
  return FormatByteString("Project Completed:  Restarting in %s seconds.", UIntToString(seconds).GetText());
}

// ---- the session report -----------------------------------------------------------

void ComputeReportLevels(const CUrlTable& table, std::vector<LONG>& levels) {
  const UINT size = table.GetSize();
  levels.assign(size, -1);
  // One pass is enough as long as a parent stands before its children. A link that stands before
  // its parent reads the parent's -1 and gets level 0, as does one whose Parent is out of range.
  for (UINT i = 0; i < size; ++i) {
    const CUrlEntry& e = table[i];
    // A crossing starts again at 0, as it does in CUrlEntry::GetLinkDepth.
    if (e.IsRoot() || e.LeavesBoundary()) {
      levels[i] = 0;
      continue;
    }
    const LONG p = e.Parent;
    const CUrlEntry* parent = p >= 0 && static_cast<UINT>(p) < size ? &table[static_cast<UINT>(p)] : nullptr;
    // Entries not computed yet still hold -1.
    const LONG base = parent ? levels[static_cast<UINT>(p)] : -1;
    // The steps that add nothing are those GetLinkDepth leaves free, so the two must be changed
    // together. A page linked from the start has level 1, a frame in it 1, and a link in that
    // frame 2.
    BOOL add = !e.IsFrame();
    if (parent && (parent->IsRedirect() || parent->IsScript() || (e.IsMetaRefresh() && parent->IsRoot())))
      add = FALSE;
    levels[i] = base + (add ? 1 : 0);
  }
}

CByteString FormatReportDate(LONG seconds) {
  // 0 stands for no date and gives an empty field.
  if (seconds == 0) return CByteString();
  return CTimeStamp(seconds).Format("%m/%d/%Y %H:%M:%S");
}

CByteString FormatReportLine(UINT number, CUrlEntry& e, LONG level) {
  // The final address first: following a looping chain marks the entry 729,
  // and the status written must be the one it then has.
  CByteString final;
  if (e.IsRedirect()) final = e.GetFinalUrlParts().GetUrl();
  const CUrlEntry& parent = *e.GetParent();
  const LONG retrieved = e.Retrieved.GetTime();

  CByteString line;
  // Each line has 12 fields parted by 11 TABs. The TABs are written even when a field is empty, so
  // that later fields keep their place.
  AppendNumber(line, number);
  line.AppendChar('\t');
  AppendNumber(line, e.Status);
  line.AppendChar('\t');
  AppendNumber(line, static_cast<int>(e.LinkKind));
  line.AppendChar('\t');
  line += FormatReportDate(retrieved);
  line.AppendChar('\t');
  // An unknown server date (0) is left empty rather than shown as 1970.
  if (retrieved != 0) line += FormatReportDate(e.Modified.GetTime());
  line.AppendChar('\t');
  AppendField(line, e.GetUrl().GetText());
  line.AppendChar('\t');
  AppendField(line, parent.GetUrl().GetText());
  line.AppendChar('\t');
  // Only a saved copy has a path: asking an unsaved entry for one would
  // give it a local name.
  if (e.HasLocalFile()) {
    CByteString path;
    AppendField(line, DiskPath(e.GetLocalPath(path).GetText()).c_str());
  }
  line.AppendChar('\t');
  // A space stands in for the missing mark, so this field is not left empty.
  line.AppendChar(e.HasFlag(UrlFlag::New) ? 'm' : ' ');
  line.AppendChar('\t');
  if (e.MimeNo != 0) AppendField(line, e.GetMimeType());
  line.AppendChar('\t');
  // A minus sign marks a change of host: level 2 on another host than the parent's is written as
  // -2. A crossing has level 0, which cannot carry a sign, so it is written as -1.
  if (e.LeavesBoundary())
    AppendNumber(line, -1);
  else
    AppendNumber(line, e.HostNo != parent.HostNo ? -static_cast<long long>(level) : level);
  line.AppendChar('\t');
  // Empty unless the entry was a redirect when the line was begun.
  AppendField(line, final.GetText());
  line += "\r\n";
  return line;
}
