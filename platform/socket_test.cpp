#include "platform/socket.h"

#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

CSocketAddress ServerAddress(const CScriptedServer& server) {
  return CSocketAddress::FromIPv4(htonl(INADDR_LOOPBACK), server.Port());
}

}  // namespace

TEST(Socket, ConnectSendReceiveAgainstScriptedServer) {
  CScriptedServer server;
  server.Add(CServerScript().Expect().Send("hello").Close());
  CWakeDescriptor wake;
  CSocket s;
  ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  EXPECT_EQ(s.SendAll(request.data(), request.size(), wake, NoDeadline), request.size());
  std::string got;
  char buf[64];
  long n;
  while ((n = s.Receive(buf, sizeof buf, wake, NoDeadline)) > 0) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(n, 0) << SocketResultText(s.LastResult());
  EXPECT_EQ(got, "hello");
  ASSERT_TRUE(server.WaitForRequests(1));
  EXPECT_EQ(server.Requests()[0], request);

  CSocketAddress peer;
  ASSERT_TRUE(s.GetPeerAddress(peer));
  EXPECT_EQ(peer.IPv4(), htonl(INADDR_LOOPBACK));
  EXPECT_EQ(peer.Port(), server.Port());
  EXPECT_EQ(peer.Text(), "127.0.0.1:" + std::to_string(server.Port()));
}

namespace {

// Marks the socket behind the descriptor, so a test can tell whether a later
// descriptor is still the same socket (a new one may get the same number).
void Mark(int fd) {
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
}

bool IsOptionOn(int fd, int level, int option) {
  int value = 0;
  socklen_t length = sizeof value;
  return ::getsockopt(fd, level, option, &value, &length) == 0 && value != 0;
}

bool IsMarked(int fd) { return IsOptionOn(fd, SOL_SOCKET, SO_KEEPALIVE); }

bool HasNoDelay(int fd) { return IsOptionOn(fd, IPPROTO_TCP, TCP_NODELAY); }

}  // namespace

// A socket that Create made is the one that connects, by address and by
// name: no second socket is made and closed for every connection.
TEST(Socket, TheCreatedSocketServesTheFirstConnection) {
  CScriptedServer server;
  server.SetDefault(CServerScript().Close());
  CWakeDescriptor wake;
  for (const bool byName : {false, true}) {
    SCOPED_TRACE(byName ? "by name" : "by address");
    CSocket s;
    ASSERT_TRUE(s.Create(AF_INET));
    EXPECT_TRUE(s.IsUnused(AF_INET));
    EXPECT_FALSE(s.IsUnused(AF_INET6));
    Mark(s.Fd());
    const SocketResult result = byName ? s.ConnectByName("127.0.0.1", server.Port(), wake, NoDeadline)
                                       : s.Connect(ServerAddress(server), wake, NoDeadline);
    ASSERT_EQ(result, SocketResult::Ok);
    EXPECT_TRUE(IsMarked(s.Fd()));
    EXPECT_FALSE(s.IsUnused(AF_INET));
  }
}

// Every way a wait can end other than with data: each must come back with
// its own result and promptly, never hang.
TEST(Socket, ReceiveEndsOnWakeDeadlineStopFlagAndReset) {
  enum How { WakeBefore, WakeFromOtherThread, Deadline, StopFlag, PeerReset };
  struct Case {
    const char* name;
    How how;
    SocketResult expected;
  } cases[] = {
      {"woken before the call, data waiting", WakeBefore, SocketResult::Cancelled},
      {"woken while waiting", WakeFromOtherThread, SocketResult::Cancelled},
      {"deadline passes", Deadline, SocketResult::TimedOut},
      {"stop flag set", StopFlag, SocketResult::Cancelled},
      {"peer resets", PeerReset, SocketResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CScriptedServer server;
    CServerScript script;
    script.Expect();
    if (c.how == WakeBefore) script.Send("data").Mark("sent");
    if (c.how == PeerReset)
      script.Reset();
    else
      script.WaitFor("end");
    server.Add(script);

    CWakeDescriptor wake;
    std::atomic<bool> stop{false};
    CSocket s;
    ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
    ASSERT_EQ(s.SendAll("x\r\n\r\n", 5, wake, NoDeadline), 5u);
    CDeadline deadline = NoDeadline;
    std::thread waker;
    switch (c.how) {
      case WakeBefore:
        ASSERT_TRUE(server.WaitForMark("sent"));
        wake.Wake();
        break;
      case WakeFromOtherThread:
        // The wake-up may come before or during the wait; both must end it.
        waker = std::thread([&] { wake.Wake(); });
        break;
      case Deadline:
        deadline = DeadlineAfter(30ms);
        break;
      case StopFlag:
        wake.SetStopFlag(&stop);
        stop = true;
        break;
      case PeerReset:
        break;
    }
    char buf[16];
    EXPECT_EQ(s.Receive(buf, sizeof buf, wake, deadline), -1);
    EXPECT_EQ(s.LastResult(), c.expected) << SocketResultText(s.LastResult());
    if (waker.joinable()) waker.join();
    server.Release("end");
  }
}

// Wake descriptors are kept and given out again: whatever came before,
// a new one is not woken, its descriptor is not readable, and its own wake
// still ends a wait.
TEST(Socket, ANewWakeDescriptorIsNeverWokenByAnEarlierOne) {
  for (int round = 0; round < 100; ++round) {
    {
      CWakeDescriptor unused;
      CWakeDescriptor woken;
      woken.Wake();
      CWakeDescriptor cleared;
      cleared.Wake();
      cleared.Clear();
      CWakeDescriptor stopped;
      std::atomic<bool> stop{true};
      stopped.SetStopFlag(&stop);
      ASSERT_TRUE(stopped.IsWoken());
    }
    CWakeDescriptor fresh;
    ASSERT_TRUE(fresh.IsValid());
    ASSERT_FALSE(fresh.IsWoken()) << round;
    pollfd p{fresh.Fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 0), 0) << "round " << round << ": a descriptor came back written";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    fresh.Wake();
    EXPECT_EQ(WaitForSocket(pipeFds[0], SocketWait::Read, fresh, NoDeadline), SocketResult::Cancelled);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
  }
}

