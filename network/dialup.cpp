/*
 * Looks up, dials and hangs up dial-up entries through a RAS library object loaded by DialupInit,
 * which has to succeed before the other calls can do anything useful. Two shared lists hold the
 * latest entries and connections; callers address an entry by name or by its index in the first
 * list, and the name versions look up the index and pass it on. Connections are matched to entries
 * by name, and the connection list is read again before it is used.
 */
#include "network/dialup.h"

#include <cstring>
#include <string>

BYTE g_RasAvailable = 0;

namespace {

CRasLibrary* g_Ras = nullptr;
CVector<CRasEntryName> g_Entries(0, 2);
CVector<CRasConnection> g_Connections(0, 2);

// How long a hang-up waits for its connection to go, and how often it looks.
constexpr DWORD kHangUpWaitMs = 3000;
constexpr DWORD kHangUpPollMs = 100;
// A service that keeps asking for a larger buffer past this is not believed.
constexpr UINT kMaxRecords = 1024;

// The gate for the library: null before a successful DialupInit and after DialupShutdown.
// Functions that use g_Ras directly rely on a caller having passed this test.
CRasLibrary* Ras() { return g_RasAvailable ? g_Ras : nullptr; }

// Lists into `list`, one more record per round while the service says the
// buffer is too small.
template <class Record, class Call>
BOOL EnumInto(CVector<Record>& list, Call&& call) {
  list.RemoveAll();
  while (list.GetSize() < kMaxRecords) {
    Record blank;
    std::memset(&blank, 0, sizeof blank);
    if (list.Append(blank) < 0) return FALSE;
    DWORD count = 0;
    // The address is fetched again in each round, so it stays right if growing the list moved its
    // records.
    DWORD answer = call(list.GetAt(0), list.GetSize(), count);
    if (answer == RAS_ERROR_BUFFER_TOO_SMALL) continue;
    if (answer != RAS_SUCCESS) return FALSE;
    if (count <= list.GetSize()) list.Truncate(count);
    return TRUE;
  }
  return FALSE;
}

// Fills an empty entry list first, so an index can be used without a listing beforehand. The test
// for negative values comes before the cast, which would turn the -1 of a failed lookup into a
// huge number.
BOOL ValidIndex(int index) {
  if (!Ras()) return FALSE;
  if (g_Entries.IsEmpty()) DialupEnumEntries();
  return index >= 0 && static_cast<UINT>(index) < g_Entries.GetSize();
}

BOOL IsUp(HRASCONN connection) {
  DWORD state = 0;
  return g_Ras->GetConnectStatus(connection, state) == RAS_SUCCESS && state == RASCS_Connected;
}

// Hanging up counts as finished once the handle is no longer valid, so the status is polled until
// then. The wait ends after 30 pauses of 100 ms, and the caller isn't told which way it ended.
void HangUpConnection(HRASCONN connection) {
  g_Ras->HangUp(connection);
  DWORD state = 0;
  for (DWORD waited = 0; g_Ras->GetConnectStatus(connection, state) != RAS_ERROR_INVALID_HANDLE;
       waited += kHangUpPollMs) {
    if (waited >= kHangUpWaitMs) return;
    g_Ras->Pause(kHangUpPollMs);
  }
}

// Null becomes an empty string, and longer text is cut to the limit given in bytes.
std::string Cut(const char* text, unsigned limit) {
  std::string s = text ? text : "";
  if (s.size() > limit) s.resize(limit);
  return s;
}

// The dial parameters stored with the entry.
BOOL ReadEntryParams(const char* entryName, CRasDialParams& params, bool& hasPassword) {
  hasPassword = false;
  if (!Ras() || !entryName) return FALSE;
  params = CRasDialParams{};
  params.EntryName = Cut(entryName, kRasMaxEntryName);
  return g_Ras->GetEntryDialParams(params, hasPassword) == RAS_SUCCESS;
}

}  // namespace

BOOL DialupInit() {
  g_RasAvailable = 0;
  g_Ras = LoadRasLibrary();
  if (!g_Ras) return FALSE;
  // The flag is set last, so Ras() hands out the pointer only after loading has succeeded.
  g_RasAvailable = 1;
  return TRUE;
}

void DialupShutdown() {
  g_RasAvailable = 0;
  g_Ras = nullptr;
  g_Entries.Free();
  g_Connections.Free();
}

BOOL DialupEnumEntries() {
  if (!Ras()) return FALSE;
  return EnumInto(g_Entries, [](CRasEntryName* records, DWORD capacity, DWORD& count) {
    return g_Ras->EnumEntries(records, capacity, count);
  });
}

BOOL DialupEnumConnections() {
  if (!Ras()) return FALSE;
  return EnumInto(g_Connections, [](CRasConnection* records, DWORD capacity, DWORD& count) {
    return g_Ras->EnumConnections(records, capacity, count);
  });
}

