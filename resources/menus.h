// The program's menus, its accelerator table and its table of commands, as
// data. The window builds its menu bar, context menus and shortcuts from
// these; nothing here draws. Texts carry their mnemonics ("&File") and, after
// a tab, the shortcut that the accelerator table gives the same command.
//
// The command table says who handles each command: the application, the
// main frame, the project document, the framework (the window's own
// standard handling) or nobody (keys the views handle themselves).
#pragma once

#include <span>
#include <string>

#include "resources/ids.h"

enum class MenuItemKind : unsigned char { Command, Separator, Popup };

struct CMenuItem {
  MenuItemKind Kind = MenuItemKind::Separator;
  const char* Text = "";                  // with & before the mnemonic; empty for a separator
  unsigned int Id = 0;                    // the command (0 for a separator or a pop-up)
  std::span<const CMenuItem> Items = {};  // a pop-up's items
};

struct CMenuResource {
  unsigned int Id = 0;  // IDR_...
  std::span<const CMenuItem> Items;
};

// Every menu resource (185 main, 184, 186, 189, 183).
std::span<const CMenuResource> GetMenus();
// The menu with that id, null when there is none.
const CMenuResource* FindMenu(unsigned int id);

// ---- accelerators -------------------------------------------------------------------------------------

enum AccelModifier : unsigned char { kAccelNone = 0, kAccelCtrl = 1, kAccelShift = 2, kAccelAlt = 4 };

// Keys beyond the letters ('A'..'Z' stand for themselves).
enum AccelKey : unsigned int {
  kKeyBackspace = 0x100,
  kKeyEnter,
  kKeyInsert,
  kKeyDelete,
  kKeyF6,
};

struct CAccelerator {
  unsigned char Modifiers = kAccelNone;
  unsigned int Key = 0;
  unsigned int Command = 0;
};

// Accelerator table 185 of the main frame.
std::span<const CAccelerator> GetAccelerators();

// The key as a menu shows it: "Ctrl+N", "Shift+Insert", "Alt+Backspace",
// "F6" (modifiers in the order Ctrl, Shift, Alt).
std::string AcceleratorText(const CAccelerator& accelerator);

// ---- commands -----------------------------------------------------------------------------------------

enum class CommandOwner : unsigned char { Application, Frame, Document, Framework, None };

struct CCommandInfo {
  unsigned int First = 0;  // a range of ids, or First == Last
  unsigned int Last = 0;
  CommandOwner Owner = CommandOwner::None;
};

// Every command of the menus, toolbars and keys with its handler's owner.
std::span<const CCommandInfo> GetCommandTable();
// The entry whose range holds the id, null when the id is not a command.
const CCommandInfo* FindCommand(unsigned int id);