TEST(Socket, ConnectFailures) {
  CWakeDescriptor wake;
  {
    CSocket s;
    EXPECT_EQ(
        s.Connect(CSocketAddress::FromIPv4(htonl(INADDR_LOOPBACK), ClosedLoopbackPort()), wake, NoDeadline),
        SocketResult::Failed);
    EXPECT_EQ(s.LastError(), ECONNREFUSED);
  }
  {
    CSocket s;
    EXPECT_EQ(s.Connect(CSocketAddress(), wake, NoDeadline), SocketResult::Failed);
  }
  {
    CScriptedServer server;
    CWakeDescriptor woken;
    woken.Wake();
    CSocket s;
    EXPECT_EQ(s.Connect(ServerAddress(server), woken, NoDeadline), SocketResult::Cancelled);
    EXPECT_EQ(server.ConnectionsAccepted(), 0u);
    woken.Clear();
    EXPECT_FALSE(woken.IsWoken());
    EXPECT_EQ(s.Connect(ServerAddress(server), woken, NoDeadline), SocketResult::Ok);
  }
}

TEST(Socket, SendToAPeerThatDoesNotReadIsCancellable) {
  CScriptedServer server;
  server.Add(CServerScript().WaitFor("never"));
  CWakeDescriptor wake;
  CSocket s;
  ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
  // Far more than the socket buffers of both sides hold.
  std::string big(64 << 20, 'x');
  std::thread waker([&] { wake.Wake(); });
  size_t sent = s.SendAll(big.data(), big.size(), wake, NoDeadline);
  waker.join();
  EXPECT_LT(sent, big.size());
  EXPECT_EQ(s.LastResult(), SocketResult::Cancelled);
}

TEST(Socket, NumericAddresses) {
  struct Case {
    const char* text;
    bool ok;
    int family;
    const char* shown;
  } cases[] = {
      {"127.0.0.1", true, AF_INET, "127.0.0.1:81"},
      {"::1", true, AF_INET6, "[::1]:81"},
      {"[::1]", true, AF_INET6, "[::1]:81"},
      {"localhost", false, 0, ""},
      {"127.0.0.1.5", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CSocketAddress a;
    ASSERT_EQ(CSocketAddress::FromNumeric(c.text, 81, a), c.ok ? TRUE : FALSE);
    if (!c.ok) continue;
    EXPECT_EQ(a.Family(), c.family);
    EXPECT_EQ(a.Text(), c.shown);
    EXPECT_EQ(a.Port(), 81);
  }
}

class ResolverTest : public ::testing::Test {
 protected:
  void TearDown() override { SetResolverForTesting(nullptr); }
};

TEST_F(ResolverTest, ResultsOfTheResolver) {
  SetResolverForTesting([](const std::string& host, int, std::vector<CSocketAddress>& out) {
    if (host == "two.test") {
      CSocketAddress a;
      CSocketAddress::FromNumeric("127.0.0.2", 0, a);
      out.push_back(a);
      CSocketAddress::FromNumeric("::1", 0, a);
      out.push_back(a);
      return 0;
    }
    if (host == "broken.test") return EAI_FAIL;
    return EAI_NONAME;
  });
  struct Case {
    const char* host;
    int family;
    SocketResult result;
    size_t count;
  } cases[] = {
      {"two.test", AF_UNSPEC, SocketResult::Ok, 2},
      {"two.test", AF_INET, SocketResult::Ok, 1},
      {"missing.test", AF_INET, SocketResult::NotFound, 0},
      {"broken.test", AF_INET, SocketResult::Failed, 0},
      {"", AF_INET, SocketResult::NotFound, 0},
      {"127.0.0.1", AF_INET, SocketResult::Ok, 1},  // numeric: no lookup at all
      {"::1", AF_INET, SocketResult::NotFound, 0},
  };
  CWakeDescriptor wake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    std::vector<CSocketAddress> out;
    EXPECT_EQ(ResolveHost(c.host, 8080, c.family, out, wake, NoDeadline), c.result);
    ASSERT_EQ(out.size(), c.count);
    for (const CSocketAddress& a : out) EXPECT_EQ(a.Port(), 8080);
  }
}

