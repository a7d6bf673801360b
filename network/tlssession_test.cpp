/*
 * Runs client TLS sessions over loopback TCP against a server inside the test process, and checks
 * both what the client reports and what the server saw. A test starts a server with a chosen
 * certificate, connects the fixture's socket to its port, and then goes through handshake,
 * encrypted request and decrypted reply. The trust settings live in the process-wide
 * g_TlsCredentials, which the fixture configures afresh before each test. The socket and the wake
 * descriptor are shared by the steps of a test, so the socket is closed before the server's report
 * is awaited.
 */
#include "network/tlssession.h"

#include "tests/support/test_ca.h"
#include "tests/support/tls_test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <thread>

namespace {

// Trusts the test CA alone. With the system store off, the outcome does not depend on the roots
// installed on the machine.
CTlsSettings TestSettings() {
  CTlsSettings settings;
  settings.CaFile = GetTestCa().CaFile;
  settings.UseSystemStore = false;
  return settings;
}

class TlsSessionTest : public ::testing::Test {
 protected:
  // Needed before each test because the credentials are global: sessions made without an argument
  // read them. A fatal failure here makes gtest skip the test body.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(g_TlsCredentials.Configure(TestSettings(), &error)) << error;
  }

  // A job's connection to the server.
  void Connect(int port) {
    CSocketAddress address;
    ASSERT_TRUE(CSocketAddress::FromNumeric("127.0.0.1", static_cast<WORD>(port), address));
    ASSERT_EQ(Socket.Connect(address, Wake, NoDeadline), SocketResult::Ok);
  }

  CWakeDescriptor Wake;
  CSocket Socket;
};

// The empty line at the end matters: the servers' handlers read until it before they answer.
const char kRequest[] = "GET / HTTP/1.0\r\nHost: localhost\r\n\r\n";

}  // namespace

// A server that cannot be verified, or cannot speak TLS 1.2, ends the set-up
// with 815 before a request byte is sent; a good one gets the request.
TEST_F(TlsSessionTest, SetUpAnswersTheJobsStatus) {
  const CTestCa& ca = GetTestCa();
  const struct {
    const char* Name;
    const CTestCertificate* Identity;
    const char* Host;
    int ServerMax;
    bool Woken;
    WORD Status;
  } cases[] = {
      {"good by name", &ca.Localhost, "localhost", 0, false, 0},
      {"good by address", &ca.Localhost, "127.0.0.1", 0, false, 0},
      {"good over TLS 1.2", &ca.Localhost, "localhost", TLS1_2_VERSION, false, 0},
      {"another host's certificate", &ca.OtherHost, "localhost", 0, false, 815},
      {"unknown root", &ca.Unknown, "localhost", 0, false, 815},
      {"expired", &ca.Expired, "localhost", 0, false, 815},
      {"TLS 1.1 at most", &ca.Localhost, "localhost", TLS1_1_VERSION, false, 815},
      {"job woken", &ca.Localhost, "localhost", 0, true, 815},
      {"no host", &ca.Localhost, "", 0, false, 815},
  };
  // One fixture serves all the cases, so each must leave the socket closed and start with the wake
  // descriptor cleared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CTlsTestServerOptions options;
    options.Identity = *c.Identity;
    // The server itself is willing to speak old versions, so that in the TLS 1.1 case the refusal
    // comes from the client. Recent OpenSSL releases rule out TLS 1.1 above security level 0.
    options.MinVersion = TLS1_VERSION;
    options.MaxVersion = c.ServerMax;
    options.SecurityLevel = 0;
    CTlsTestServer server(options, [](CTlsTestConnection& connection) {
      if (connection.ReadUntil("\r\n\r\n")) connection.Write("HTTP/1.0 200 OK\r\n\r\nbody");
      connection.CloseNotify();
    });
    Wake.Clear();
    Connect(server.Port());
    // Woken only after the connection stands, so it is the handshake that gets interrupted and not
    // Connect.
    if (c.Woken) Wake.Wake();
    CTlsSession* session = nullptr;
    BOOL owns = FALSE;
    EXPECT_EQ(SetUpTlsSession(session, owns, Socket, Wake, c.Host), c.Status);
    // A session exists even when the answer is 815, and the caller owns it; only that lets the
    // reason be read from LastError() below.
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(owns);
    std::unique_ptr<CTlsSession> owned(session);
    CByteString reply;
    if (c.Status == 0) {
      const CByteString records = session->Encrypt(kRequest);
      EXPECT_FALSE(records.IsEmpty());
      EXPECT_EQ(records.Find("Host: localhost"), -1);  // never in clear
      EXPECT_EQ(Socket.SendAll(records.begin(), records.GetSize(), Wake, NoDeadline), records.GetSize());
      while (session->Receive(Socket, Wake, reply) > 0) {
      }
      EXPECT_TRUE(session->Shutdown(Socket, Wake));
    } else {
      EXPECT_FALSE(session->LastError().empty());
      // After a failed handshake no records are produced, so the request cannot leave by this way
      // either.
      EXPECT_TRUE(session->Encrypt(kRequest).IsEmpty());
    }
    Socket.Close();
    const CTlsTestServerReport& report = server.Wait();
    EXPECT_EQ(report.HandshakeDone, c.Status == 0);
    EXPECT_EQ(report.Received, c.Status == 0 ? kRequest : "");
    EXPECT_TRUE(reply == (c.Status == 0 ? "HTTP/1.0 200 OK\r\n\r\nbody" : "")) << reply.c_str();
  }
}

