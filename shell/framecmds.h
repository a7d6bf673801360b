// The main frame's own commands (the rest go to the document and the
// application): Set Default Properties..., Project Folder, List View and
// Detail View, Select all files, Help..., Technical Support..., another
// instance, and the commands that open the selected file (Open File, View
// File, Edit File, Open from Internet, Open Owner Page and the shell verbs
// 4000..4008 of the last context menu). Also which dropped files are
// opened. What they need of the window is behind CFrameWindow.
//
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "foundation/bytestring.h"
#include "platform/types.h"
#include "shell/shellverbs.h"

class CZelDoc;

// What the commands do to the window; without one nothing is shown.
class CFrameWindow {
 public:
  virtual ~CFrameWindow() = default;
  // The file list in list (FALSE) or detail (TRUE) style.
  virtual void SetFileListDetail(BOOL /*detail*/) {}
  // The focus to the file list, every row selected.
  virtual void FocusAndSelectAllFiles() {}
};

struct CFrameCommandContext {
  CZelDoc* Doc = nullptr;
  CByteString ProgramFolder;   // with its separator
  BYTE* DetailView = nullptr;  // the frame's detail-view flag
  CFrameWindow* Window = nullptr;
  // The verb list of the last context menu (command 4000 + i is item i).
  const std::vector<CShellVerb>* Verbs = nullptr;
  // Both the s and the w switches: the window closes when the wizard ends.
  BOOL CloseAfterWizard = FALSE;
};

// FALSE when the id is none of the frame's commands.
BOOL RunFrameCommand(const CFrameCommandContext& context, UINT id);

// The names of a drop that are opened, in drop order: all of them when any
// has the extension "ncx", "ncp" or "ncu" (after its last '.', any case),
// else none.
std::vector<std::string> DroppedFilesToOpen(const std::vector<std::string>& names);
