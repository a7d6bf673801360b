#include "shell/settings.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/registry.h"
#include "foundation/services.h"
#include "platform/registry.h"

namespace {

std::string SectionKey(const char* section) {
  std::string key = kAppRegistryKey;
  if (section && *section) {
    key += '\\';
    key += section;
  }
  return key;
}

bool ReadValue(const char* section, const char* entry, CRegValue& value) {
  return GetUserSettingsStore().Read(HKEY_CURRENT_USER, SectionKey(section), entry ? entry : "", value);
}

// The plain values of one key, written in one change of the store.
class CKeyWrite {
 public:
  CKeyWrite(HKEY root, std::string key) : m_Root(root), m_Key(std::move(key)) {}
  // A section of the program's key.
  explicit CKeyWrite(const char* section) : CKeyWrite(HKEY_CURRENT_USER, SectionKey(section)) {}
  void Int(const char* name, DWORD value) { m_Values.emplace_back(name, CRegValue::Dword(value)); }
  void Flag(const char* name, BYTE value) { Int(name, value ? 1 : 0); }
  void Text(const char* name, const CByteString& value) {
    m_Values.emplace_back(name, CRegValue::Text(std::string_view(value.begin(), value.GetSize())));
  }
  BOOL Commit() {
    return GetUserSettingsStore().Modify([this](CRegTree& tree) {
      CRegKey& key = tree.Root(m_Root).Create(SplitRegPath(m_Key));
      for (auto& [name, value] : m_Values) key.Values[name] = value;
      return true;
    })
               ? TRUE
               : FALSE;
  }

 private:
  HKEY m_Root;
  std::string m_Key;
  std::vector<std::pair<std::string, CRegValue>> m_Values;
};

BYTE ReadFlag(const char* section, const char* entry, int defaultValue) {
  return GetProfileInt(section, entry, defaultValue) != 0 ? 1 : 0;
}

// A port the store holds that no connection can use counts as missing.
LONG ReadPort(const char* section, const char* entry) {
  int port = GetProfileInt(section, entry, 80);
  return port >= 1 && port <= 65535 ? port : 80;
}

}  // namespace

int GetProfileInt(const char* section, const char* entry, int defaultValue) {
  CRegValue value;
  if (!ReadValue(section, entry, value) || value.Type != REG_DWORD) return defaultValue;
  return static_cast<int>(value.Number);
}

CByteString GetProfileString(const char* section, const char* entry, const char* defaultValue) {
  CRegValue value;
  if (!ReadValue(section, entry, value) || value.Type != REG_SZ)
    return CByteString(defaultValue ? defaultValue : "");
  return CByteString(value.Bytes.data(), static_cast<int>(value.Bytes.size()));
}

BOOL WriteProfileInt(const char* section, const char* entry, int value) {
  return RegWriteDword(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry, static_cast<DWORD>(value));
}

BOOL WriteProfileString(const char* section, const char* entry, const char* value) {
  return RegWriteString(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry, value);
}

BOOL GetProfileBinary(const char* section, const char* entry, std::string& bytes) {
  CRegValue value;
  bytes.clear();
  if (!ReadValue(section, entry, value) || value.Type != REG_BINARY) return FALSE;
  bytes = std::move(value.Bytes);
  return TRUE;
}

BOOL WriteProfileBinary(const char* section, const char* entry, std::string_view bytes) {
  return GetUserSettingsStore().Write(HKEY_CURRENT_USER, SectionKey(section), entry ? entry : "",
                                      CRegValue::Binary(bytes))
             ? TRUE
             : FALSE;
}

CByteString GetProfileProtected(const char* section, const char* entry) {
  return RegReadProtected(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry);
}

BOOL WriteProfileProtected(const char* section, const char* entry, const char* value) {
  return RegWriteProtected(HKEY_CURRENT_USER, SectionKey(section).c_str(), entry, value);
}

void ReadProxySettings(CProxyOptions& proxy) {
  proxy.Use = ReadFlag("Proxy", "Use", 0);
  proxy.Server = GetProfileString("Proxy", "Server");
  proxy.Port = ReadPort("Proxy", "Port");
  proxy.Account = GetProfileString("Proxy", "Account");
  proxy.Password = GetProfileProtected("Proxy", "Password");
}

void WriteProxySettings(const CProxyOptions& proxy) {
  CKeyWrite w("Proxy");
  w.Flag("Use", proxy.Use);
  w.Text("Server", proxy.Server);
  w.Int("Port", static_cast<DWORD>(proxy.Port));
  w.Text("Account", proxy.Account);
  w.Commit();
  WriteProfileProtected("Proxy", "Password", proxy.Password.c_str());
}

