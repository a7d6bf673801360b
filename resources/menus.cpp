/*
 * Holds the program's menus, its keyboard shortcuts and the list of who handles which command as
 * constant tables, with small functions to read them. Menus are built from the inside out: item
 * arrays first, then pop-ups that point at them, then kMenus, which ties each top level to its
 * resource id. Menu items, shortcuts and the owner list are linked only by command id, so a new
 * command has to be entered in each table that should know it.
 */
#include "resources/menus.h"

namespace {

// The text carries its own conventions: & goes before the letter used with Alt, and a tab before
// the right-hand column, as in "&Save Project\tCtrl+S". That shortcut is display text only; the
// key itself is listed in kAccelerators, so a change has to be made in both places.
constexpr CMenuItem Cmd(const char* text, unsigned int id) { return {MenuItemKind::Command, text, id, {}}; }
// The text is an empty string rather than null, and id 0 has no row in kCommands, so a separator
// cannot be mistaken for a listed command.
constexpr CMenuItem Sep() { return {MenuItemKind::Separator, "", 0, {}}; }
// Stores only a view of the items, not a copy. The array passed in must therefore live as long as
// the menu, which the constants at namespace scope do; a local array would leave the span
// dangling.
constexpr CMenuItem Popup(const char* text, std::span<const CMenuItem> items) {
  return {MenuItemKind::Popup, text, 0, items};
}

// ---- 185: the main menu ----

constexpr CMenuItem kFileMenu[] = {
    Cmd("New Project &Wizard...", ID_FILE_NEWWIZARD),
    Cmd("&New Project\tCtrl+N", ID_FILE_NEW),
    Cmd("&Open Project...\tCtrl+O", ID_FILE_OPEN),
    Cmd("&Save Project\tCtrl+S", ID_FILE_SAVE),
    Cmd("Save Project &As...", ID_FILE_SAVEAS),
    Sep(),
    Cmd("Set &Default Properties...", ID_FILE_SETDEFAULTPROPERTIES),
    Cmd("&Load Project Properties...", ID_FILE_LOADPROPERTIES),
    Cmd("Sa&ve Project Properties...", ID_FILE_SAVEPROPERTIES),
    Sep(),
    Cmd("&Proxy Server...", ID_FILE_PROXYSERVER),
    Cmd("Dial-&up Connections...", ID_FILE_DIALUP),
    Cmd("&Free Space Limit...", ID_FILE_FREESPACE),
    Cmd("&Message Options...", ID_FILE_MESSAGEOPTIONS),
    Sep(),
    Cmd("Minimize to System &Tray", ID_FILE_MINIMIZETOTRAY),
    Cmd("Add &IE context menu command", ID_FILE_BROWSERMENU),
    Sep(),
    Cmd("S&end...", ID_FILE_SEND),
    Sep(),
    Cmd("Recent File", ID_FILE_RECENT1),
    Sep(),
    Cmd("E&xit", ID_FILE_EXIT),
};

// No two commands here share an Alt letter, which is why some letters sit in odd places, such as k
// in "Relin&k" and m in "Tri&m". Check the letters already taken before adding a command.
constexpr CMenuItem kProjectMenu[] = {
    Cmd("&New starting address...", ID_PROJECT_NEWSTARTADDRESS),
    Cmd("Starting address p&roperties...", ID_PROJECT_ADDRESSPROPERTIES),
    Cmd("&Paste new starting address\tCtrl+V", ID_EDIT_PASTEADDRESS),
    Cmd("&Import starting addresses...", ID_PROJECT_IMPORTADDRESSES),
    Cmd("S&ort starting addresses", ID_PROJECT_SORTADDRESSES),
    Cmd("&Enable all starting addresses", ID_PROJECT_ENABLEALL),
    Cmd("&Disable all starting addresses", ID_PROJECT_DISABLEALL),
    Sep(),
    Cmd("&Start", ID_PROJECT_START),
    Cmd("P&ause", ID_PROJECT_PAUSE),
    Cmd("S&top", ID_PROJECT_STOP),
    Cmd("A&bort", ID_PROJECT_ABORT),
    Sep(),
    Cmd("Run se&quentially", ID_PROJECT_RUNSEQUENTIALLY),
    Cmd("Dept&h-first exploration", ID_PROJECT_DEPTHFIRST),
    Sep(),
    Cmd("Pro&ject properties...", ID_PROJECT_PROPERTIES),
    Cmd("S&chedule...", ID_PROJECT_SCHEDULE),
    Sep(),
    Cmd("C&lear database...", ID_PROJECT_CLEARDATABASE),
    Cmd("Tri&m dead files...", ID_PROJECT_TRIMDEADFILES),
    Cmd("Relin&k all files", ID_PROJECT_RELINKALLFILES),
    Cmd("E&xport home page", ID_PROJECT_EXPORTHOMEPAGE),
    Sep(),
    Cmd("Select all &files", ID_PROJECT_SELECTALLFILES),
};

constexpr CMenuItem kViewMenu[] = {
    Cmd("&Toolbar", ID_VIEW_TOOLBAR),
    Cmd("T&hreadBar", ID_VIEW_THREADBAR),
    Cmd("&Status Bar", ID_VIEW_STATUSBAR),
    Sep(),
    Cmd("&List View", ID_VIEW_LIST),
    Cmd("&Detail View", ID_VIEW_DETAIL),
    Sep(),
    Cmd("Show Only &New Files", ID_VIEW_SHOWONLYNEW),
    Sep(),
    Cmd("Project &Folder", ID_VIEW_PROJECTFOLDER),
};

constexpr CMenuItem kHelpMenu[] = {
    Cmd("&Help...", ID_HELP_MANUAL),
    Cmd("&Technical Support...", ID_HELP_SUPPORT),
    Sep(),
    Cmd("&About Netcrane QIV...", ID_HELP_ABOUT),
};

constexpr CMenuItem kMainMenu[] = {
    Popup("&File", kFileMenu),
    Popup("&Project", kProjectMenu),
    Popup("&View", kViewMenu),
    Popup("&Help", kHelpMenu),
};

// ---- 184 and 186: the views' context menus ----
// The shell verbs (4000...) are inserted at the top of the pop-up when shown.

constexpr CMenuItem kFileContext[] = {
    Cmd("&Retrieve Now", ID_ITEM_RETRIEVENOW),
    Cmd("&Update Now", ID_ITEM_UPDATENOW),
    Sep(),
    Cmd("Open &Owner Page", ID_FILE_OPENOWNERPAGE),
    Cmd("Open from &Internet", ID_FILE_OPENFROMINTERNET),
    Cmd("&Copy Url\tCtrl+C", ID_EDIT_COPYURL),
    Cmd("Add to &Favorites", ID_FILE_ADDTOFAVORITES),
    Sep(),
    Cmd("&Delete", ID_FILE_DELETE),
};

// Repeats the file list's items and adds Enable, Disable and the starting address properties.
// Shared items send the same ids from both menus, so the id alone does not tell a handler which
// view was clicked. Disable answers to s because D belongs to Delete.
constexpr CMenuItem kPageContext[] = {
    Cmd("&Retrieve Now", ID_ITEM_RETRIEVENOW),
    Cmd("&Update Now", ID_ITEM_UPDATENOW),
    Sep(),
    Cmd("Open &Owner Page", ID_FILE_OPENOWNERPAGE),
    Cmd("Open from &Internet", ID_FILE_OPENFROMINTERNET),
    Cmd("&Copy Url\tCtrl+C", ID_EDIT_COPYURL),
    Cmd("Add to &Favorites", ID_FILE_ADDTOFAVORITES),
    Sep(),
    Cmd("&Enable", ID_ITEM_ENABLE),
    Cmd("Di&sable", ID_ITEM_DISABLE),
    Cmd("&Delete", ID_FILE_DELETE),
    Sep(),
    Cmd("Starting &Address Properties...", ID_PROJECT_ADDRESSPROPERTIES),
};

// The context menu is wrapped in a single pop-up entry, so its commands sit one level below the
// resource's top level. Code that shows it has to open the first entry's items, not the top array.
constexpr CMenuItem kFileMenu184[] = {Popup("File", kFileContext)};
constexpr CMenuItem kPageMenu186[] = {Popup("Page", kPageContext)};

// ---- 189: the Thread Bar's menu ----

constexpr CMenuItem kThreadItems[] = {
    Cmd("Dummy", ID_THREAD_DUMMY),
    Sep(),
    Cmd("&Abort retrieval", ID_THREAD_ABORT),
};
constexpr CMenuItem kThreadMenu189[] = {Popup("Thread", kThreadItems)};

// ---- 183: the file categories of the Add button ----
// Each item shows the name, a tab and the patterns with blanks after the
// semicolons; the category text stored in the project has none.

constexpr CMenuItem kCategoryItems[] = {
    Cmd("&Graphics\t*.jpg; *.jpeg; *.jpe; *.gif; *.xbm; *.png; *.bmp", ID_CATEGORY_GRAPHICS),
    Cmd("&Text\t*.htm; *.html; *.txt; *.shtm; *.shtml; *.asp", ID_CATEGORY_TEXT),
    Cmd("&Executable\t*.exe; *.com", ID_CATEGORY_EXECUTABLE),
    Cmd("A&rchive\t*.zip; *.arj; *.arc; *.lzh; *.rar; *.gz; *.z; *.tar", ID_CATEGORY_ARCHIVE),
    Cmd("A&udio\t*.mp3; *.wav; *.mid; *.au; *.aif; *.ra; *.ram; *.wma", ID_CATEGORY_AUDIO),
    Cmd("&Video\t*.avi; *.mov; *.mpg; *.mpe; *.mpeg; *.mp4; *.asf; *.asx; *.wmv", ID_CATEGORY_VIDEO),
    Cmd("&Animation\t*.swf", ID_CATEGORY_ANIMATION),
    Cmd("&PDF\t*.pdf", ID_CATEGORY_PDF),
    Cmd("&Documents\t*.pdf; *.doc; *.ppt; *.xls", ID_CATEGORY_DOCUMENTS),
    Sep(),
    Cmd("U&ser defined...", ID_CATEGORY_USERDEFINED),
};
constexpr CMenuItem kCategoryMenu183[] = {Popup("Add", kCategoryItems)};

// Each id should appear once, since FindMenu stops at the first match.
constexpr CMenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu},        {IDR_FILE_MENU, kFileMenu184},         {IDR_PAGE_MENU, kPageMenu186},
    {IDR_THREAD_MENU, kThreadMenu189}, {IDR_CATEGORY_MENU, kCategoryMenu183},
};

