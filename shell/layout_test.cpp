#include "shell/layout.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/settings.h"
#include "tests/support/tempdir.h"

namespace {

struct ParseCase {
  const char* text;
  bool ok;
};

// Only ten whole numbers with commas count; anything else is ignored.
TEST(WindowPlacement, ParsesExactlyTenNumbers) {
  const ParseCase cases[] = {
      {"0,1,-1,-1,-1,-1,10,20,810,620", true},
      {" 2 , 3 ,0,0,-8,-8,10,20,810,620 ", true},
      {"2,1,0,0", false},                            // four numbers
      {"0,1,0,0,0,0,10,20,810,620,5", false},        // eleven
      {"0,1,0,0,0,0,10,20,810,", false},             // one missing
      {"0,1,0,0,0,0,10,20,810,6x", false},           // not a number
      {"-1,1,0,0,0,0,10,20,810,620", false},         // negative flags
      {"0,1,0,0,0,0,10,20,810,99999999999", false},  // out of range
      {"", false},
  };
  for (const ParseCase& c : cases) {
    CWindowPlacement w;
    EXPECT_EQ(ParseWindowPlacement(c.text, w) != FALSE, c.ok) << c.text;
  }
  CWindowPlacement w;
  w.Flags = 2;
  w.ShowCommand = 3;
  w.MinX = -1;
  w.Left = -5;
  w.Bottom = 700;
  EXPECT_EQ(std::string(FormatWindowPlacement(w).GetText()), "2,3,-1,-1,-1,-1,-5,0,0,700");
  CWindowPlacement back;
  ASSERT_TRUE(ParseWindowPlacement(FormatWindowPlacement(w).GetText(), back));
  EXPECT_EQ(back, w);
}

struct RestoreCase {
  const char* saved;
  int appShow;
  int wantShow;
  bool wantApply;
};

TEST(WindowPlacement, RestoreFollowsTheSavedShowCommand) {
  const RestoreCase cases[] = {
      {"0,1,-1,-1,-1,-1,10,20,810,620", 1, 1, true},   // closed normal: its rectangle
      {"2,3,-1,-1,-1,-1,10,20,810,620", 1, 3, false},  // closed maximised: maximised
      {"0,2,-1,-1,-1,-1,10,20,810,620", 1, 1, false},  // saved minimised (old file): normal
      {"0,1,-1,-1,-1,-1,10,20,810,620", 2, 2, false},  // started minimised: saved one ignored
      {"0,1,-1,-1,-1,-1,10,20,810,620", 3, 3, false},
      {"2,1,0,0", 1, 1, false},  // malformed: as created
      {"", 7, 7, false},
  };
  for (const RestoreCase& c : cases) {
    CRestoreDecision d = DecideWindowRestore(c.saved, c.appShow);
    EXPECT_EQ(d.ShowCommand, c.wantShow) << c.saved << " / " << c.appShow;
    EXPECT_EQ(d.ApplyPlacement != FALSE, c.wantApply) << c.saved << " / " << c.appShow;
  }
  CRestoreDecision d = DecideWindowRestore("0,1,-1,-1,-1,-1,10,20,810,620", 1);
  EXPECT_EQ(d.Placement.MinX, 0);
  EXPECT_EQ(d.Placement.MaxX, -2);
  EXPECT_EQ(d.Placement.Right, 810);
}

// Saved on close, restored on the next start; a minimised close keeps what
// was saved before.
TEST(WindowPlacement, SaveKeepsTheLastNonMinimisedLayout) {
  CScopedUserDirs dirs;
  EXPECT_TRUE(LoadDockState().empty());
  EXPECT_FALSE(RestoreWindowPlacement(1).ApplyPlacement);

  CWindowPlacement w;
  w.ShowCommand = kShowMaximized;
  w.Left = 5;
  w.Top = 6;
  w.Right = 605;
  w.Bottom = 406;
  const std::string state("\0\x01\xff bars", 8);
  ASSERT_TRUE(SaveWindowLayout(TRUE, w, state));
  EXPECT_EQ(std::string(GetProfileString("Settings", "Windows").GetText()), "2,3,-1,-1,-1,-1,5,6,605,406");
  EXPECT_EQ(LoadDockState(), state);
  EXPECT_EQ(RestoreWindowPlacement(1).ShowCommand, kShowMaximized);

  CWindowPlacement minimised = w;
  minimised.ShowCommand = kShowMinimized;
  EXPECT_FALSE(SaveWindowLayout(TRUE, minimised, "other"));
  EXPECT_FALSE(SaveWindowLayout(FALSE, w, "other"));
  EXPECT_EQ(LoadDockState(), state);
  EXPECT_EQ(std::string(GetProfileString("Settings", "Windows").GetText()), "2,3,-1,-1,-1,-1,5,6,605,406");

  // A value of another type is no state.
  WriteProfileString("Settings", "Layout", "text");
  EXPECT_TRUE(LoadDockState().empty());
}

}  // namespace
