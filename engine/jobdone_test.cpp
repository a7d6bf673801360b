/*
 * Hands finished fetch jobs to a document one at a time and checks what they leave behind in the
 * entry, the queues, the run's counters and the disk. A test typically adds an entry with File,
 * builds a job with JobFor or MakeJob, sets the fields a connection would have filled in and
 * passes it to Done, which returns whether the request id was known. The tests share the fixture's
 * document, fetch manager, host and frame, so rows of a table that follow each other see the state
 * earlier rows left. Two things arrive later than Done: posted commands, seen after Pump, and the
 * results of page scans, complete after WaitForScans. Charset repair and the first-answer text are
 * checked by calling their functions directly.
 */
#include "engine/jobdone.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "engine/jobsfixture_test.h"
#include "engine/robots.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "model/wildcard.h"
#include "tests/support/record_layout.h"

namespace {

// Starts the tests from a running document whose one start page is already retrieved, so entries
// added with File have a finished parent and their answers are judged on their own.
class JobDone : public JobsFixture {
 protected:
  int root = -1;

  void SetUp() override {
    root = AddStart("http://a.test/");
    At(root).Status = 200;
    At(root).MimeNo = 1;
    doc.Running = 1;
  }
  // The default parent is the marker -2 because a default argument cannot name the member root;
  // the body replaces it. The entry also gets its local name here, before an answer for it has to
  // be saved.
  int File(const char* url, LinkKind kind = LinkKind::Link, LONG parent = -2) {
    int n = Add(url, kind, parent == -2 ? root : parent);
    doc.AssignLocalNameVariant(n);
    return n;
  }
  BOOL IsLastInMainQueue(int n) {
    // The size is unsigned, so it is tested for zero first: on an empty queue size - 1 would wrap
    // to a huge index.
    UINT size = doc.MainQueue.GetSize();
    return size != 0 && doc.MainQueue[size - 1] == static_cast<DWORD>(n);
  }
};

// Two separate limits are in play. A short page is retried while its count is below
// ReceiveRetries, so a count of 4 still allows a retry and 5 does not; a busy answer (503) stops
// at BusyRetries, so 1 is retried and 2 is final. A page counts as short only when a length was
// announced and fewer bytes came, as with 3000 of 5000.
TEST_F(JobDone, ShortBusyAndEmptyAnswersAreRetriedWhileRetriesAreLeft) {
  doc.Properties.ReceiveRetries = 5;
  doc.Properties.BusyRetries = 2;
  struct Case {
    const char* name;
    WORD status;
    // Becomes the job's ContentLength; 0 stands for an answer that announced no length, which
    // therefore cannot be found short.
    DWORD announced;
    std::string body;
    int retriesBefore;
    BOOL stopping;
    bool retried;
    WORD storedAfter;  // when recorded
  } cases[] = {
      {"short page", 200, 5000, std::string(3000, 'x'), 0, FALSE, true, 0},
      {"sixth short page", 200, 5000, std::string(3000, 'x'), 5, FALSE, false, 200},
      {"nothing announced", 200, 0, std::string(3000, 'x'), 0, FALSE, false, 200},
      {"all that was announced", 200, 3000, std::string(3000, 'x'), 0, FALSE, false, 200},
      {"short error page not kept", 404, 5000, "gone", 0, FALSE, false, 404},
      {"busy", 503, 0, "", 1, FALSE, true, 0},
      {"busy, retries used up", 503, 0, "", 2, FALSE, false, 503},
      {"request timeout", 408, 0, "", 0, FALSE, true, 0},
      {"empty reply", 809, 0, "", 4, FALSE, true, 0},
      {"receive error, retries used up", 806, 0, "", 5, FALSE, false, 0},
      {"short page while stopping", 200, 5000, std::string(3000, 'x'), 0, TRUE, false, 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A new address for each row gives it a fresh entry, so the retry count and status of an
    // earlier row cannot leak in.
    int n = File(("http://a.test/r" + std::to_string(i++) + ".zip").c_str());
    At(n).SetRetryCount(c.retriesBefore);
    // Set by hand as if the entry had been requested from the queue. A retry must keep the flag
    // because the entry is waiting again, while a final answer must clear it.
    At(n).SetFlag(UrlFlag::Queued);
    doc.Stopping = c.stopping;
    // RunRequested grows over the rows, so the value before this answer is kept to compare with.
    DWORD requested = doc.RunRequested;
    auto job = JobFor(n, c.status, c.body);
    job->ContentLength = c.announced;
    EXPECT_TRUE(Done(*job)) << c.name;
    // The queue is not emptied between rows; since n is new in each one, finding it at the end can
    // only come from this answer.
    EXPECT_EQ(IsLastInMainQueue(n) != 0, c.retried) << c.name;
    if (c.retried) {
      EXPECT_EQ(At(n).GetRetryCount(), c.retriesBefore + 1) << c.name;
      EXPECT_TRUE(At(n).HasFlag(UrlFlag::Queued)) << c.name;
      EXPECT_EQ(doc.RunRequested, requested) << c.name << ": a retried answer is not recorded";
    } else {
      EXPECT_FALSE(At(n).HasFlag(UrlFlag::Queued)) << c.name;
    }
    EXPECT_EQ(Value(At(n).Status), c.storedAfter) << c.name;
    doc.Stopping = FALSE;
  }
}

TEST_F(JobDone, TheJobsOwnResultsBecomeReasons) {
  // With no receive retries left, the connection failures 805 to 809 are not queued again and show
  // their final reason at once.
  doc.Properties.ReceiveRetries = 0;
  struct Case {
    // Results from 800 up are the job's own outcomes, and Done writes the translated reason back
    // into the job. Some reasons, such as 723, are kept only as the run's status: the entry stays
    // at 0, so it still counts as not retrieved. 814 and 816 keep their number, leave the entry at
    // 0 as well, yet count as requested.
    WORD result;
    DWORD announced;
    BOOL namesOnly;
    WORD reason;     // written back into the job
    WORD stored;     // the entry's status afterwards (0: unchanged)
    DWORD size;      // the entry's size afterwards
    bool requested;  // counted as requested
  } cases[] = {
      {800, 9000, FALSE, 716, 716, 9000, true}, {801, 0, FALSE, 716, 716, 7, true},
      {802, 1, FALSE, 717, 717, 1, true},       {803, 0, FALSE, 701, 701, 0, true},
      {803, 0, TRUE, 200, 200, 0, true},        {804, 0, FALSE, 722, 722, 0, true},
      {805, 0, FALSE, 723, 0, 0, false},        {806, 0, FALSE, 723, 0, 0, false},
      {807, 0, FALSE, 723, 0, 0, false},        {808, 0, FALSE, 723, 0, 0, false},
      {809, 0, FALSE, 723, 0, 0, false},        {810, 0, FALSE, 725, 725, 0, true},
      {811, 0, FALSE, 726, 726, 0, true},       {812, 0, FALSE, 728, 728, 0, true},
      {813, 0, FALSE, 728, 728, 0, true},       {814, 0, FALSE, 814, 0, 0, true},
      {815, 0, FALSE, 732, 0, 0, false},        {816, 0, FALSE, 816, 0, 0, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    int n = File(("http://a.test/m" + std::to_string(i++) + ".zip").c_str());
    if (c.namesOnly) At(n).SetFlag(UrlFlag::NamesOnly);
    DWORD requested = doc.RunRequested;
    // The 801 row announces no length, so its size has to come from the body: seven characters
    // give the expected 7. The 800 row has an empty body and takes its announced 9000.
    auto job = JobFor(n, c.result, c.result == 801 ? "1234567" : "");
    job->ContentLength = c.announced;
    ASSERT_TRUE(Done(*job)) << c.result;
    EXPECT_EQ(job->Status, c.reason) << c.result;
    EXPECT_EQ(Value(At(n).Status), c.stored) << c.result;
    EXPECT_EQ(doc.GetSessionStatus(static_cast<UINT>(n)), c.reason)
        << c.result << ": the run's status is always kept";
    EXPECT_EQ(Value(At(n).Size), c.size) << c.result;
    // Compared as a difference because the counter runs on over the rows.
    EXPECT_EQ(doc.RunRequested - requested, c.requested ? 1u : 0u) << c.result;
  }
}

// A redirect to its own address (813) normally ends as reason 728. If the answer brought a cookie
// the jar did not have, asking again may give another result, so the entry goes back to the queue
// with its status still 0 and one retry counted.
TEST_F(JobDone, ARedirectToItselfThatSetsACookieIsAskedAgainWithIt) {
  doc.Properties.BusyRetries = 1;
  const std::string cookie =
      "HTTP/1.0 301 Moved\r\nSet-Cookie: session=1\r\nLocation: http://a.test/loop.htm\r\n\r\n";
  int n = File("http://a.test/loop.htm");
  auto first = JobFor(n, 813, "", cookie);
  EXPECT_TRUE(Done(*first));
  EXPECT_TRUE(IsLastInMainQueue(n));
  EXPECT_EQ(At(n).GetRetryCount(), 1);
  EXPECT_EQ(doc.CookieJar.GetSize(), 1u);
  EXPECT_EQ(Value(At(n).Status), 0);

  // Emptied so that the first retry, still at the end of the queue, is not taken for a second one.
  doc.MainQueue.RemoveAll();
  auto second = JobFor(n, 813, "", cookie);
  EXPECT_TRUE(Done(*second));
  EXPECT_FALSE(IsLastInMainQueue(n)) << "the same cookie again changes nothing: no second retry";
  EXPECT_EQ(Value(At(n).Status), 728);

  // Without a cookie a repeat would send the same request, so the entry gets 728 at once, although
  // its retry count is still 0.
  int plain = File("http://a.test/plain.htm");
  auto noCookie = JobFor(plain, 813, "", "HTTP/1.0 301 Moved\r\nLocation: http://a.test/plain.htm\r\n\r\n");
  EXPECT_TRUE(Done(*noCookie));
  EXPECT_EQ(Value(At(plain).Status), 728);
  EXPECT_EQ(At(plain).GetRetryCount(), 0);
}

// The chain is root, page, moved. The new address must become a child of page, which holds the
// link, and not of moved; moved only points to it through Target and keeps 302 as its status.
TEST_F(JobDone, ARedirectTargetIsALinkOfTheRedirectingEntrysParent) {
  int page = File("http://a.test/dir/index.htm");
  At(page).Status = 200;
  At(page).MimeNo = 1;
  int moved = File("http://a.test/dir/old.htm", LinkKind::Link, page);
  auto job = JobFor(moved, 302, "", "HTTP/1.0 302 Found\r\nLocation: http://a.test/dir/new.htm\r\n\r\n");
  job->RedirectUrl = CUrlParts("http://a.test/dir/new.htm", g_DefaultUrl);
  EXPECT_TRUE(Done(*job));
  int target = doc.Database.FindUrl(CUrlParts("http://a.test/dir/new.htm", g_DefaultUrl));
  ASSERT_GE(target, 0);
  EXPECT_EQ(Value(At(target).Parent), page);
  EXPECT_EQ(Value(At(moved).Target), target);
  EXPECT_EQ(Value(At(moved).Status), 302);
  EXPECT_EQ(Value(At(moved).MimeNo), 0);

  // Answers for the same entry a second time, now redirecting to the entry's own address. Target
  // still holds new.htm from the first answer, so -1 shows that it is reset and not merely left
  // unset.
  auto self = JobFor(moved, 302, "", "HTTP/1.0 302 Found\r\nLocation: http://a.test/dir/old.htm\r\n\r\n");
  self->RedirectUrl = CUrlParts("http://a.test/dir/old.htm", g_DefaultUrl);
  EXPECT_TRUE(Done(*self));
  EXPECT_EQ(Value(At(moved).Target), -1) << "an entry is never its own target";
}

// Each record is filled by the first answer that qualifies. The robots.txt job sets FirstStatus
// and FirstServer but not the response fields, the 302 for a fills the response and redirect
// fields, and the 200 for b, having no redirect, fills the plain text.
TEST_F(JobDone, TheFirstAnswersAreRecordedOnce) {
  int a = File("http://a.test/a.htm");
  int b = File("http://a.test/b.htm");
  auto robots = MakeJob(REQ_ROBOTS_TXT, "http://robots.test/robots.txt", 404, "", "HTTP/1.0 404 No\r\n\r\n");
  Done(*robots);
  auto redirect = JobFor(a, 302, "", "HTTP/1.0 302 Found\r\nLocation: http://a.test/x.htm\r\n\r\n");
  Done(*redirect);
  auto plain = JobFor(b, 200, "<html>", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  Done(*plain);
  // Qualifies as a redirect with values that differ from the ones recorded, so an overwritten
  // field would show up below.
  auto later = JobFor(b, 500, "", "HTTP/1.0 500 Bad\r\nLocation: http://a.test/y.htm\r\n\r\n");
  Done(*later);
  EXPECT_EQ(doc.FirstStatus, 404u) << "any job";
  EXPECT_EQ(doc.FirstServer, "robots.test");
  EXPECT_EQ(doc.FirstResponseStatus, 302u) << "entry requests only";
  EXPECT_EQ(doc.FirstResponseText, "HTTP/1.0 302 Found\r\nLocation: http://a.test/x.htm");
  EXPECT_EQ(doc.FirstRedirectTarget, "http://a.test/x.htm");
  EXPECT_EQ(doc.FirstPlainResponseText, "HTTP/1.0 200 OK\r\nContent-Type: text/html");
}

TEST_F(JobDone, AnAnswerWithoutHeaderLinesIsRecordedByItsFirstLinesOnly) {
  EXPECT_EQ(GetFirstResponseText("", "line one\r\nline two\r\n\r\nbody"), "line one\r\nline two");
  EXPECT_EQ(GetFirstResponseText("", std::string("bin\0ary", 7).c_str()), "bin");
  // 10000 characters without a blank line are cut to the limit of 4096.
  EXPECT_EQ(GetFirstResponseText("", std::string(10000, 'z').c_str()).GetSize(), kFirstResponseLimit);
  EXPECT_EQ(GetFirstResponseText("HTTP/1.0 200 OK\r\n\r\n", "x"), "HTTP/1.0 200 OK");
}

TEST_F(JobDone, AnUnknownRequestIdChangesOnlyTheCountersAndTheFirstAnswers) {
  // No entry has the id 5000, so Done returns FALSE and nothing is counted as requested. The bytes
  // did come over the line, though, and are still added up before the id matters.
  auto job = MakeJob(5000, "http://a.test/gone.htm", 200, "body", "HTTP/1.0 200 OK\r\n\r\n");
  job->Received = 0xFFFFFFF0u;
  doc.Properties.BytesReceived = 0xFFFFFF00u;
  EXPECT_FALSE(Done(*job));
  // The header lines count as received too: "HTTP/1.0 200 OK" is 15 characters and the two line
  // ends add 4, which makes 19. The sum no longer fits 32 bits, so a narrower counter would wrap.
  EXPECT_EQ(doc.RunBytesReceived, std::uint64_t{0xFFFFFFF0u} + 19u) << "the run's count is 64-bit";
  // 0xFFFFFF00 leaves room for only 255 more bytes, far fewer than arrived, so the statistic stays
  // at its maximum and does not start again from a small number.
  EXPECT_EQ(doc.Properties.BytesReceived, 0xFFFFFFFFu) << "the 32-bit statistic stops at its top";
  EXPECT_EQ(doc.FirstResponseStatus, 200u);
  EXPECT_EQ(doc.RunRequested, 0u);

  auto local = MakeJob(5000, "file:///c:/tmp/x.htm", 200, "body");
  Done(*local);
  // A local file has no header lines, so only the 4 bytes of its body are added: 19 + 4 = 23.
  EXPECT_EQ(doc.RunBytesReceived, std::uint64_t{0xFFFFFFF0u} + 23u);
}

// Three failures in a row lead to the abort: the first request starts probe one, its failure
// starts probe two, and the failure of that one posts the command. The manager only collects the
// probes here, so their answers are made by hand with the matching request ids.
TEST_F(JobDone, ADeadNetworkSendsBothProbesAndThenAborts) {
  doc.AwaitingFirstRequest = 1;
  int n = File("http://a.test/f.zip");
  auto first = JobFor(n, 808);
  EXPECT_TRUE(Done(*first));
  ASSERT_EQ(manager.started.size(), 1u);
  CFetchJob& probe1 = *manager.started[0];
  EXPECT_EQ(probe1.RequestId, REQ_PROBE_FIRST);
  EXPECT_EQ(probe1.Url.GetUrl(), "http://127.0.0.1:9/first");
  // The probe reports to the frame like other jobs, which brings its answer back into the same
  // handler. It carries no referer, user agent or extra headers of the project.
  EXPECT_TRUE(probe1.NotifyWindow == frame.GetHandle());
  EXPECT_TRUE(probe1.Referer.IsEmpty() && probe1.UserAgent.IsEmpty() && probe1.ExtraHeaders.IsEmpty());
  EXPECT_EQ(probe1.SpillThreshold, 0u);
  EXPECT_EQ(doc.AwaitingFirstRequest, 1) << "the run still waits for a request to get through";
  EXPECT_EQ(doc.GetSessionStatus(static_cast<UINT>(n)), 723) << "the failed answer is still processed";

  auto failed1 = MakeJob(REQ_PROBE_FIRST, "http://127.0.0.1:9/first", 808);
  EXPECT_TRUE(Done(*failed1));
  ASSERT_EQ(manager.started.size(), 2u);
  EXPECT_EQ(manager.started[1]->RequestId, REQ_PROBE_SECOND);
  EXPECT_EQ(manager.started[1]->Url.GetUrl(), "http://127.0.0.2:9/second");

  auto failed2 = MakeJob(REQ_PROBE_SECOND, "http://127.0.0.2:9/second", 808);
  EXPECT_TRUE(Done(*failed2));
  // The abort is posted and not called, so the command appears only once the messages are pumped.
  Pump();
  EXPECT_EQ(commands, std::vector<UINT>{ID_PROJECT_ABORT});
  EXPECT_TRUE(doc.LimitAbortPosted);
  EXPECT_EQ(doc.AwaitingFirstRequest, 1) << "the end of the run reports that it cannot connect";
  EXPECT_EQ(manager.started.size(), 2u);
}

TEST_F(JobDone, ProbesThatCannotStartGiveUpAtOnce) {
  doc.AwaitingFirstRequest = 1;
  // The manager now refuses new jobs. Waiting for a probe's answer would hang the run, so the
  // abort must follow from this single failure and not, as above, after three.
  manager.accept = FALSE;
  auto first = JobFor(File("http://a.test/f.zip"), 808);
  EXPECT_TRUE(Done(*first));
  Pump();
  EXPECT_EQ(commands, std::vector<UINT>{ID_PROJECT_ABORT}) << "no probe is out that could ever answer";
  EXPECT_EQ(doc.AwaitingFirstRequest, 1);
}

// A probe needs all of these at once: the run still awaits its first request, no request has
// started, the run is not stopping, and the result is 808. The later rows break one condition
// each; a failed robots.txt request is as good a sign as a failed entry.
TEST_F(JobDone, OnlyAFailedFirstRequestProbes) {
  struct Case {
    const char* name;
    BOOL awaiting, requestStarted, stopping;
    WORD status;
    LONG requestId;
    bool probed;
  } cases[] = {
      {"first request failed", TRUE, FALSE, FALSE, 808, 0, true},
      {"robots request failed", TRUE, FALSE, FALSE, 808, REQ_ROBOTS_TXT, true},
      {"a request got through meanwhile", TRUE, TRUE, FALSE, 808, 0, false},
      {"not the first request", FALSE, FALSE, FALSE, 808, 0, false},
      {"stopping", TRUE, FALSE, TRUE, 808, 0, false},
      {"timed out, not refused", TRUE, FALSE, FALSE, 807, 0, false},
  };
  int n = File("http://a.test/f.zip");
  for (const Case& c : cases) {
    manager.started.clear();
    doc.AwaitingFirstRequest = c.awaiting;
    manager.RequestStarted = c.requestStarted != 0;
    doc.Stopping = c.stopping;
    auto job = c.requestId == REQ_ROBOTS_TXT ? MakeJob(REQ_ROBOTS_TXT, "http://a.test/robots.txt", c.status)
                                             : JobFor(n, c.status);
    Done(*job);
    for (CFetchJob* j : manager.started) manager.RemoveJob(j);
    EXPECT_EQ(manager.started.empty(), !c.probed) << c.name;
    // Without a probe the answer ends the wait, whereas a started probe leaves the flag set
    // because the question is still open.
    EXPECT_EQ(doc.AwaitingFirstRequest != 0, c.probed) << c.name;
    doc.Stopping = FALSE;
  }
  manager.started.clear();
}

// An answered probe shows that the network works, so no second probe or abort is needed. It
// belongs to no entry and is not counted as requested.
TEST_F(JobDone, AProbeThatGetsThroughEndsThere) {
  doc.AwaitingFirstRequest = 1;
  auto answer = MakeJob(REQ_PROBE_FIRST, "http://127.0.0.1:9/first", 200, "<html>");
  EXPECT_TRUE(Done(*answer));
  EXPECT_EQ(doc.AwaitingFirstRequest, 1) << "the dispatcher releases the queue once a request started";
  EXPECT_EQ(doc.RunRequested, 0u);
}

// Prepares a server-side map in the middle of being explored: a 2 by 2 grid of cells, with one
// answer due for each.
class MapProbes : public JobDone {
 protected:
  int page = -1, map = -1;
  void SetUp() override {
    // Must come first, since File hangs the page under root, which the base sets.
    JobDone::SetUp();
    page = File("http://a.test/pic.htm");
    At(page).Status = 200;
    At(page).MimeNo = 1;
    // A probe answer of this same length is taken for the map's own page, so the size decides two
    // rows of the grid test.
    At(page).Size = 5000;
    map = File("http://a.test/cgi/map", LinkKind::ServerMap, page);
    At(map).SetFlag(UrlFlag::Queued);
    doc.Properties.ExploreServerMaps = 1;
    // One probe for each cell, 2 x 2 = 4; the map is finished when this count reaches 0, so it has
    // to match the grid set below.
    doc.ProbesLeft = 4;
    doc.ProbeMap = map;
    doc.ProbeGrid.SetSize(2);
    for (CVector<CByteString>& column : doc.ProbeGrid) column.SetSize(2);
  }
  std::unique_ptr<CFetchJob> Probe(LONG x, LONG y, WORD status, const char* redirect = nullptr) {
    auto job = MakeJob(map, "http://a.test/cgi/map?15,15", status);
    // These are the column and row of the cell, not pixels. The address is the same for all cells,
    // so what lands in a cell depends on these two numbers and the job's result.
    job->MapProbeX = x;
    job->MapProbeY = y;
    if (redirect) job->RedirectUrl = CUrlParts(redirect, g_DefaultUrl);
    return job;
  }
};

// A cell keeps the address its click leads to, or stays empty if it leads back to the page that
// shows the map. A redirect is compared by address; an 801 answer by length, so 1234 bytes is a
// page of its own and 5000 is the map's page.
TEST_F(MapProbes, EachAnswerFillsItsCellAndTheLastFinishesTheMap) {
  // Both cells are expected to end empty. Old text in them proves that the answer clears the cell
  // and does not just skip it.
  doc.ProbeGrid[0][1] = "stale";
  doc.ProbeGrid[1][1] = "stale";
  struct Case {
    const char* name;
    LONG x, y;
    WORD status;
    const char* redirect;
    DWORD announced;
    const char* cell;
  } cases[] = {
      {"a redirect to another page", 0, 0, 302, "http://a.test/east.htm", 0, "http://a.test/east.htm"},
      {"a redirect back to the map's page", 0, 1, 302, "http://a.test/pic.htm", 0, ""},
      {"a page of its own", 1, 0, 801, nullptr, 1234, "http://a.test/cgi/map?15,15"},
      {"the map's page again", 1, 1, 801, nullptr, 5000, ""},
  };
  for (const Case& c : cases) {
    auto job = Probe(c.x, c.y, c.status, c.redirect);
    job->ContentLength = c.announced;
    EXPECT_TRUE(Done(*job)) << c.name;
    EXPECT_EQ(doc.ProbeGrid[static_cast<UINT>(c.x)][static_cast<UINT>(c.y)], c.cell) << c.name;
  }
  EXPECT_EQ(doc.ProbesLeft, 0);
  EXPECT_EQ(Value(At(map).Status), 200) << "the map is done";
  EXPECT_FALSE(At(map).HasFlag(UrlFlag::Queued));
  // Its client-side map is stored and its targets are links of its page.
  std::string areas = At(map).GetText();
  // Cells are 30 pixels wide and high here, so column 0, row 0 covers 0,0 to 30,30 and column 1,
  // row 0 covers 30,0 to 60,30. The two empty cells are not looked for.
  EXPECT_NE(areas.find("COORDS=0,0,30,30 HREF=\"http://a.test/east.htm\""), std::string::npos) << areas;
  EXPECT_NE(areas.find("COORDS=30,0,60,30 HREF=\"http://a.test/cgi/map?15,15\""), std::string::npos) << areas;
  int east = doc.Database.FindUrl(CUrlParts("http://a.test/east.htm", g_DefaultUrl));
  ASSERT_GE(east, 0);
  EXPECT_EQ(Value(At(east).Parent), page);
}

TEST_F(MapProbes, AnswersOutsideTheGridOrWithoutAPointAreNotCounted) {
  // Column 7 does not exist in a grid of two, so nothing may be written. The count must still go
  // from 4 to 3, or the map would wait for an answer that has already come.
  auto outside = Probe(7, 0, 302, "http://a.test/x.htm");
  EXPECT_TRUE(Done(*outside));
  EXPECT_EQ(doc.ProbesLeft, 3) << "an answer for a cell that is not there still counts";
  auto pointless = MakeJob(map, "http://a.test/cgi/map", 200);
  EXPECT_TRUE(Done(*pointless));
  EXPECT_EQ(doc.ProbesLeft, 3);
  // With no answers due, a late one must neither take the count below 0 nor write into the grid.
  doc.ProbesLeft = 0;
  auto late = Probe(0, 0, 302, "http://a.test/x.htm");
  EXPECT_TRUE(Done(*late));
  EXPECT_EQ(doc.ProbesLeft, 0);
  EXPECT_TRUE(doc.ProbeGrid[0][0].IsEmpty());
}

// A page's first link to the map address queued it as a plain page; the
// ismap image came after, so the plain request was already out when the
// entry became a map. Its answer must not leave the map stuck as queued.
TEST_F(MapProbes, APlainAnswerForAnAddressThatBecameAMapQueuesTheMapForItsProbes) {
  // A second map beside the one in ProbeMap; its answer has no probe point and must not be taken
  // for one of the four awaited.
  const int other = File("http://a.test/cgi/other", LinkKind::ServerMap, page);
  At(other).SetFlag(UrlFlag::Queued);
  auto plain = MakeJob(other, "http://a.test/cgi/other", 200);
  EXPECT_TRUE(Done(*plain));
  EXPECT_EQ(doc.ProbesLeft, 4) << "the probes of the map being explored are not touched";
  EXPECT_TRUE(At(other).HasFlag(UrlFlag::Queued)) << "queued again";
  bool inQueue = false;
  // Searches the whole queue, because only the entry's presence matters and not its place.
  for (UINT i = 0; i < doc.MainQueue.GetSize(); ++i)
    inQueue = inQueue || doc.MainQueue[i] == static_cast<DWORD>(other);
  EXPECT_TRUE(inQueue) << "on the main queue, to be probed when the current map is done";
  EXPECT_EQ(Value(At(other).Status), 0) << "its plain answer is not its result";

  // The map being probed keeps waiting for its probe answers.
  auto own = MakeJob(map, "http://a.test/cgi/map", 200);
  EXPECT_TRUE(Done(*own));
  EXPECT_EQ(doc.ProbesLeft, 4);
  EXPECT_TRUE(At(map).HasFlag(UrlFlag::Queued));
}

TEST(RepairPageCharset, ThePageSaysTheCharsetItIsSavedIn) {
  const std::string meta = "<meta http-equiv=Content-Type content='text/html; charset=";
  // The lengths are given because the UTF-16 text contains NUL bytes, at which a plain literal
  // would end. The last unit, E9 00, is the character U+00E9 and comes out as the two UTF-8 bytes
  // C3 A9.
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("<\0p\0>\0\xE9\0", 8);
  struct Case {
    const char* name;
    std::string body;
    const char* headers;
    BOOL isPage, tags;
    // The tag goes right behind an existing head tag; a page without one gets a whole html and
    // head block in front. An own charset value is replaced where it stands, with no second tag.
    // The charset keeps the header's spelling, without quotes, and "UTF-8" and "utf-8" both count
    // as UTF-8.
    std::string saved;
    const char* charset;
    bool utf8;
  } cases[] = {
      {"UTF-16 with its mark", utf16, "", TRUE, TRUE, "<html><head>" + meta + "utf-8'></head>\r\n<p>\xC3\xA9",
       "utf-8", true},
      {"UTF-8 with its mark", "\xEF\xBB\xBF<html><head></head>", "", TRUE, TRUE,
       "<html><head>" + meta + "utf-8'>\r\n</head>", "utf-8", true},
      {"windows-1252 with a head", "<html><head><title>t</title>",
       "Content-Type: text/html; charset=windows-1252\r\n", TRUE, TRUE,
       "<html><head>" + meta + "windows-1252'>\r\n<title>t</title>", "windows-1252", false},
      {"windows-1252 without a head", "<p>x", "Content-Type: text/html; charset=windows-1252\r\n", TRUE, TRUE,
       "<html><head>" + meta + "windows-1252'></head>\r\n<p>x", "windows-1252", false},
      {"iso-8859-1 needs no tag", "<html><head>", "Content-Type: text/html; charset=ISO-8859-1\r\n", TRUE,
       TRUE, "<html><head>", "ISO-8859-1", false},
      {"the page's own value is replaced", "<meta charset=\"utf-8\"><p>",
       "Content-Type: text/html; charset=koi8-r\r\n", TRUE, TRUE, "<meta charset=\"koi8-r\"><p>", "koi8-r",
       false},
      {"a quoted header value", "<p>", "Content-Type: text/html; charset=\"UTF-8\"\r\n", TRUE, FALSE, "<p>",
       "UTF-8", true},
      {"the page's own charset when the header has none", "<meta content='text/html; charset=utf-8'>", "",
       TRUE, TRUE, "<meta content='text/html; charset=utf-8'>", "utf-8", true},
      {"charset tags off", "<p>", "Content-Type: text/html; charset=windows-1252\r\n", TRUE, FALSE, "<p>",
       "windows-1252", false},
      {"a style sheet gets no tag", "p{}", "Content-Type: text/css; charset=windows-1252\r\n", FALSE, TRUE,
       "p{}", "windows-1252", false},
  };
  for (const Case& c : cases) {
    CByteString body(c.body.data(), static_cast<int>(c.body.size()));
    CPageCharset charset = RepairPageCharset(body, c.headers, c.isPage, c.tags);
    // Read by size and not as a C string, so bytes left behind a NUL would be compared as well.
    EXPECT_EQ(std::string(body.PtrAt(0), body.GetSize()), c.saved) << c.name;
    EXPECT_EQ(charset.Name, c.charset) << c.name;
    EXPECT_EQ(charset.Utf8 != 0, c.utf8) << c.name;
  }
}

TEST_F(JobDone, RetrievedFilesAreCountedAndSaved) {
  int n = File("http://a.test/pic.gif", LinkKind::Image);
  auto job = JobFor(n, 200, "GIF89a-------picture", "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n");
  job->ContentType = "image/gif";
  // Differs from the expected Retrieved time on purpose: Modified takes the job's date, while the
  // time of retrieval does not come from the answer.
  job->Date = CTimeStamp(1500000000);
  EXPECT_TRUE(Done(*job));
  EXPECT_EQ(Value(At(n).Status), 200);
  EXPECT_EQ(Value(At(n).Size), 20u);
  EXPECT_EQ(At(n).Retrieved.GetTime(), 2000000);
  EXPECT_EQ(At(n).Modified.GetTime(), 1500000000);
  EXPECT_STREQ(At(n).GetMimeType(), "image/gif");
  EXPECT_EQ(doc.RunReceived, 1u);
  EXPECT_EQ(doc.Properties.FilesRetrieved, 1u);
  EXPECT_EQ(host.retrievedCount, 1);
  EXPECT_EQ(SavedText(n), "GIF89a-------picture");
  EXPECT_EQ(doc.RunSaved, 1u);
}

// 304 says that the copy on disk is still good. Storing it would lose the 200 that marks the entry
// as retrieved, so only the run's own status shows it.
TEST_F(JobDone, NotModifiedLeavesTheStoredStatus) {
  int n = File("http://a.test/same.zip");
  At(n).Status = 200;
  auto job = JobFor(n, 304);
  EXPECT_TRUE(Done(*job));
  EXPECT_EQ(Value(At(n).Status), 200);
  EXPECT_EQ(doc.GetSessionStatus(static_cast<UINT>(n)), 304);
}

TEST_F(JobDone, PagesWithoutTheKeywordsAndTheirFilesAreNotSaved) {
  CompileKeywords(doc.KeywordPatterns, "needle", FALSE);
  // With scan threads refused, the page is saved inside Done, and its file can be read without
  // waiting.
  CRefusingStarter refuse;
  host.starter = &refuse;
  int with = File("http://a.test/with.htm");
  int without = File("http://a.test/without.htm");
  auto hit = JobFor(with, 200, "<html>a needle here", "HTTP/1.0 200 OK\r\n\r\n");
  hit->ContentType = "text/html";
  auto miss = JobFor(without, 200, "<html>nothing", "HTTP/1.0 200 OK\r\n\r\n");
  miss->ContentType = "text/html";
  Done(*hit);
  Done(*miss);
  EXPECT_EQ(Value(At(with).Status), 200);
  EXPECT_FALSE(At(with).HasFlag(UrlFlag::NoKeywords));
  EXPECT_EQ(Value(At(without).Status), 718);
  EXPECT_TRUE(At(without).HasFlag(UrlFlag::NoKeywords));
  EXPECT_NE(SavedText(with), "");
  EXPECT_EQ(SavedText(without), "");

  // The archive is a child of the page without the keyword, so it is dropped along with it; 719
  // tells this apart from 718, a page that was searched itself.
  int file = File("http://a.test/f.zip", LinkKind::Link, without);
  auto part = JobFor(file, 200, "zip bytes");
  Done(*part);
  EXPECT_EQ(Value(At(file).Status), 719);
  EXPECT_EQ(SavedText(file), "");
}

TEST_F(JobDone, APageScanThatCannotStartSavesThePageAsItIs) {
  CRefusingStarter refuse;
  host.starter = &refuse;
  int n = File("http://a.test/page.htm");
  // With TRUE the number is inserted if it is not there; the lookup at the end omits it and gives
  // a negative index when nothing is found. The page thus waits for relinking before its scan is
  // attempted.
  doc.RelinkQueue.FindSorted(static_cast<DWORD>(n), TRUE);
  auto job =
      JobFor(n, 200, "<html><a href=next.htm>n</a>", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  job->ContentType = "text/html";
  EXPECT_TRUE(Done(*job));
  EXPECT_EQ(refuse.asked, 1);
  EXPECT_EQ(doc.PendingScans, 0) << "a scan that never started does not hold the run";
  // The link is unchanged, since no scan rewrote it. Losing the page because a thread could not
  // start would be worse.
  EXPECT_EQ(SavedText(n), "<html><a href=next.htm>n</a>");
  EXPECT_TRUE(doc.ScansInProgress.empty());
  EXPECT_GE(doc.RelinkQueue.FindSorted(static_cast<DWORD>(n)), 0) << "its relink is no longer held";
}

TEST_F(JobDone, APageIsScannedOnItsOwnThreadAndSavedWithItsLinksRewritten) {
  int n = File("http://a.test/page.htm");
  auto job = JobFor(n, 200, "<html><a href=\"next.htm\">n</a>",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  job->ContentType = "text/html";
  EXPECT_TRUE(Done(*job));
  EXPECT_EQ(doc.PendingScans, 1);
  job.reset();  // the worker deletes the job once the handler returned
  // The links are added and the page is saved only when the scan's results are in, so the checks
  // below must not run earlier.
  WaitForScans();
  int next = doc.Database.FindUrl(CUrlParts("http://a.test/next.htm", g_DefaultUrl));
  ASSERT_GE(next, 0);
  EXPECT_EQ(Value(At(next).Parent), n);
  EXPECT_TRUE(At(next).HasFlag(UrlFlag::Queued));
  std::string saved = SavedText(n);
  EXPECT_EQ(saved.find("href=\"http://a.test/next.htm\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("next.htm"), std::string::npos) << saved;
  EXPECT_EQ(doc.RunSaved, 1u);
}

// The entry as the project file records it now: saved, and read back by a
// document of its own.
CUrlEntry EntryInTheFile(CZelDoc& doc, int n) {
  // Making and loading a second document changes these globals, so they are kept here and put back
  // at the end. The inner block destroys that document first, so nothing it does on the way out
  // can undo the restoring.
  CZelDoc* const current = g_pDoc;
  CDocContext* const context = g_pDocContext;
  CUrlDatabase* const database = g_pUrlDatabase;
  CUrlEntry entry;
  {
    EXPECT_TRUE(doc.SaveProject());
    CZelDoc reread;
    EXPECT_TRUE(reread.LoadFromPath(doc.GetPathName().GetText()));
    // An entry the file does not have comes back as a default one, instead of an index past the
    // end of the table.
    if (static_cast<UINT>(n) < reread.Database.UrlTable.GetSize())
      entry = reread.Database.UrlTable[static_cast<UINT>(n)];
  }
  g_pDoc = current;
  g_pDocContext = context;
  g_pUrlDatabase = database;
  return entry;
}

// What a saved project says is true on disk: an answer whose file is not
// written yet (its page is still being scanned) or could not be written is
// recorded as not retrieved and without dates, so that a run killed after
// the save leaves it to the next run, which asks for it unconditionally.
TEST_F(JobDone, TheProjectRecordsAnAnswerAsRetrievedOnlyOnceItsFileIsOnDisk) {
  int page = File("http://a.test/page.htm");
  auto job = JobFor(page, 200, "<html><a href=\"next.htm\">n</a>",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
  job->ContentType = "text/html";
  job->Date = CTimeStamp(1500000000);
  EXPECT_TRUE(Done(*job));
  ASSERT_EQ(doc.PendingScans, 1);
  EXPECT_EQ(Value(At(page).Status), 200) << "in memory the answer is taken in at once";
  const CUrlEntry scanning = EntryInTheFile(doc, page);
  EXPECT_EQ(Value(scanning.Status), 0) << "while its page is scanned";
  EXPECT_EQ(scanning.Retrieved.GetTime(), 0);
  EXPECT_EQ(scanning.Modified.GetTime(), 0);
  EXPECT_EQ(Value(At(page).Status), 200) << "the save leaves the entry in memory as it was";
  job.reset();
  WaitForScans();
  EXPECT_NE(SavedText(page), "");
  const CUrlEntry saved = EntryInTheFile(doc, page);
  EXPECT_EQ(Value(saved.Status), 200) << "once saved";
  EXPECT_EQ(saved.Modified.GetTime(), 1500000000);

  // An update whose new copy cannot be written: the old copy and dates
  // would make the next run's conditional request answer "not modified".
  int file = File("http://a.test/big.zip");
  // The entry starts as an earlier run left it, retrieved and dated, so the zeros expected in the
  // file must come from the failed write.
  At(file).Status = 200;
  At(file).Modified = CTimeStamp(1400000000);
  auto update = JobFor(file, 200, std::string(200, 'z'));
  update->Date = CTimeStamp(1500000000);
  {
    // The body has 200 bytes and the limit is 100, so the write fails with EFBIG. The block lifts
    // the limit before the project file is saved below, which needs room of its own.
    CFileSizeLimit limit(100);
    EXPECT_TRUE(Done(*update));
  }
  EXPECT_EQ(SavedText(file), "");
  // Still 1 from the page above: the failed file counts only as unsaved.
  EXPECT_EQ(doc.RunSaved, 1u);
  EXPECT_EQ(doc.RunUnsaved, 1u);
  EXPECT_STREQ(doc.UnsavedReason.c_str(), std::strerror(EFBIG));
  const CUrlEntry failed = EntryInTheFile(doc, file);
  EXPECT_EQ(Value(failed.Status), 0);
  EXPECT_EQ(failed.Modified.GetTime(), 0);

  // The next run retrieves it: the mark goes and the entry is new again.
  doc.Running = 0;
  doc.RetrieveUnsavedFilesAgain();
  EXPECT_EQ(Value(At(file).Status), 0);
  EXPECT_TRUE(doc.UnsavedFiles.IsEmpty());
  // Only the file that failed is reset; the page, safely written before, keeps its status.
  EXPECT_EQ(Value(EntryInTheFile(doc, page).Status), 200);
}

// A project folder that cannot be made (a file is in its place): the file
// is not recorded as retrieved and the report says why.
TEST_F(JobDone, AProjectFolderThatCannotBeMadeIsReportedWithItsReason) {
  CByteString folder = doc.GetProjectFolder();
  // Takes off the separator at the end, so that the path names a plain file where the folder
  // should be.
  folder.Truncate(folder.GetSize() - 1);
  WriteFileText(folder.c_str(), "in the way");
  int n = File("http://a.test/pic.gif", LinkKind::Image);
  auto job = JobFor(n, 200, "GIF89a-------picture");
  EXPECT_TRUE(Done(*job));
  EXPECT_EQ(doc.RunSaved, 0u);
  EXPECT_EQ(doc.RunUnsaved, 1u);
  const std::string reason = doc.UnsavedReason.c_str();
  EXPECT_EQ(reason, "the project folder " + std::string(doc.GetProjectFolder().c_str()) +
                        " could not be made: " + std::strerror(ENOTDIR))
      << reason;
  // The project can still be saved and read back, since its file does not lie in the blocked
  // folder.
  EXPECT_EQ(Value(EntryInTheFile(doc, n).Status), 0);
}

TEST_F(JobDone, ASpilledJavaClassIsScannedBeforeItIsMovedIntoPlace) {
  int page = File("http://a.test/applet.htm");
  At(page).Status = 200;
  At(page).MimeNo = 1;
  int cls = File("http://a.test/Applet.class", LinkKind::JavaClass, page);
  std::string spill = ProjectFolder() + "ncptmp/class.tmp";
  // The first four bytes mark a Java class file and get an explicit length. "Lcom/acme/Ticker;" is
  // how a class file writes a reference to a class; it becomes com/acme/Ticker.class, resolved
  // against the folder of Applet.class.
  std::string bytes = std::string("\xCA\xFE\xBA\xBE", 4) + "....Lcom/acme/Ticker;....";
  WriteFileText(spill, bytes);
  // The job has no body in memory, only the path of the spill file and its size, so the scan has
  // to read the bytes from disk. That must happen before the move, after which the spill path no
  // longer exists.
  auto job = JobFor(cls, 200);
  job->Received = static_cast<DWORD>(bytes.size());
  job->SpillFile = spill.c_str();
  EXPECT_TRUE(Done(*job));
  int ticker = doc.Database.FindUrl(CUrlParts("http://a.test/com/acme/Ticker.class", g_DefaultUrl));
  EXPECT_GE(ticker, 0) << "the class names what it needs";
  EXPECT_EQ(SavedText(cls), bytes);
  EXPECT_FALSE(FileExists(spill.c_str()));
}

}  // namespace
