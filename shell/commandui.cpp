/*
 * Works out whether a command is enabled and checked from a snapshot of facts. CollectCommandFacts
 * reads the application, its frame and document, the clipboard and the disk into plain flags;
 * GetCommandState then finds the id in a table of ranges and applies that row's rule to the flags.
 * The snapshot does not follow later changes, so it has to be collected again before states are
 * worked out anew.
 */
#include "shell/commandui.h"

#include <sys/stat.h>

#include "model/zeldoc.h"
#include "platform/ui/clipboard.h"
#include "resources/ids.h"
#include "shell/mainfrm.h"
#include "shell/zelapp.h"

namespace {

// The NotRunning kinds need an idle project, some with one more fact; the Checked kinds are
// enabled regardless and vary only the check mark. A new kind needs its own case in
// GetCommandState: without one the switch falls out, the search goes on and the id ends up
// undecided.
enum class Rule : BYTE {
  Always,
  NotRunning,
  NotRunningWithClipboardText,
  NotRunningWithStartingAddresses,
  NotRunningWithUrls,
  NotRunningWithFolder,
  WithFolder,
  FolderExists,
  RunRule,  // the run commands' own rules
  CheckedUseTaskbar,
  CheckedIntegrateBrowser,
  CheckedListView,
  CheckedDetailView,
  CheckedShowOnlyNew,
};

// Both ends belong to the range, so a single command has First equal to Last.
struct CRuleRow {
  UINT First;
  UINT Last;
  Rule Kind;
};

// The first row that holds an id decides it, so a range overlapping a later row would hide that
// row. Consecutive ids with one rule share a row, as the thread slots and the shell verbs do.
constexpr CRuleRow kCommandRules[] = {
    {ID_FILE_NEWWIZARD, ID_FILE_NEWWIZARD, Rule::Always},
    {ID_FILE_NEW, ID_FILE_NEW, Rule::Always},
    {ID_FILE_OPEN, ID_FILE_OPEN, Rule::Always},
    {ID_FILE_SAVE, ID_FILE_SAVE, Rule::Always},
    {ID_FILE_SAVEAS, ID_FILE_SAVEAS, Rule::Always},
    {ID_FILE_SETDEFAULTPROPERTIES, ID_FILE_SETDEFAULTPROPERTIES, Rule::Always},
    {ID_FILE_LOADPROPERTIES, ID_FILE_LOADPROPERTIES, Rule::NotRunning},
    {ID_FILE_SAVEPROPERTIES, ID_FILE_SAVEPROPERTIES, Rule::Always},
    {ID_FILE_PROXYSERVER, ID_FILE_PROXYSERVER, Rule::Always},
    {ID_FILE_DIALUP, ID_FILE_DIALUP, Rule::Always},
    {ID_FILE_FREESPACE, ID_FILE_FREESPACE, Rule::Always},
    {ID_FILE_MESSAGEOPTIONS, ID_FILE_MESSAGEOPTIONS, Rule::Always},
    {ID_FILE_MINIMIZETOTRAY, ID_FILE_MINIMIZETOTRAY, Rule::CheckedUseTaskbar},
    {ID_FILE_BROWSERMENU, ID_FILE_BROWSERMENU, Rule::CheckedIntegrateBrowser},
    {ID_FILE_EXIT, ID_FILE_EXIT, Rule::Always},
    {ID_PROJECT_NEWSTARTADDRESS, ID_PROJECT_NEWSTARTADDRESS, Rule::NotRunning},
    {ID_PROJECT_ADDRESSPROPERTIES, ID_PROJECT_ADDRESSPROPERTIES, Rule::Always},
    {ID_EDIT_PASTEADDRESS, ID_EDIT_PASTEADDRESS, Rule::NotRunningWithClipboardText},
    {ID_PROJECT_IMPORTADDRESSES, ID_PROJECT_IMPORTADDRESSES, Rule::NotRunning},
    {ID_PROJECT_SORTADDRESSES, ID_PROJECT_SORTADDRESSES, Rule::NotRunningWithStartingAddresses},
    {ID_PROJECT_ENABLEALL, ID_PROJECT_ENABLEALL, Rule::Always},
    {ID_PROJECT_DISABLEALL, ID_PROJECT_DISABLEALL, Rule::Always},
    {ID_PROJECT_START, ID_PROJECT_START, Rule::RunRule},
    {ID_PROJECT_PAUSE, ID_PROJECT_PAUSE, Rule::RunRule},
    {ID_PROJECT_STOP, ID_PROJECT_STOP, Rule::RunRule},
    {ID_PROJECT_ABORT, ID_PROJECT_ABORT, Rule::RunRule},
    {ID_PROJECT_RUNSEQUENTIALLY, ID_PROJECT_RUNSEQUENTIALLY, Rule::RunRule},
    {ID_PROJECT_DEPTHFIRST, ID_PROJECT_DEPTHFIRST, Rule::RunRule},
    {ID_PROJECT_PROPERTIES, ID_PROJECT_PROPERTIES, Rule::Always},
    {ID_PROJECT_SCHEDULE, ID_PROJECT_SCHEDULE, Rule::Always},
    {ID_PROJECT_CLEARDATABASE, ID_PROJECT_CLEARDATABASE, Rule::NotRunning},
    {ID_PROJECT_TRIMDEADFILES, ID_PROJECT_TRIMDEADFILES, Rule::NotRunningWithUrls},
    {ID_PROJECT_RELINKALLFILES, ID_PROJECT_RELINKALLFILES, Rule::NotRunningWithFolder},
    {ID_PROJECT_EXPORTHOMEPAGE, ID_PROJECT_EXPORTHOMEPAGE, Rule::NotRunningWithUrls},
    {ID_PROJECT_SELECTALLFILES, ID_PROJECT_SELECTALLFILES, Rule::Always},
    {ID_VIEW_LIST, ID_VIEW_LIST, Rule::CheckedListView},
    {ID_VIEW_DETAIL, ID_VIEW_DETAIL, Rule::CheckedDetailView},
    {ID_VIEW_SHOWONLYNEW, ID_VIEW_SHOWONLYNEW, Rule::CheckedShowOnlyNew},
    {ID_VIEW_PROJECTFOLDER, ID_VIEW_PROJECTFOLDER, Rule::FolderExists},
    {ID_HELP_MANUAL, ID_HELP_MANUAL, Rule::Always},
    {ID_HELP_SUPPORT, ID_HELP_SUPPORT, Rule::Always},
    {ID_HELP_ABOUT, ID_HELP_ABOUT, Rule::Always},
    {ID_ITEM_RETRIEVENOW, ID_ITEM_RETRIEVENOW, Rule::Always},
    {ID_ITEM_UPDATENOW, ID_ITEM_UPDATENOW, Rule::Always},
    {ID_FILE_OPENOWNERPAGE, ID_FILE_OPENOWNERPAGE, Rule::Always},
    {ID_FILE_OPENFROMINTERNET, ID_FILE_OPENFROMINTERNET, Rule::Always},
    {ID_EDIT_COPYURL, ID_EDIT_COPYURL, Rule::Always},
    {ID_FILE_ADDTOFAVORITES, ID_FILE_ADDTOFAVORITES, Rule::Always},
    {ID_FILE_DELETE, ID_FILE_DELETE, Rule::WithFolder},
    {ID_ITEM_ENABLE, ID_ITEM_ENABLE, Rule::Always},
    {ID_ITEM_DISABLE, ID_ITEM_DISABLE, Rule::Always},
    {ID_THREAD_DUMMY, ID_THREAD_DUMMY, Rule::Always},
    {ID_THREAD_ABORT, ID_THREAD_ABORT, Rule::Always},
    {ID_THREAD_SLOT0, ID_THREAD_SLOT9, Rule::Always},
    {ID_SHELLVERB_FIRST, ID_SHELLVERB_LAST, Rule::Always},
    {ID_FILE_OPENFILE, ID_FILE_OPENFILE, Rule::Always},
    {ID_FILE_VIEWFILE, ID_FILE_VIEWFILE, Rule::Always},
    {ID_FILE_EDITFILE, ID_FILE_EDITFILE, Rule::Always},
    {ID_ADDRESS_PROPERTIES_ALT, ID_ADDRESS_PROPERTIES_ALT, Rule::Always},
    {ID_FILE_NEWWINDOW, ID_FILE_NEWWINDOW, Rule::Always},
};

}  // namespace

