/*
 * Checks the command line reader with tables of argument lists, each row holding the arguments and
 * the result expected from them. The first test covers hand-overs, the second the switch record
 * that Parse fills, and the third carries that record on through MakeRunSwitches. The expectations
 * do not stop a test at a failure, so the remaining rows still run, and each message shows the
 * arguments of its row.
 */
#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(HandOverTest, OnlyTheExactFirstArgumentHandsOver) {
  struct Case {
    Args args;
    HandOverKind kind;
    const char* address;
  };
  // The number of arguments decides about "/add", not their content: an empty address is still
  // handed over, while a missing one is not. "/add" and the address in one argument fail the
  // whole-word comparison. Blanks inside an argument are kept, so "a b.htm" and "x" give "a b.htm
  // x".
  const Case cases[] = {
      {{"/close"}, HandOverKind::Close, ""},
      {{"/CLOSE"}, HandOverKind::Close, ""},
      {{"/Close", "ignored.ncx"}, HandOverKind::Close, ""},
      {{"/closet/x.ncx"}, HandOverKind::None, ""},
      {{"/close.ncx"}, HandOverKind::None, ""},
      {{"-close"}, HandOverKind::None, ""},
      {{"-r", "/close"}, HandOverKind::None, ""},
      {{"/add", "http://127.0.0.1/a.htm"}, HandOverKind::AddUrl, "http://127.0.0.1/a.htm"},
      {{"/ADD", "http://127.0.0.1/a b.htm", "x"}, HandOverKind::AddUrl, "http://127.0.0.1/a b.htm x"},
      {{"/add", ""}, HandOverKind::AddUrl, ""},
      {{"/add"}, HandOverKind::None, ""},
      {{"/add http://127.0.0.1/"}, HandOverKind::None, ""},
      {{"/added/site.ncx"}, HandOverKind::None, ""},
      {{}, HandOverKind::None, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets keep the argument boundaries visible: an empty argument shows as [], and "a b"
    // as one argument differs from "a" and "b".
    for (const std::string& a : c.args) shown += "[" + a + "]";
    CHandOver h = ParseHandOver(c.args);
    EXPECT_EQ(h.Kind, c.kind) << shown;
    EXPECT_STREQ(h.Address.c_str(), c.address) << shown;
  }
}

// The defaults equal an untouched record, so a row names just the fields its arguments change, and
// all others are checked to have stayed as they were. Designated initialisers must follow the
// order of declaration here.
struct Expected {
  const char* file = "";
  LONG mode = 0;
  BYTE wizard = 0, relink = 0, exitWhenDone = 0, scheduled = 0;
  LONG schedule = 0, timeLimit = 0;
  BYTE hangUp = 0;
  const char* dialEntry = "";
};

