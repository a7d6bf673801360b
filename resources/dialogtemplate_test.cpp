/*
 * Checks the template queries on small known inputs, then holds the program's real templates to
 * the rules those queries rely on. Fixture serves the radio group and tab order tests; it is not
 * in AllDialogTemplates, so the consistency test never sees it. That last test uses EXPECT
 * throughout, so one run reports the faults of every dialog.
 */
#include "resources/dialogtemplate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

namespace {

// One table drives both functions, as they must read '&' alike. In "&&a &b" the pair at the start
// is a literal '&', so the mnemonic is the 'b' after the later mark.
TEST(DialogTemplate, MnemonicsAndStrippedCaptions) {
  struct Case {
    const char* caption;
    const char* shown;
    char mnemonic;
  } cases[] = {
      {"&URL:", "URL:", 'U'},
      {"Pass&word:", "Password:", 'w'},
      {"Tom && Jerry", "Tom & Jerry", 0},
      {"&&a &b", "&a b", 'b'},
      {"plain", "plain", 0},
      {"end&", "end", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripMnemonic(c.caption), c.shown) << c.caption;
    EXPECT_EQ(MnemonicOf(c.caption), c.mnemonic) << c.caption;
  }
}

// A small template: two radio groups split by a check box, a static label
// between the buttons of the second, and a tab order that differs.
const CDialogTemplate& Fixture() {
  using K = ControlKind;
  // TabOrder names only the first three controls, so the other named ones must be appended in
  // layout order. Width and Height stay 0, which a real template may not have.
  static const CDialogTemplate t{
      .Id = 9001,
      .Caption = "Fixture",
      .Sections = {{.Rows = {{.Controls = {{10, K::RadioButton, "a", 0, kGroupStart},
                                           {11, K::RadioButton, "b"}}},
                             {.Controls = {{12, K::CheckBox, "c"}}},
                             {.Controls = {{20, K::RadioButton, "d", 0, kGroupStart},
                                           {0, K::Label, "note"},
                                           {21, K::RadioButton, "e"},
                                           {22, K::RadioButton, "f"},
                                           {30, K::RadioButton, "g", 0, kGroupStart}}}}}},
      .TabOrder = {12, 10, 11},
  };
  return t;
}

TEST(DialogTemplate, RadioGroupsRunToTheNextNonRadioOrGroupStart) {
  const CDialogTemplate& t = Fixture();
  // The order walked is 12, 10, 11, 20, 21, 22, 30. The check box comes before button 10, so this
  // group ends at the kGroupStart of 20.
  EXPECT_EQ(t.RadioGroup(10), (std::vector<int>{10, 11}));
  EXPECT_EQ(t.RadioGroup(20), (std::vector<int>{20, 21, 22}));
  EXPECT_EQ(t.RadioGroup(30), (std::vector<int>{30}));
  EXPECT_TRUE(t.RadioGroup(11).empty());  // not a group's first button
  EXPECT_TRUE(t.RadioGroup(12).empty());
  EXPECT_EQ(t.RadioGroupOf(11), 10);
  EXPECT_EQ(t.RadioGroupOf(22), 20);
  EXPECT_EQ(t.RadioGroupOf(30), 30);
  EXPECT_EQ(t.RadioGroupOf(12), 0);
}

TEST(DialogTemplate, TabOrderListsTheGivenIdsFirstAndLeavesOutUnnamedStatics) {
  std::vector<int> ids;
  for (const CControlTemplate* c : Fixture().ControlsInTabOrder()) ids.push_back(c->Id);
  // The note with id 0 between 20 and 21 is gone, and 20 to 30 follow the listed ids.
  EXPECT_EQ(ids, (std::vector<int>{12, 10, 11, 20, 21, 22, 30}));
}

// Lists the kinds that take no focus, so a kind added to ControlKind counts as focusable until it
// is named here.
bool IsFocusable(ControlKind k) {
  return k != ControlKind::Label && k != ControlKind::GroupBox && k != ControlKind::Progress &&
         k != ControlKind::Icon;
}

// What holds for every template of the program: a fault here shows as a
// dialog whose logic reaches the wrong control or whose keys collide.
TEST(DialogTemplates, EveryTemplateIsConsistent) {
  std::set<unsigned int> dialogIds;
  for (const CDialogTemplate* t : AllDialogTemplates()) {
    SCOPED_TRACE(t->Caption);
    EXPECT_TRUE(dialogIds.insert(t->Id).second) << "dialog id twice: " << t->Id;
    EXPECT_GT(t->Width, 0);
    EXPECT_GT(t->Height, 0);
    // Compares addresses: the search must return the same object, which also fails for the later
    // of two templates with one id.
    EXPECT_EQ(FindDialogTemplate(t->Id), t);
    // Group boxes and controls share one set of ids within a dialog. It starts empty for each
    // template, since ids such as IDCANCEL recur across dialogs.
    std::set<int> ids;
    std::map<char, std::string> mnemonics;
    int buttonRows = 0;
    for (const CSectionTemplate& s : t->Sections) {
      if (s.GroupId != 0) {
        EXPECT_TRUE(ids.insert(s.GroupId).second) << "group id twice: " << s.GroupId;
      }
      for (const CRowTemplate& r : s.Rows) {
        if (r.Buttons) ++buttonRows;
        for (std::size_t i = 0; i < r.Controls.size(); ++i) {
          const CControlTemplate& c = r.Controls[i];
          if (c.Id != 0) {
            EXPECT_TRUE(ids.insert(c.Id).second) << "control id twice: " << c.Id;
          } else {
            // Find never returns a control with id 0, so anything the logic must reach needs an
            // id.
            EXPECT_EQ(c.Kind, ControlKind::Label) << "only labels may go without an id";
          }
          if (c.Kind == ControlKind::RadioButton) {
            // Fails for a button with no kGroupStart before it in tab order, or one cut off from
            // its group by another control.
            EXPECT_NE(t->RadioGroupOf(c.Id), 0) << c.Id << " has no group";
          }
          char m = MnemonicOf(c.Caption);
          if (m != 0) {
            // Lower case makes "&URL" and "&user" collide on 'u'. The cast matters because tolower
            // is undefined for negative char values.
            char key = static_cast<char>(std::tolower(static_cast<unsigned char>(m)));
            // When the key is taken, emplace leaves the map alone and it points to the earlier
            // caption, which the message prints.
            auto [it, fresh] = mnemonics.emplace(key, c.Caption);
            EXPECT_TRUE(fresh) << "mnemonic " << m << " of \"" << c.Caption << "\" also in \"" << it->second
                               << "\"";
            // A label's mnemonic needs a field to go to.
            if (c.Kind == ControlKind::Label) {
              bool next = i + 1 < r.Controls.size() && IsFocusable(r.Controls[i + 1].Kind);
              // A label that ends its row has its buddy in the next row; here its position alone
              // is enough.
              bool below = i + 1 == r.Controls.size();
              EXPECT_TRUE(next || below) << c.Caption;
            }
          }
        }
      }
    }
    EXPECT_LE(buttonRows, 1);
    std::set<int> listed;
    for (int id : t->TabOrder) {
      // ControlsInTabOrder skips an unknown id without a word, so a wrong one shows only here.
      EXPECT_NE(t->Find(id), nullptr) << "tab order names " << id;
      // A repeated id would make the control appear twice in the tab order.
      EXPECT_TRUE(listed.insert(id).second) << "tab order names " << id << " twice";
    }
  }
}

}  // namespace
