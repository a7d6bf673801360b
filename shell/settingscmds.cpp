// The application's commands that edit the user's settings through their
// dialogs: File > Proxy Server..., Free Space Limit... and Message
// Options...
#include "dialogs/custommessagesdlg.h"
#include "dialogs/freespacedlg.h"
#include "dialogs/proxydlg.h"
#include "scanning/linkform.h"
#include "shell/zelapp.h"

void CZelApp::OnProxyServer() {
  CProxyDlg dialog(GetFetchManager());
  dialog.m_nUse = Proxy.Use ? 1 : 0;
  dialog.m_strAddress = Proxy.Server;
  dialog.m_nPort = static_cast<int>(Proxy.Port);
  dialog.m_strAccount = Proxy.Account;
  dialog.m_strPassword = Proxy.Password;
  if (dialog.DoModal() != IDOK) return;
  StoreProxySettings({static_cast<BYTE>(dialog.m_nUse ? 1 : 0), dialog.m_strAddress, dialog.m_nPort,
                      dialog.m_strAccount, dialog.m_strPassword});
}

void CZelApp::OnFreeSpaceLimit() {
  CFreeSpaceDlg dialog;
  dialog.m_nFreeSpace = User.FreeSpace;
  if (dialog.DoModal() != IDOK) return;
  SetFreeSpaceLimit(dialog.m_nFreeSpace);
}

void CZelApp::OnMessageOptions() {
  CCustomMessagesDlg dialog;
  dialog.m_nOption = static_cast<int>(Message.Option);
  dialog.m_strProductName = Message.Name;
  dialog.m_strAbsoluteAddress = Message.Addr1;
  dialog.m_strFile = Message.Addr2;
  dialog.m_strMessage = Message.Addr3;
  if (dialog.DoModal() != IDOK) return;
  CMessageOptions message;
  // No option chosen (the stored one was none of the four): it stays.
  message.Option = dialog.m_nOption >= 0 ? dialog.m_nOption : Message.Option;
  message.Name = dialog.m_strProductName;
  message.Addr1 = dialog.m_strAbsoluteAddress;
  message.Addr2 = dialog.m_strFile;
  message.Addr3 = dialog.m_strMessage;
  SetMessageOptions(message);
}

void CZelApp::SetMessageOptions(const CMessageOptions& message) {
  Message = message;
  ApplyMessageSettings();
}

void CZelApp::ApplyMessageSettings() const {
  CMessageSettings& links = g_MessageSettings;
  links.Option = Message.Option;
  // An empty name is read back as the program's title at the next start;
  // the pages written until then say the same.
  links.Name = Message.Name.IsEmpty() ? CByteString(kAppTitle) : Message.Name;
  links.Addr1 = Message.Addr1;
  links.Addr2 = Message.Addr2;
  links.Addr3 = Message.Addr3;
}