// ---- accelerator table 185 ----

constexpr CAccelerator kAccelerators[] = {
    {kAccelCtrl, 'C', ID_EDIT_COPYURL},
    {kAccelCtrl, kKeyInsert, ID_EDIT_COPYURL},
    {kAccelCtrl, 'N', ID_FILE_NEW},
    {kAccelCtrl, 'O', ID_FILE_OPEN},
    {kAccelCtrl, 'S', ID_FILE_SAVE},
    {kAccelCtrl, 'V', ID_EDIT_PASTEADDRESS},
    {kAccelShift, kKeyInsert, ID_EDIT_PASTEADDRESS},
    {kAccelAlt, kKeyBackspace, ID_EDIT_UNDO},
    {kAccelCtrl, 'Z', ID_EDIT_UNDO},
    {kAccelNone, kKeyDelete, ID_EDIT_DELETEKEY},
    {kAccelNone, kKeyF6, ID_NEXT_PANE},
    {kAccelShift, kKeyF6, ID_PREV_PANE},
    {kAccelNone, kKeyEnter, ID_FILE_OPENFILE},
    {kAccelCtrl, kKeyEnter, ID_FILE_EDITFILE},
    {kAccelShift, kKeyEnter, ID_FILE_VIEWFILE},
    {kAccelCtrl, 'X', ID_EDIT_CUT},
};