// Writes the state only once a row matches. With Running and ClipboardHasText both TRUE,
// ID_EDIT_PASTEADDRESS finds its row, idle is FALSE, and the result is disabled and unchecked,
// returned with TRUE because the command was decided. The return value tells whether a rule
// exists, not whether the command is enabled.
BOOL GetCommandState(UINT id, const CCommandFacts& f, CCommandState& state) {
  for (const CRuleRow& row : kCommandRules) {
    if (id < row.First || id > row.Last) continue;
    const BOOL idle = !f.Run.Running;
    switch (row.Kind) {
      case Rule::Always:
        state = {TRUE, FALSE};
        return TRUE;
      case Rule::NotRunning:
        state = {idle, FALSE};
        return TRUE;
      case Rule::NotRunningWithClipboardText:
        state = {idle && f.ClipboardHasText, FALSE};
        return TRUE;
      case Rule::NotRunningWithStartingAddresses:
        state = {idle && f.Run.HasStartingAddresses, FALSE};
        return TRUE;
      case Rule::NotRunningWithUrls:
        state = {idle && !f.UrlTableEmpty, FALSE};
        return TRUE;
      case Rule::NotRunningWithFolder:
        state = {idle && f.HasProjectFolder, FALSE};
        return TRUE;
      // Idle is deliberately not part of this rule: the command stays enabled during a run as long
      // as the project names a folder, whether or not that folder is on disk.
      case Rule::WithFolder:
        state = {f.HasProjectFolder, FALSE};
        return TRUE;
      case Rule::FolderExists:
        state = {f.ProjectFolderExists, FALSE};
        return TRUE;
      // The engine's rules fill in both flags here and their own return value is passed on. Start,
      // for instance, comes back disabled but checked while a run is going.
      case Rule::RunRule:
        return ::GetRunCommandState(id, f.Run, state);
      case Rule::CheckedUseTaskbar:
        state = {TRUE, f.UseTaskbar};
        return TRUE;
      case Rule::CheckedIntegrateBrowser:
        state = {TRUE, f.IntegrateBrowser};
        return TRUE;
      // List and detail read the same flag from opposite sides, so one of the two is checked and
      // the other is not.
      case Rule::CheckedListView:
        state = {TRUE, !f.DetailView};
        return TRUE;
      case Rule::CheckedDetailView:
        state = {TRUE, f.DetailView};
        return TRUE;
      case Rule::CheckedShowOnlyNew:
        state = {TRUE, f.ShowOnlyNew};
        return TRUE;
    }
  }
  // No row holds the id; the caller's state keeps its former values, so the caller must look at
  // the return value before using it.
  return FALSE;
}

