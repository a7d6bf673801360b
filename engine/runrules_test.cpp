/*
 * Pins down the engine's run rules with tables of inputs and expected answers: status text,
 * command states, dispatch limits, delays, due times, probe grids and extra request headers. The
 * run-state tests spell their input as short letter strings, which Flags turns into a CRunFlags
 * for the rule under test. The grid test instead drives a cursor from start to end through SendAll
 * and compares the points it visited. Most tables sit on both sides of a limit, so a changed
 * comparison or unit shows up as a failed row.
 */
#include "engine/runrules.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

CRunFlags Flags(const char* plan) {
  // Letters name the set flags: R running, P paused, S stopping, A aborting,
  // U user abort, Q sequential, D update phase, H has starting addresses,
  // F depth-first.
  CRunFlags f;
  for (const char* p = plan; *p; ++p) {
    switch (*p) {
      case 'R':
        f.Running = TRUE;
        break;
      case 'P':
        f.Paused = TRUE;
        break;
      case 'S':
        f.Stopping = TRUE;
        break;
      case 'A':
        f.Aborting = TRUE;
        break;
      case 'U':
        f.UserAbort = TRUE;
        break;
      case 'Q':
        f.Sequential = TRUE;
        break;
      case 'D':
        f.UpdatePhase = TRUE;
        break;
      case 'H':
        f.HasStartingAddresses = TRUE;
        break;
      case 'F':
        f.DepthFirst = TRUE;
        break;
      default:
        // Not fatal: the remaining letters are still read and the caller still gets its flags, but
        // the test is marked failed. A fatal assertion could not be used here, because the
        // function returns a value.
        ADD_FAILURE() << "bad flag " << *p;
    }
  }
  return f;
}

TEST(RunRules, StatusTextPrecedence) {
  // Without R the other letters count for nothing, so PSAD is Idle. With R, each row drops the
  // strongest flag of a longer one: RASPD is Aborting, RSPD Stopping, RPD Paused and RD Updating.
  const std::pair<const char*, const char*> cases[] = {
      {"", "Idle"},      {"PSAD", "Idle"},     {"R", "Running"},      {"RD", "Updating"},
      {"RPD", "Paused"}, {"RSPD", "Stopping"}, {"RASPD", "Aborting"}, {"RA", "Aborting"},
  };
  for (const auto& [flags, text] : cases) EXPECT_STREQ(GetRunStatusText(Flags(flags)), text) << flags;
}

TEST(RunRules, CommandEnableAndCheckRules) {
  struct Case {
    UINT id;
    const char* flags;
    BOOL enabled;
    BOOL checked;
  };
  // During a run the sequential command is checked with Q (RHQ) and not without it (RH).
  // Depth-first stays available even while aborting, its check following F.
  const Case cases[] = {
      {ID_PROJECT_START, "H", TRUE, FALSE},
      {ID_PROJECT_START, "", FALSE, FALSE},  // no starting addresses
      {ID_PROJECT_START, "RH", FALSE, TRUE},
      {ID_PROJECT_PAUSE, "R", TRUE, FALSE},
      {ID_PROJECT_PAUSE, "RP", TRUE, TRUE},
      {ID_PROJECT_PAUSE, "RS", FALSE, FALSE},
      {ID_PROJECT_PAUSE, "RA", FALSE, FALSE},
      {ID_PROJECT_PAUSE, "H", FALSE, FALSE},
      {ID_PROJECT_STOP, "R", TRUE, FALSE},
      {ID_PROJECT_STOP, "RS", FALSE, TRUE},
      {ID_PROJECT_STOP, "RSAU", FALSE, FALSE},  // a user abort after Stop: Stop is not checked
      {ID_PROJECT_STOP, "RA", FALSE, FALSE},
      {ID_PROJECT_ABORT, "R", TRUE, FALSE},
      {ID_PROJECT_ABORT, "RS", TRUE, FALSE},  // Abort overrides Stop
      {ID_PROJECT_ABORT, "RAU", FALSE, TRUE},
      {ID_PROJECT_ABORT, "RA", FALSE, FALSE},  // a limit's abort
      {ID_PROJECT_ABORT, "", FALSE, FALSE},
      {ID_PROJECT_RUNSEQUENTIALLY, "H", TRUE, FALSE},
      {ID_PROJECT_RUNSEQUENTIALLY, "RHQ", FALSE, TRUE},
      {ID_PROJECT_RUNSEQUENTIALLY, "RH", FALSE, FALSE},
      {ID_PROJECT_RUNSEQUENTIALLY, "Q", FALSE, FALSE},
      {ID_PROJECT_DEPTHFIRST, "", TRUE, FALSE},
      {ID_PROJECT_DEPTHFIRST, "RAF", TRUE, TRUE},
  };
  for (const Case& c : cases) {
    CCommandState state;
    // Fatal, since the comparisons below mean nothing when the id was not handled.
    ASSERT_TRUE(GetRunCommandState(c.id, Flags(c.flags), state));
    EXPECT_EQ(state.Enabled, c.enabled) << c.id << " " << c.flags;
    EXPECT_EQ(state.Checked, c.checked) << c.id << " " << c.flags;
  }
  // Both fields start TRUE, so a handler that clears the state before rejecting an unknown id is
  // caught.
  CCommandState untouched{TRUE, TRUE};
  EXPECT_FALSE(GetRunCommandState(ID_THREAD_ABORT, Flags("R"), untouched));
  EXPECT_TRUE(untouched.Enabled && untouched.Checked);
}

