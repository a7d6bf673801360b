// A TLS server for tests: listens on 127.0.0.1 (a free port), accepts one
// connection on a thread of its own, runs the handshake with the given
// identity and then a script that plays the server's side of a test.
#pragma once

#include "tests/support/test_ca.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

typedef struct ssl_st SSL;

// A one-shot signal between a test and a server script.
class CTestLatch {
 public:
  void Set();
  void Wait();

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_Set = false;
};

struct CTlsTestServerOptions {
  CTestCertificate Identity;
  int MinVersion = 0;  // TLS1_2_VERSION and the like; 0 for the library's
  int MaxVersion = 0;
  int SecurityLevel = -1;  // -1 for the library's; 0 lets old protocols through
  // When set: ask for a client certificate and verify it against this root.
  std::string ClientCaFile;
  // The issuers named in the request; empty: ClientCaFile's root.
  std::string ClientCaListFile;
  bool RequireClientCertificate = false;
  // False: accept the connection but never start TLS (a silent peer); the
  // script still runs, with only WriteRaw usable.
  bool SpeakTls = true;
};

// What the server saw of its connection.
struct CTlsTestServerReport {
  bool Accepted = false;
  bool HandshakeDone = false;
  std::string ServerName;         // the SNI the client sent, empty for none
  std::string ClientCertificate;  // subject of the client's certificate, empty for none
  std::string Protocol;
  std::string Received;  // application bytes the script read
};

// The server's side of the connection, for scripts.
class CTlsTestConnection {
 public:
  CTlsTestConnection(SSL* ssl, int fd, CTlsTestServerReport& report)
      : m_Ssl(ssl), m_Fd(fd), m_Report(report) {}

  // Reads application bytes until what was read ends with end (or the
  // connection ends); the bytes also go to the report. False at an early end.
  bool ReadUntil(std::string_view end);
  bool Write(std::string_view text);
  // Bytes straight onto the connection, beside the TLS records.
  bool WriteRaw(std::string_view bytes);
  // Starts a renegotiation and returns once the client has completed it
  // (TLS 1.2).
  bool Renegotiate();
  // TLS 1.3 post-handshake messages, sent at once.
  bool SendSessionTicket();
  bool UpdateKeys();
  // The close-notify alert.
  bool CloseNotify();

 private:
  SSL* m_Ssl;
  int m_Fd;
  CTlsTestServerReport& m_Report;
};

class CTlsTestServer {
 public:
  using Script = std::function<void(CTlsTestConnection&)>;

  explicit CTlsTestServer(CTlsTestServerOptions options, Script script = {});
  ~CTlsTestServer();
  CTlsTestServer(const CTlsTestServer&) = delete;
  CTlsTestServer& operator=(const CTlsTestServer&) = delete;

  int Port() const { return m_Port; }
  // Waits until the connection's script is over and the connection closed:
  // the client must have closed its end first.
  const CTlsTestServerReport& Wait();

 private:
  void Serve();

  CTlsTestServerOptions m_Options;
  Script m_Script;
  CTlsTestServerReport m_Report;
  int m_Listener = -1;
  int m_Port = 0;
  std::mutex m_Mutex;
  int m_Connection = -1;   // guarded by m_Mutex
  bool m_Closing = false;  // guarded by m_Mutex
  std::thread m_Thread;
};