// A resolver that hangs must not hold the job: the wake-up ends the wait,
// and the lookup finishing later harms nothing.
TEST_F(ResolverTest, HangingLookupIsCancelledAndFinishesHarmlessly) {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, release = false, finished = false;
  SetResolverForTesting([&](const std::string&, int, std::vector<CSocketAddress>& out) {
    std::unique_lock<std::mutex> hold(m);
    entered = true;
    cv.notify_all();
    cv.wait(hold, [&] { return release; });
    CSocketAddress a;
    CSocketAddress::FromNumeric("127.0.0.1", 0, a);
    out.push_back(a);
    finished = true;
    cv.notify_all();
    return 0;
  });
  CWakeDescriptor wake;
  auto result = std::async(std::launch::async, [&] {
    CSocket s;
    return s.ConnectByName("slow.test", 80, wake, NoDeadline);
  });
  {
    std::unique_lock<std::mutex> hold(m);
    cv.wait(hold, [&] { return entered; });
  }
  wake.Wake();
  EXPECT_EQ(result.get(), SocketResult::Cancelled);

  std::unique_lock<std::mutex> hold(m);
  release = true;
  cv.notify_all();
  cv.wait(hold, [&] { return finished; });
}

TEST_F(ResolverTest, ConnectByNameTriesEachAddress) {
  CScriptedServer server;
  server.Add(CServerScript().Close());
  SetResolverForTesting([](const std::string&, int, std::vector<CSocketAddress>& out) {
    CSocketAddress a;
    // 127.0.0.3 refuses (nothing listens there on that port), then the server.
    CSocketAddress::FromNumeric("127.0.0.3", 0, a);
    out.push_back(a);
    CSocketAddress::FromNumeric("127.0.0.1", 0, a);
    out.push_back(a);
    return 0;
  });
  // Also from a socket that Create made: it takes the refused attempt, and
  // the next address must get a socket of its own.
  for (const bool created : {false, true}) {
    SCOPED_TRACE(created ? "created first" : "no socket yet");
    CWakeDescriptor wake;
    CSocket s;
    if (created) {
      ASSERT_TRUE(s.Create());
    }
    ASSERT_EQ(s.ConnectByName("many.test", server.Port(), wake, NoDeadline), SocketResult::Ok);
    CSocketAddress peer;
    ASSERT_TRUE(s.GetPeerAddress(peer));
    EXPECT_EQ(peer.Text(), "127.0.0.1:" + std::to_string(server.Port()));
  }
}

// Loopback names are answered without the name service, so they resolve
// whatever the machine's interfaces and resolver configuration; names that
// only look alike still go to the resolver.
TEST_F(ResolverTest, LoopbackNamesNeedNoLookup) {
  std::atomic<int> asked{0};
  SetResolverForTesting([&](const std::string&, int, std::vector<CSocketAddress>&) {
    ++asked;
    return EAI_NONAME;  // a machine whose lookup knows no name
  });
  struct Case {
    const char* host;
    int family;
    std::vector<std::string> addresses;  // empty: not found
    int lookups;
  } cases[] = {
      {"localhost", AF_INET, {"127.0.0.1:80"}, 0},
      {"LocalHost.", AF_UNSPEC, {"127.0.0.1:80", "[::1]:80"}, 0},
      {"www.localhost", AF_INET6, {"[::1]:80"}, 0},
      {"localhost.test", AF_INET, {}, 1},
      {"notlocalhost", AF_INET, {}, 1},
      {".localhost", AF_INET, {}, 1},
  };
  CWakeDescriptor wake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    asked = 0;
    std::vector<CSocketAddress> out;
    const SocketResult result = ResolveHost(c.host, 80, c.family, out, wake, NoDeadline);
    EXPECT_EQ(result, c.addresses.empty() ? SocketResult::NotFound : SocketResult::Ok);
    std::vector<std::string> got;
    for (const CSocketAddress& a : out) got.push_back(a.Text());
    EXPECT_EQ(got, c.addresses);
    EXPECT_EQ(asked.load(), c.lookups);
  }
}

