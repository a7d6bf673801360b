/*
 * Checks the text, statistics flag and error code chosen for the end of a run, and the levels and
 * fields of session report lines. The message cases start from one set of healthy run facts,
 * change what matters and compare the result with a table. The report tests fill a fixture
 * document with URL entries, then call Line, which recomputes the levels of the whole table,
 * formats one entry and splits it into fields. The levels stay in the fixture, so a test reads
 * them only after Line has run.
 */
#include "engine/endrules.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "engine/docfixture_test.h"

namespace {

// Takes the length from the string object, so a zero byte inside the text would be kept and
// compared.
std::string Text(const CByteString& s) { return std::string(s.GetText(), s.GetSize()); }

// ---- the final message ----------------------------------------------------------------

struct MessageCase {
  const char* name;
  CRunEndFacts facts;
  const char* starts;  // the text begins so
  const char* holds;   // and holds this (the filled-in value), or nothing
  BOOL statistics;
  DWORD error;
};

// Starts from 20 requests, 15 files received and every flag FALSE, which by itself gives the plain
// completed message, so a case states only what differs. The parameter is a plain function
// pointer: the lambdas passed in cannot capture.
CRunEndFacts Facts(void (*set)(CRunEndFacts&)) {
  CRunEndFacts f;
  f.RunRequested = 20;
  f.RunReceived = 15;
  f.RunTimeLimit = 30;
  f.FreeSpaceMinimumMB = 100;
  set(f);
  return f;
}

TEST(RunEndMessage, FirstRuleThatAppliesGivesTextStatisticsAndErrorCode) {
  const MessageCase cases[] = {
      {"user abort beats a limit", Facts([](CRunEndFacts& f) { f.UserAbort = f.StopTimeLimit = TRUE; }),
       "Project Aborted by User:", nullptr, TRUE, 0},
      {"user stop", Facts([](CRunEndFacts& f) { f.Stopping = TRUE; }), "Project Stopped by User:", nullptr,
       TRUE, 0},
      {"no request got through, whatever else", Facts([](CRunEndFacts& f) {
         // A lost line would give another text with statistics, so this pins that the missing
         // first request is tested before the limits.
         f.AwaitingFirstRequest = f.StopLineLost = TRUE;
         f.RunRequested = 0;
       }),
       "Project Aborted:  Netcrane QIV cannot connect to the Internet.", nullptr, FALSE, 1},
      {"database full", Facts([](CRunEndFacts& f) { f.DatabaseFull = f.StopTimeLimit = TRUE; }),
       "Project Stopped:  This project has exceeded the maximum database size of 40000000 URLs.", nullptr,
       TRUE, 0},
      {"time limit before nothing requested", Facts([](CRunEndFacts& f) {
         // With both counts at zero the nothing-requested rule fits too; the limit must win. The
         // 30 in the expected text is the RunTimeLimit set by Facts.
         f.StopTimeLimit = TRUE;
         f.RunRequested = f.RunReceived = 0;
       }),
       "Project Stopped:  The time limit (30 min) was reached.", nullptr, TRUE, 0},
      {"lost line before nothing received", Facts([](CRunEndFacts& f) {
         f.StopLineLost = TRUE;
         f.RunReceived = 0;
       }),
       "Project Stopped:  Your Internet connection was severed", nullptr, TRUE, 1},
      {"free space", Facts([](CRunEndFacts& f) {
         f.StopFreeSpace = TRUE;
         f.RunRequested = 0;
       }),
       "Project Stopped:  The free space on your hard drive fell below the requested minimum (100 MB).",
       nullptr, TRUE, 0},
      {"nothing requested through a proxy", Facts([](CRunEndFacts& f) {
         // The proxy and the 9 pages read earlier call for different hints; the proxy hint must
         // win.
         f.RunRequested = f.RunReceived = 0;
         f.UsesProxy = TRUE;
         f.PagesRead = 9;
       }),
       "Project Completed:  No files were successfully requested", "check your proxy settings", FALSE, 1},
      {"nothing requested, read pages before", Facts([](CRunEndFacts& f) {
         f.RunRequested = f.RunReceived = 0;
         f.PagesRead = 9;
       }),
       "Project Completed:  No files were successfully requested", "run successfully in the past", FALSE, 1},
      {"nothing requested, never ran", Facts([](CRunEndFacts& f) { f.RunRequested = f.RunReceived = 0; }),
       "Project Completed:  No files were successfully requested", "remote server(s) were down.", FALSE, 1},
      {"12 read, none received", Facts([](CRunEndFacts& f) {
         f.RunRequested = 12;
         f.RunReceived = 0;
       }),
       "Project Completed:  12 files were read, but no new files", nullptr, FALSE, 0},
      {"completed", Facts([](CRunEndFacts&) {}), "Project Completed:", nullptr, TRUE, 0},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CRunEndMessage m = ChooseRunEndMessage(c.facts);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Text(m.Text).rfind(c.starts, 0), 0u) << Text(m.Text);
    if (c.holds) {
      EXPECT_NE(Text(m.Text).find(c.holds), std::string::npos) << Text(m.Text);
    }
    EXPECT_EQ(m.Statistics, c.statistics);
    EXPECT_EQ(m.Error, c.error);
  }
  // The prefix in the table would also accept the "No files" text; equality shows that nothing
  // follows the colon.
  EXPECT_EQ(Text(ChooseRunEndMessage(Facts([](CRunEndFacts&) {})).Text), "Project Completed:");
  EXPECT_EQ(Text(GetRestartText(45)), "Project Completed:  Restarting in 45 seconds.");
}

