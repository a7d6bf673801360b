/*
 * Tests the hand-over with real sockets in a temporary folder. The server's worker takes a request
 * and sends it to a target on the fixture's loop, which the test thread pumps while the client
 * runs on a second thread; the handler records what arrives in m_Received. One test forks a child
 * under another user id, and others write raw bytes or leave dead sockets behind. Tests that
 * expect the handler to run must go through Client, or nothing would serve the loop.
 */
#include "shell/instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/localsocket.h"
#include "resources/ids.h"
#include "resources/workermessages.h"
#include "tests/support/function_target.h"
#include "tests/support/tempdir.h"

namespace {

// Holds a copy of the address, because the one in the message is valid only while the handler
// runs.
struct CReceived {
  UINT Message;
  std::string Address;
};

// A running instance: a loop, a main-frame target that records what it is
// sent, and the server.
class InstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Base = m_Temp.Path();
    // The override gets the address of m_Base, which as a member stays valid until TearDown takes
    // the override back.
    SetRuntimeDirOverride(&m_Base);
    m_Target.SetHandler([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      CReceived r{message, ""};
      if (message == WM_ADDURL && lParam) {
        const CByteString* address = CAddUrlMsg::Unpack(wParam, lParam).Text;
        r.Address.assign(address->begin(), address->GetSize());
      }
      m_Received.push_back(r);
      // The result plays no part in the answer: the server reports 1 because the message was
      // handled, even though this returns 0.
      return 0;
    });
  }
  void TearDown() override {
    // Stop has to come before the wait: the worker accepts without a deadline and ends only when
    // woken.
    m_Server.Stop();
    m_Loop.WaitForWorkers();
    SetRuntimeDirOverride(nullptr);
  }
  std::string Folder() const { return m_Base + "/netcrane"; }

  // Runs the client on a thread while this thread serves the loop; the
  // client's end is flagged first and then wakes the loop through a target
  // of its own.
  template <class F>
  auto Client(F&& f) {
    // The worker blocks until this thread's loop has handled the message. A client called directly
    // from here would keep the loop from running and wait for its answer until the timeout.
    CTargetRef waker = m_Waker.GetHandle();
    std::atomic<bool> finished{false};
    auto future = std::async(std::launch::async, [f = std::forward<F>(f), waker, &finished]() mutable {
      auto result = f();
      // Set before the post: were the loop woken first, it could find the flag still false and go
      // back to sleep with no further message coming.
      finished = true;
      PostMessage(waker, WM_USER);
      return result;
    });
    m_Loop.PumpUntil([&] { return finished.load(); });
    // Waits for the thread to end, which also keeps the captured local flag alive until its last
    // use.
    return future.get();
  }

  CTempDir m_Temp;
  std::string m_Base;
  // Declared before the targets, which are built on it and, in reverse order, destroyed before it.
  CMessageLoop m_Loop;
  CFunctionTarget m_Target{m_Loop};
  CFunctionTarget m_Waker{m_Loop};
  CInstanceServer m_Server;
  std::vector<CReceived> m_Received;
};

TEST_F(InstanceTest, AnAddressAndAQuitReachTheMainFrameTarget) {
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  struct stat st;
  ASSERT_EQ(::lstat(Folder().c_str(), &st), 0);
  // The mask takes in the set-id and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(m_Server.GetPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(m_Server.GetPath(), Folder() + "/" + std::to_string(::getpid()) + ".sock");

  // A blank, quotes, an empty address, an embedded NUL and the longest length allowed. The
  // explicit 8 counts four letters, the NUL and three more letters; without it the string would
  // end at the NUL.
  const std::string addresses[] = {"http://127.0.0.1:8080/a b.htm",
                                   "javascript:if(confirm('x'))window.location='http://127.0.0.1/'", "",
                                   std::string("with\0nul", 8), std::string(kMaxHandOverBytes, 'x')};
  for (const std::string& a : addresses) {
    m_Received.clear();
    EXPECT_TRUE(
        Client([&] { return SendAddUrlToInstance(CByteString(a.data(), static_cast<int>(a.size()))); }));
    ASSERT_EQ(m_Received.size(), 1u);
    EXPECT_EQ(m_Received[0].Message, WM_ADDURL);
    EXPECT_EQ(m_Received[0].Address, a) << "the address travels whole in the message";
  }
  m_Received.clear();
  // The folder holds just this fixture's socket, so one instance is counted.
  EXPECT_EQ(Client([] { return SendQuitToAllInstances(); }), 1);
  ASSERT_EQ(m_Received.size(), 1u);
  EXPECT_EQ(m_Received[0].Message, WM_QUITAPP);
}

