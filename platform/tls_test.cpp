#include "platform/tls.h"

#include "tests/support/test_ca.h"
#include "tests/support/tls_test_server.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <functional>
#include <thread>

namespace {

// A job's connection to the test server, with its wake descriptor; it can
// report each read that brought bytes.
class CLoopbackTransport : public CTlsTransport {
 public:
  // The members are built before this body runs, so the wake descriptor and the socket are ready
  // for the connect. A failed connect is recorded as a test failure but does not stop the test.
  explicit CLoopbackTransport(int port) {
    CSocketAddress address;
    EXPECT_TRUE(CSocketAddress::FromNumeric("127.0.0.1", static_cast<WORD>(port), address));
    EXPECT_EQ(m_Socket.Connect(address, m_Wake, NoDeadline), SocketResult::Ok);
  }

  // Called from a second thread while the client's thread is blocked in a read on the same
  // transport.
  void Cancel() { m_Wake.Wake(); }
  void Close() { m_Socket.Close(); }
  SocketResult LastResult() const { return m_Socket.LastResult(); }

  bool SendAll(const BYTE* data, std::size_t size) override { return m_Inner.SendAll(data, size); }
  long ReceiveSome(BYTE* data, std::size_t size) override {
    const long count = m_Inner.ReceiveSome(data, size);
    // Runs on the reading thread, before the client has decrypted the bytes. End of stream,
    // failure and cancellation do not report, and the test for an empty function matters because
    // calling one throws.
    if (count > 0 && OnReceived) OnReceived();
    return count;
  }

  std::function<void()> OnReceived;

