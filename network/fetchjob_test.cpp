#include "network/fetchjob.h"
#include "network/fetchmanager.h"

#include "network/tlssession.h"
#include "resources/workermessages.h"
#include "tests/support/scripted_server.h"
#include "tests/support/tempdir.h"
#include "tests/support/test_ca.h"
#include "tests/support/tls_test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

// What the engine would copy out of a finished job.
struct CJobReport {
  WORD Status = 0;
  std::string Body;
  UINT BodyCapacity = 0;  // the room the job's body holds at its end
  std::string HeaderBlock;
  std::string ContentType;
  std::string SpillFile;
  std::string SpillData;  // the spill file's contents, read at WM_JOB_DONE
  DWORD ContentLength = 0;
  DWORD Received = 0;
  BOOL NoHeader = FALSE;
  DWORD ServerAddress = 0;
  std::string FailureReason;
  BOOL Loaded = FALSE;     // LoadSpillFile's answer
  std::string LoadedBody;  // Body after LoadSpillFile
};

std::string Text(const CByteString& s) { return std::string(s.PtrAt(0), s.GetSize()); }

// The main frame's part: records every message of every job by request id.
class CRecorder : public CMessageTarget {
 public:
  std::map<LONG, std::vector<std::string>> Events;
  std::map<LONG, CJobReport> Done;
  std::map<LONG, LONG> LastState;
  std::map<LONG, std::vector<DWORD>> ProgressCounts;  // the bytes received at each progress report
  BOOL LoadSpill = FALSE;
  BOOL TakesProgress = FALSE;  // takes each report as the main frame does

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Every message of a job names it first.
    CFetchJob* job = CJobDoneMsg::Unpack(wParam, lParam).Job;
    std::vector<std::string>& events = Events[job->RequestId];
    switch (message) {
      case WM_JOB_STATE:
        if (TakesProgress) job->TakeProgressReport();
        events.push_back("state " + std::to_string(lParam));
        LastState[job->RequestId] = static_cast<LONG>(lParam);
        if (lParam == JobProgress) ProgressCounts[job->RequestId].push_back(job->Received);
        break;
      case WM_JOB_PEERADDR: {
        in_addr a{static_cast<in_addr_t>(lParam)};
        events.push_back(std::string("peer ") + inet_ntoa(a));
        break;
      }
      case WM_JOB_DONE: {
        events.push_back("done");
        CJobReport r;
        r.Status = job->Status;
        r.Body = Text(job->Body);
        r.BodyCapacity = job->Body.GetCapacity();
        r.HeaderBlock = Text(job->HeaderBlock);
        r.ContentType = Text(job->ContentType);
        r.SpillFile = Text(job->SpillFile);
        if (!r.SpillFile.empty()) r.SpillData = ReadFileText(r.SpillFile);
        r.ContentLength = job->ContentLength;
        r.Received = job->Received;
        r.NoHeader = job->NoHeader;
        r.ServerAddress = job->ServerAddress;
        r.FailureReason = Text(job->FailureReason);
        if (LoadSpill) {
          r.Loaded = job->LoadSpillFile();
          r.LoadedBody = Text(job->Body);
        }
        Done[job->RequestId] = r;
        break;
      }
    }
    return 0;
  }
};

