// The remote-access (dial-up) service as the dial-up module sees it: the
// phone book, the active connections, their states, dialling and hanging
// up. Linux has no such service, so LoadRasLibrary() answers null and the
// program runs without dial-up; a test puts a fake in its place.
#pragma once

#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "platform/types.h"
#include "resources/ids.h"

// Answers of the service's calls.
inline constexpr DWORD RAS_SUCCESS = 0;
inline constexpr DWORD RAS_ERROR_INVALID_HANDLE = 6;  // the connection is gone
inline constexpr DWORD RAS_ERROR_BUFFER_TOO_SMALL = 603;

// Connection states.
inline constexpr DWORD RASCS_OpenPort = 0;
inline constexpr DWORD RASCS_ConnectDevice = 2;
inline constexpr DWORD RASCS_Authenticate = 5;
inline constexpr DWORD RASCS_AuthNotify = 6;
inline constexpr DWORD RASCS_LogonNetwork = 21;
inline constexpr DWORD RASCS_Connected = 0x2000;
inline constexpr DWORD RASCS_Disconnected = 0x2001;

// Lengths of the texts of a dial, without the terminating NUL.
inline constexpr unsigned kRasMaxEntryName = 256;
inline constexpr unsigned kRasMaxPhoneNumber = 128;
inline constexpr unsigned kRasMaxCredential = 256;

using HRASCONN = std::uintptr_t;

// One phone-book entry (a plain record, so lists of them are byte arrays).
struct CRasEntryName {
  char Name[kRasMaxEntryName + 1];
};

// One active connection.
struct CRasConnection {
  HRASCONN Handle;
  char EntryName[kRasMaxEntryName + 1];
};

struct CRasDialParams {
  std::string EntryName;
  std::string PhoneNumber;  // empty: the entry's own
  std::string UserName;
  std::string Password;
};

class CRasLibrary {
 public:
  virtual ~CRasLibrary() = default;

  // Fill at most `capacity` records; `count` is the number the service has.
  // RAS_ERROR_BUFFER_TOO_SMALL when they do not all fit.
  virtual DWORD EnumEntries(CRasEntryName* entries, DWORD capacity, DWORD& count) = 0;
  virtual DWORD EnumConnections(CRasConnection* connections, DWORD capacity, DWORD& count) = 0;
  // RAS_ERROR_INVALID_HANDLE once the connection has gone.
  virtual DWORD GetConnectStatus(HRASCONN connection, DWORD& state) = 0;
  virtual DWORD HangUp(HRASCONN connection) = 0;
  // Starts a dial; its progress arrives as WM_RASDIALEVENT at `notify`.
  // RAS_SUCCESS when the dial started.
  virtual DWORD Dial(const CRasDialParams& params, const CTargetRef& notify, HRASCONN& connection) = 0;
  virtual DWORD GetErrorString(DWORD error, std::string& text) = 0;
  // The account (and password, when one is stored) kept with the entry
  // that params.EntryName names.
  virtual DWORD GetEntryDialParams(CRasDialParams& params, bool& hasPassword) = 0;
  // Waits between the polls of a hang-up; the service's own pause sleeps.
  virtual void Pause(DWORD milliseconds);
};

// The system's service, or null when it has none (always on Linux).
CRasLibrary* LoadRasLibrary();
// Makes LoadRasLibrary answer this one (not owned); null goes back to the
// system's.
void SetRasLibraryForTesting(CRasLibrary* library);