 private:
  CWakeDescriptor m_Wake;
  CSocket m_Socket;
  // Holds references to the socket and the wake descriptor, so it is declared after both: members
  // are built in declaration order and destroyed in reverse.
  CTlsSocketTransport m_Inner{m_Socket, m_Wake};
};

// The base most tests start from and then vary: the test root is trusted and no client certificate
// is configured.
CTlsSettings TestSettings() {
  CTlsSettings settings;
  settings.CaFile = GetTestCa().CaFile;
  settings.UseSystemStore = false;
  return settings;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failure
// the caller gets a null context.
std::shared_ptr<const CTlsClientContext> MakeContext(const CTlsSettings& settings) {
  std::string error;
  auto context = CTlsClientContext::Create(settings, &error);
  EXPECT_TRUE(context) << error;
  return context;
}

bool SendText(CTlsClient& client, CLoopbackTransport& transport, std::string_view text) {
  return client.Send(transport, reinterpret_cast<const BYTE*>(text.data()), text.size());
}

// Reads until the stream ends; answers the last result (0 or -1).
long ReceiveAll(CTlsClient& client, CLoopbackTransport& transport, std::string& body) {
  // The buffer size does not limit the body, since each positive count is appended and the loop
  // asks again until the result is 0 or -1.
  BYTE buffer[1000];
  for (;;) {
    const long count = client.Receive(transport, buffer, sizeof buffer);
    if (count <= 0) return count;
    body.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
  }
}

// The closing blank line matters: the server handlers read until it before they answer.
const char kRequest[] = "GET / HTTP/1.0\r\n\r\n";

}  // namespace

TEST(TlsHost, IpLiteralsAreTellApartFromNames) {
  // The false rows are near misses: a shortened IPv4 form, a name that begins like an address, a
  // bracketed name, the empty string and an address with a trailing space.
  const struct {
    const char* Host;
    bool Ip;
  } cases[] = {
      {"127.0.0.1", true},        {"::1", true},          {"[::1]", true},
      {"[2001:db8::7]", true},    {"localhost", false},   {"127.1", false},
      {"1.2.3.4.example", false}, {"[localhost]", false}, {"", false},
      {"127.0.0.1 ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIpLiteral(c.Host), c.Ip) << c.Host;
}

// The peer's chain and name decide; a refused peer never sees a request.
TEST(TlsClient, ChecksTheChainAndTheHostDuringTheHandshake) {
  const CTestCa& ca = GetTestCa();
  // A refused row with X509_V_OK means the host itself was turned down, so no chain was ever
  // checked. The last row needs its explicit length: 9 letters, a NUL and 5 more characters make
  // 15. Without it the string would end at the NUL and become plain "localhost", which is
  // accepted.
  const struct {
    const CTestCertificate* Identity;
    std::string Host;
    bool Accepted;
    long CertificateError;
    const char* ServerName;  // the SNI the server must see
  } cases[] = {
      {&ca.Localhost, "localhost", true, X509_V_OK, "localhost"},
      {&ca.Localhost, "LOCALHOST", true, X509_V_OK, "LOCALHOST"},
      {&ca.Localhost, "127.0.0.1", true, X509_V_OK, ""},
      {&ca.Localhost, "::1", true, X509_V_OK, ""},
      {&ca.Localhost, "[::1]", true, X509_V_OK, ""},
      {&ca.OtherHost, "other.test", true, X509_V_OK, "other.test"},
      {&ca.Localhost, "other.test", false, X509_V_ERR_HOSTNAME_MISMATCH, ""},
      {&ca.Localhost, "127.0.0.2", false, X509_V_ERR_IP_ADDRESS_MISMATCH, ""},
      {&ca.OtherHost, "localhost", false, X509_V_ERR_HOSTNAME_MISMATCH, ""},
      {&ca.OtherHost, "x.other.test", false, X509_V_ERR_HOSTNAME_MISMATCH, ""},
      {&ca.Expired, "localhost", false, X509_V_ERR_CERT_HAS_EXPIRED, ""},
      {&ca.Unknown, "localhost", false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, ""},
      {&ca.Client, "localhost", false, X509_V_ERR_INVALID_PURPOSE, ""},
      // Hosts that cannot be checked as given are refused before any byte.
      {&ca.Localhost, "", false, X509_V_OK, ""},
      {&ca.Localhost, "local host", false, X509_V_OK, ""},
      {&ca.Localhost, std::string("localhost\0.evil", 15), false, X509_V_OK, ""},
  };
  const auto context = MakeContext(TestSettings());
  // The server's maximum decides which protocol is negotiated, so the 16 rows run once under each
  // version, 32 connections in total. Both versions must give the same verdict and the same
  // verification error.
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("host '" + c.Host + "' version " + std::to_string(version));
      CTlsTestServerOptions options;
      options.Identity = *c.Identity;
      options.MaxVersion = version;
      CTlsTestServer server(options, [](CTlsTestConnection& connection) {
        // The answer goes out only after a complete request, and the close-notify lets the
        // client's read loop finish with 0 instead of an error.
        if (connection.ReadUntil("\r\n\r\n")) connection.Write("answer");
        connection.CloseNotify();
      });
      CLoopbackTransport transport(server.Port());
      CTlsClient client(context);
      const bool accepted = client.Handshake(transport, c.Host);
      EXPECT_EQ(accepted, c.Accepted) << client.LastError();
      EXPECT_EQ(client.CertificateError(), c.CertificateError) << client.LastError();
      EXPECT_EQ(client.IsPeerVerified(c.Host), c.Accepted);
      std::string body;
      if (accepted) {
        EXPECT_TRUE(client.LastError().empty());
        EXPECT_TRUE(SendText(client, transport, kRequest));
        EXPECT_EQ(ReceiveAll(client, transport, body), 0);
      } else {
        EXPECT_FALSE(client.LastError().empty());
        // A send after a refused handshake must fail by itself; the empty Received in the server's
        // report then confirms that no request text got through.
        EXPECT_FALSE(SendText(client, transport, kRequest));
      }
      transport.Close();
      const CTlsTestServerReport& report = server.Wait();
      EXPECT_EQ(report.HandshakeDone, c.Accepted);
      // The SNI is compared for accepted rows only, so the empty ServerName in a refused row is a
      // filler and not an expectation. In the accepted IP rows it is a real check that no SNI was
      // sent.
      if (c.Accepted) {
        EXPECT_EQ(report.ServerName, c.ServerName);
        EXPECT_EQ(report.Received, kRequest);
        EXPECT_EQ(body, "answer");
      } else {
        EXPECT_EQ(report.Received, "");
      }
    }
  }
}

TEST(TlsClient, TrustsOnlyTheConfiguredStores) {
  const CTestCa& ca = GetTestCa();
  // With the system store off, the "no root" row leaves the client trusting nothing at all, and it
  // must fail with the same error as a root that did not issue the certificate.
  const struct {
    const char* Name;
    std::string CaFile;
    bool Accepted;
  } cases[] = {
      {"test root", ca.CaFile, true},
      {"no root", "", false},
      {"another root", ca.UnknownCaFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CTlsSettings settings = TestSettings();
    settings.CaFile = c.CaFile;
    CTlsTestServer server({ca.Localhost});
    CLoopbackTransport transport(server.Port());
    // Trust belongs to the context and not to the session, so each row needs a context of its own.
    CTlsClient client(MakeContext(settings));
    EXPECT_EQ(client.Handshake(transport, "localhost"), c.Accepted) << client.LastError();
    if (!c.Accepted) {
      EXPECT_EQ(client.CertificateError(), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
    }
    transport.Close();
  }
}

// There is no way down to an old protocol: a server that offers nothing newer
// than TLS 1.1 is refused.
TEST(TlsClient, SpeaksTls12OrLaterOnly) {
  const struct {
    int ServerMax;
    const char* Protocol;  // empty: refused
  } cases[] = {
      {TLS1_VERSION, ""},
      {TLS1_1_VERSION, ""},
      {TLS1_2_VERSION, "TLSv1.2"},
      {TLS1_3_VERSION, "TLSv1.3"},
  };
  const auto context = MakeContext(TestSettings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ServerMax);
    CTlsTestServerOptions options;
    options.Identity = GetTestCa().Localhost;
    // The low minimum lets the 1.0 and 1.1 rows offer nothing newer. In the 1.2 and 1.3 rows the
    // server also accepts older versions, so the client has to end up at the highest one both
    // share.
    options.MinVersion = TLS1_VERSION;
    options.MaxVersion = c.ServerMax;
    options.SecurityLevel = 0;  // lets the server offer the old protocols
    CTlsTestServer server(options);
    CLoopbackTransport transport(server.Port());
    CTlsClient client(context);
    // An empty Protocol starts with the terminating NUL, so this one comparison yields the
    // expected verdict; the same field then checks that a refused session reports no protocol.
    EXPECT_EQ(client.Handshake(transport, "localhost"), *c.Protocol != '\0') << client.LastError();
    EXPECT_EQ(client.Protocol(), c.Protocol);
    transport.Close();
    EXPECT_EQ(server.Wait().HandshakeDone, *c.Protocol != '\0');
  }
}

namespace {

// What the server sends between the two parts of the body. Key updates exist only in TLS 1.3 and
// renegotiation only up to TLS 1.2, so a row's version has to suit its event.
enum class Between { Nothing, SessionTicket, KeyUpdate, Renegotiation };
// How the stream stops after the second part. The tables expect 0 for the first two and -1 for the
// last two.
enum class Ending { CloseNotify, PlainClose, CutRecord, DamagedRecord };

// Version is the server's maximum. LastResult is what Receive must answer when the body ends and
// again on one further call.
struct BodyCase {
  const char* Name;
  Between Middle;
  Ending End;
  int Version;
  long LastResult;
};

// The server sends a body in two parts with a post-handshake event between
// them, each part only once the client has taken in what came before, so the
// event arrives in a read round of its own; then it ends the stream.
void RunBodyCase(const BodyCase& c) {
  SCOPED_TRACE(c.Name);
  // The handler captures both latches by reference, so they are declared before the server and
  // outlive it.
  CTestLatch firstTaken;
  CTestLatch middleTaken;
  CTlsTestServerOptions options;
  options.Identity = GetTestCa().Localhost;
  options.MaxVersion = c.Version;
  CTlsTestServer server(options, [&](CTlsTestConnection& connection) {
    if (!connection.ReadUntil("\r\n\r\n") || !connection.Write("first part, ")) return;
    // Without this wait the first part and the event could reach the client in a single read, and
    // the event would not be tested alone.
    firstTaken.Wait();
    bool sent = true;
    switch (c.Middle) {
      case Between::Nothing:
        break;
      case Between::SessionTicket:
        sent = connection.SendSessionTicket();
        break;
      case Between::KeyUpdate:
        sent = connection.UpdateKeys();
        break;
      case Between::Renegotiation:
        sent = connection.Renegotiate();
        break;
    }
    EXPECT_TRUE(sent);
    // Skipped when nothing was sent: the latch is set by a read that brings bytes, and both sides
    // could then wait for each other.
    if (c.Middle != Between::Nothing) middleTaken.Wait();
    connection.Write("second part");
    switch (c.End) {
      case Ending::CloseNotify:
        connection.CloseNotify();
        break;
      case Ending::PlainClose:
        break;
      case Ending::CutRecord:
        // The header announces application data of 0x0040, or 64 bytes, but 10 follow, so the
        // connection ends 54 bytes short. The explicit length of 5 is needed because the header
        // contains a NUL byte.
        connection.WriteRaw(std::string("\x17\x03\x03\x00\x40", 5) + "only ten b");
        break;
      case Ending::DamagedRecord:
        // Here the announced length, 0x0020, matches the 32 bytes that follow. The record is
        // complete, but its contents fail authentication, so the error comes from decryption and
        // not from a short read.
        connection.WriteRaw(std::string("\x17\x03\x03\x00\x20", 5) + std::string(32, 'x'));
        break;
    }
  });
  CLoopbackTransport transport(server.Port());
  CTlsClient client(MakeContext(TestSettings()));
  ASSERT_TRUE(client.Handshake(transport, "localhost")) << client.LastError();
  ASSERT_TRUE(SendText(client, transport, kRequest));
  std::string body;
  BYTE buffer[100];
  // "first part, " is 12 bytes long. Receive may deliver it in pieces, and nothing beyond it can
  // arrive yet because the server is waiting for firstTaken.
  while (body.size() < 12) {
    const long count = client.Receive(transport, buffer, sizeof buffer);
    ASSERT_GT(count, 0) << client.LastError();
    body.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(count));
  }
  // The order matters. Set earlier, the callback would fire on reads of the handshake or the first
  // part; set after firstTaken is released, it could miss the event.
  transport.OnReceived = [&] { middleTaken.Set(); };
  firstTaken.Set();
  EXPECT_EQ(ReceiveAll(client, transport, body), c.LastResult) << client.LastError();
  // The exact match shows that the event added no bytes of its own and that nothing from a cut or
  // damaged record was delivered.
  EXPECT_EQ(body, "first part, second part");
  // The end stays the end.
  EXPECT_EQ(client.Receive(transport, buffer, sizeof buffer), c.LastResult);
  transport.Close();
  EXPECT_TRUE(server.Wait().HandshakeDone);
}

}  // namespace

TEST(TlsClient, PostHandshakeMessagesNeverEndTheBody) {
  const BodyCase cases[] = {
      {"plain body, TLS 1.3", Between::Nothing, Ending::CloseNotify, TLS1_3_VERSION, 0},
      {"session ticket", Between::SessionTicket, Ending::CloseNotify, TLS1_3_VERSION, 0},
      {"key update", Between::KeyUpdate, Ending::CloseNotify, TLS1_3_VERSION, 0},
      {"plain body, TLS 1.2", Between::Nothing, Ending::CloseNotify, TLS1_2_VERSION, 0},
      {"renegotiation", Between::Renegotiation, Ending::CloseNotify, TLS1_2_VERSION, 0},
      {"renegotiation, plain close", Between::Renegotiation, Ending::PlainClose, TLS1_2_VERSION, 0},
  };
  for (const BodyCase& c : cases) RunBodyCase(c);
}

TEST(TlsClient, EndsTheStreamByHowTheServerEndedIt) {
  const BodyCase cases[] = {
      {"close-notify", Between::Nothing, Ending::CloseNotify, TLS1_3_VERSION, 0},
      {"plain close between records", Between::Nothing, Ending::PlainClose, TLS1_3_VERSION, 0},
      {"plain close, TLS 1.2", Between::Nothing, Ending::PlainClose, TLS1_2_VERSION, 0},
      {"close inside a record", Between::Nothing, Ending::CutRecord, TLS1_3_VERSION, -1},
      {"close inside a record, TLS 1.2", Between::Nothing, Ending::CutRecord, TLS1_2_VERSION, -1},
      {"damaged record", Between::Nothing, Ending::DamagedRecord, TLS1_3_VERSION, -1},
      {"damaged record, TLS 1.2", Between::Nothing, Ending::DamagedRecord, TLS1_2_VERSION, -1},
  };
  for (const BodyCase& c : cases) RunBodyCase(c);
}

// A client certificate goes only to a verified server, and only when the
// server accepts its issuer.
TEST(TlsClient, SendsTheClientCertificateOnlyToAVerifiedServer) {
  const CTestCa& ca = GetTestCa();
  // The test client certificate's subject, in the form in which the server reports it.
  const std::string client = "/O=netcrane tests/CN=netcrane test client";
  // In the last three rows a certificate is configured and the server names its issuer, so an
  // empty Received can only come from the client refusing the server. In the second row the client
  // withholds its certificate, and the handshake still succeeds because the server does not
  // require one.
  const struct {
    const char* Name;
    const CTestCertificate* Identity;
    bool Configured;
    std::string IssuerList;  // the issuers the server names
    bool Required;
    bool Accepted;         // by both sides
    bool ServerRefuses;    // the client's side may complete first (TLS 1.3)
    std::string Received;  // the certificate the server got
  } cases[] = {
      {"issuer accepted", &ca.Localhost, true, ca.CaFile, true, true, false, client},
      {"issuer not accepted", &ca.Localhost, true, ca.UnknownCaFile, false, true, false, ""},
      {"none configured", &ca.Localhost, false, ca.CaFile, false, true, false, ""},
      {"none configured, required", &ca.Localhost, false, ca.CaFile, true, false, true, ""},
      {"server from an unknown root", &ca.Unknown, true, ca.CaFile, false, false, false, ""},
      {"expired server", &ca.Expired, true, ca.CaFile, false, false, false, ""},
      {"server for another host", &ca.OtherHost, true, ca.CaFile, false, false, false, ""},
  };
  CTlsSettings settings = TestSettings();
  settings.ClientCertificateFile = ca.Client.CertFile;
  settings.ClientKeyFile = ca.Client.KeyFile;
  // Both contexts are built once and shared by the sessions of the 7 rows under 2 versions.
  const auto withCertificate = MakeContext(settings);
  const auto without = MakeContext(TestSettings());
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " version " + std::to_string(version));
      CTlsTestServerOptions options;
      options.Identity = *c.Identity;
      options.MaxVersion = version;
      options.ClientCaFile = ca.CaFile;
      options.ClientCaListFile = c.IssuerList;
      options.RequireClientCertificate = c.Required;
      CTlsTestServer server(options);
      CLoopbackTransport transport(server.Port());
      CTlsClient tls(c.Configured ? withCertificate : without);
      const bool accepted = tls.Handshake(transport, "localhost");
      // When the server refuses, the client's own verdict depends on the protocol version and is
      // left unchecked; the server's report below still has to say that the handshake failed.
      if (!c.ServerRefuses) {
        EXPECT_EQ(accepted, c.Accepted) << tls.LastError();
      }
      if (accepted) {
        // Let the server finish its side before the connection closes.
        BYTE byte;
        // Both results are ignored because these calls may fail in the row where the server
        // refuses.
        SendText(tls, transport, kRequest);
        tls.Receive(transport, &byte, 1);
      }
      transport.Close();
      const CTlsTestServerReport& report = server.Wait();
      EXPECT_EQ(report.HandshakeDone, c.Accepted);
      EXPECT_EQ(report.ClientCertificate, c.Received);
    }
  }
}