// A resolver that holds every lookup until released, so a job can be kept
// in its connecting state; it remembers which names it was asked for.
class CHeldResolver {
 public:
  CHeldResolver() : m_State(std::make_shared<State>()) {
    std::shared_ptr<State> state = m_State;
    SetResolverForTesting([state](const std::string& host, int, std::vector<CSocketAddress>& out) {
      std::unique_lock<std::mutex> hold(state->Mutex);
      state->Asked.push_back(host);
      ++state->Active;
      state->Changed.notify_all();
      state->Changed.wait(hold, [&] { return state->Released; });
      CSocketAddress a;
      CSocketAddress::FromNumeric("127.0.0.1", 0, a);
      out.push_back(a);
      --state->Active;
      state->Changed.notify_all();
      return 0;
    });
  }
  ~CHeldResolver() {
    Release();
    std::unique_lock<std::mutex> hold(m_State->Mutex);
    m_State->Changed.wait(hold, [&] { return m_State->Active == 0; });
    SetResolverForTesting(nullptr);
  }
  bool WaitAsked(size_t count) {
    std::unique_lock<std::mutex> hold(m_State->Mutex);
    return m_State->Changed.wait_for(hold, CScriptedServer::Failsafe,
                                     [&] { return m_State->Asked.size() >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(m_State->Mutex);
    m_State->Released = true;
    m_State->Changed.notify_all();
  }
  std::vector<std::string> Asked() {
    std::lock_guard<std::mutex> hold(m_State->Mutex);
    return m_State->Asked;
  }

 private:
  struct State {
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<std::string> Asked;
    int Active = 0;
    bool Released = false;
  };
  std::shared_ptr<State> m_State;
};

class FetchTest : public ::testing::Test {
 protected:
  FetchTest() : TempDir(Temp.Path()) { g_AcceptErrorPages = FALSE; }
  ~FetchTest() override {
    Manager.StopAll();
    Server.Release("end");
    Loop.WaitForWorkers();
    g_AcceptErrorPages = FALSE;
  }

  CFetchRequest Request(const std::string& path, LONG id) {
    CFetchRequest r;
    r.Url = CUrlParts(Server.Url(path).c_str(), g_DefaultUrl, FALSE);
    r.ServerAddress = htonl(INADDR_LOOPBACK);
    r.NotifyWindow = Recorder.GetHandle();
    r.RequestId = id;
    return r;
  }
  bool WaitDone(LONG id) {
    return Loop.PumpUntil([&] { return Recorder.Done.count(id) != 0; }, 20000) != FALSE;
  }
  bool WaitState(LONG id, LONG state) {
    return Loop.PumpUntil([&] { return Recorder.LastState.count(id) && Recorder.LastState[id] == state; },
                          20000) != FALSE;
  }
  CFetchJob* Listed(LONG id) {
    for (CFetchJob* job : Manager.GetJobs())
      if (job->RequestId == id) return job;
    return nullptr;
  }
  // Starts a job for held.test and returns once its lookup is held.
  void StartJobHeldInItsLookup(CHeldResolver& resolver, LONG id) {
    CFetchRequest r = Request("/", id);
    r.ServerAddress = 0;
    r.Url = CUrlParts("http://held.test/", g_DefaultUrl, FALSE);
    ASSERT_TRUE(Manager.GetFile(r));
    ASSERT_TRUE(WaitState(id, JobConnecting));  // handled, so the worker goes on to the lookup
    ASSERT_TRUE(resolver.WaitAsked(1));
  }
  // TLS sessions trust the tests' own root alone.
  static void TrustTestCa() {
    CTlsSettings settings;
    settings.CaFile = GetTestCa().CaFile;
    settings.UseSystemStore = false;
    std::string error;
    ASSERT_TRUE(g_TlsCredentials.Configure(settings, &error)) << error;
  }
  const CJobReport& Fetch(const CFetchRequest& r) {
    EXPECT_TRUE(Manager.GetFile(r));
    EXPECT_TRUE(WaitDone(r.RequestId));
    return Recorder.Done[r.RequestId];
  }

  CMessageLoop Loop;
  CFetchManager Manager;
  CRecorder Recorder;
  CScriptedServer Server;
  CTempDir Temp;
  const std::string TempDir;
};

std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

}  // namespace

// How the receive loop ends and what it keeps, reply by reply.
TEST_F(FetchTest, ReceiveEdgeCases) {
  const std::string page = "<html><body>" + Bytes(300) + "</body></html>";
  const std::string image = Bytes(500);
  struct Case {
    const char* name;
    CServerScript script;
    DWORD minSize, maxSize;
    BOOL acceptErrorPages;
    WORD status;
    std::string body;
    DWORD received;
    DWORD contentLength;
  };
  std::vector<Case> cases = {
      {"no length: read to the end", CServerScript().Expect().Send(HttpReply(200, "text/html", page, false)),
       0, 0, FALSE, 200, page, static_cast<DWORD>(page.size()), 0},
      {"no length, above the maximum by the bytes received",
       CServerScript().Expect().Send(HttpReply(200, "image/gif", image, false)), 0, 100, FALSE, 801,
       std::string(), 0, 0},
      {"no length, below the minimum by the bytes received",
       CServerScript().Expect().Send(HttpReply(200, "text/html", page, false)), 1000, 0, FALSE, 802, page,
       static_cast<DWORD>(page.size()), 0},
      {"more than announced in one read: kept, and the loop ends without waiting for the close",
       CServerScript()
           .Expect()
           .Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 100\r\n\r\n" + Bytes(120))
           .WaitFor("end"),
       0, 0, FALSE, 200, Bytes(120), 120, 100},
      {"304 ends right after its header",
       CServerScript().Expect().Send("HTTP/1.0 304 Not Modified\r\n\r\n").WaitFor("end"), 0, 0, FALSE, 304,
       "", 0, 0},
      {"an HTML error page is read to its end",
       CServerScript().Expect().Send(HttpReply(404, "text/html", page, false)), 0, 0, FALSE, 404, page,
       static_cast<DWORD>(page.size()), 0},
      {"an image error is not read further",
       CServerScript()
           .Expect()
           .Send("HTTP/1.0 404 Not Found\r\nContent-Type: image/gif\r\n\r\n" + Bytes(10))
           .WaitFor("end"),
       0, 0, FALSE, 404, Bytes(10), 10, 0},
      {"an image error is read when error pages are accepted",
       CServerScript().Expect().Send(HttpReply(404, "image/gif", image, false)), 0, 0, TRUE, 404, image,
       static_cast<DWORD>(image.size()), 0},
      {"a close without a byte is an empty reply", CServerScript().Expect().Close(), 0, 0, FALSE, 809, "", 0,
       0},
      {"a reset without a byte is a receive error, not an empty reply", CServerScript().Expect().Reset(), 0,
       0, FALSE, 806, "", 0, 0},
      {"a reset after part of the body keeps what arrived",
       CServerScript()
           .Expect()
           .Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 5000\r\n\r\n" + Bytes(700))
           .Mark("partial")
           .WaitFor("reset")
           .Reset(),
       0, 0, FALSE, 806, Bytes(700), 700, 5000},
      {"no status line: everything is body, 200 at the end",
       CServerScript().Expect().Send("<html>no header</html>"), 0, 0, FALSE, 200, "<html>no header</html>",
       22, 0},
  };
  LONG id = 1;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_AcceptErrorPages = c.acceptErrorPages;
    Server.Add(c.script);
    CFetchRequest r = Request("/f", id);
    r.MinSize = c.minSize;
    r.MaxSize = c.maxSize;
    ASSERT_TRUE(Manager.GetFile(r));
    if (c.status == 806 && c.received != 0) {
      // The reset must come after the client has the first bytes.
      ASSERT_TRUE(WaitState(id, JobProgress));
      Server.Release("reset");
    }
    ASSERT_TRUE(WaitDone(id));
    const CJobReport& got = Recorder.Done[id];
    EXPECT_EQ(got.Status, c.status);
    if (c.status != 801) {
      EXPECT_EQ(got.Body, c.body);
      EXPECT_EQ(got.Received, c.received);
    }
    EXPECT_EQ(got.ContentLength, c.contentLength);
    // Finished bodies wait in queues by the hundred: none keeps the room of
    // its 8 KiB reads.
    EXPECT_LE(got.BodyCapacity, got.Body.size() + 1025);
    ++id;
  }
}