// Starts from the defaults of CCommandFacts, which stand in for whatever is absent. Without a main
// frame DetailView stays FALSE and the list view shows as checked; without a document
// UrlTableEmpty stays TRUE and no folder is named, so the commands that need URLs or a folder are
// disabled.
CCommandFacts CollectCommandFacts(const CZelApp& app) {
  CCommandFacts f;
  f.UseTaskbar = app.User.UseTaskbar ? TRUE : FALSE;
  f.IntegrateBrowser = app.User.IntegrateBrowser ? TRUE : FALSE;
  if (const CMainFrame* frame = app.GetMainFrame()) f.DetailView = frame->DetailView ? TRUE : FALSE;
  f.ClipboardHasText = GetClipboard().HasFormat(kClipboardText);
  if (const CZelDoc* doc = app.GetDocument()) {
    f.Run = doc->GetRunFlags();
    f.UrlTableEmpty = doc->Database.UrlTable.IsEmpty();
    f.ShowOnlyNew = doc->ShowOnlyNew ? TRUE : FALSE;
    CByteString folder = doc->GetProjectFolder();
    f.HasProjectFolder = !folder.IsEmpty();
    struct stat st;
    // An empty name short-circuits before the disk is asked. The mode test turns down a plain file
    // of that name, and since stat follows symbolic links, a link to a directory counts as one.
    f.ProjectFolderExists = f.HasProjectFolder && ::stat(folder.GetText(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return f;
}
