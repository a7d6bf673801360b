/*
 * Carries a server's robots.txt from the request to a yes or no for a path. A job that has
 * connected gives its host an address and, if the project obeys robots files, starts a second job
 * for that host's file. The reply is cut down to path prefixes, one per line, and stored under the
 * host; the path test relies on that form. Robots jobs carry a negative id, which keeps them from
 * asking for a robots file in turn.
 */
#include "engine/robots.h"

#include <cstring>

#include "model/zeldoc.h"

namespace {

// The array also holds a terminating NUL, so comparisons use the length 3 and not sizeof, which is
// 4.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// NUL counts as a line end, so no value taken from a body can contain one.
bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Only the text is folded to lower case, so the prefix must be given in lower case or it never
// matches.
bool StartsNoCase(const char* begin, const char* end, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (static_cast<size_t>(end - begin) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = begin[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + ('a' - 'A'));
    if (a != b) return false;
  }
  return true;
}

bool ContainsNoCase(const char* begin, const char* end, const char* word) {
  for (const char* p = begin; p < end; ++p)
    if (StartsNoCase(p, end, word)) return true;
  return false;
}

// Blank lines and comments neither end a run of User-agent lines nor
// belong to a group.
bool IsFiller(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  return begin == end || *begin == '#';
}

// The length of the text once cut back to the end of its last whole line
// within the limit.
UINT ReadableLength(const CByteString& text, UINT start) {
  UINT size = text.GetSize();
  // The start is 0 or 3 and never past the size, so this unsigned subtraction cannot wrap.
  if (size - start <= kRobotsBodyLimit) return size;
  // Steps back until the byte before the end is a line end. A cut that already falls behind a
  // whole line loses nothing, and a first line longer than the limit leaves an empty range.
  UINT end = start + kRobotsBodyLimit;
  while (end > start && !IsLineEnd(text[end - 1])) --end;
  return end;
}

}  // namespace

CFetchRequest MakeRobotsRequest(BYTE scheme, WORD port, const char* host, DWORD serverAddress,
                                const CNotifyWindow& notify) {
  CFetchRequest request;
  request.Url = CUrlParts(scheme, port, host, "/", "robots.txt");
  request.ServerAddress = serverAddress;
  request.NotifyWindow = notify;
  request.Slot = kRobotsSlot;
  request.RequestId = REQ_ROBOTS_TXT;
  return request;
}

void ParseRobotsTxt(CByteString& text) {
  UINT start = text.GetSize() >= 3 && std::memcmp(text.PtrAt(0), kUtf8Mark, 3) == 0 ? 3 : 0;
  UINT size = ReadableLength(text, start);
  CByteString result;
  bool applies = false;
  bool afterAgent = false;  // the last line that counted was a User-agent line
  const char* p = text.PtrAt(start);
  const char* const stop = text.PtrAt(size);
  while (p < stop) {
    const char* begin = p;
    while (p < stop && !IsLineEnd(*p)) ++p;
    const char* end = p;
    // Steps over one line end only. The LF of a CR LF pair then shows up as an empty line, which
    // is skipped below.
    if (p < stop) ++p;
    if (begin == end || IsFiller(begin, end)) continue;
    if (StartsNoCase(begin, end, "user-agent:") || StartsNoCase(begin, end, "user agent:")) {
      bool ours = std::memchr(begin, '*', static_cast<size_t>(end - begin)) ||
                  ContainsNoCase(begin, end, kRobotsToken);
      // The first User-agent line of a run starts afresh, later ones can only add. With '*' and
      // then another robot's name the group still applies; after a rule line the same name alone
      // switches it off.
      applies = afterAgent ? applies || ours : ours;
      afterAgent = true;
      continue;
    }
    // Must come before the test below: an Allow or unknown line ends the run of User-agent lines
    // as well, even in a group that does not apply.
    afterAgent = false;
    constexpr char kDisallow[] = "disallow:";
    if (!applies || !StartsNoCase(begin, end, kDisallow)) continue;
    begin += sizeof(kDisallow) - 1;
    if (const void* hash = std::memchr(begin, '#', static_cast<size_t>(end - begin)))
      end = static_cast<const char*>(hash);
    CByteString value(begin, static_cast<int>(end - begin));
    value.Trim(" \t");
    value.RemoveNonPrintable(FALSE);
    // Removing a control byte can bare a blank the first trim could not reach: a value of "/x", a
    // blank and byte 1 becomes "/x" and a blank.
    value.Trim(" ");
    result.AppendString(value);
    result.AppendChar('\n');
  }
  // The body is not kept beside its exclusions.
  text = std::move(result);
}

