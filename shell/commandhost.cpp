/*
 * Supplies the desktop-backed defaults of the command host and the one global pointer that can
 * replace them. GetCommandHost reads that pointer on each call, so a newly set host serves the
 * next call. The pointer is borrowed, so it must be set back to null before its host is destroyed.
 */
#include "shell/commandhost.h"

#include <string>

#include "foundation/notices.h"
#include "platform/program.h"
#include "platform/shell.h"
#include "platform/userdirs.h"

namespace {

CCommandHost* g_CommandHost = nullptr;

}  // namespace

BOOL CCommandHost::OpenWithShell(const char* path, const char*) {
  return ShellOpen(path ? path : "") ? TRUE : FALSE;
}

CByteString CCommandHost::GetFavoritesFolder() {
  const CUserDirs dirs = GetUserDirs();
  // Empty means no data home or a folder that could not be made; otherwise "/home/u/.local/share"
  // gives "/home/u/.local/share/netcrane/favorites/".
  if (dirs.DataHome.empty()) return CByteString();
  const std::string folder = dirs.DataHome + "/netcrane/favorites";
  if (!MakePrivateDirs(folder)) return CByteString();
  CByteString text(folder.c_str());
  text.AppendChar('/');
  return text;
}

CByteString CCommandHost::GetProgramPath() { return CByteString(GetProgramFilePath().c_str()); }

CCommandHost& GetCommandHost() {
  static CCommandHost desktop;
  return g_CommandHost != nullptr ? *g_CommandHost : desktop;
}

void SetCommandHost(CCommandHost* host) { g_CommandHost = host; }

NoticeAnswer AskUser(const char* text, NoticeButtons buttons, NoticeIcon icon, NoticeAnswer safeAnswer) {
  if (g_pNoticeService) return g_pNoticeService->GetPresenter().MessageBox(text, buttons, icon, safeAnswer);
  static CHeadlessPresenter headless;
  return headless.MessageBox(text, buttons, icon, safeAnswer);
}