// A session the job already has is used as it is, and stays the job's.
TEST_F(TlsSessionTest, SetUpKeepsAnExistingSession) {
  CTlsTestServer server({GetTestCa().Localhost});
  Connect(server.Port());
  auto existing = std::make_unique<CTlsSession>();
  CTlsSession* session = existing.get();
  // Starts as FALSE and must stay so: the unique_ptr frees the session, and a second owner would
  // free it again.
  BOOL owns = FALSE;
  EXPECT_EQ(SetUpTlsSession(session, owns, Socket, Wake, "localhost"), 0) << existing->LastError();
  EXPECT_EQ(session, existing.get());
  EXPECT_FALSE(owns);
  Socket.Close();
}

// The job's receive loop appends round after round to its text: a body of
// many records with a renegotiation in the middle arrives whole and in order.
TEST_F(TlsSessionTest, ReceiveAppendsTheWholeBody) {
  std::string body;
  // A TLS record carries at most 16384 bytes of text, so 300000 bytes need at least 19 records.
  // The numbered lines make a lost or swapped piece show up as a difference.
  for (int i = 0; body.size() < 300000; ++i) body += "line " + std::to_string(i) + "\n";
  const std::size_t half = body.size() / 2;
  CTlsTestServerOptions options;
  options.Identity = GetTestCa().Localhost;
  // TLS 1.3 has no renegotiation, so the server is held to 1.2.
  options.MaxVersion = TLS1_2_VERSION;
  CTlsTestServer server(options, [&](CTlsTestConnection& connection) {
    if (!connection.ReadUntil("\r\n\r\n")) return;
    connection.Write(std::string_view(body).substr(0, half));
    connection.Renegotiate();
    connection.Write(std::string_view(body).substr(half));
    connection.CloseNotify();
  });
  Connect(server.Port());
  CTlsSession session;
  ASSERT_TRUE(session.StartHandshake(Socket, Wake, "localhost")) << session.LastError();
  ASSERT_TRUE(session.CheckServerCertificate("localhost"));
  // The answer depends on the host asked for, not just on the completed handshake.
  EXPECT_FALSE(session.CheckServerCertificate("other.test"));
  const CByteString records = session.Encrypt(kRequest);
  ASSERT_EQ(Socket.SendAll(records.begin(), records.GetSize(), Wake, NoDeadline), records.GetSize());
  CByteString received;
  // Five bytes already in the buffer show that Receive appends and does not overwrite; they are
  // the 5 in the size check below.
  received.AppendText("kept:");
  long count;
  while ((count = session.Receive(Socket, Wake, received)) > 0) {
  }
  // Tells the orderly end (0) from a cut or damaged stream (-1), both of which end the loop.
  EXPECT_EQ(count, 0) << session.LastError();
  ASSERT_EQ(received.GetSize(), body.size() + 5);
  EXPECT_TRUE(std::string_view(received.begin(), received.GetSize()) == "kept:" + body);
  Socket.Close();
  server.Wait();
}

// A configuration that cannot be used leaves the last good one in force.
TEST_F(TlsSessionTest, ABadConfigurationKeepsThePreviousOne) {
  CTlsSettings bad = TestSettings();
  bad.CaFile = GetTestCa().Folder + "/absent.pem";
  std::string error;
  EXPECT_FALSE(g_TlsCredentials.Configure(bad, &error));
  EXPECT_NE(error.find("absent.pem"), std::string::npos) << error;

  CTlsTestServer server({GetTestCa().Localhost});
  Connect(server.Port());
  CTlsSession session;
  // Succeeds only if the test CA is still trusted, which shows that the failed Configure replaced
  // nothing.
  EXPECT_TRUE(session.StartHandshake(Socket, Wake, "localhost")) << session.LastError();
  Socket.Close();
}