void ReadDialerSettings(CDialerOptions& dialer) {
  dialer.Use = GetProfileInt("Dialer", "Use", 0);
  dialer.Entry = GetProfileString("Dialer", "Entry");
  dialer.Retries = GetProfileInt("Dialer", "Retries", 0);
  dialer.Account = GetProfileString("Dialer", "Account");
  dialer.Password = GetProfileProtected("Dialer", "Password");
  dialer.Number = GetProfileString("Dialer", "Number");
  dialer.DisconnectAll = ReadFlag("Dialer", "DisconnectAll", 0);
  dialer.AutoDisconnect = GetProfileInt("Dialer", "AutoDisconnect", 0);
  dialer.AutoReconnect = ReadFlag("Dialer", "AutoReconnect", 0);
  dialer.ConfirmDisconnect = ReadFlag("Dialer", "ConfirmDisconnect", 0);
}

void WriteDialerSettings(const CDialerOptions& dialer) {
  CKeyWrite w("Dialer");
  w.Int("Use", static_cast<DWORD>(dialer.Use));
  w.Text("Entry", dialer.Entry);
  w.Int("Retries", static_cast<DWORD>(dialer.Retries));
  w.Text("Account", dialer.Account);
  w.Text("Number", dialer.Number);
  w.Flag("DisconnectAll", dialer.DisconnectAll);
  w.Int("AutoDisconnect", static_cast<DWORD>(dialer.AutoDisconnect));
  w.Flag("AutoReconnect", dialer.AutoReconnect);
  w.Flag("ConfirmDisconnect", dialer.ConfirmDisconnect);
  w.Commit();
  WriteProfileProtected("Dialer", "Password", dialer.Password.c_str());
}

void ReadUserSettings(CUserOptions& user) {
  user.Bytes = static_cast<DWORD>(GetProfileInt("User", "Bytes", 0));
  user.Explored = static_cast<DWORD>(GetProfileInt("User", "Explored", 0));
  user.Retrieved = static_cast<DWORD>(GetProfileInt("User", "Retrieved", 0));
  user.FreeSpace = static_cast<DWORD>(GetProfileInt("User", "FreeSpace", 24));
  user.LastProject = GetProfileString("User", "LastProject");
  user.UseTaskbar = ReadFlag("User", "UseTaskbar", 0);
  user.IntegrateBrowser = ReadFlag("User", "IntegrateBrowser", 1);
}

void WriteUserSettings(const CUserOptions& user) {
  CKeyWrite w("User");
  w.Int("Bytes", user.Bytes);
  w.Int("Explored", user.Explored);
  w.Int("Retrieved", user.Retrieved);
  w.Int("FreeSpace", user.FreeSpace);
  w.Text("LastProject", user.LastProject);
  w.Flag("UseTaskbar", user.UseTaskbar);
  w.Flag("IntegrateBrowser", user.IntegrateBrowser);
  w.Commit();
}

void ReadMessageSettings(CMessageOptions& message) {
  message.Option = GetProfileInt("Message", "Option", 0);
  message.Name = GetProfileString("Message", "Name");
  if (message.Name.IsEmpty()) message.Name = kAppTitle;
  message.Addr1 = GetProfileString("Message", "Addr1");
  message.Addr2 = GetProfileString("Message", "Addr2");
  message.Addr3 = GetProfileString("Message", "Addr3");
}

void WriteMessageSettings(const CMessageOptions& message) {
  CKeyWrite w("Message");
  w.Int("Option", static_cast<DWORD>(message.Option));
  w.Text("Name", message.Name);
  w.Text("Addr1", message.Addr1);
  w.Text("Addr2", message.Addr2);
  w.Text("Addr3", message.Addr3);
  w.Commit();
}

CByteString ScheduledRunKey(LONG scheduleNumber) {
  CByteString key;
  key.Format("SOFTWARE\\Corrigan Ludford\\%s\\Schedule%s", "Netcrane Scheduler",
             IntToString(scheduleNumber).c_str());
  return key;
}

BOOL WriteScheduledRunResult(LONG scheduleNumber, const CScheduledRunResult& result) {
  CKeyWrite w(HKEY_LOCAL_MACHINE, ScheduledRunKey(scheduleNumber).c_str());
  w.Text("Project", result.Project.IsEmpty() ? CByteString(" ") : result.Project);
  w.Text("Result", result.Result.IsEmpty() ? CByteString(" ") : result.Result);
  w.Int("Error", result.Error);
  return w.Commit();
}