TEST_F(FetchTest, LargeBodyIsSpilledAndLoadedBack) {
  const std::string body = Bytes(200000);
  const std::string page = "<html>" + Bytes(200000) + "</html>";
  struct Case {
    const char* name;
    std::string reply;
    bool spilled;
    std::string body;
  } cases[] = {
      {"announced image", HttpReply(200, "image/gif", body), true, body},
      {"unannounced image", HttpReply(200, "image/gif", body, false), true, body},
      {"a page is never spilled", HttpReply(200, "text/html", page), false, page},
  };
  Recorder.LoadSpill = TRUE;
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server.Add(CServerScript().Expect().Send(c.reply));
    CFetchRequest r = Request("/big", id);
    r.SpillFolder = (TempDir + "/project/ncptmp").c_str();  // made on demand, no trailing '/'
    r.SpillThreshold = 65536;
    const CJobReport& got = Fetch(r);
    EXPECT_EQ(got.Status, 200);
    EXPECT_EQ(got.Received, c.body.size());
    if (c.spilled) {
      EXPECT_EQ(got.Body, "");
      EXPECT_EQ(got.SpillFile.rfind(TempDir + "/project/ncptmp/ncp", 0), 0u) << got.SpillFile;
      EXPECT_TRUE(got.SpillData == c.body) << "spill file holds " << got.SpillData.size() << " bytes";
      EXPECT_TRUE(got.Loaded);
      EXPECT_TRUE(got.LoadedBody == c.body);
      EXPECT_NE(::access(got.SpillFile.c_str(), F_OK), 0) << "a loaded spill file is deleted";
    } else {
      EXPECT_EQ(got.SpillFile, "");
      EXPECT_TRUE(got.Body == c.body);
    }
    ++id;
  }
}

TEST_F(FetchTest, SpillFailuresAreReported) {
  // A folder that cannot be made: its parent is a file.
  const std::string blocker = TempDir + "/file";
  std::ofstream(blocker) << "x";
  Server.Add(CServerScript().Expect().Send(HttpReply(200, "image/gif", Bytes(200000))));
  CFetchRequest r = Request("/big", 1);
  r.SpillFolder = (blocker + "/ncptmp/").c_str();
  r.SpillThreshold = 65536;
  EXPECT_EQ(Fetch(r).Status, FetchStatus::ReceiveError);

  // A spill file that has gone when the engine loads it.
  CFetchJob job(&Manager, CFetchRequest());
  job.SpillFile = (TempDir + "/ncptmp/gone").c_str();
  job.Body = "stale";
  EXPECT_FALSE(job.LoadSpillFile());
  EXPECT_TRUE(job.Body.IsEmpty());
  EXPECT_FALSE(job.SpillFile.IsEmpty());
}