const CVector<CRasEntryName>& DialupGetEntries() { return g_Entries; }
const CVector<CRasConnection>& DialupGetConnections() { return g_Connections; }

// The comparison is exact, including case. A list that already has entries is searched as it is;
// DialupEnumEntries has to be called to pick up changes.
int DialupFindEntry(const char* entryName) {
  if (!Ras() || !entryName) return -1;
  if (g_Entries.IsEmpty()) DialupEnumEntries();
  for (UINT i = 0; i < g_Entries.GetSize(); ++i)
    if (std::strcmp(g_Entries[i].Name, entryName) == 0) return static_cast<int>(i);
  return -1;
}

// Without the library the answer is an empty string, for a bad index it is null. The pointer leads
// into the entry list, so it must not be kept across a new listing or DialupShutdown.
const char* DialupGetEntryName(int index) {
  if (!Ras()) return "";
  if (!ValidIndex(index)) return nullptr;
  return g_Entries[static_cast<UINT>(index)].Name;
}

BOOL DialupIsEntryConnected(int index) {
  if (!ValidIndex(index)) return FALSE;
  std::string name = g_Entries[static_cast<UINT>(index)].Name;
  if (!DialupEnumConnections()) return FALSE;
  // A matching name isn't enough: a connection still being set up is listed too, but only the
  // connected state counts.
  for (const CRasConnection& c : g_Connections)
    if (name == c.EntryName && IsUp(c.Handle)) return TRUE;
  return FALSE;
}

BOOL DialupIsConnected(const char* entryName) { return DialupIsEntryConnected(DialupFindEntry(entryName)); }

// TRUE means that the index was valid, not that something was hung up: it is also returned when no
// connection has this name. The first match ends the search.
BOOL DialupHangUpEntry(int index) {
  if (!ValidIndex(index)) return FALSE;
  std::string name = g_Entries[static_cast<UINT>(index)].Name;
  if (!DialupEnumConnections()) return TRUE;
  for (const CRasConnection& c : g_Connections) {
    if (name == c.EntryName) {
      HangUpConnection(c.Handle);
      break;
    }
  }
  return TRUE;
}

BOOL DialupHangUp(const char* entryName) { return DialupHangUpEntry(DialupFindEntry(entryName)); }

BOOL DialupHangUpAll() {
  if (!Ras() || !DialupEnumConnections()) return FALSE;
  // A copy: a hang-up may be followed by listings that refill the list.
  CVector<CRasConnection> connections(g_Connections);
  for (const CRasConnection& c : connections) HangUpConnection(c.Handle);
  return TRUE;
}

int DialupDialAsync(const CTargetRef& window, int index, const char* account, const char* password,
                    const char* phoneNumber, BOOL hangUpOthers) {
  if (!ValidIndex(index)) return DialNotStarted;
  // Checked before anything is hung up, so asking for an entry that is already connected disturbs
  // no connection.
  if (DialupIsEntryConnected(index)) return DialAlreadyConnected;
  if (hangUpOthers) DialupHangUpAll();

  CRasDialParams params;
  params.EntryName = g_Entries[static_cast<UINT>(index)].Name;
  params.PhoneNumber = Cut(phoneNumber, kRasMaxPhoneNumber);
  params.UserName = Cut(account, kRasMaxCredential);
  params.Password = Cut(password, kRasMaxCredential);
  // User name and password are filled in separately: whichever is null or empty is replaced by the
  // one stored with the entry, and the other is kept as given.
  if (params.UserName.empty())
    params.UserName = Cut(DialupGetEntryUserName(params.EntryName.c_str()).c_str(), kRasMaxCredential);
  if (params.Password.empty())
    params.Password = Cut(DialupGetEntryPassword(params.EntryName.c_str()).c_str(), kRasMaxCredential);

  // The entry isn't connected at this point, so this clears a leftover or half-made connection of
  // the same name before dialing again.
  DialupHangUpEntry(index);
  // The handle isn't kept. Later calls find the connection again by its entry name in a new
  // listing.
  HRASCONN connection = 0;
  return g_Ras->Dial(params, window, connection) == RAS_SUCCESS ? DialStarted : DialNotStarted;
}

CByteString DialupGetEntryUserName(const char* entryName) {
  CRasDialParams params;
  bool hasPassword = false;
  if (!ReadEntryParams(entryName, params, hasPassword)) return CByteString();
  return CByteString(params.UserName.c_str());
}

// An empty result covers both a failed read and an entry with no stored password; callers can't
// tell them apart.
CByteString DialupGetEntryPassword(const char* entryName) {
  CRasDialParams params;
  bool hasPassword = false;
  if (!ReadEntryParams(entryName, params, hasPassword) || !hasPassword) return CByteString();
  return CByteString(params.Password.c_str());
}
