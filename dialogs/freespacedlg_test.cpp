/*
 * Types texts into the dialog over headless controls and presses OK, then checks either the number
 * stored or the prompt that keeps the dialog open.
 */
#include "dialogs/freespacedlg.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogs/headlesscontrols.h"

namespace {

TEST(FreeSpaceDialog, TakesAnyUnsignedNumberOfMegabytes) {
  struct Case {
    const char* typed;
    const char* shown;  // the prompt, "" for none
    DWORD value;
  } cases[] = {
      {"0", "", 0},  // turns the check off
      {"24", "", 24},
      {"4294967295", "", 4294967295u},
      {"4294967296", "Please enter a positive integer.", 0},
      {"", "Please enter a positive integer.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CFreeSpaceDlg d;
    // Starts from 24, so the row typing 0 proves that OK overwrites the member.
    d.m_nFreeSpace = 24;
    CHeadlessDialog s(d);
    EXPECT_EQ(s->GetText(IDC_FREE_SPACE), "24");
    ASSERT_TRUE(s->Type(IDC_FREE_SPACE, c.typed));
    ASSERT_TRUE(s->Click(IDOK));
    if (*c.shown == '\0') {
      EXPECT_EQ(s->GetResult(), IDOK);
      EXPECT_EQ(d.m_nFreeSpace, c.value);
    } else {
      // A refused text leaves the session running, with one message and the focus back in the
      // field.
      EXPECT_FALSE(s->IsEnded());
      ASSERT_EQ(s->Messages().size(), 1u);
      EXPECT_EQ(s->Messages()[0].Text, c.shown);
      EXPECT_EQ(s->GetFocus(), IDC_FREE_SPACE);
    }
  }
  // The field takes digits only: no negative number can be typed.
  CFreeSpaceDlg d;
  CHeadlessDialog s(d);
  // Type drops the minus sign before the text is stored, which leaves 5.
  ASSERT_TRUE(s->Type(IDC_FREE_SPACE, "-5"));
  EXPECT_EQ(s->GetText(IDC_FREE_SPACE), "5");
}

}  // namespace