TEST_F(InstanceTest, NoRunningInstanceTakesNothing) {
  // With no server there is no message to handle, so these calls can run on the test thread
  // itself.
  EXPECT_FALSE(SendAddUrlToInstance("http://127.0.0.1/"));
  EXPECT_EQ(SendQuitToAllInstances(), 0);
  EXPECT_FALSE(SendAddUrlToInstance(CByteString(std::string(kMaxHandOverBytes + 1, 'x').c_str())));

  // A closed target (the instance is on its way out) does not take it either.
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  // The server still listens and reads the request, but sending to the closed target fails and the
  // answer is 0.
  m_Target.Close();
  EXPECT_FALSE(Client([] { return SendAddUrlToInstance("http://127.0.0.1/"); }));
  EXPECT_TRUE(m_Received.empty());
}

TEST_F(InstanceTest, ASocketLeftByAGoneProcessIsRemovedAndReplaced) {
  // Made by hand with the private mode, since nothing has asked for the instance folder yet in
  // this test.
  ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
  // The name must be digits and ".sock", or the listing would pass over it and never try to
  // connect.
  std::string stale = Folder() + "/999999.sock";
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::strcpy(un.sun_path, stale.c_str());
    // Binding creates the file, and closing the descriptor does not remove it, so a connection
    // attempt finds a path with no listener.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&un), sizeof un), 0);
    ::close(fd);  // never listened, never removed: as after a crash
  }
  // The call fails as no instance is there, and on the way it deletes the dead socket.
  EXPECT_FALSE(SendAddUrlToInstance("http://127.0.0.1/"));
  EXPECT_FALSE(std::filesystem::exists(stale)) << "the second instance cleans up";

  // The server's own path taken by a dead socket: replaced.
  std::string own = Folder() + "/" + std::to_string(::getpid()) + ".sock";
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::strcpy(un.sun_path, own.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&un), sizeof un), 0);
    ::close(fd);
  }
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  EXPECT_TRUE(Client([] { return SendAddUrlToInstance("http://127.0.0.1/x"); }));

  // A live listener at the path is never taken over.
  CLocalListener second;
  // Unlike the dead socket above, this path has the running server behind it, so Listen must fail
  // and leave it in place.
  EXPECT_FALSE(second.Listen(own));

  m_Server.Stop();
  EXPECT_FALSE(std::filesystem::exists(own)) << "stopping removes the socket at once";
}

TEST_F(InstanceTest, AnUnsafeFolderIsNeverUsed) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // The folder is made with mkdir and then given its mode by chmod, which the process's umask does
  // not trim. Each case departs from a plain private folder in one respect, down to a single extra
  // bit.
  const Case cases[] = {
      {"mode 0755", [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0755); }},
      {"mode 0701", [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 0701); }},
      {"sticky 01700", [](const std::string& f) { ::mkdir(f.c_str(), 0700), ::chmod(f.c_str(), 01700); }},
      {"a link to a private folder",
       [this](const std::string& f) {
         std::string real = m_Temp.Sub("real");
         ::mkdir(real.c_str(), 0700);
         ::symlink(real.c_str(), f.c_str());
       }},
      {"a file", [](const std::string& f) { WriteFileText(f, "x"); }},
  };
  for (const Case& c : cases) {
    // Clears what the case before left; for a link this removes the link itself, not the folder it
    // points to.
    std::filesystem::remove_all(Folder());
    c.make(Folder());
    EXPECT_EQ(GetInstanceDir(), "") << c.what;
    EXPECT_FALSE(m_Server.Start(m_Loop, m_Target.GetHandle())) << c.what;
    EXPECT_FALSE(SendAddUrlToInstance("http://127.0.0.1/")) << c.what;
  }

  // In a private folder, an entry that is no socket is skipped and left alone.
  std::filesystem::remove_all(Folder());
  // Asking for the folder also creates it, which the file written next depends on.
  ASSERT_NE(GetInstanceDir(), "");
  // The name fits the pattern, so the file type alone keeps it out.
  WriteFileText(Folder() + "/1.sock", "");
  EXPECT_FALSE(SendAddUrlToInstance("http://127.0.0.1/"));
  EXPECT_TRUE(std::filesystem::exists(Folder() + "/1.sock")) << "what is no socket is left alone";
}

TEST_F(InstanceTest, APeerOfAnotherUserIsRefusedUnread) {
  // Set before Start, so this also checks that the id is carried into the state Start makes. The
  // client runs under the real id, one below the allowed one, and is a stranger to the server.
  m_Server.SetAllowedUid(::geteuid() + 1);
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  EXPECT_FALSE(Client([] { return SendAddUrlToInstance("http://127.0.0.1/"); }));
  EXPECT_EQ(m_Server.GetRefusedPeers(), 1);
  EXPECT_TRUE(m_Received.empty());
}