// The order of the messages of one job, with and without a name lookup.
TEST_F(FetchTest, MessageOrder) {
  CHeldResolver resolver;
  resolver.Release();
  // No length: the loop reads on after the first bytes, so one progress
  // report comes before the end of the stream.
  Server.SetDefault(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html>x</html>", false)));

  CFetchRequest byAddress = Request("/a", 1);
  Fetch(byAddress);
  ASSERT_TRUE(WaitState(1, JobIdle));
  EXPECT_EQ(Recorder.Events[1],
            (std::vector<std::string>{"state 1", "state 2", "state 3", "state 4", "done", "state 0"}));

  CFetchRequest byName = Request("/b", 2);
  byName.ServerAddress = 0;
  byName.Url =
      CUrlParts(("http://server.test:" + std::to_string(Server.Port()) + "/b").c_str(), g_DefaultUrl, FALSE);
  const CJobReport& got = Fetch(byName);
  ASSERT_TRUE(WaitState(2, JobIdle));
  EXPECT_EQ(Recorder.Events[2], (std::vector<std::string>{"state 1", "peer 127.0.0.1", "state 2", "state 3",
                                                          "state 4", "done", "state 0"}));
  EXPECT_EQ(got.ServerAddress, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(resolver.Asked(), std::vector<std::string>{"server.test"});
}

// A job's end is queued and not waited for; the message owns the job. Once
// it has been handled the job is unlisted, reports idle and goes, at once;
// dropped by a closed target, the job goes too (the sanitizer builds see a
// job used after it went, or never freed). WaitForWorkers waits for a job
// whose end is still queued, though its worker has returned.
TEST_F(FetchTest, AJobEndsWhereItsEndIsLetGo) {
  Server.SetDefault(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html>x</html>", false)));
  LONG id = 1;
  {
    CRecorder target;
    CFetchRequest r = Request("/a", id);
    r.NotifyWindow = target.GetHandle();
    ASSERT_TRUE(Manager.GetFile(r));
    ASSERT_TRUE(Loop.PumpUntil([&] { return target.Done.count(id) != 0; }, 20000));
    EXPECT_EQ(target.Events[id],
              (std::vector<std::string>{"state 1", "state 2", "state 3", "state 4", "done", "state 0"}));
    EXPECT_TRUE(Manager.GetJobs().empty());
  }
  for (int round = 0; round < 20; ++round) {
    CRecorder target;
    CFetchRequest r = Request("/a", ++id);
    r.NotifyWindow = target.GetHandle();
    ASSERT_TRUE(Manager.GetFile(r));
    Loop.WaitForWorkers();
    ASSERT_EQ(target.Done.count(id), 1u) << "round " << round;
    ASSERT_EQ(target.LastState[id], JobIdle);
  }
  for (int round = 0; round < 5; ++round) {
    CFetchRequest r = Request("/a", ++id);
    {
      CRecorder target;
      r.NotifyWindow = target.GetHandle();
      ASSERT_TRUE(Manager.GetFile(r));
      // Closed at some moment of the job: before its end is queued, or after.
      std::this_thread::sleep_for(std::chrono::milliseconds(round));
    }
    Loop.WaitForWorkers();
    EXPECT_TRUE(Manager.GetJobs().empty());
  }
}

// The reads of a reply while a progress report waits to be handled fold into
// that report, which shows the count as it is when handled; the next read
// after it was taken reports again. The other states are never folded.
TEST_F(FetchTest, ProgressReportsFoldWhileOneWaits) {
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n";
  const int kReads = 4;
  LONG id = 1;
  for (BOOL takes : {FALSE, TRUE}) {
    SCOPED_TRACE(takes ? "the receiver takes each report" : "the receiver takes none");
    Recorder.TakesProgress = takes;
    const std::string gate = "more" + std::to_string(id) + "-";
    CServerScript script;
    script.Expect().Send(head + Bytes(100));
    for (int i = 0; i < kReads; ++i) script.WaitFor(gate + std::to_string(i)).Send(Bytes(100));
    script.WaitFor(gate + "end").Close();
    Server.Add(script);
    ASSERT_TRUE(Manager.GetFile(Request("/p", id)));
    ASSERT_TRUE(WaitState(id, JobProgress));
    CFetchJob* job = Listed(id);
    ASSERT_NE(job, nullptr);
    // The receiver is busy meanwhile: nothing is handled until every read is done.
    for (int i = 0; i < kReads; ++i) {
      const DWORD before = job->Received;
      Server.Release(gate + std::to_string(i));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (job->Received == before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_GT(job->Received, before) << "read " << i;
    }
    const DWORD total = job->Received;
    Server.Release(gate + "end");
    ASSERT_TRUE(WaitDone(id));
    ASSERT_TRUE(WaitState(id, JobIdle));
    const std::vector<std::string> reports = {"state 1", "state 2", "state 3", "state 4"};
    std::vector<std::string> expected = reports;
    if (takes) expected.push_back("state 4");
    expected.insert(expected.end(), {"done", "state 0"});
    EXPECT_EQ(Recorder.Events[id], expected);
    if (takes) {
      ASSERT_EQ(Recorder.ProgressCounts[id].size(), 2u);
      EXPECT_EQ(Recorder.ProgressCounts[id][1], total) << "the folded report shows every read";
    }
    ++id;
  }
}

// An https job reads its reply through the TLS session on its own socket;
// a server that fails the check gets no request.
TEST_F(FetchTest, HttpsReplies) {
  TrustTestCa();
  const std::string page = "<html>" + Bytes(20000) + "</html>";
  struct Case {
    const char* name;
    CTestCertificate identity;
    WORD status;
    std::string body;
  } cases[] = {
      {"verified server", GetTestCa().Localhost, 200, page},
      {"certificate of another host", GetTestCa().OtherHost, FetchStatus::TlsFailure, ""},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTlsTestServerOptions options;
    options.Identity = c.identity;
    CTlsTestServer server(options, [&](CTlsTestConnection& connection) {
      if (connection.ReadUntil("\r\n\r\n")) {
        connection.Write(HttpReply(200, "text/html", page, false));
        connection.CloseNotify();
      }
    });
    CFetchRequest r = Request("/", id);
    r.Url = CUrlParts(("https://127.0.0.1:" + std::to_string(server.Port()) + "/s.htm").c_str(), g_DefaultUrl,
                      FALSE);
    const CJobReport& got = Fetch(r);
    EXPECT_EQ(got.Status, c.status);
    EXPECT_TRUE(got.Body == c.body) << got.Body.size() << " bytes";
    const CTlsTestServerReport& seen = server.Wait();
    EXPECT_EQ(seen.Received.rfind("GET /s.htm HTTP/1.0\r\n", 0) == 0, c.status == 200) << seen.Received;
    ++id;
  }
}

// Failures before any status never end with 0.
TEST_F(FetchTest, FailuresBeforeAStatus) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";

  struct Case {
    const char* name;
    std::string url;
    DWORD serverAddress;
  } cases[] = {
      {"connection refused", refused, htonl(INADDR_LOOPBACK)},
      {"a scheme the job cannot fetch", "mailto:someone@127.0.0.1", 0},
      {"no host and no server address", "http:///x", 0},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFetchRequest r = Request("/", id);
    r.Url = CUrlParts(c.url.c_str(), g_DefaultUrl, FALSE);
    r.ServerAddress = c.serverAddress;
    EXPECT_EQ(Fetch(r).Status, FetchStatus::ConnectFailed);
    ++id;
  }
}

// A server that cannot be reached, or fails the TLS check, leaves the reason
// in words: what was tried and why it failed, for the run's log.
TEST_F(FetchTest, FailuresSayWhy) {
  TrustTestCa();
  SetResolverForTesting([](const std::string& host, int, std::vector<CSocketAddress>&) {
    return host == "flaky.test" ? EAI_AGAIN : EAI_NONAME;  // loopback names never get here
  });
  struct CRestore {
    ~CRestore() { SetResolverForTesting(nullptr); }
  } restore;
  const CTestCa& ca = GetTestCa();
  const std::string closed = std::to_string(ClosedLoopbackPort());
  struct Case {
    const char* name;
    std::string url;
    const CTestCertificate* tls;  // the https server's identity, else none
    int tlsMax;                   // the server's highest protocol, 0 for the library's
    bool proxy;                   // through a proxy on the closed port
    WORD status;
    std::vector<std::string> reason;  // each is in the reason, in order; empty: no reason
  } cases[] = {
      {"refused by address",
       "http://127.0.0.1:" + closed + "/",
       nullptr,
       0,
       false,
       FetchStatus::ConnectFailed,
       {"cannot connect to 127.0.0.1:" + closed + ": ", "Connection refused"}},
      {"refused by name",
       "http://localhost:" + closed + "/",
       nullptr,
       0,
       false,
       FetchStatus::ConnectFailed,
       {"cannot connect to localhost:" + closed + ": Connection refused"}},
      {"no such host",
       "http://nosuch.test/",
       nullptr,
       0,
       false,
       FetchStatus::ConnectFailed,
       {"cannot connect to nosuch.test:80: host not found"}},
      {"the name service failed",
       "http://flaky.test:8080/",
       nullptr,
       0,
       false,
       FetchStatus::ConnectFailed,
       {"cannot connect to flaky.test:8080: Temporary failure in name resolution"}},
      {"the proxy refused",
       "http://a.test/",
       nullptr,
       0,
       true,
       FetchStatus::ConnectFailed,
       {"cannot connect to the proxy 127.0.0.1:" + closed + ": Connection refused"}},
      {"expired",
       "",
       &ca.Expired,
       0,
       false,
       FetchStatus::TlsFailure,
       {"the TLS handshake with 127.0.0.1:", " failed: ", "certificate has expired"}},
      {"self-signed", "", &ca.SelfSigned, 0, false, FetchStatus::TlsFailure, {"self-signed certificate"}},
      {"untrusted root",
       "",
       &ca.Unknown,
       0,
       false,
       FetchStatus::TlsFailure,
       {"unable to get local issuer certificate"}},
      {"another host's name", "", &ca.OtherHost, 0, false, FetchStatus::TlsFailure, {"IP address mismatch"}},
      {"protocol too old",
       "",
       &ca.Localhost,
       TLS1_1_VERSION,
       false,
       FetchStatus::TlsFailure,
       {"the server does not speak TLS 1.2 or later"}},
      {"a good server", "", &ca.Localhost, 0, false, 200, {}},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CTlsTestServer> server;
    CFetchRequest r = Request("/", id);
    r.ServerAddress = 0;
    r.Url = CUrlParts(c.url.c_str(), g_DefaultUrl, FALSE);
    if (c.tls) {
      CTlsTestServerOptions options;
      options.Identity = *c.tls;
      options.MinVersion = TLS1_VERSION;
      options.MaxVersion = c.tlsMax;
      options.SecurityLevel = 0;
      server = std::make_unique<CTlsTestServer>(options, [](CTlsTestConnection& connection) {
        if (connection.ReadUntil("\r\n\r\n")) connection.Write("HTTP/1.0 200 OK\r\n\r\nbody");
        connection.CloseNotify();
      });
      r.Url = CUrlParts(("https://127.0.0.1:" + std::to_string(server->Port()) + "/").c_str(), g_DefaultUrl,
                        FALSE);
    }
    Manager.UseProxy = c.proxy;
    Manager.ProxyHost = "127.0.0.1";
    Manager.ProxyPort = std::stoi(closed);
    const CJobReport& got = Fetch(r);
    EXPECT_EQ(got.Status, c.status);
    size_t at = 0;
    for (const std::string& part : c.reason) {
      at = got.FailureReason.find(part, at);
      EXPECT_NE(at, std::string::npos) << "\"" << part << "\" in: " << got.FailureReason;
    }
    if (c.reason.empty()) {
      EXPECT_EQ(got.FailureReason, "");
    }
    ++id;
  }
  Manager.UseProxy = FALSE;
}

// A job stopped while it connects failed for no reason of the server's: it
// ends as aborted and leaves nothing for the log.
TEST_F(FetchTest, AJobClosedWhileConnectingGivesNoReason) {
  CHeldResolver resolver;
  StartJobHeldInItsLookup(resolver, 1);
  EXPECT_TRUE(Manager.CloseJob(Listed(1)));
  ASSERT_TRUE(WaitDone(1));
  EXPECT_EQ(Recorder.Done[1].Status, FetchStatus::Aborted);
  EXPECT_EQ(Recorder.Done[1].FailureReason, "");
}

// Closing, stopping and the sweep end a job with their own status, never
// with the receive error their cancelled read gives.
TEST_F(FetchTest, AbortAndSweepStatuses) {
  enum How { Close, CloseInSlot, StopAll, Sweep };
  struct Case {
    const char* name;
    How how;
    WORD status;
  } cases[] = {
      {"closed by the user", Close, FetchStatus::Aborted},
      {"closed through its slot", CloseInSlot, FetchStatus::Aborted},
      {"all stopped", StopAll, FetchStatus::Aborted},
      {"closed by the time-out sweep", Sweep, FetchStatus::TimedOut},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Server.Add(
        CServerScript()
            .Expect()
            .Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 9000\r\n\r\n" + Bytes(100))
            .WaitFor("end"));
    CFetchRequest r = Request("/slow", id);
    r.Slot = 4;
    ASSERT_TRUE(Manager.GetFile(r));
    ASSERT_TRUE(WaitState(id, JobProgress));
    CFetchJob* job = Listed(id);
    ASSERT_NE(job, nullptr);
    switch (c.how) {
      case Close:
        EXPECT_TRUE(Manager.CloseJob(job));
        break;
      case CloseInSlot:
        EXPECT_TRUE(Manager.CloseJobInSlot(4));
        break;
      case StopAll:
        Manager.StopAll();
        EXPECT_TRUE(Manager.Stopping.load());
        break;
      case Sweep:
        EXPECT_EQ(Manager.CheckTimeouts(job->StateTime + 61, 60, TRUE), 1);
        break;
    }
    EXPECT_EQ(Listed(id), nullptr);
    EXPECT_EQ(Recorder.LastState[id], JobIdle) << "the slot is cleared at once";
    ASSERT_TRUE(WaitDone(id));
    EXPECT_EQ(Recorder.Done[id].Status, c.status);
    EXPECT_EQ(Recorder.Done[id].Body, Bytes(100));
    Manager.Reset();
    EXPECT_FALSE(Manager.Stopping.load());
    ++id;
  }
}

// A reply must bring kSlowReplyBytes in every period of the idle time-out:
// a trickle or a line gone quiet ends as timed out, over TLS as well, while a
// slow but steady reply is read to its end.
TEST_F(FetchTest, ReplyTooSlowForTheIdleTimeOutEndsAsTimedOut) {
  TrustTestCa();
  const std::string header = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\n";
  const std::string steady = Bytes(4000);
  struct Case {
    const char* name;
    bool tls;
    CServerScript plain;  // the plain server's script
    WORD status;
  } cases[] = {
      {"a byte every 50 ms", false,
       CServerScript().Expect().Send(header).Trickle(Bytes(2000), std::chrono::milliseconds(50)),
       FetchStatus::TimedOut},
      {"quiet after the header, the line held open", false,
       CServerScript().Expect().Send(header).WaitFor("end"), FetchStatus::TimedOut},
      {"nothing at all, the line held open", false, CServerScript().Expect().WaitFor("end"),
       FetchStatus::TimedOut},
      {"400 bytes every 100 ms", false,
       CServerScript().Expect().Send(header).Trickle(steady, std::chrono::milliseconds(100), 400), 200},
      {"a byte every 50 ms over TLS", true, CServerScript(), FetchStatus::TimedOut},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFetchRequest r = Request("/slow", id);
    r.IdleTimeout = 1;
    std::unique_ptr<CTlsTestServer> tls;
    if (c.tls) {
      CTlsTestServerOptions options;
      options.Identity = GetTestCa().Localhost;
      tls = std::make_unique<CTlsTestServer>(options, [&](CTlsTestConnection& connection) {
        if (!connection.ReadUntil("\r\n\r\n") || !connection.Write(header)) return;
        // Until the client gives up (or a generous failsafe).
        for (int i = 0; i < 400 && connection.Write("x"); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
      });
      r.Url = CUrlParts(("https://127.0.0.1:" + std::to_string(tls->Port()) + "/slow").c_str(), g_DefaultUrl,
                        FALSE);
    } else {
      Server.Add(c.plain);
    }
    const CJobReport& got = Fetch(r);
    EXPECT_EQ(got.Status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(got.Body, steady);
    }
    ++id;
  }
}

TEST_F(FetchTest, SweepCountsOnlyConnectedJobsIdleOverTheLimit) {
  CHeldResolver resolver;
  for (LONG id = 1; id <= 2; ++id)
    Server.Add(
        CServerScript().Expect().Send("HTTP/1.0 200 OK\r\nContent-Length: 9000\r\n\r\nabc").WaitFor("end"));
  ASSERT_TRUE(Manager.GetFile(Request("/1", 1)));
  ASSERT_TRUE(Manager.GetFile(Request("/2", 2)));
  CFetchRequest connecting = Request("/3", 3);
  connecting.ServerAddress = 0;
  connecting.Url = CUrlParts("http://held.test/3", g_DefaultUrl, FALSE);
  ASSERT_TRUE(Manager.GetFile(connecting));
  ASSERT_TRUE(WaitState(1, JobProgress));
  ASSERT_TRUE(WaitState(2, JobProgress));
  // Its report is answered on this thread before the lookup starts, so
  // the lookup is awaited only once the report was handled.
  ASSERT_TRUE(WaitState(3, JobConnecting));
  ASSERT_TRUE(resolver.WaitAsked(1));

  DWORD earliest = std::min(Listed(1)->StateTime.load(), Listed(2)->StateTime.load());
  DWORD latest = std::max(Listed(1)->StateTime.load(), Listed(2)->StateTime.load());
  EXPECT_EQ(Manager.CheckTimeouts(earliest + 60, 60, TRUE), 0) << "exactly the limit is not over it";
  EXPECT_EQ(Manager.CheckTimeouts(latest + 100000, 60, FALSE), 2) << "the job still connecting never counts";
  EXPECT_EQ(Manager.GetLoad(FALSE), 3) << "counting alone closes nothing";
  // Well past the limit: a job may still move its state time on by a second
  // or two after it was read above when the machine is busy.
  EXPECT_EQ(Manager.CheckTimeouts(latest + 3600, 60, TRUE), 2) << "both closed in one sweep";
  EXPECT_EQ(Manager.GetLoad(FALSE), 1);
  ASSERT_TRUE(WaitDone(1));
  ASSERT_TRUE(WaitDone(2));
  EXPECT_EQ(Recorder.Done[1].Status, FetchStatus::TimedOut);
  EXPECT_EQ(Recorder.Done[2].Status, FetchStatus::TimedOut);

  // A job held in its name lookup is closed at once too.
  EXPECT_TRUE(Manager.CloseJob(Listed(3)));
  ASSERT_TRUE(WaitDone(3));
  EXPECT_EQ(Recorder.Done[3].Status, FetchStatus::Aborted);
}

TEST_F(FetchTest, CloseJobTwice) {
  Server.Add(CServerScript().Expect().WaitFor("end"));
  ASSERT_TRUE(Manager.GetFile(Request("/", 1)));
  ASSERT_TRUE(WaitState(1, JobReceiving));
  CFetchJob* job = Listed(1);
  ASSERT_NE(job, nullptr);
  EXPECT_TRUE(Manager.CloseJob(job));
  EXPECT_FALSE(Manager.CloseJob(job));
  EXPECT_FALSE(Manager.CloseJob(nullptr));
  EXPECT_FALSE(Manager.CloseJobInSlot(0));
  ASSERT_TRUE(WaitDone(1));
  EXPECT_EQ(Recorder.Done[1].Status, FetchStatus::Aborted);
}

TEST_F(FetchTest, FreeSlotsAndLoad) {
  // Every job is held by the server once it has its reply header.
  auto held = [](DWORD announced) {
    return CServerScript()
        .Expect()
        .Send("HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\nContent-Length: " + std::to_string(announced) +
              "\r\n\r\nab")
        .WaitFor("end");
  };
  struct Job {
    LONG id;
    LONG slot;
    DWORD announced;
  } jobs[] = {{1, 0, 10}, {2, 1, 4097}, {3, 3, 4096}, {-1, 11, 99999}, {-2, -1, 99999}};
  for (const Job& j : jobs) {
    Server.Add(held(j.announced));
    CFetchRequest r = Request("/", j.id);
    r.Slot = j.slot;
    ASSERT_TRUE(Manager.GetFile(r));
    ASSERT_TRUE(WaitState(j.id, JobProgress));
  }
  EXPECT_EQ(Listed(-2)->Slot, 2) << "-1 takes the lowest free slot";
  EXPECT_EQ(Manager.GetFreeSlot(), 4);
  EXPECT_EQ(Manager.GetLoad(FALSE), 3) << "robots.txt and probe jobs do not count";
  EXPECT_EQ(Manager.GetLoad(TRUE), 4) << "only the job announcing more than 4096 bytes counts twice";
  EXPECT_TRUE(Manager.IsHostBusy("127.0.0.1"));
  EXPECT_FALSE(Manager.IsHostBusy("127.0.0.2"));
  EXPECT_FALSE(Manager.IsHostBusy(nullptr));

  // Ordinary jobs in 4..9 next to the robots job in 11: 10 is still free.
  for (LONG slot = 4; slot <= 9; ++slot) {
    Server.Add(held(10));
    CFetchRequest r = Request("/", 100 + slot);
    r.Slot = slot;
    ASSERT_TRUE(Manager.GetFile(r));
  }
  Manager.CloseJob(Listed(-2));
  EXPECT_EQ(Manager.GetFreeSlot(), 2);
  Server.Add(held(10));
  CFetchRequest r = Request("/", 200);
  ASSERT_TRUE(Manager.GetFile(r));
  EXPECT_EQ(Listed(200)->Slot, 2);
  EXPECT_EQ(Manager.GetFreeSlot(), 10);
}

TEST_F(FetchTest, RobotsAndProbeJobsAloneAreNoLoad) {
  for (LONG id : {-1, -3}) {
    Server.Add(
        CServerScript().Expect().Send("HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\nab").WaitFor("end"));
    ASSERT_TRUE(Manager.GetFile(Request("/", id)));
    ASSERT_TRUE(WaitState(id, JobProgress));
  }
  EXPECT_EQ(Manager.GetLoad(FALSE), 0);
  EXPECT_EQ(Manager.GetLoad(TRUE), 0);
}

TEST_F(FetchTest, LoadCountsAConnectingJobOnce) {
  CHeldResolver resolver;
  StartJobHeldInItsLookup(resolver, 1);
  EXPECT_EQ(Manager.GetLoad(TRUE), 1);
  EXPECT_TRUE(Manager.IsHostBusy("held.test"));
  EXPECT_FALSE(Manager.IsHostBusy("HELD.test")) << "the host compares exactly";
  Manager.StopAll();  // before the lookup is let go
}

// The worker uses the proxy settings of the moment its job was made.
TEST_F(FetchTest, ProxySettingsAreCopiedIntoTheJob) {
  CHeldResolver resolver;
  Server.Add(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html>via proxy</html>")));
  Manager.UseProxy = TRUE;
  Manager.ProxyHost = "proxy.test";
  Manager.ProxyPort = Server.Port();
  CFetchRequest r = Request("/", 1);
  r.Url = CUrlParts("http://elsewhere.test/", g_DefaultUrl, FALSE);
  ASSERT_TRUE(Manager.GetFile(r));
  ASSERT_TRUE(WaitState(1, JobConnecting));
  ASSERT_TRUE(resolver.WaitAsked(1));
  Manager.ProxyHost = "changed.test";
  Manager.ProxyPort = 1;
  resolver.Release();
  ASSERT_TRUE(WaitDone(1));
  EXPECT_EQ(Recorder.Done[1].Status, 200);
  EXPECT_EQ(resolver.Asked(), std::vector<std::string>{"proxy.test"});
  EXPECT_EQ(Recorder.Events[1].at(1), "state 2") << "a connection through a proxy reports no peer";
}

namespace {

// A manager whose threads never start.
class CNoThreadManager : public CFetchManager {
 protected:
  BOOL StartWorker(CFetchJob*) override { return FALSE; }
};

}  // namespace

TEST(FetchManager, AThreadThatCannotStartLeavesNoJob) {
  CNoThreadManager manager;
  CFetchRequest r;
  r.Url = CUrlParts("http://127.0.0.1/", g_DefaultUrl, FALSE);
  EXPECT_FALSE(manager.GetFile(r));
  EXPECT_TRUE(manager.GetJobs().empty());
  EXPECT_EQ(g_FetchManager, &manager);
}

TEST(FetchManager, JobWithoutNotifyTargetIsLeftToItsCreator) {
  CScriptedServer server;
  server.Add(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html></html>")));
  CFetchManager manager;
  CFetchRequest r;
  r.Url = CUrlParts(server.Url("/").c_str(), g_DefaultUrl, FALSE);
  ASSERT_TRUE(manager.GetFile(r));
  CFetchJob* job;
  {
    const std::vector<CFetchJob*> jobs = manager.GetJobs();
    ASSERT_EQ(jobs.size(), 1u);
    job = jobs[0];
  }
  ASSERT_TRUE(server.WaitForConnectionsDone(1));
  // No message arrives; the creator polls the flag it was given.
  while (!job->IsFinished()) std::this_thread::yield();
  EXPECT_EQ(job->Status, 200);
  EXPECT_EQ(manager.GetLoad(FALSE), 0);
  delete job;
}

TEST(FetchJob, StorableStatuses) {
  struct Case {
    WORD status;
    BOOL plain, withErrorPages;
  } cases[] = {
      {200, TRUE, TRUE},   {299, TRUE, TRUE},   {304, FALSE, FALSE}, {399, FALSE, FALSE},
      {404, FALSE, TRUE},  {599, FALSE, TRUE},  {600, FALSE, FALSE}, {732, FALSE, FALSE},
      {805, FALSE, FALSE}, {815, FALSE, FALSE}, {0, FALSE, FALSE},
  };
  CFetchJob job(nullptr, CFetchRequest());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    job.Status = c.status;
    g_AcceptErrorPages = FALSE;
    EXPECT_EQ(job.IsStorableStatus(), c.plain);
    g_AcceptErrorPages = TRUE;
    EXPECT_EQ(job.IsStorableStatus(), c.withErrorPages);
  }
  g_AcceptErrorPages = FALSE;
}

// The pace is judged per period of the idle time-out, from the start: a
// period that ends with fewer than kSlowReplyBytes fails, whichever read
// shows it, and a read never waits past the point where that is certain.
TEST(ReplyPace, EachPeriodNeedsItsBytes) {
  using std::chrono::milliseconds;
  const CDeadline start{};
  const milliseconds period(10000);
  struct Read {
    milliseconds at;
    DWORD count;
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
    bool kept;                  // every Take answered TRUE
    milliseconds nextDeadline;  // after the reads, from the start
  } cases[] = {
      {"nothing read yet", {}, true, period},
      {"one byte short in the first period",
       {{milliseconds(1000), kSlowReplyBytes - 1}, {period, 1}},
       false,
       period},
      {"exactly enough, then the next period starts empty",
       {{milliseconds(9999), kSlowReplyBytes}, {period, 1}},
       true,
       period * 2},
      {"enough early: a read may wait through the next period",
       {{milliseconds(10), kSlowReplyBytes}},
       true,
       period * 2},
      {"a full period, then one with nothing",
       {{milliseconds(10), 5000}, {period * 2 + milliseconds(1), 5000}},
       false,
       period * 2},
      {"many small reads that add up",
       {{milliseconds(1000), 600}, {milliseconds(5000), 600}, {period, 2000}},
       true,
       period * 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CReplyPace pace(10, start);
    bool kept = true;
    for (const Read& r : c.reads) kept = pace.Take(r.count, start + r.at) && kept;
    EXPECT_EQ(kept, c.kept);
    if (c.kept) {
      EXPECT_EQ(pace.ReadDeadline(), start + c.nextDeadline);
    }
  }
  CReplyPace none(0, start);
  EXPECT_TRUE(none.Take(0, start + std::chrono::hours(1000)));
  EXPECT_EQ(none.ReadDeadline(), NoDeadline) << "a period of 0 asks for no pace";
}

// Reads far from the announced length take many 8 KB steps at once: a reply
// that has all arrived when it is read keeps the bytes that 8 KB reads keep,
// what the server sent beyond the length included.
TEST(FetchJob, ReadsKeepWhat8KbReadsKeep) {
  constexpr UINT kStep = 8192;
  struct Case {
    const char* name;
    UINT announced;  // 0 for none
    UINT sent;       // body bytes the server sends
  };
  const Case cases[] = {
      {"exactly the length", 100000, 100000},
      {"beyond the length, by less than a read", 20000, 21000},
      {"beyond the length, by more than a read", 20000, 40000},
      {"the length a whole number of reads past the first", 3 * kStep, 3 * kStep + 500},
      {"no length", 0, 50000},
      // Lengths whose room, rounded to whole steps of the body's growth,
      // leaves less than a read past them.
      {"a length just short of the rounded room, exactly", 65000, 65000},
      {"a length just short of the rounded room, and beyond it", 65000, 90000},
      {"a length of one byte, and more sent", 1, 9000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string header = "HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n";
    if (c.announced != 0) header += "Content-Length: " + std::to_string(c.announced) + "\r\n";
    header += "\r\n";
    std::string body(c.sent, 'b');
    for (UINT i = 0; i < c.sent; i += 97) body[i] = static_cast<char>('a' + i % 26);
    // Reads of 8 KB: the first holds the header; they go on until the
    // length is reached or the bytes end.
    UINT kept = kStep - static_cast<UINT>(header.size());
    while (kept < c.sent && (c.announced == 0 || kept < c.announced)) kept += kStep;
    if (kept > c.sent) kept = c.sent;

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const std::string reply = header + body;
    ASSERT_EQ(::write(pair[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    ::shutdown(pair[1], SHUT_WR);
    CFetchRequest request;
    request.Url = CUrlParts("http://www.server.test/a.gif", g_DefaultUrl, FALSE);
    CFetchJob job(nullptr, request);
    job.Socket.Raw().Attach(pair[0]);
    job.ReceiveBody();
    ::close(pair[1]);
    EXPECT_EQ(job.Status, 200);
    EXPECT_EQ(Text(job.HeaderBlock), header);
    EXPECT_EQ(job.Received.load(), kept);
    EXPECT_EQ(job.Body.GetSize(), kept);
    EXPECT_TRUE(Text(job.Body) == body.substr(0, kept)) << "the body's bytes differ";
    EXPECT_LE(job.Body.GetCapacity() - job.Body.GetSize(), 1025u) << "the body keeps room it does not use";
  }
}