// ---- who handles which command ----

constexpr CCommandInfo One(unsigned int id, CommandOwner owner) { return {id, id, owner}; }

// These short names keep each row of kCommands on one line, and the unnamed namespace keeps them
// out of other sources.
constexpr CommandOwner A = CommandOwner::Application;
constexpr CommandOwner F = CommandOwner::Frame;
constexpr CommandOwner D = CommandOwner::Document;
constexpr CommandOwner W = CommandOwner::Framework;
// Marks a command that is listed but has no owner among the other four. FindCommand returns its
// row, which differs from the null it returns for an id that is not listed.
constexpr CommandOwner N = CommandOwner::None;

// Both ends of a row's range are included, so 32828 to 32837 covers the ten thread slots. The
// ranges do not overlap, so the order of rows does not affect a search; keep it that way when
// adding one. The category range 32773 to 32780 also takes in the user-defined item, 32779, while
// PDF and Documents lie outside it and need rows of their own.
constexpr CCommandInfo kCommands[] = {
    // File
    One(ID_FILE_NEWWIZARD, F),
    One(ID_FILE_NEW, W),
    One(ID_FILE_OPEN, A),
    One(ID_FILE_SAVE, W),
    One(ID_FILE_SAVEAS, W),
    One(ID_FILE_SETDEFAULTPROPERTIES, F),
    One(ID_FILE_LOADPROPERTIES, D),
    One(ID_FILE_SAVEPROPERTIES, D),
    One(ID_FILE_PROXYSERVER, A),
    One(ID_FILE_DIALUP, A),
    One(ID_FILE_FREESPACE, A),
    One(ID_FILE_MESSAGEOPTIONS, A),
    One(ID_FILE_MINIMIZETOTRAY, A),
    One(ID_FILE_BROWSERMENU, A),
    One(ID_FILE_SEND, W),
    One(ID_FILE_RECENT1, W),
    One(ID_FILE_EXIT, W),
    // Project
    One(ID_PROJECT_NEWSTARTADDRESS, D),
    One(ID_PROJECT_ADDRESSPROPERTIES, D),
    One(ID_EDIT_PASTEADDRESS, D),
    One(ID_PROJECT_IMPORTADDRESSES, D),
    One(ID_PROJECT_SORTADDRESSES, D),
    One(ID_PROJECT_ENABLEALL, D),
    One(ID_PROJECT_DISABLEALL, D),
    One(ID_PROJECT_START, D),
    One(ID_PROJECT_PAUSE, D),
    One(ID_PROJECT_STOP, D),
    One(ID_PROJECT_ABORT, D),
    One(ID_PROJECT_RUNSEQUENTIALLY, D),
    One(ID_PROJECT_DEPTHFIRST, D),
    One(ID_PROJECT_PROPERTIES, D),
    One(ID_PROJECT_SCHEDULE, F),
    One(ID_PROJECT_CLEARDATABASE, D),
    One(ID_PROJECT_TRIMDEADFILES, D),
    One(ID_PROJECT_RELINKALLFILES, D),
    One(ID_PROJECT_EXPORTHOMEPAGE, D),
    One(ID_PROJECT_SELECTALLFILES, F),
    // View
    One(ID_VIEW_TOOLBAR, W),
    One(ID_VIEW_THREADBAR, W),
    One(ID_VIEW_STATUSBAR, W),
    One(ID_VIEW_LIST, F),
    One(ID_VIEW_DETAIL, F),
    One(ID_VIEW_SHOWONLYNEW, D),
    One(ID_VIEW_PROJECTFOLDER, F),
    // Help
    One(ID_HELP_MANUAL, F),
    One(ID_HELP_SUPPORT, F),
    One(ID_HELP_ABOUT, A),
    // Context menus
    One(ID_ITEM_RETRIEVENOW, D),
    One(ID_ITEM_UPDATENOW, D),
    One(ID_FILE_OPENOWNERPAGE, F),
    One(ID_FILE_OPENFROMINTERNET, F),
    One(ID_EDIT_COPYURL, D),
    One(ID_FILE_ADDTOFAVORITES, D),
    One(ID_FILE_DELETE, D),
    One(ID_ITEM_ENABLE, D),
    One(ID_ITEM_DISABLE, D),
    One(ID_THREAD_DUMMY, D),
    One(ID_THREAD_ABORT, D),
    {ID_THREAD_SLOT0, ID_THREAD_SLOT9, D},
    {ID_SHELLVERB_FIRST, ID_SHELLVERB_LAST, F},
    // Keys and commands without a menu item
    One(ID_FILE_OPENFILE, F),
    One(ID_FILE_VIEWFILE, F),
    One(ID_FILE_EDITFILE, F),
    One(ID_ADDRESS_PROPERTIES_ALT, D),
    One(ID_FILE_NEWWINDOW, F),
    One(ID_EDIT_DELETEKEY, N),
    One(ID_EDIT_CUT, N),
    One(ID_EDIT_UNDO, N),
    One(ID_NEXT_PANE, W),
    One(ID_PREV_PANE, W),
    // The file-category menu is handled by the page that shows it.
    {ID_CATEGORY_ANIMATION, ID_CATEGORY_VIDEO, N},
    One(ID_CATEGORY_PDF, N),
    One(ID_CATEGORY_DOCUMENTS, N),
};

}  // namespace