TEST(CommandLineTest, ArgumentsGiveTheSwitchRecord) {
  struct Case {
    Args args;
    Expected want;
  };
  // Letters after the first are not switches of their own: "-dde" sets the hang-up flag and leaves
  // exitWhenDone at 0. "-t-5" gives no limit, while "-s-3" keeps its sign, as only the time limit
  // is cut off at zero. The lowest 32-bit value is written as -2147483647 - 1 because 2147483648,
  // to which the minus would be applied, does not fit a 32-bit int.
  const Case cases[] = {
      {{}, {}},
      {{"site.ncx"}, {.file = "site.ncx"}},
      {{"-r", "-e", "site.ncx"}, {.file = "site.ncx", .mode = StartMode::Start, .exitWhenDone = 1}},
      {{"-u", "-e", "site.ncx"}, {.file = "site.ncx", .mode = StartMode::Update, .exitWhenDone = 1}},
      {{"-l", "site.ncx"}, {.file = "site.ncx", .relink = 1, .exitWhenDone = 1}},
      {{"-s7", "-r", "site.ncx"},
       {.file = "site.ncx", .mode = StartMode::Start, .exitWhenDone = 1, .scheduled = 1, .schedule = 7}},
      // Paths begin with '/': never a switch, never a hand-over past the first argument.
      {{"/r", "/home/u/site.ncx"}, {.file = "/r"}},
      {{"-r", "/close"}, {.file = "/close", .mode = StartMode::Start}},
      {{"/closet/x.ncx"}, {.file = "/closet/x.ncx"}},
      // The first letter selects; the rest is the argument.
      {{"-close"}, {.mode = StartMode::ClearAndStart}},
      {{"-R"}, {.mode = StartMode::Start}},
      {{"-Wizard"}, {.wizard = 1}},
      {{"-r", "-n"}, {.mode = StartMode::DoNotStart}},
      {{"-n", "-u", "-c", "-r"}, {.mode = StartMode::Start}},
      {{"-dde"}, {.hangUp = 1}},
      {{"-aMy ISP", "-d"}, {.hangUp = 1, .dialEntry = "My ISP"}},
      {{"-a"}, {}},
      {{"-x", "-", "-9", ""}, {}},
      {{"a.ncx", "b.ncx"}, {.file = "a.ncx"}},
      // Numbers: a leading decimal integer, held at the 32-bit bounds.
      {{"-t30"}, {.timeLimit = 30}},
      {{"-T30min"}, {.timeLimit = 30}},
      {{"-t"}, {}},
      {{"-tx"}, {}},
      {{"-t-5"}, {}},
      {{"-t99999999999"}, {.timeLimit = 2147483647}},
      {{"-t2147483648"}, {.timeLimit = 2147483647}},
      {{"-s"}, {.exitWhenDone = 1, .scheduled = 1}},
      {{"-s 12"}, {.exitWhenDone = 1, .scheduled = 1, .schedule = 12}},
      {{"-s+3"}, {.exitWhenDone = 1, .scheduled = 1, .schedule = 3}},
      {{"-s-3"}, {.exitWhenDone = 1, .scheduled = 1, .schedule = -3}},
      {{"-s99999999999999999999999"}, {.exitWhenDone = 1, .scheduled = 1, .schedule = 2147483647}},
      {{"-s-99999999999"}, {.exitWhenDone = 1, .scheduled = 1, .schedule = -2147483647 - 1}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    // Each row needs a new record: Parse resets nothing, and a file name or switch left from the
    // row before would remain.
    CAppCommandLineInfo info;
    info.Parse(c.args);
    EXPECT_STREQ(info.FileName.c_str(), c.want.file) << shown;
    // The expected command follows from the file name: a row with a name expects FileOpen, one
    // without expects FileNew.
    EXPECT_EQ(info.ShellCommand, *c.want.file ? CAppCommandLineInfo::FileOpen : CAppCommandLineInfo::FileNew)
        << shown;
    EXPECT_EQ(info.StartMode, c.want.mode) << shown;
    EXPECT_EQ(info.Wizard, c.want.wizard) << shown;
    EXPECT_EQ(info.Relink, c.want.relink) << shown;
    EXPECT_EQ(info.ExitWhenDone, c.want.exitWhenDone) << shown;
    EXPECT_EQ(info.Scheduled, c.want.scheduled) << shown;
    EXPECT_EQ(info.ScheduleNumber, c.want.schedule) << shown;
    EXPECT_EQ(info.TimeLimit, c.want.timeLimit) << shown;
    EXPECT_EQ(info.HangUp, c.want.hangUp) << shown;
    EXPECT_STREQ(info.DialEntry.c_str(), c.want.dialEntry) << shown;
  }
}

TEST(CommandLineTest, TheRecordGivesTheSwitchesAProjectReadGivesWayTo) {
  // Rows fill these fields by position, so a field added in the middle shifts the values of every
  // row.
  struct Case {
    Args args;
    BOOL start, update, clear, noStart, hasLimit;
    DWORD limit;
    BOOL exit;
  };
  // "-r" then "-c" must leave the clear flag alone set, which shows that the later mode replaces
  // the earlier. "-s7" and "-l" set the exit flag without "-e". "-t0" and "-t-1" both count as no
  // limit.
  const Case cases[] = {
      {{}, FALSE, FALSE, FALSE, FALSE, FALSE, 0, FALSE},
      {{"-r"}, TRUE, FALSE, FALSE, FALSE, FALSE, 0, FALSE},
      {{"-u", "-e"}, FALSE, TRUE, FALSE, FALSE, FALSE, 0, TRUE},
      {{"-r", "-c"}, FALSE, FALSE, TRUE, FALSE, FALSE, 0, FALSE},
      {{"-c", "-n"}, FALSE, FALSE, FALSE, TRUE, FALSE, 0, FALSE},
      {{"-t30", "-s7"}, FALSE, FALSE, FALSE, FALSE, TRUE, 30, TRUE},
      {{"-t0", "-l"}, FALSE, FALSE, FALSE, FALSE, FALSE, 0, TRUE},
      {{"-t-1"}, FALSE, FALSE, FALSE, FALSE, FALSE, 0, FALSE},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "]";
    CAppCommandLineInfo info;
    info.Parse(c.args);
    CRunSwitches s = MakeRunSwitches(info);
    EXPECT_EQ(s.Start, c.start) << shown;
    EXPECT_EQ(s.Update, c.update) << shown;
    EXPECT_EQ(s.ClearAndStart, c.clear) << shown;
    EXPECT_EQ(s.NoStart, c.noStart) << shown;
    EXPECT_EQ(s.HasTimeLimit, c.hasLimit) << shown;
    EXPECT_EQ(s.TimeLimit, c.limit) << shown;
    // The comparison is with TRUE itself, so a flag has to be exactly 1 and not merely nonzero.
    EXPECT_EQ(s.Exit, c.exit) << shown;
  }
}

}  // namespace