BOOL IsPathRobotsExcluded(const CByteString* robotsText, const char* pathAndFile) {
  if (!robotsText || robotsText->IsEmpty() || !pathAndFile) return FALSE;
  const size_t pathLength = std::strlen(pathAndFile);
  const char* p = robotsText->PtrAt(0);
  const char* const stop = robotsText->PtrAt(robotsText->GetSize());
  while (p < stop) {
    const char* begin = p;
    while (p < stop && *p != '\r' && *p != '\n') ++p;
    size_t length = static_cast<size_t>(p - begin);
    if (p < stop) ++p;
    // An empty line would match every path, hence the length test. Comparing lengths first keeps
    // memcmp inside the path: "/cgi-bin/" has 9 characters and is not compared with the 8 of
    // "/cgi-bin".
    if (length && length <= pathLength && std::memcmp(pathAndFile, begin, length) == 0) return TRUE;
  }
  return FALSE;
}

BOOL RecordPeerAddress(CUrlDatabase& database, const CProjectProperties& properties, const CFetchJob& job,
                       CFetchManager& manager) {
  if (job.RequestId < 0 || static_cast<UINT>(job.RequestId) >= database.UrlTable.GetSize()) return FALSE;
  const CUrlEntry& entry = database.UrlTable[static_cast<UINT>(job.RequestId)];
  const WORD hostNo = entry.HostNo;
  const WORD port = entry.Port;
  // Stored before the robots checks, so the address is kept for ftp jobs and for projects that
  // ignore robots files too.
  database.SetServerAddress(hostNo, job.ServerAddress);
  if (!properties.ObeyRobots) return FALSE;
  if (job.Url.Scheme != UrlScheme::Http && job.Url.Scheme != UrlScheme::Https) return FALSE;
  if (hostNo >= database.HostPool.GetSize()) return FALSE;
  // The port comes from the entry, because the job's own address may by now hold the port of the
  // connected peer.
  CFetchRequest request = MakeRobotsRequest(job.Url.Scheme, port, database.HostPool.GetAt(hostNo),
                                            job.ServerAddress, job.NotifyWindow);
  return manager.GetFile(request);
}

BOOL StoreRobotsReply(CUrlDatabase& database, CFetchJob& job) {
  int hostNo = database.HostPool.Find(job.Url.Host.GetText());
  if (hostNo < 0) return FALSE;
  if (!job.IsStorableStatus()) return TRUE;
  // The parse works in place, so from here on the body is the exclusion text that the next line
  // stores.
  ParseRobotsTxt(job.Body);
  database.SetRobotsText(static_cast<UINT>(hostNo), job.Body);
  job.Body.Free();
  return TRUE;
}

void CZelDoc::OnJobPeerAddress(CFetchJob& job) {
  // The job's own manager: the one global manager in the program.
  CFetchManager* manager = job.Manager ? job.Manager : g_FetchManager;
  if (manager) RecordPeerAddress(Database, Properties, job, *manager);
}

BOOL CZelDoc::ProcessRobotsReply(CFetchJob& job) { return StoreRobotsReply(Database, job); }

// The leading colons pick the free function; without them this method would call itself without
// end.
void CZelDoc::ParseRobotsTxt(CByteString& text) { ::ParseRobotsTxt(text); }
