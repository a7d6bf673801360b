/*
 * Checks that the menu, accelerator and command tables agree with one another. The menu tests walk
 * the nested items recursively, through ForEachCommand or CheckMnemonics, and hold what they meet
 * against the other two tables. The command id links the tables, while a shortcut is matched by
 * its text, as AcceleratorText writes it. The reachability test goes the other way and looks for
 * the command table's ids among menus, keys and a fixed list. The tests share no changing state
 * and can run in any order.
 */
#include "resources/menus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

// Calls f for every command item of the menu, with the path of pop-ups to it.
void ForEachCommand(std::span<const CMenuItem> items, const std::string& path,
                    const std::function<void(const CMenuItem&, const std::string&)>& f) {
  // A pop-up is entered but not itself passed to f, and separators are skipped, so f sees just the
  // commands. With the path "185: ", an item "&Open" under "&File" would arrive as "185: &File >
  // &Open".
  for (const CMenuItem& item : items) {
    if (item.Kind == MenuItemKind::Popup)
      ForEachCommand(item.Items, path + item.Text + " > ", f);
    else if (item.Kind == MenuItemKind::Command)
      f(item, path + item.Text);
  }
}

// The mnemonic of a text: the character after a single '&', 0 for none; -1
// when the text has more than one.
int Mnemonic(const std::string& text) {
  int found = 0;
  // Stopping one short of the end keeps text[i + 1] in range; a lone '&' at the very end therefore
  // counts for nothing.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A doubled '&' is a literal ampersand. Both are stepped over, or the second would be taken
    // for a marker: "Save && E&xit" gives 'x'.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    if (found) return -1;
    // Lower case makes "&File" and "&find" clash on 'f'.
    found = std::tolower(static_cast<unsigned char>(text[i + 1]));
  }
  return found;
}

