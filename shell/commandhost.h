// What the document commands need of the desktop besides the dialogs and
// the clipboard: opening a file with its application, the per-user folder
// of favourites, the program's own path, and questions to the user. The
// defaults use the desktop; a test puts in a host of its own.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "platform/ui/presenter.h"

class CCommandHost {
 public:
  virtual ~CCommandHost() = default;
  // Opens the file with the desktop's choice of application; the folder is
  // where the file's relative links start. FALSE when it cannot be started.
  virtual BOOL OpenWithShell(const char* path, const char* folder);
  // Where favourite files are written, with its separator:
  // $XDG_DATA_HOME/netcrane/favorites/ (made, private, when missing).
  virtual CByteString GetFavoritesFolder();
  // The program file's absolute path.
  virtual CByteString GetProgramPath();
};

// The host in force: the one set, else the desktop's.
CCommandHost& GetCommandHost();
// Not owned; null goes back to the desktop's.
void SetCommandHost(CCommandHost* host);

// A message box through the program's presenter (the window's while it
// exists; without one the safe answer, at once).
NoticeAnswer AskUser(const char* text, NoticeButtons buttons, NoticeIcon icon, NoticeAnswer safeAnswer);
