/*
 * Drives the run engine one step at a time, through EngineTick or DispatchNextRequest, with a test
 * fetcher that records requests and a clock the tests move by hand. A test makes its entries,
 * loads the main queue front to back, sets the document's state and then steps. What went out is
 * read from the fetcher, and what stayed behind from the queues, flags and run state. The main
 * queue is served from its back, so the last item listed is the first candidate. Jobs stay busy
 * until FinishAll, which is why table tests call it before each row.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cookies.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "model/zeldoc.h"
#include "tests/support/engine_fixture.h"

namespace {

// Gives entries short names, so that queue contents and request order can be written and compared
// as plain strings. The name map belongs to the fixture object, so googletest starts every test
// with an empty one.
class EngineStep : public EngineTest {
 protected:
  // Entries named like "a1": host a.test, file 1.
  std::map<std::string, int> named;

  // The base set-up has to come first, since the root is added to the document it prepares. The
  // root is the page that named entries are linked from, and so the Referer RequestValues expects.
  void SetUp() override {
    EngineTest::SetUp();
    root = AddStart("http://root.test/");
  }
  // Adds the entry on first use and returns the remembered number after that. A test can therefore
  // set flags through Named("a1") and later queue "a1" by name, and both mean the same entry.
  int Named(const std::string& name) {
    auto found = named.find(name);
    if (found != named.end()) return found->second;
    std::string url = "http://" + name.substr(0, 1) + ".test/" + name.substr(1);
    int n = Add(url.c_str(), root);
    named[name] = n;
    return n;
  }
  // Searches the map by number. An entry that was not made through Named, such as the root, comes
  // out as "?", so an unexpected one shows up in the compared string instead of vanishing.
  std::string NameOf(LONG n) {
    for (const auto& [name, number] : named)
      if (number == n) return name;
    return "?";
  }
  // "a1 b1 a2" front to back.
  void RunWithNamedQueue(const std::string& items) {
    std::istringstream in(items);
    std::vector<int> entries;
    for (std::string name; in >> name;) entries.push_back(Named(name));
    RunWithQueue(entries);
  }
  // Names in the order the requests were sent, which for a plain queue is the reverse of its
  // listing: "a1 a2 a3 a4" goes out as "a4 a3 a2".
  std::string Dispatched() {
    std::string out;
    for (LONG id : RequestIds()) out += (out.empty() ? "" : " ") + NameOf(id);
    return out;
  }
  std::string QueueNames() {
    std::string out;
    for (DWORD n : Queue()) out += (out.empty() ? "" : " ") + NameOf(static_cast<LONG>(n));
    return out;
  }
  int root = -1;
};

// With DomainDispersed on, the choice walks from the back towards the front, passing over entries
// of the last server and of busy hosts. In "c1 c2 b1 a1" with a.test last and b busy, a1 and b1
// are passed over and c2 at position 1 goes out. Position 0 is never picked by the walk: when
// nothing before it fits, the back entry is sent although its host is busy or was last.
TEST_F(EngineStep, QueueChoiceTable) {
  struct Case {
    const char* queue;  // front to back
    const char* last;   // LastServer
    const char* busy;   // hosts with a busy job
    BOOL dispersed;
    const char* chosen;
  };
  const Case cases[] = {
      {"a1 b1 a2", "", "a", TRUE, "b1"},
      {"b1 a1 a2", "", "a", TRUE, "a2"},  // the walk reaches 0: the back after all
      {"a1 b1 a2", "", "a", FALSE, "a2"},
      {"b1 a1", "a.test", "", TRUE, "a1"},
      {"c1 b1 a1 a2", "b.test", "a", TRUE, "a2"},
      {"c1 c2 b1 a1", "a.test", "b", TRUE, "c2"},
      {"a1", "", "a", TRUE, "a1"},
      {"a1 c1 b1 b2", "b.test", "", TRUE, "c1"},
      {"a1 c1 b1 b2", "b.test", "c", TRUE, "b2"},  // only a1 at position 0 is free
  };
  for (const Case& c : cases) {
    // The rows share one document and one fetcher. A job left from the row before would make its
    // host count as busy and change the choice.
    fetch.FinishAll();
    fetch.Requests.clear();
    doc.Properties.DomainDispersed = c.dispersed ? 1 : 0;
    RunWithNamedQueue(c.queue);
    fetch.RequestStarted = true;
    doc.LastServer = c.last;
    for (const char* h = c.busy; *h; ++h)
      fetch.AddBusyJob((std::string("http://") + *h + ".test/busy").c_str());
    EXPECT_TRUE(doc.DispatchNextRequest()) << c.queue;
    EXPECT_EQ(Dispatched(), c.chosen) << c.queue << " last " << c.last << " busy " << c.busy;
    // Everything else keeps its order.
    std::string rest;
    // The expected remainder is the row's own text without the chosen name, which works because no
    // name occurs twice in a row.
    std::istringstream in(c.queue);
    for (std::string name; in >> name;)
      if (name != c.chosen) rest += (rest.empty() ? "" : " ") + name;
    EXPECT_EQ(QueueNames(), rest) << c.queue;
    EXPECT_EQ(doc.LastServer, (std::string(c.chosen).substr(0, 1) + ".test").c_str());
  }
}

// The delay holds back only an item of the last server, here a.test. Without DelayAllServers it
// applies from two busy jobs on: a load of 1 goes out after 10 ms, a load of 2 waits. With
// DelayAllServers it applies even with no load.
TEST_F(EngineStep, PerServerDelayTable) {
  struct Case {
    const char* item;
    int load;  // busy entry jobs of other servers
    BOOL all;
    DWORD elapsed;
    // In seconds, while elapsed is in clock ticks of a millisecond: with a delay of 1, 999 is
    // still held and 1000 goes out.
    DWORD delay;
    BOOL dispatched;
    const char* status;
  };
  const Case cases[] = {
      {"a1", 1, FALSE, 10, 1, TRUE, ""},
      {"a1", 2, FALSE, 10, 1, FALSE, ""},
      {"a1", 2, FALSE, 999, 1, FALSE, ""},
      {"a1", 2, FALSE, 1000, 1, TRUE, ""},
      {"a1", 0, TRUE, 500, 1, FALSE, ""},
      {"a1", 0, TRUE, 1000, 1, TRUE, ""},
      {"b1", 3, TRUE, 0, 1, TRUE, ""},  // not the last server
      {"a1", 2, FALSE, 2500, 5, FALSE, "Delaying consecutive requests to same server..."},
  };
  for (const Case& c : cases) {
    fetch.FinishAll();
    fetch.Requests.clear();
    // A text left by the row before would fail the rows that expect an empty status line.
    line.SetText("");
    RunWithNamedQueue(c.item);
    fetch.RequestStarted = true;
    doc.LastServer = "a.test";
    doc.Properties.RequestDelay = static_cast<WORD>(c.delay);
    doc.Properties.DelayAllServers = c.all ? 1 : 0;
    doc.LastRequestTick = host.Clock.Tick - c.elapsed;
    // These jobs are on a third host, so they raise the load without being on the last server or
    // on b.test.
    for (int i = 0; i < c.load; ++i) fetch.AddBusyJob("http://c.test/busy");
    doc.DispatchNextRequest();
    EXPECT_EQ(fetch.Requests.size(), c.dispatched ? 1u : 0u)
        << c.item << " load " << c.load << " all " << c.all << " elapsed " << c.elapsed;
    EXPECT_EQ(doc.MainQueue.GetSize(), c.dispatched ? 0u : 1u) << "a delayed item stays queued";
    EXPECT_EQ(line.GetText(), c.status);
  }
}

// After the first dispatch the engine holds everything else until a job has begun its request.
// Held steps return FALSE and leave the queue as it is.
TEST_F(EngineStep, FirstRequestGate) {
  RunWithNamedQueue("a1 a2 a3 a4");
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(Dispatched(), "a4");
  EXPECT_EQ(doc.AwaitingFirstRequest, 1) << "no job has begun its request yet";
  // Nothing more goes out, whatever the thread count, until one has.
  EXPECT_FALSE(doc.EngineTick());
  EXPECT_FALSE(doc.EngineTick());
  EXPECT_EQ(Dispatched(), "a4");
  // The next step sees that a request has begun, clears AwaitingFirstRequest and sends a3 within
  // the same step. The one after it sends a2.
  fetch.RequestStarted = true;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.AwaitingFirstRequest, 0);
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(Dispatched(), "a4 a3 a2");
}

// A refused start still uses up its entry: the queue goes from 2 to 1 to 0 in two steps. If the
// wait for a first request were set regardless, no job could ever clear it and the run would hang.
TEST_F(EngineStep, RefusedRequestsNeverLeaveTheRunWaiting) {
  RunWithNamedQueue("a1 a2");
  fetch.RefuseStarts = TRUE;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.AwaitingFirstRequest, 0) << "nothing went out, so nothing is awaited";
  EXPECT_EQ(doc.MainQueue.GetSize(), 1u);
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_TRUE(doc.MainQueue.IsEmpty());
  // Nothing left and nothing busy: the run ends.
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.Running, 0);
}

// Thread counts are held between 1 and 10: 0 counts as 1 and 25 as 10.
TEST_F(EngineStep, ThreadCountIsClamped) {
  for (auto [threads, expected] : {std::pair{0u, 1u}, std::pair{25u, 10u}, std::pair{3u, 3u}}) {
    fetch.FinishAll();
    fetch.Requests.clear();
    doc.Properties.ThreadCount = threads;
    // Fifteen entries and twenty steps are both more than the upper limit of 10, so the number of
    // requests is set by the thread count and not by a queue or loop that ran out.
    RunWithNamedQueue("a1 a2 a3 a4 a5 a6 a7 a8 a9 b1 b2 b3 b4 b5 b6");
    fetch.RequestStarted = true;
    for (int i = 0; i < 20; ++i) doc.EngineTick();
    EXPECT_EQ(fetch.Requests.size(), expected) << threads << " threads";
  }
}

// Eight pending scans stop dispatching and seven let it go on, so pages still being parsed limit
// how fast new ones are fetched.
TEST_F(EngineStep, PendingScansHoldNewRequests) {
  RunWithNamedQueue("a1 a2");
  fetch.RequestStarted = true;
  doc.PendingScans = 8;
  EXPECT_FALSE(doc.EngineTick());
  EXPECT_TRUE(fetch.Requests.empty());
  doc.PendingScans = 7;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(fetch.Requests.size(), 1u);
}

TEST_F(EngineStep, DisabledEntriesAreDroppedWithoutARequest) {
  int off = Named("a1");
  int forced = Named("a2");
  At(off).SetFlag(UrlFlag::Disabled);
  At(forced).SetFlag(UrlFlag::Disabled | UrlFlag::Forced);
  // a1 is at the back and is taken first. Dropping it counts as work done, so the call returns
  // TRUE without a request.
  RunWithNamedQueue("a2 a1");
  EXPECT_TRUE(doc.DispatchNextRequest());
  EXPECT_TRUE(fetch.Requests.empty());
  EXPECT_FALSE(At(off).HasFlag(UrlFlag::Queued));
  EXPECT_EQ(At(off).Status, 0) << "no status for a dropped entry";
  EXPECT_TRUE(doc.DispatchNextRequest());
  EXPECT_EQ(Dispatched(), "a2") << "a forced entry goes out anyway";
}

TEST_F(EngineStep, RequestValues) {
  int page = Named("a1");
  // A status of 200 makes the page count as loaded. That gives its own request the Modified time
  // as condition, and it is also why the image linked from it gets no date limit.
  At(page).Status = 200;
  At(page).Modified = CTimeStamp(777000);
  int image = Add("http://a.test/pic.gif", page, LinkKind::Image);
  // $HOST and $FILE are filled in from the entry being requested, here a.test and 1. The jar's
  // cookie then follows as a line of its own.
  doc.Properties.ExtraHeaders = "X-Host: $HOST\r\nX-File: $FILE";
  CCookie cookie;
  cookie.Name = "id";
  cookie.Value = "7";
  cookie.Domain = "a.test";
  cookie.Path = "/";
  doc.CookieJar.Append(cookie);
  doc.Properties.DateNotBefore = CTimeStamp(5000);
  doc.Properties.IdleTimeout = 90;
  RunWithQueue({image, page});
  fetch.RequestStarted = true;
  doc.DispatchNextRequest();  // the page (the back)
  doc.DispatchNextRequest();  // the image
  ASSERT_EQ(fetch.Requests.size(), 2u);
  const CFetchRequest& p = fetch.Requests[0];
  EXPECT_EQ(p.RequestId, page);
  EXPECT_EQ(p.Slot, 0) << "the lowest free slot";
  EXPECT_EQ(p.IfModifiedSince.GetTime(), 777000) << "a loaded entry is asked for changes only";
  EXPECT_EQ(p.Referer, "http://root.test/");
  EXPECT_EQ(p.ExtraHeaders, "X-Host: a.test\r\nX-File: 1\r\nCookie: id=7");
  EXPECT_EQ(p.NotBefore.GetTime(), 5000);
  EXPECT_EQ(p.SpillThreshold, 65536u);
  EXPECT_TRUE(p.SpillFolder.EndsWith("/site/ncptmp"));
  EXPECT_EQ(p.IdleTimeout, 90u) << "the pace the reply must keep";
  const CFetchRequest& i = fetch.Requests[1];
  EXPECT_EQ(i.RequestId, image);
  EXPECT_EQ(i.Slot, 1);
  EXPECT_EQ(i.Referer, "http://a.test/1");
  EXPECT_EQ(i.IfModifiedSince.GetTime(), 0);
  EXPECT_EQ(i.NotBefore.GetTime(), 0) << "a part of a loaded page has no date limits";

  // A Cookie line of the project's own wins; no cookies with the setting off.
  doc.Properties.ExtraHeaders = "cookie: mine=1";
  // The jar still holds id=7 for a.test, but the project's line, even in lower case, keeps it from
  // being added.
  RunWithQueue({page});
  doc.DispatchNextRequest();
  EXPECT_EQ(fetch.Requests.back().ExtraHeaders, "cookie: mine=1");
  doc.Properties.ExtraHeaders = "";
  doc.Properties.NoCookies = 1;
  RunWithQueue({page});
  doc.DispatchNextRequest();
  EXPECT_EQ(fetch.Requests.back().ExtraHeaders, "");
}

// A step of 30 gives 21 columns and 16 rows, 336 probes. Each one aims at the middle of its cell:
// the first at 15,15, the last at 20*30+15=615 and 15*30+15=465.
TEST_F(EngineStep, MapProbesCoverTheGrid) {
  int map = Add("http://a.test/cgi/map", root, LinkKind::ServerMap);
  doc.Properties.MapProbeStep = 30;
  RunWithQueue({map});
  fetch.RequestStarted = true;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_TRUE(fetch.Requests.empty()) << "the set-up sends nothing";
  EXPECT_TRUE(doc.MainQueue.IsEmpty());
  EXPECT_EQ(doc.ProbesLeft, 336);
  EXPECT_EQ(doc.ProbeMap, map);
  ASSERT_EQ(doc.ProbeGrid.GetSize(), 21u);
  EXPECT_EQ(doc.ProbeGrid[0].GetSize(), 16u);
  // ProbeX and ProbeY both return to 0 once the last cell is sent. The bound of 400 leaves room
  // for 336 probes and ends the loop if that never happens.
  for (int i = 0; i < 400 && (doc.ProbeX != 0 || doc.ProbeY != 0); ++i) {
    doc.EngineTick();
    fetch.FinishAll();  // probes count as load; their answers do not matter here
  }
  ASSERT_EQ(fetch.Requests.size(), 336u);
  EXPECT_EQ(fetch.Requests.front().Url.File, "map?15,15");
  EXPECT_EQ(fetch.Requests.front().MaxSize, 1u);
  EXPECT_EQ(fetch.Requests.front().RequestId, map);
  EXPECT_EQ(fetch.Requests.back().Url.File, "map?615,465");
  EXPECT_EQ(fetch.Requests.back().MapProbeX, 20);
  EXPECT_EQ(fetch.Requests.back().MapProbeY, 15);
  // Sending and answering are tracked apart: ProbeMap is cleared when the last probe is out, while
  // ProbesLeft still counts the answers due.
  EXPECT_EQ(doc.ProbeMap, -1);
  EXPECT_EQ(doc.ProbesLeft, 336) << "the answers are still awaited";
}

TEST_F(EngineStep, ProbesThatNeverWentOutAreNotAwaited) {
  int first = Add("http://a.test/one", root, LinkKind::ServerMap);
  int second = Add("http://a.test/two", root, LinkKind::ServerMap);
  doc.Properties.MapProbeStep = 200;  // 3 x 2 cells
  RunWithQueue({first, second});
  fetch.RequestStarted = true;
  fetch.RefuseStarts = TRUE;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.ProbeMap, second);
  EXPECT_EQ(doc.ProbesLeft, 6);
  // Each refused probe is taken off ProbesLeft at once, so six steps bring 6 down to 0. Only then
  // can the next map be set up.
  for (int i = 0; i < 6; ++i) doc.EngineTick();
  EXPECT_EQ(doc.ProbesLeft, 0);
  // The other map is not held back for ever.
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.ProbeMap, first);
  EXPECT_TRUE(doc.MainQueue.IsEmpty());
}

// Steps of 0 and 1 yield no grid. The map must still lose its place and its Queued flag, or the
// run would meet it again at every step.
TEST_F(EngineStep, AMapWithoutAGridLeavesTheQueue) {
  for (WORD step : {0, 1}) {
    int map = Add(("http://a.test/m" + std::to_string(step)).c_str(), root, LinkKind::ServerMap);
    doc.Properties.MapProbeStep = step;
    RunWithQueue({map});
    fetch.RequestStarted = true;
    EXPECT_TRUE(doc.EngineTick());
    EXPECT_TRUE(doc.MainQueue.IsEmpty()) << step;
    EXPECT_FALSE(At(map).HasFlag(UrlFlag::Queued));
    EXPECT_EQ(doc.ProbesLeft, 0);
    EXPECT_TRUE(fetch.Requests.empty());
  }
}

TEST_F(EngineStep, LocalFilesAreReadAtOnceWithoutAJob) {
  std::string big(70000, 'x');
  WriteFileText(dir.Sub("in/big.htm"), big);
  std::string folder = dir.Path() + "/in/";
  // The drive prefix makes the address a local file, which the next line checks. The test itself
  // writes and reads the file by the path without it.
  int local = AddStart(("c:" + folder + "big.htm").c_str());
  ASSERT_TRUE(At(local).IsLocalFile());
  int other = Named("a1");
  RunWithQueue({other, local});
  EXPECT_TRUE(doc.DispatchNextRequest());
  EXPECT_TRUE(fetch.Requests.empty()) << "no job, no thread";
  EXPECT_EQ(Queue(), std::vector<DWORD>{static_cast<DWORD>(other)});
  // Reading a local file starts no job, so it must not set the wait for a first request, which no
  // job would then end.
  EXPECT_EQ(doc.AwaitingFirstRequest, 0);
  EXPECT_EQ(ReadFileText(folder + "big.htm"), big) << "the user's file is only read";
  CByteString left;
  ListFiles(left, (dir.Sub("site/ncptmp/") + "*.*").c_str(), FALSE, FALSE);
  EXPECT_TRUE(left.IsEmpty()) << "no copy is left behind";
}

TEST_F(EngineStep, StepOrder) {
  int a = Named("a1");
  RunWithQueue({a});
  doc.RunStartTime = host.Clock.Time;
  // Auto-save and sweep intervals are counted from here, so neither is due at the first step.
  doc.LastAutoSave = doc.LastSweep = host.Clock.Time;
  fetch.AddBusyJob("http://b.test/busy");  // keeps the phase from ending
  doc.Properties.AutoSave = 1;
  doc.Properties.AutoSaveInterval = 60;

  // Auto-save is due while stopping; nothing is dispatched then.
  doc.Stopping = 1;
  doc.SetModifiedFlag();
  host.Clock.AdvanceSeconds(60);
  doc.EngineTick();
  EXPECT_TRUE(doc.IsModified()) << "60 seconds are not more than the interval";
  host.Clock.AdvanceSeconds(1);
  doc.EngineTick();
  EXPECT_FALSE(doc.IsModified()) << "saved";
  EXPECT_EQ(doc.LastAutoSave.GetTime(), host.Clock.Time.GetTime());
  EXPECT_TRUE(fetch.Requests.empty());
  doc.Stopping = 0;
  doc.Properties.AutoSave = 0;

  // The time limit at exactly the minute.
  doc.RunTimeLimit = 5;
  fetch.RequestStarted = true;
  host.Clock.Time = CTimeStamp(doc.RunStartTime.GetTime() + 299);
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.StopTimeLimit, 0);
  EXPECT_EQ(fetch.Requests.size(), 1u);
  // Gives the step at the limit something it could send. That the request count stays at 1 then
  // shows that the limit is checked before dispatching.
  doc.MainQueue.Add(static_cast<DWORD>(Named("a2")));
  // The limit is in minutes and is reached at equality: 299 seconds still dispatches, 5*60=300
  // stops.
  host.Clock.Time = CTimeStamp(doc.RunStartTime.GetTime() + 300);
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.StopTimeLimit, 1);
  EXPECT_EQ(doc.LimitAbortPosted, 1);
  EXPECT_EQ(fetch.Requests.size(), 1u) << "the step ends at the limit";
  // With no main frame to post to, the next step runs the abort.
  EXPECT_EQ(doc.DeferredRunCommand, ID_PROJECT_ABORT);
  doc.EngineTick();
  EXPECT_EQ(doc.Running, 0) << "aborted, and with no job left the run is over";
  EXPECT_EQ(fetch.Requests.size(), 1u);
}

// One sweep does both checks. At 60 seconds it is not yet due; at 62 it is, and the job has by
// then been idle for longer than its 60 second timeout.
TEST_F(EngineStep, SweepClosesIdleJobsAndWatchesFreeSpace) {
  RunWithNamedQueue("a1");
  doc.LastSweep = host.Clock.Time;
  CFetchJob* idle = fetch.AddBusyJob("http://b.test/slow");
  idle->ConnectTime = 1;
  idle->StateTime = host.Clock.Monotonic;
  doc.Properties.IdleTimeout = 60;
  host.FreeSpaceMinimumMB = 100;
  // 50 MB free against a minimum of 100 MB, so the first sweep that runs stops the run.
  host.FreeBytes = 50ull * 1048576;
  host.Clock.AdvanceSeconds(60);
  doc.EngineTick();
  EXPECT_FALSE(idle->Aborted.load()) << "no sweep before 60 seconds have passed";
  host.Clock.AdvanceSeconds(2);
  doc.EngineTick();
  EXPECT_TRUE(idle->Aborted.load());
  EXPECT_EQ(idle->CloseStatus.load(), FetchStatus::TimedOut);
  EXPECT_EQ(doc.StopFreeSpace, 1);
  EXPECT_EQ(doc.LimitAbortPosted, 1);
  EXPECT_EQ(doc.DeferredRunCommand, ID_PROJECT_ABORT);
}

TEST_F(EngineStep, PausedAndStoppingRunsDispatchNothing) {
  RunWithNamedQueue("a1");
  fetch.RequestStarted = true;
  doc.Paused = 1;
  EXPECT_FALSE(doc.EngineTick());
  doc.Paused = 0;
  doc.Stopping = 1;
  // Keeps the stopping run from ending for want of jobs, so that the step has nothing to do and
  // returns FALSE.
  fetch.AddBusyJob("http://b.test/busy");
  EXPECT_FALSE(doc.EngineTick());
  EXPECT_TRUE(fetch.Requests.empty());
}

TEST_F(EngineStep, UpdatePhaseAndEnd) {
  int a = Named("a1");
  // With the main queue empty and no job busy, the first step goes straight on to the update
  // queue.
  RunWithQueue({});
  doc.UpdateQueue.Add(static_cast<DWORD>(a));
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.UpdatePhase, 1);
  EXPECT_EQ(host.Pane, "Updating");
  EXPECT_TRUE(doc.UpdateQueue.IsEmpty());
  EXPECT_EQ(Dispatched(), "a1") << "the same step dispatches from the moved queue";
  // A busy job or a pending scan keeps the run going.
  doc.PendingScans = 1;
  fetch.FinishAll();
  EXPECT_FALSE(doc.EngineTick());
  EXPECT_EQ(line.GetText(), "Parsing HTML files (1) ...");
  EXPECT_EQ(doc.Running, 1);
  doc.PendingScans = 0;
  EXPECT_TRUE(doc.EngineTick());
  EXPECT_EQ(doc.Running, 0);
}

TEST_F(EngineStep, GetQueuedUrlAndDequeue) {
  int a = Named("a1");
  int b = Named("b1");
  RunWithQueue({a, b});
  EXPECT_EQ(doc.GetQueuedUrl(1), &At(b));
  EXPECT_EQ(doc.GetQueuedUrl(7), &At(0)) << "outside the queue: entry 0";
  EXPECT_EQ(doc.GetQueuedServerName(0), "a.test");
  At(a).SetFlag(UrlFlag::Forced | UrlFlag::SizeRefused);
  // The second argument picks the queue: TRUE is the main queue, FALSE the update queue. Removal
  // also clears Forced and SizeRefused, so a later queuing does not inherit them.
  EXPECT_TRUE(doc.DequeueUrl(static_cast<DWORD>(a), TRUE));
  EXPECT_FALSE(At(a).HasFlag(UrlFlag::Queued | UrlFlag::Forced | UrlFlag::SizeRefused));
  EXPECT_FALSE(doc.DequeueUrl(static_cast<DWORD>(a), TRUE));
  EXPECT_FALSE(doc.DequeueUrl(static_cast<DWORD>(b), FALSE)) << "not on the update queue";
  // b is still on the main queue, so the refusal comes from the run being over.
  doc.Running = 0;
  EXPECT_FALSE(doc.DequeueUrl(static_cast<DWORD>(b), TRUE));
}

}  // namespace
