// Which menu command and button is enabled and checked, evaluated when a
// menu opens and for the toolbar: the rules of every command of the
// program's command table, as one table (kCommandRules in commandui.cpp).
// Commands the window's own standard handling decides (the bar toggles,
// Send, the recent files) are not in it.
//
// User-interface thread only.
#pragma once

#include "engine/runrules.h"
#include "platform/types.h"

// What the rules read, gathered at once (CollectCommandFacts).
struct CCommandFacts {
  CRunFlags Run;
  BOOL ClipboardHasText = FALSE;
  BOOL UrlTableEmpty = TRUE;
  BOOL HasProjectFolder = FALSE;     // the project names a folder
  BOOL ProjectFolderExists = FALSE;  // ... and it is a directory
  BOOL DetailView = FALSE;
  BOOL UseTaskbar = FALSE;
  BOOL IntegrateBrowser = FALSE;
  BOOL ShowOnlyNew = FALSE;
};

// The state of the command; FALSE (state untouched) for an id the rules do
// not decide.
BOOL GetCommandState(UINT id, const CCommandFacts& facts, CCommandState& state);

class CZelApp;
// From the application's document, settings and main frame, and the
// clipboard in force.
CCommandFacts CollectCommandFacts(const CZelApp& app);
