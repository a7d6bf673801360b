/*
 * Checks the command rules from two sides: that the command table and the rule table cover the
 * same handled commands, and that each kind of fact changes the state as expected. Facts are built
 * from short letter strings, so no application, document or clipboard is needed. The cases run
 * GetCommandState directly and leave CollectCommandFacts out.
 */
#include "shell/commandui.h"

#include <gtest/gtest.h>

#include "resources/ids.h"
#include "resources/menus.h"

namespace {

// Every command of the table that the frame, the document or the
// application handles has a rule; the framework's own ones have none.
TEST(CommandUi, EveryHandledCommandHasARule) {
  // Default facts are enough here, because only the return value is checked, and whether a row
  // matches depends on the id alone.
  CCommandFacts facts;
  for (const CCommandInfo& c : GetCommandTable()) {
    // Walks the whole inclusive range, so a rule row that is shorter than its range in the command
    // table fails at the first id left over.
    for (UINT id = c.First; id <= c.Last; ++id) {
      CCommandState state;
      BOOL decided = GetCommandState(id, facts, state);
      bool handled = c.Owner == CommandOwner::Application || c.Owner == CommandOwner::Frame ||
                     c.Owner == CommandOwner::Document;
      if (handled) {
        EXPECT_TRUE(decided) << id;
      }
      if (c.Owner == CommandOwner::None) {
        EXPECT_FALSE(decided) << id;
      }
    }
  }
}

// One expectation: the command, the facts that differ from the defaults, and the two flags that
// must come out. "RC" means running with text on the clipboard.
struct RuleCase {
  UINT id;
  const char* facts;  // letters: R running, C clipboard text, S starting addresses, U urls, F folder named,
                      // E folder exists, D detail view, T taskbar, B browser menu, N only new
  bool enabled;
  bool checked;
};

// Each letter changes the default facts on its own, so their order does not matter and an empty
// string gives the plain defaults: idle, no URLs, no folder, list view.
CCommandFacts Facts(const char* letters) {
  CCommandFacts f;
  for (const char* p = letters; *p; ++p) switch (*p) {
      case 'R':
        f.Run.Running = TRUE;
        break;
      case 'C':
        f.ClipboardHasText = TRUE;
        break;
      case 'S':
        f.Run.HasStartingAddresses = TRUE;
        break;
      case 'U':
        // The fact is stored the other way round, so having URLs means clearing the flag.
        f.UrlTableEmpty = FALSE;
        break;
      case 'F':
        f.HasProjectFolder = TRUE;
        break;
      case 'E':
        // Sets both flags, since CollectCommandFacts reports an existing folder only when one is
        // named; "F" alone is the named folder that is not on disk.
        f.HasProjectFolder = f.ProjectFolderExists = TRUE;
        break;
      case 'D':
        f.DetailView = TRUE;
        break;
      case 'T':
        f.UseTaskbar = TRUE;
        break;
      case 'B':
        f.IntegrateBrowser = TRUE;
        break;
      case 'N':
        f.ShowOnlyNew = TRUE;
        break;
    }
  return f;
}

TEST(CommandUi, RulesOfTheTable) {
  const RuleCase cases[] = {
      {ID_FILE_LOADPROPERTIES, "", true, false},
      {ID_FILE_LOADPROPERTIES, "R", false, false},
      {ID_FILE_SAVEPROPERTIES, "R", true, false},
      {ID_PROJECT_NEWSTARTADDRESS, "R", false, false},
      {ID_EDIT_PASTEADDRESS, "", false, false},
      {ID_EDIT_PASTEADDRESS, "C", true, false},
      {ID_EDIT_PASTEADDRESS, "RC", false, false},
      {ID_PROJECT_SORTADDRESSES, "", false, false},
      {ID_PROJECT_SORTADDRESSES, "S", true, false},
      {ID_PROJECT_SORTADDRESSES, "RS", false, false},
      {ID_PROJECT_TRIMDEADFILES, "", false, false},
      {ID_PROJECT_TRIMDEADFILES, "U", true, false},
      {ID_PROJECT_EXPORTHOMEPAGE, "RU", false, false},
      {ID_PROJECT_RELINKALLFILES, "", false, false},
      {ID_PROJECT_RELINKALLFILES, "F", true, false},
      {ID_PROJECT_RELINKALLFILES, "RF", false, false},
      {ID_PROJECT_CLEARDATABASE, "R", false, false},
      {ID_FILE_DELETE, "", false, false},
      {ID_FILE_DELETE, "RF", true, false},
      {ID_VIEW_PROJECTFOLDER, "F", false, false},  // named, but not there
      {ID_VIEW_PROJECTFOLDER, "E", true, false},
      {ID_VIEW_LIST, "", true, true},
      {ID_VIEW_LIST, "D", true, false},
      {ID_VIEW_DETAIL, "D", true, true},
      {ID_FILE_MINIMIZETOTRAY, "T", true, true},
      {ID_FILE_MINIMIZETOTRAY, "", true, false},
      {ID_FILE_BROWSERMENU, "B", true, true},
      {ID_VIEW_SHOWONLYNEW, "N", true, true},
      {ID_PROJECT_START, "S", true, false},
      {ID_PROJECT_START, "", false, false},
      {ID_PROJECT_START, "RS", false, true},
      {ID_PROJECT_PAUSE, "R", true, false},
      {ID_THREAD_SLOT0 + 9, "R", true, false},
      {ID_SHELLVERB_FIRST + 8, "", true, false},
      {ID_FILE_NEWWINDOW, "R", true, false},
  };
  for (const RuleCase& c : cases) {
    // Starts disabled and checked, the opposite of the commonest expectation, so a rule that
    // returned TRUE without writing the state would not pass unnoticed in those cases.
    CCommandState state{FALSE, TRUE};
    ASSERT_TRUE(GetCommandState(c.id, Facts(c.facts), state)) << c.id;
    EXPECT_EQ(state.Enabled != FALSE, c.enabled) << c.id << " " << c.facts;
    EXPECT_EQ(state.Checked != FALSE, c.checked) << c.id << " " << c.facts;
  }
  // Both flags start TRUE, so the last check notices if an undecided id clears either one.
  CCommandState untouched{TRUE, TRUE};
  EXPECT_FALSE(GetCommandState(ID_VIEW_TOOLBAR, Facts(""), untouched));
  // One past the end of the verb range, which shows that the upper bound stops where it should.
  EXPECT_FALSE(GetCommandState(ID_SHELLVERB_LAST + 1, Facts(""), untouched));
  EXPECT_TRUE(untouched.Enabled && untouched.Checked);
}

}  // namespace