TEST_F(InstanceTest, ARealProcessOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  std::string path = m_Server.GetPath();
  // Open the way for the stranger, so that only the peer check stands.
  ::chmod(m_Base.c_str(), 0711);
  ::chmod(Folder().c_str(), 0711);
  ::chmod(path.c_str(), 0666);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first: once the user id is given up, the process may no longer change
    // its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(10);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::strcpy(un.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0) _exit(11);
    // A complete, valid quit request: magic, message in its two low bytes, length 0. Nothing but
    // the user id can be the ground for refusing it.
    const char frame[] = {
        'N', 'C', 'Q', '1', static_cast<char>(WM_QUITAPP & 0xFF), static_cast<char>(WM_QUITAPP >> 8), 0, 0,
        0,   0,   0,   0};
    // The server may close before the request is written: no signal for that.
    ::send(fd, frame, sizeof frame, MSG_NOSIGNAL);
    char answer = 0;
    ssize_t n = ::read(fd, &answer, 1);
    // _exit leaves without running the cleanup of the test program copied by fork. Only an answer
    // of 1 gives 13; an end of stream or a read error gives 0, the expected refusal.
    _exit(n == 1 && answer == 1 ? 13 : 0);
  }
  // The refusal needs nothing of this thread, and the peer sees it only
  // after it was counted.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10/11: the child could not try; 13: it was served";
  EXPECT_EQ(m_Server.GetRefusedPeers(), 1);
  EXPECT_TRUE(m_Received.empty());
}

TEST_F(InstanceTest, MalformedRequestsAreDroppedAndTheServerGoesOn) {
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  auto raw = [&](const std::string& bytes) {
    return Client([&] {
      CSocket s;
      CWakeDescriptor wake;
      if (ConnectLocal(m_Server.GetPath(), s, wake, DeadlineAfter(std::chrono::seconds(5))) !=
          SocketResult::Ok)
        return std::string("no connection");
      s.SendAll(bytes.data(), bytes.size(), wake, DeadlineAfter(std::chrono::seconds(5)));
      // Ends the stream, so the server notices a short request at once instead of waiting out its
      // read timeout.
      s.ShutdownSend();
      char c = 0;
      long n = s.Receive(&c, 1, wake, DeadlineAfter(std::chrono::seconds(10)));
      // An empty result means the connection ended, or the wait failed, with no answer byte.
      return n == 1 ? std::string(1, c) : std::string();
    });
  };
  // Length and payload are given separately so that they can disagree, as in the case that
  // announces 10 bytes and sends 5.
  auto frame = [](const char* magic, DWORD message, DWORD length, const std::string& payload) {
    std::string f(magic, 4);
    for (DWORD v : {message, length})
      for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF);
    return f + payload;
  };
  // In order: nothing, a cut header, a wrong magic, a message that is not served, a length one
  // over the limit, a payload cut short, and a quit that carries a payload.
  const std::string cases[] = {
      "",
      "NCQ",
      frame("XXXX", WM_ADDURL, 1, "x"),
      frame("NCQ1", WM_CLOSE, 0, ""),
      frame("NCQ1", WM_ADDURL, kMaxHandOverBytes + 1, "x"),
      frame("NCQ1", WM_ADDURL, 10, "short"),
      frame("NCQ1", WM_QUITAPP, 1, "x"),
  };
  for (const std::string& c : cases) EXPECT_EQ(raw(c), "") << "case of " << c.size() << " bytes";
  EXPECT_TRUE(m_Received.empty());
  // A good request after all the bad ones shows that the same worker is still accepting.
  EXPECT_EQ(raw(frame("NCQ1", WM_ADDURL, 3, "abc")), std::string(1, '\1'));
  ASSERT_EQ(m_Received.size(), 1u);
  EXPECT_EQ(m_Received[0].Address, "abc");
}

TEST_F(InstanceTest, AnotherInstanceIsOneThatAnswers) {
  ASSERT_TRUE(m_Server.Start(m_Loop, m_Target.GetHandle()));
  EXPECT_FALSE(IsAnotherInstanceRunning(m_Server.GetPath()));
  // An empty path matches no socket, so the fixture's own server counts as another instance.
  // Client is not needed, as connecting sends no message to the loop.
  EXPECT_TRUE(IsAnotherInstanceRunning(""));
  m_Server.Stop();
  EXPECT_FALSE(IsAnotherInstanceRunning(""));
}

}  // namespace