TEST(RunRules, ThreadCountIsClampedAndGatesTheLoad) {
  EXPECT_EQ(ClampThreadCount(0), 1);
  EXPECT_EQ(ClampThreadCount(25), 10);
  // Read as signed this would be -1 and clamp to 1, so the count has to be compared unsigned.
  EXPECT_EQ(ClampThreadCount(0xFFFFFFFF), 10);
  EXPECT_EQ(ClampThreadCount(4), 4);
  struct Case {
    LONG load;
    DWORD threads;
    LONG scans;
    BOOL room;
  };
  // The thread setting is clamped first: 0 acts as 1, so a load of 1 is full, and 25 acts as 10,
  // so 9 has room and 10 has none. Scans close the gate on their own: at load 2 of 3 threads, 7
  // leave room and 8 do not.
  const Case cases[] = {
      {0, 0, 0, TRUE}, {1, 0, 0, FALSE}, {9, 25, 0, TRUE}, {10, 25, 0, FALSE},
      {2, 3, 7, TRUE}, {2, 3, 8, FALSE}, {3, 3, 0, FALSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HasDispatchRoom(c.load, c.threads, c.scans), c.room)
        << c.load << "/" << c.threads << "/" << c.scans;
}

TEST(RunRules, PerServerDelay) {
  struct Case {
    BOOL same;
    LONG load;
    BOOL all;
    DWORD elapsed;
    DWORD delay;
    DelayDecision expected;
  };
  using D = DelayDecision;
  // Elapsed time is in milliseconds and the delay in seconds: with a delay of 1, 999 waits and
  // 1000 dispatches. The row with 0xFFFFFFFF exceeds 600 * 1000 = 600000 only as an unsigned
  // number.
  const Case cases[] = {
      {TRUE, 1, FALSE, 10, 1, D::Dispatch},  // one busy job: no delay
      {TRUE, 2, FALSE, 10, 1, D::Wait},      // two busy jobs: delayed
      {TRUE, 2, FALSE, 999, 1, D::Wait},
      {TRUE, 2, FALSE, 1000, 1, D::Dispatch},  // the delay is over
      {TRUE, 0, TRUE, 500, 1, D::Wait},        // all servers delayed
      {FALSE, 5, TRUE, 0, 1, D::Dispatch},     // another server
      {TRUE, 3, FALSE, 2000, 5, D::Wait},
      {TRUE, 3, FALSE, 2001, 5, D::WaitAndShow},  // shown once past 2 s
      {TRUE, 3, FALSE, 0xFFFFFFFF, 600, D::Dispatch},
      {TRUE, 3, FALSE, 0, 0, D::Dispatch},  // no delay set
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecideRequestDelay(c.same, c.load, c.all, c.elapsed, c.delay), c.expected)
        << c.same << " load " << c.load << " all " << c.all << " elapsed " << c.elapsed;
}

TEST(RunRules, DueTimes) {
  const CTimeStamp start(1000000);
  // The limit is in minutes: 5 * 60 = 300 seconds, so 299 is one second short.
  EXPECT_FALSE(IsTimeLimitReached(start + 299, start, 5));
  EXPECT_TRUE(IsTimeLimitReached(CTimeStamp(1000300), start, 5)) << "at exactly five minutes";
  EXPECT_FALSE(IsTimeLimitReached(CTimeStamp(9000000), start, 0)) << "0 is no limit";
  EXPECT_FALSE(IsTimeLimitReached(CTimeStamp(1), start, 1)) << "a clock set back";

  // The interval is in seconds and must be exceeded, unlike the time limit above, which is reached
  // at equality. An interval of 0 turns saving off, and a clock behind the last save is not due.
  EXPECT_FALSE(IsAutoSaveDue(CTimeStamp(1000060), start, 60));
  EXPECT_TRUE(IsAutoSaveDue(CTimeStamp(1000061), start, 60));
  EXPECT_FALSE(IsAutoSaveDue(CTimeStamp(1000061), start, 0));
  EXPECT_FALSE(IsAutoSaveDue(CTimeStamp(999000), start, 60));

  EXPECT_FALSE(IsSweepDue(CTimeStamp(1000060), start));
  EXPECT_TRUE(IsSweepDue(CTimeStamp(1000061), start));

  EXPECT_FALSE(IsBelowFreeSpaceMinimum(0, 0));
  EXPECT_TRUE(IsBelowFreeSpaceMinimum(1048575, 1));
  EXPECT_FALSE(IsBelowFreeSpaceMinimum(1048576, 1));
  // 5000 * 1048576 is 5242880000; in 32 bits it would wrap to 947912704 and the answer would turn
  // FALSE.
  EXPECT_TRUE(IsBelowFreeSpaceMinimum(0xFFFFFFFFull, 5000)) << "the minimum is 64-bit";
}

// Walks a whole grid as a run would and returns the points in order. When the step is refused, the
// list is empty and `left` keeps the caller's value.
std::vector<std::pair<LONG, LONG>> SendAll(LONG step, LONG& left) {
  CProbeCursor probes;
  std::vector<std::pair<LONG, LONG>> points;
  if (!StartMapProbes(probes, step, 7)) return points;
  // Copied before the first advance, so it is the total at the start.
  left = probes.Left;
  while (probes.X != 0 && probes.Y != 0) {
    EXPECT_EQ(probes.Map, 7);
    // Undoes the centring of a probe in its cell: at step 30, X = 45 gives (45 - 15) / 30 = column
    // 1.
    EXPECT_EQ(ProbeColumn(probes, step), (probes.X - step / 2) / step);
    points.emplace_back(probes.X, probes.Y);
    AdvanceMapProbe(probes, step);
    // Ends a cursor that never returns to 0; the bound is well above the 76800 points of step 2.
    if (points.size() > 400000) break;
  }
  EXPECT_EQ(probes.Map, -1);
  return points;
}

TEST(RunRules, ProbeGrids) {
  LONG left = -1;
  auto points = SendAll(30, left);
  // 21 columns by 16 rows. Points start at half a step and go row by row, so index 20 ends the
  // first row at 15 + 20 * 30 = 615 and index 21 starts the next.
  EXPECT_EQ(left, 336);
  ASSERT_EQ(points.size(), 336u);
  EXPECT_EQ(points.front(), std::make_pair(15, 15));
  EXPECT_EQ(points[1], std::make_pair(45, 15));
  EXPECT_EQ(points[20], std::make_pair(615, 15));
  EXPECT_EQ(points[21], std::make_pair(15, 45));
  EXPECT_EQ(points.back(), std::make_pair(615, 465));
  EXPECT_EQ(ProbeColumns(30), 21);
  EXPECT_EQ(ProbeRows(30), 16);

  points = SendAll(2, left);
  EXPECT_EQ(left, 76800);
  EXPECT_EQ(points.size(), 76800u);

  // Above 480 the grid has no rows: nothing is awaited, one probe goes out.
  points = SendAll(500, left);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(points, (std::vector<std::pair<LONG, LONG>>{{250, 250}}));

  // Steps a damaged project can hold.
  for (LONG step : {0, 1}) {
    CProbeCursor probes;
    // Both steps halve to 0, a coordinate that the walk takes as its end, and 0 could not serve as
    // a divisor either.
    EXPECT_FALSE(StartMapProbes(probes, step, 7)) << step;
    EXPECT_EQ(probes.Map, -1);
    EXPECT_EQ(probes.Left, 0);
  }
  points = SendAll(65535, left);
  EXPECT_EQ(points.size(), 1u);
}

TEST(RunRules, ExtraHeaderLines) {
  struct Case {
    const char* name;
    const char* project;
    const char* cookie;
    const char* expected;
  };
  // The result has no closing line break, and a cookie line brings its own leading one, even when
  // nothing precedes it.
  const Case cases[] = {
      {"nothing", "", "", ""},
      {"cookie only", "", "a=1", "\r\nCookie: a=1"},
      {"own lines then the cookie", "X-A: 1\r\nX-B: 2", "a=1", "X-A: 1\r\nX-B: 2\r\nCookie: a=1"},
      {"an existing Cookie line wins", "X-A: 1\r\nCOOKIE: mine=1", "a=1", "X-A: 1\r\nCOOKIE: mine=1"},
      {"substitutions", "X-U: $URL\r\nX-F: $FILE\r\nX-H: $HOST$HOST", "",
       "X-U: http://h.test/d/f.htm?q\r\nX-F: f.htm?q\r\nX-H: h.testh.test"},
      {"a lone dollar stays", "X-P: $5 $HOS", "", "X-P: $5 $HOS"},
      {"a cookie keeps its markers", "X: $HOST", "v=$HOST", "X: h.test\r\nCookie: v=$HOST"},
      {"a cookie cannot add lines", "", "a=1\r\nEvil: 1", "\r\nCookie: a=1Evil: 1"},
  };
  for (const Case& c : cases) {
    CByteString got =
        BuildExtraHeaderLines(c.project, c.cookie, "http://h.test/d/f.htm?q", "f.htm?q", "h.test");
    EXPECT_STREQ(got.GetText(), c.expected) << c.name;
  }
  // An address cannot add a line either, and what it brings in is not
  // searched for markers again.
  CByteString got = BuildExtraHeaderLines("X-U: $URL", "", "http://h/$HOST\r\nEvil: 1", "", "h");
  EXPECT_STREQ(got.GetText(), "X-U: http://h/$HOSTEvil: 1");
}

}  // namespace