// In a network namespace of its own, whose only interface is the loopback
// (when the system lets an unprivileged process make one), "localhost"
// resolves through the program's own lookup path.
TEST(Resolver, LocalhostResolvesWhereTheOnlyInterfaceIsLoopback) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(77);
    CWakeDescriptor wake;
    std::vector<CSocketAddress> out;
    const SocketResult result = ResolveHost("localhost", 80, AF_INET, out, wake, DeadlineAfter(10s));
    ::_exit(result == SocketResult::Ok && out.size() == 1 && out[0].Text() == "127.0.0.1:80" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "localhost did not resolve";
}

TEST(Socket, MonotonicSecondsStartAboveZeroAndNeverGoBack) {
  DWORD first = MonotonicSeconds();
  EXPECT_GE(first, 1u);
  EXPECT_GE(MonotonicSeconds(), first);
}

// A line-by-line exchange over the scripted server, with two commands sent
// in one piece: the second waits for the next step instead of being lost.
TEST(Socket, LineDialogueWithScriptedServer) {
  CScriptedServer server;
  server.Add(CServerScript()
                 .Send("220 ready\r\n")
                 .ExpectLine()
                 .Send("331 more\r\n")
                 .ExpectLine()
                 .ExpectLine()
                 .Send("230 in\r\n")
                 .ExpectUntilClose());
  CWakeDescriptor wake;
  CSocket s;
  ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
  auto line = [&] {
    std::string got;
    char c;
    while (s.Receive(&c, 1, wake, NoDeadline) == 1 && (got += c, c != '\n')) {
    }
    return got;
  };
  EXPECT_EQ(line(), "220 ready\r\n");
  const std::string user = "USER anonymous\r\n", pass = "PASS x\r\nTYPE I\r\n";
  s.SendAll(user.data(), user.size(), wake, NoDeadline);
  EXPECT_EQ(line(), "331 more\r\n");
  s.SendAll(pass.data(), pass.size(), wake, NoDeadline);
  EXPECT_EQ(line(), "230 in\r\n");
  s.SendAll("QUIT", 4, wake, NoDeadline);
  s.ShutdownSend();
  ASSERT_TRUE(server.WaitForConnectionsDone(1));
  EXPECT_EQ(server.Requests(),
            (std::vector<std::string>{"USER anonymous\r\n", "PASS x\r\n", "TYPE I\r\n", "QUIT"}));
}

// Small sends go out at once unless a caller asked otherwise before the
// socket was made, by Create or by a connection that makes its own.
TEST(Socket, NoDelayUnlessTurnedOffFirst) {
  CScriptedServer server;
  server.SetDefault(CServerScript().Close());
  CWakeDescriptor wake;
  struct Case {
    const char* name;
    int setting;  // -1 untouched, else the value given before the socket is made
    bool create;  // Create first, else the connection makes the socket
    bool expected;
  };
  const Case cases[] = {
      {"default, created", -1, true, true}, {"default, made by the connection", -1, false, true},
      {"off, created", 0, true, false},     {"off, made by the connection", 0, false, false},
      {"off then on again", 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSocket s;
    if (c.setting == 1) s.SetNoDelay(FALSE);
    if (c.setting >= 0) s.SetNoDelay(c.setting != 0);
    if (c.create) {
      ASSERT_TRUE(s.Create(AF_INET));
    }
    ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
    EXPECT_EQ(HasNoDelay(s.Fd()), c.expected);
  }
  // Turned on for an open socket, it takes effect at once.
  CSocket s;
  s.SetNoDelay(FALSE);
  ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
  ASSERT_FALSE(HasNoDelay(s.Fd()));
  s.SetNoDelay(TRUE);
  EXPECT_TRUE(HasNoDelay(s.Fd()));
}

// Without it, a send too big for the socket's buffers must not leave its
// last piece waiting for the peer's acknowledgement: once a send falls
// short the rest goes out at once, and every byte arrives.
TEST(Socket, ASendThatDoesNotFitAtOnceTurnsNoDelayOn) {
  CScriptedServer server;
  server.Add(CServerScript().ExpectUntilClose());
  CWakeDescriptor wake;
  CSocket s;
  s.SetNoDelay(FALSE);
  ASSERT_EQ(s.Connect(ServerAddress(server), wake, NoDeadline), SocketResult::Ok);
  const std::string small = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(s.SendAll(small.data(), small.size(), wake, NoDeadline), small.size());
  EXPECT_FALSE(HasNoDelay(s.Fd()));
  std::string big(16 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(s.SendAll(big.data(), big.size(), wake, NoDeadline), big.size());
  EXPECT_TRUE(HasNoDelay(s.Fd()));
  s.ShutdownSend();
  ASSERT_TRUE(server.WaitForConnectionsDone(1));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0] == small + big);
}