// ---- the session report --------------------------------------------------------------

std::vector<std::string> Fields(const CByteString& line) {
  std::string s = Text(line);
  EXPECT_GE(s.size(), 2u);
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  s.resize(s.size() - 2);
  EXPECT_EQ(s.find_first_of("\r\n"), std::string::npos);
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = s.find('\t', start);
    // Without a further tab, npos - start is a huge count that substr cuts at the end of the
    // string, which yields the last field. Adjacent tabs yield empty fields, so positions stay
    // fixed.
    fields.push_back(s.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  EXPECT_EQ(fields.size(), 12u) << s;
  // A failed EXPECT does not stop the test; the resize keeps indexes up to 11 valid for the
  // callers.
  fields.resize(12);
  return fields;
}

// Expected dates go through the local zone too, so the tests hold in whatever time zone they run.
std::string LocalDate(LONG seconds) {
  std::time_t t = seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &tm);
  return buffer;
}

class SessionReport : public DocFixture {
 protected:
  std::vector<LONG> levels;
  // Recomputes on every call, so changes a test makes to entries between two calls show in the
  // next line.
  std::vector<std::string> Line(int n) {
    ComputeReportLevels(doc.Database.UrlTable, levels);
    return Fields(FormatReportLine(static_cast<UINT>(n), At(n), levels[static_cast<UINT>(n)]));
  }
};

