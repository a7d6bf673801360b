// The dial-up module: the phone-book entries and active connections of the
// remote-access service, whether an entry is connected, dialling an entry
// with progress messages to a target, hanging up one entry or every
// connection.
//
// DialupInit looks for the service once at start-up. Without it (always on
// Linux) g_RasAvailable stays clear and every operation answers "nothing":
// FALSE, 0, -1 or an empty text, calling nothing. An entry is addressed by
// its index in the entry list; the operations that take an index list the
// entries first when the list is empty, and answer FALSE (or 0) for an
// index outside it.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "platform/messages.h"
#include "platform/ras.h"
#include "platform/types.h"

extern BYTE g_RasAvailable;

// TRUE when the service was found; sets g_RasAvailable.
BOOL DialupInit();
// Forgets the service and the lists (exit, tests).
void DialupShutdown();

// Refresh the lists; TRUE when the service listed them.
BOOL DialupEnumEntries();
BOOL DialupEnumConnections();
// The lists as last refreshed.
const CVector<CRasEntryName>& DialupGetEntries();
const CVector<CRasConnection>& DialupGetConnections();

// Index of the entry with exactly this name; -1 when none.
int DialupFindEntry(const char* entryName);
// The entry's name; "" when the service is unavailable, null for an index
// outside the list. Valid until the list is refreshed.
const char* DialupGetEntryName(int index);

BOOL DialupIsEntryConnected(int index);
BOOL DialupIsConnected(const char* entryName);

// Hangs up the entry's connection, if it has one, and waits up to 3
// seconds for it to go. TRUE unless the service is unavailable or the index
// is outside the list.
BOOL DialupHangUpEntry(int index);
BOOL DialupHangUp(const char* entryName);
// Hangs up every active connection; TRUE when they were listed.
BOOL DialupHangUpAll();

// What DialupDialAsync did.
enum DialupDialResult : int {
  DialNotStarted = 0,
  DialAlreadyConnected = 1,
  DialStarted = 2,
};
// Dials the entry; the target receives WM_RASDIALEVENT as the dial goes on.
// An empty account or password takes the one stored with the entry; texts
// longer than the service allows are cut.
int DialupDialAsync(const CTargetRef& window, int index, const char* account, const char* password,
                    const char* phoneNumber, BOOL hangUpOthers);

// The account or password stored with the entry; empty when none.
CByteString DialupGetEntryUserName(const char* entryName);
CByteString DialupGetEntryPassword(const char* entryName);
