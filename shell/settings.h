// The user's settings: one section (subkey) per group of values under the
// program's key of the current user in the settings store, read once at
// start-up into the application object and written back by the commands
// that edit them and by the exit sequence. A value that is missing or cannot
// be read takes its default; write failures are not reported.
//
// The two passwords (Proxy and Dialer) are kept in protected form; a plain
// text that an older version left under either name is still read, and the
// next write of the section stores it protected.
#pragma once

#include <string>
#include <string_view>

#include "foundation/bytestring.h"
#include "foundation/notices.h"
#include "platform/types.h"

inline constexpr const char* kAppTitle = "Netcrane QIV";
inline constexpr const char* kCompanyName = "Corrigan Ludford";
// The program's key under the current user's root.
inline constexpr const char* kAppRegistryKey = "Software\\Corrigan Ludford\\Netcrane QIV";

// Values of one section of the program's key: "Settings", "Proxy", ...
// GetProfileInt answers the default for a missing value or one of another
// type, GetProfileString likewise.
int GetProfileInt(const char* section, const char* entry, int defaultValue);
CByteString GetProfileString(const char* section, const char* entry, const char* defaultValue = "");
BOOL WriteProfileInt(const char* section, const char* entry, int value);
BOOL WriteProfileString(const char* section, const char* entry, const char* value);
// Bytes; FALSE, with bytes emptied, for a missing value or one of another
// type.
BOOL GetProfileBinary(const char* section, const char* entry, std::string& bytes);
BOOL WriteProfileBinary(const char* section, const char* entry, std::string_view bytes);

// The protected form; see above.
CByteString GetProfileProtected(const char* section, const char* entry);
BOOL WriteProfileProtected(const char* section, const char* entry, const char* value);

// Section "Proxy" (Checked is read and written on its own at start-up).
struct CProxyOptions {
  BYTE Use = 0;
  CByteString Server;
  LONG Port = 80;
  CByteString Account;
  CByteString Password;
};

// Section "Dialer".
struct CDialerOptions {
  LONG Use = 0;
  CByteString Entry;
  LONG Retries = 0;
  CByteString Account;
  CByteString Password;
  CByteString Number;
  BYTE DisconnectAll = 0;
  LONG AutoDisconnect = 0;  // 0 never, 1 after a run, 2 at exit
  BYTE AutoReconnect = 0;
  BYTE ConfirmDisconnect = 0;
};

// Section "User".
struct CUserOptions {
  DWORD Explored = 0;
  DWORD Bytes = 0;
  DWORD Retrieved = 0;
  DWORD FreeSpace = 24;  // megabytes
  CByteString LastProject;
  BYTE UseTaskbar = 0;
  BYTE IntegrateBrowser = 1;
};

// Section "Message".
struct CMessageOptions {
  LONG Option = 0;
  CByteString Name = kAppTitle;
  CByteString Addr1;
  CByteString Addr2;
  CByteString Addr3;
};

void ReadProxySettings(CProxyOptions& proxy);
void WriteProxySettings(const CProxyOptions& proxy);
void ReadDialerSettings(CDialerOptions& dialer);
void WriteDialerSettings(const CDialerOptions& dialer);
void ReadUserSettings(CUserOptions& user);
void WriteUserSettings(const CUserOptions& user);
void ReadMessageSettings(CMessageOptions& message);
void WriteMessageSettings(const CMessageOptions& message);

// The key of a scheduled run's result, under the local machine's root.
CByteString ScheduledRunKey(LONG scheduleNumber);
// Project, Result (an empty text written as one blank) and Error.
BOOL WriteScheduledRunResult(LONG scheduleNumber, const CScheduledRunResult& result);