TEST_F(SessionReport, LevelsAcrossFramesRedirectsScriptsHostsAndTheBoundary) {
  // Mode 5 keeps the whole domain inside, so another host of it is inside
  // the boundary and another domain is outside.
  const int root = AddStart("http://www.a.com/", 5);
  const int page = AddPage("http://www.a.com/p.htm", root);
  const int frame = AddPage("http://www.a.com/f.htm", page, LinkKind::Frame);
  // Another host than its parent's: level 1 + 1 = 2, shown negated as -2. The next entry shares
  // its parent's host and shows a plain 3.
  const int other = AddPage("http://img.a.com/q.htm", page);
  const int deeper = AddPage("http://img.a.com/r.htm", other);
  // Leaving the boundary restarts the level at 0, while the field shows -1. Its child counts on
  // from there: 0 + 1 = 1.
  const int outside = AddPage("http://b.org/x.htm", page);
  const int below = AddPage("http://b.org/y.htm", outside);
  const int moved = Add("http://www.a.com/old.htm", LinkKind::Link, page);
  const int target = AddPage("http://www.a.com/new.htm", moved);
  // Status and Target together make the entry a redirect. The target below it adds nothing and
  // stays at 2.
  At(moved).Status = 302;
  At(moved).Target = target;
  const int refresh = AddPage("http://www.a.com/r.htm", root, LinkKind::MetaRefresh);
  const int script = Add("http://www.a.com/s.js", LinkKind::ScriptSrc, page);
  At(script).Status = 200;
  const int fromScript = AddPage("http://www.a.com/t.htm", script);

  struct Case {
    int entry;
    LONG level;         // computed
    const char* field;  // field 11
  } cases[] = {
      {root, 0, "0"},   {page, 1, "1"},     {frame, 1, "1"},  {other, 2, "-2"},
      {deeper, 3, "3"}, {outside, 0, "-1"}, {below, 1, "1"},  {moved, 2, "2"},
      {target, 2, "2"}, {refresh, 0, "0"},  {script, 2, "2"}, {fromScript, 2, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(At(c.entry).GetUrl().GetText());
    // Must come before the check of levels, which this call fills.
    const std::vector<std::string> f = Line(c.entry);
    EXPECT_EQ(levels[static_cast<UINT>(c.entry)], c.level);
    EXPECT_EQ(f[10], c.field);
  }
  // A root names itself as parent; a redirect gives where its chain ends.
  EXPECT_EQ(Line(root)[6], "http://www.a.com/");
  EXPECT_EQ(Line(page)[6], "http://www.a.com/");
  EXPECT_EQ(Line(moved)[11], "http://www.a.com/new.htm");
  EXPECT_EQ(Line(page)[11], "");
}

TEST_F(SessionReport, ParentLaterInTheTableCountsAsMinusOne) {
  const int root = AddStart("http://www.a.com/");
  // Added before its later parent on purpose: when this entry is computed the parent still holds
  // -1, so the level is -1 + 1 = 0.
  const int child = Add("http://www.a.com/c.htm", LinkKind::Link, root);
  const int parent = AddPage("http://www.a.com/p.htm", root);
  At(child).Parent = parent;  // a repaired or converted table can hold this
  Line(child);
  EXPECT_EQ(levels[static_cast<UINT>(child)], 0);
  EXPECT_EQ(levels[static_cast<UINT>(parent)], 1);
}

TEST_F(SessionReport, FieldsOfOneLine) {
  const int root = AddStart("http://www.a.com/");
  const int page = AddPage("http://www.a.com/dir/p.htm", root);
  At(page).NameVariant = 1;
  At(page).Retrieved = CTimeStamp(1000000000);
  // Differs from the retrieval time, so swapped date fields would be noticed.
  At(page).Modified = CTimeStamp(999000000);
  At(page).SetFlag(UrlFlag::New);
  std::vector<std::string> f = Line(page);
  EXPECT_EQ(f[0], std::to_string(page));
  EXPECT_EQ(f[1], "200");
  EXPECT_EQ(f[2], "1");
  EXPECT_EQ(f[3], LocalDate(1000000000));
  EXPECT_EQ(f[4], LocalDate(999000000));
  EXPECT_EQ(f[5], "http://www.a.com/dir/p.htm");
  EXPECT_EQ(f[7], dir.Path() + "/site/p.htm");  // the default layout keeps no server folders
  EXPECT_EQ(f[8], "m");
  EXPECT_EQ(f[9], "text/html");

  // Not retrieved: no dates, no path, no type; an unknown server date alone
  // is empty too.
  const int missing = Add("http://www.a.com/gone.htm", LinkKind::Link, root);
  At(missing).Status = 404;
  // Same variant as the page above, yet the path must stay empty, so a variant alone does not
  // produce one.
  At(missing).NameVariant = 1;
  f = Line(missing);
  EXPECT_EQ(f[3], "");
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[7], "");
  // A single space, not an empty field.
  EXPECT_EQ(f[8], " ");
  EXPECT_EQ(f[9], "");
  At(page).Modified = CTimeStamp();
  f = Line(page);
  EXPECT_EQ(f[3], LocalDate(1000000000));
  EXPECT_EQ(f[4], "");
}

TEST_F(SessionReport, ServerTextsCannotSplitFieldsOrLines) {
  const int root = AddStart("http://www.a.com/");
  const int page = AddPage("http://www.a.com/p.htm", root);
  // Written raw, the tab would make a thirteenth field and the CR LF would break the line; Fields
  // checks for both.
  At(page).MimeNo = static_cast<WORD>(doc.Database.MimePool.Add("text/html\tx\r\ny"));
  EXPECT_EQ(Line(page)[9], "text/html%09x%0D%0Ay");
}

}  // namespace
