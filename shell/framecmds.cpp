/*
 * Carries out commands of the main frame: an id leads to a question, a dialog, a call on the
 * window, a program start or a shell verb on the first selected file. RunFrameCommand returns TRUE
 * for an id it knows, even when a missing document or selection leaves nothing to do, and FALSE
 * for the others. DroppedFilesToOpen stands apart and decides whether dropped files are taken.
 */
#include "shell/framecmds.h"

#include "dialogs/aboutbox.h"
#include "model/zeldoc.h"
#include "platform/shell.h"
#include "platform/ui/mainframe.h"
#include "resources/ids.h"
#include "shell/commandhost.h"
#include "shell/wizardcmd.h"

namespace {

constexpr const char* kSetDefaultText =
    "This will set your current project properties as the default.  All new projects will start with those "
    "properties, except for properties set automatically by the New Project Wizard.";
constexpr const char* kFolderFailedText =
    "The Project Folder cannot be opened at this time.  This function is unavailable under Windows NT 3.51.";
constexpr const char* kManualFile = "manual.pdf";

// The first selected entry, -1 when nothing is selected.
LONG FirstSelected(CZelDoc& doc) {
  // Selection is read only after CollectSelection reports success, since element 0 need not exist
  // otherwise.
  if (!doc.CollectSelection(FALSE)) return -1;
  return static_cast<LONG>(doc.Selection[0]);
}

BOOL OpenSelected(CZelDoc* doc, const char* verb, BOOL fromInternet, BOOL ownerPage) {
  if (!doc) return TRUE;
  LONG entry = FirstSelected(*doc);
  if (entry < 0) return TRUE;
  if (ownerPage) {
    const CUrlEntry& e = doc->Database.UrlTable[static_cast<UINT>(entry)];
    entry = doc->Database.UrlTable.IndexOf(e.GetParent());
  }
  RunShellVerb(entry, verb, fromInternet);
  return TRUE;
}

// Looks at what follows the last dot and ignores case: "Run.NCX" matches, "run.ncp.zip" and a name
// without a dot do not.
BOOL HasProjectExtension(const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return FALSE;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "ncx" || ext == "ncp" || ext == "ncu";
}

}  // namespace

BOOL RunFrameCommand(const CFrameCommandContext& c, UINT id) {
  CFrameWindow none;
  // A default frame window stands in when the context has none, so the cases below need no null
  // test.
  CFrameWindow& window = c.Window ? *c.Window : none;
  switch (id) {
    case ID_FILE_SETDEFAULTPROPERTIES:
      if (c.Doc && AskUser(kSetDefaultText, NoticeButtons::OkCancel, NoticeIcon::None,
                           NoticeAnswer::Cancel) == NoticeAnswer::Ok)
        c.Doc->SaveDefaultProperties();
      return TRUE;
    case ID_VIEW_PROJECTFOLDER: {
      if (!c.Doc) return TRUE;
      // Trailing slashes are cut but a lone "/" stays, as an empty name would open nothing.
      std::string folder = c.Doc->GetProjectFolder().GetText();
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      if (!folder.empty() && !ShellOpen(folder))
        AskUser(kFolderFailedText, NoticeButtons::Ok, NoticeIcon::None, NoticeAnswer::Ok);
      return TRUE;
    }
    case ID_VIEW_LIST:
    case ID_VIEW_DETAIL: {
      BOOL detail = id == ID_VIEW_DETAIL ? TRUE : FALSE;
      if (c.DetailView) *c.DetailView = detail ? 1 : 0;
      window.SetFileListDetail(detail);
      return TRUE;
    }
    case ID_PROJECT_SELECTALLFILES:
      window.FocusAndSelectAllFiles();
      return TRUE;
    case ID_HELP_MANUAL: {
      // The parts are joined as they are, so ProgramFolder has to end with its own separator.
      std::string manual = std::string(c.ProgramFolder.GetText()) + kManualFile;
      ShellOpen(manual);
      return TRUE;
    }
    case ID_HELP_SUPPORT: {
      CSupportDlg box;
      box.DoModal();
      return TRUE;
    }
    case ID_FILE_NEWWIZARD:
      if (c.Doc != nullptr) RunNewProjectWizard(*c.Doc);
      // The close is requested once the wizard has returned, and also when there was no document
      // to run it on.
      if (c.CloseAfterWizard) PostMessage(GetMainFrameTarget(), WM_CLOSE, 0, 0);
      return TRUE;
    case ID_FILE_NEWWINDOW:
      LaunchDetached({GetCommandHost().GetProgramPath().GetText()}, ".");
      return TRUE;
    case ID_FILE_OPENFILE:
      return OpenSelected(c.Doc, "", FALSE, FALSE);
    case ID_FILE_VIEWFILE:
      return OpenSelected(c.Doc, "view", FALSE, FALSE);
    case ID_FILE_EDITFILE:
      return OpenSelected(c.Doc, "edit", FALSE, FALSE);
    case ID_FILE_OPENFROMINTERNET:
      return OpenSelected(c.Doc, "", TRUE, FALSE);
    case ID_FILE_OPENOWNERPAGE:
      return OpenSelected(c.Doc, "", FALSE, TRUE);
    default:
      break;
  }
  // The offset into the id range is the index into Verbs: ID_SHELLVERB_FIRST + 2 runs the third
  // verb. An id beyond the list does nothing but still counts as handled.
  if (id >= ID_SHELLVERB_FIRST && id <= ID_SHELLVERB_LAST) {
    if (!c.Doc || !c.Verbs) return TRUE;
    std::size_t index = id - ID_SHELLVERB_FIRST;
    LONG entry = FirstSelected(*c.Doc);
    if (entry >= 0 && index < c.Verbs->size()) RunShellVerb(entry, (*c.Verbs)[index].Verb, FALSE);
    return TRUE;
  }
  return FALSE;
}

// One project file among the names is enough to return the whole list, other files included;
// without one the result is empty.
std::vector<std::string> DroppedFilesToOpen(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (HasProjectExtension(name)) return names;
  return {};
}