TEST(TlsClientContext, RefusesSettingsItCannotUse) {
  const CTestCa& ca = GetTestCa();
  // An empty Key means that the key is looked for in the certificate file, so "certificate without
  // its key" fails because that file holds none. A key without a certificate is refused too, not
  // ignored.
  const struct {
    const char* Name;
    std::string CaFile;
    std::string Certificate;
    std::string Key;
    bool Usable;
  } cases[] = {
      {"CA file only", ca.CaFile, "", "", true},
      {"certificate and key", ca.CaFile, ca.Client.CertFile, ca.Client.KeyFile, true},
      {"missing CA file", ca.Folder + "/absent.pem", "", "", false},
      {"CA file holding a key", ca.Client.KeyFile, "", "", false},
      {"missing certificate", ca.CaFile, ca.Folder + "/absent.pem", ca.Client.KeyFile, false},
      {"certificate without its key", ca.CaFile, ca.Client.CertFile, "", false},
      {"key of another certificate", ca.CaFile, ca.Client.CertFile, ca.Localhost.KeyFile, false},
      {"encrypted key", ca.CaFile, ca.Client.CertFile, ca.EncryptedClientKey, false},
      {"key without certificate", ca.CaFile, "", ca.Client.KeyFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    CTlsSettings settings;
    settings.UseSystemStore = false;
    settings.CaFile = c.CaFile;
    settings.ClientCertificateFile = c.Certificate;
    settings.ClientKeyFile = c.Key;
    std::string error;
    EXPECT_EQ(CTlsClientContext::Create(settings, &error) != nullptr, c.Usable) << error;
    // The reason has to be filled in exactly when no context is returned.
    EXPECT_EQ(error.empty(), c.Usable) << error;
  }
}

// Waking the job's descriptor from another thread ends a handshake or a read
// that waits on a silent server, and every later one.
TEST(TlsClient, WakingTheJobEndsAWaitingHandshakeOrRead) {
  for (const bool inHandshake : {true, false}) {
    SCOPED_TRACE(inHandshake ? "handshake" : "read");
    CTestLatch silent;
    CTestLatch release;
    CTlsTestServerOptions options;
    options.Identity = GetTestCa().Localhost;
    // For the handshake case the server takes the connection but does not speak TLS, so the
    // client's first message stays unanswered.
    options.SpeakTls = !inHandshake;
    CTlsTestServer server(options, [&](CTlsTestConnection&) {
      silent.Set();
      release.Wait();
    });
    CLoopbackTransport transport(server.Port());
    CTlsClient client(MakeContext(TestSettings()));
    if (!inHandshake) {
      ASSERT_TRUE(client.Handshake(transport, "localhost")) << client.LastError();
    }
    // The wake may come just before the client starts to wait or during the wait; the expected
    // results are the same, because a wake is not used up by the call it ends.
    std::thread waker([&] {
      silent.Wait();
      transport.Cancel();
    });
    BYTE byte;
    if (inHandshake)
      EXPECT_FALSE(client.Handshake(transport, "localhost"));
    else
      EXPECT_EQ(client.Receive(transport, &byte, 1), -1);
    waker.join();
    // The client answers a cancelled wait and a broken connection alike, so the socket's own
    // result is needed to tell that the wake was the cause.
    EXPECT_EQ(transport.LastResult(), SocketResult::Cancelled);
    // No second wake is sent, so this call would hang if the first one had been consumed.
    EXPECT_EQ(client.Receive(transport, &byte, 1), -1);
    // The handler is blocked on this latch, so it has to be released before waiting for the server
    // to finish.
    release.Set();
    transport.Close();
    server.Wait();
  }
}