std::string ShortcutOf(const std::string& text) {
  const size_t tab = text.find('\t');
  return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

void CheckMnemonics(std::span<const CMenuItem> items, const std::string& where) {
  // Each level of the recursion has its own map: a letter may serve in two different pop-ups, but
  // not twice in one.
  std::map<int, std::string> seen;
  for (const CMenuItem& item : items) {
    if (item.Kind == MenuItemKind::Separator) {
      EXPECT_STREQ(item.Text, "") << where;
      EXPECT_EQ(item.Id, 0u) << where;
      continue;
    }
    // Without a tab, find gives npos and substr keeps the whole text.
    const std::string label = std::string(item.Text).substr(0, std::string(item.Text).find('\t'));
    const int m = Mnemonic(label);
    EXPECT_NE(m, -1) << where << label << ": more than one mnemonic";
    if (m > 0) {
      auto [at, added] = seen.emplace(m, label);
      EXPECT_TRUE(added) << where << label << " and " << at->second << " share the mnemonic";
    }
    if (item.Kind == MenuItemKind::Popup) {
      EXPECT_EQ(item.Id, 0u) << where << label;
      EXPECT_FALSE(item.Items.empty()) << where << label;
      CheckMnemonics(item.Items, where + label + " > ");
    } else {
      EXPECT_NE(item.Id, 0u) << where << label;
    }
  }
}

TEST(Menus, EveryMenuIsThereAndEveryItemIsACommandWithAKnownOwner) {
  for (unsigned int id : {IDR_MAINFRAME, IDR_FILE_MENU, IDR_PAGE_MENU, IDR_THREAD_MENU, IDR_CATEGORY_MENU}) {
    const CMenuResource* menu = FindMenu(id);
    ASSERT_NE(menu, nullptr) << id;
    EXPECT_EQ(menu->Id, id);
    ForEachCommand(menu->Items, std::to_string(id) + ": ",
                   [](const CMenuItem& item, const std::string& path) {
                     EXPECT_NE(FindCommand(item.Id), nullptr)
                         << path << " (" << item.Id << ") has no entry in the command table";
                   });
  }
  EXPECT_EQ(FindMenu(187), nullptr);
  // The context menus, the thread menu and the category menu are one pop-up
  // each: their callers show the first.
  for (unsigned int id : {IDR_FILE_MENU, IDR_PAGE_MENU, IDR_THREAD_MENU, IDR_CATEGORY_MENU}) {
    // ASSERT ends the test here, before Items[0] could be read from an empty span.
    ASSERT_EQ(FindMenu(id)->Items.size(), 1u) << id;
    EXPECT_EQ(FindMenu(id)->Items[0].Kind, MenuItemKind::Popup) << id;
  }
  // The thread menu's first item is the one its caller replaces by the slot's text.
  EXPECT_EQ(FindMenu(IDR_THREAD_MENU)->Items[0].Items[0].Id, ID_THREAD_DUMMY);
}

TEST(Menus, MnemonicsAreSingleAndUniqueWithinEachPopup) {
  for (const CMenuResource& menu : GetMenus()) CheckMnemonics(menu.Items, std::to_string(menu.Id) + ": ");
}

TEST(Menus, AShortcutShownInAMenuIsAnAcceleratorOfTheSameCommand) {
  std::map<std::string, unsigned int> keys;
  for (const CAccelerator& a : GetAccelerators()) {
    auto [at, added] = keys.emplace(AcceleratorText(a), a.Command);
    EXPECT_TRUE(added) << AcceleratorText(a) << " is bound twice";
  }
  int shown = 0;
  // The category menu's tab is followed by its patterns, not a key.
  for (unsigned int id : {IDR_MAINFRAME, IDR_FILE_MENU, IDR_PAGE_MENU, IDR_THREAD_MENU}) {
    ForEachCommand(FindMenu(id)->Items, "", [&](const CMenuItem& item, const std::string& path) {
      const std::string shortcut = ShortcutOf(item.Text);
      if (shortcut.empty()) return;
      ++shown;
      auto at = keys.find(shortcut);
      // ASSERT leaves only this call of the lambda: the end iterator is not dereferenced, and the
      // walk goes on with the next item.
      ASSERT_NE(at, keys.end()) << path << ": no accelerator " << shortcut;
      EXPECT_EQ(at->second, item.Id) << path;
    });
  }
  // Keeps the test from passing with nothing compared, for instance if no text had a tab.
  EXPECT_GE(shown, 5);
}

TEST(Menus, EveryAcceleratorNamesACommandOfTheTable) {
  for (const CAccelerator& a : GetAccelerators())
    EXPECT_NE(FindCommand(a.Command), nullptr) << AcceleratorText(a) << " -> " << a.Command;
}

TEST(Menus, AcceleratorTexts) {
  // Command stays 0 because only the modifiers and the key shape the text.
  const struct {
    CAccelerator Key;
    const char* Text;
  } cases[] = {
      {{kAccelCtrl, 'N', 0}, "Ctrl+N"},
      {{kAccelShift, kKeyInsert, 0}, "Shift+Insert"},
      {{kAccelAlt, kKeyBackspace, 0}, "Alt+Backspace"},
      {{kAccelNone, kKeyF6, 0}, "F6"},
      {{kAccelCtrl | kAccelShift, kKeyEnter, 0}, "Ctrl+Shift+Enter"},
      {{kAccelNone, kKeyDelete, 0}, "Delete"},
  };
  for (const auto& c : cases) EXPECT_EQ(AcceleratorText(c.Key), c.Text);
}

TEST(CommandTable, RangesDoNotOverlapAndLookUpFindsEachId) {
  std::set<unsigned int> ids;
  for (const CCommandInfo& c : GetCommandTable()) {
    // An entry with First above Last would skip the loop below and pass unseen.
    ASSERT_LE(c.First, c.Last);
    for (unsigned int id = c.First; id <= c.Last; ++id) {
      EXPECT_TRUE(ids.insert(id).second) << id << " is in the table twice";
      // Compares addresses: the lookup has to return the table's own element, not an equal copy.
      EXPECT_EQ(FindCommand(id), &c) << id;
    }
  }
  // 0 is the id of separators and pop-ups. The two ids after it lie just past the end of a range
  // and catch an upper bound that is off by one.
  EXPECT_EQ(FindCommand(0), nullptr);
  EXPECT_EQ(FindCommand(ID_THREAD_SLOT9 + 1), nullptr);
  EXPECT_EQ(FindCommand(ID_SHELLVERB_LAST + 1), nullptr);
}

TEST(CommandTable, EveryCommandWithAnOwnerIsReachable) {
  // A command the program handles itself is in a menu, on a key or a button,
  // or is posted by the program (the ones listed here).
  std::set<unsigned int> reachable = {ID_FILE_NEWWINDOW, ID_ADDRESS_PROPERTIES_ALT};
  for (unsigned int id = ID_THREAD_SLOT0; id <= ID_THREAD_SLOT9; ++id) reachable.insert(id);
  for (unsigned int id = ID_SHELLVERB_FIRST; id <= ID_SHELLVERB_LAST; ++id) reachable.insert(id);
  for (const CMenuResource& menu : GetMenus())
    ForEachCommand(menu.Items, "",
                   [&](const CMenuItem& item, const std::string&) { reachable.insert(item.Id); });
  for (const CAccelerator& a : GetAccelerators()) reachable.insert(a.Command);
  for (const CCommandInfo& c : GetCommandTable())
    for (unsigned int id = c.First; id <= c.Last; ++id)
      EXPECT_TRUE(reachable.count(id)) << id << " cannot be given";
}

}  // namespace