std::span<const CMenuResource> GetMenus() { return kMenus; }

// Returns a pointer into the constant table, so the caller must not free it and it stays valid for
// the whole run. An unknown id gives null.
const CMenuResource* FindMenu(unsigned int id) {
  // Taking the entry by reference matters: with a copy, the returned address would point at a loop
  // variable that is gone.
  for (const CMenuResource& menu : kMenus)
    if (menu.Id == id) return &menu;
  return nullptr;
}

// A command may occur twice, as copying does with Ctrl+C and Ctrl+Insert, so a search by command
// id can find more than one key.
std::span<const CAccelerator> GetAccelerators() { return kAccelerators; }

// Builds the text in the form the menu captions use, modifiers first and then the key. The table's
// entry for Ctrl and Z gives "Ctrl+Z".
std::string AcceleratorText(const CAccelerator& accelerator) {
  std::string text;
  // The modifiers are tested one by one, not as alternatives, so combined bits each add their
  // part: Ctrl with Shift gives "Ctrl+Shift+".
  if (accelerator.Modifiers & kAccelCtrl) text += "Ctrl+";
  if (accelerator.Modifiers & kAccelShift) text += "Shift+";
  if (accelerator.Modifiers & kAccelAlt) text += "Alt+";
  switch (accelerator.Key) {
    case kKeyBackspace:
      return text + "Backspace";
    case kKeyEnter:
      return text + "Enter";
    case kKeyInsert:
      return text + "Insert";
    case kKeyDelete:
      return text + "Delete";
    case kKeyF6:
      return text + "F6";
    default:
      // Letters must be stored in upper case, since a lower-case one fails this test. The cast
      // makes the key a single character to append.
      if (accelerator.Key >= 'A' && accelerator.Key <= 'Z') return text + static_cast<char>(accelerator.Key);
      // A key without a name here still gives text instead of failing; a new shortcut on a key
      // other than a letter needs its own case above.
      return text + "?";
  }
}

std::span<const CCommandInfo> GetCommandTable() { return kCommands; }

// Finds the row whose range contains the id. For example, 32830 lies between 32828 and 32837, so
// it yields the thread slot row, owned by the document, and subtracting the row's First gives slot
// 2. The id 32781 lies just past the category range and has no row, so it yields null.
const CCommandInfo* FindCommand(unsigned int id) {
  for (const CCommandInfo& command : kCommands)
    if (id >= command.First && id <= command.Last) return &command;
  return nullptr;
}
