// Client TLS over a connection the caller already holds (a socket, or a tunnel
// through a proxy), built on OpenSSL 3.
//
// The library never touches the socket itself: records go in and out through
// memory buffers and every wait happens in the caller's transport, so a job's
// wake descriptor cancels a handshake or a read as promptly as a plain read.
//
// What a session always enforces, whatever the caller does:
// - TLS 1.2 or later; there is no way to ask for an older protocol.
// - The peer's chain is verified during the handshake against the system's
//   CA store and the configured CA file, for server use, and its certificate
//   must name the host (DNS name) or the address (IP literal) asked for; a
//   failed check fails the handshake before any application byte is sent.
// - A client certificate is only ever taken from the configured files, and
//   only sent to a server whose own certificate has already been verified.
#pragma once

#include "platform/socket.h"
#include "platform/types.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Where a client's trust and identity come from.
struct CTlsSettings {
  // Extra trusted roots (PEM), on top of the system store; empty for none.
  std::string CaFile;
  // Also trust the system's CA store. Tests turn it off to prove that only
  // their own root decides.
  bool UseSystemStore = true;
  // PEM file with the client certificate first and then its chain; empty for
  // none.
  std::string ClientCertificateFile;
  // PEM private key of the client certificate; empty: read from the
  // certificate file. An encrypted key is refused (nothing may prompt).
  std::string ClientKeyFile;
};

// The connection under a session. Both calls wait as long as they must and
// return at once when the caller's job is cancelled.
class CTlsTransport {
 public:
  virtual ~CTlsTransport() = default;
  // Sends every byte; false on a failed connection or a cancelled wait.
  virtual bool SendAll(const BYTE* data, std::size_t size) = 0;
  // Receives at most size bytes: the count, 0 at the end of the stream,
  // -1 on failure or cancellation.
  virtual long ReceiveSome(BYTE* data, std::size_t size) = 0;
};

// A job's connected socket as the transport: every wait also ends when the
// job's wake descriptor is woken or the deadline passes (the socket's
// LastResult() then says which).
class CTlsSocketTransport : public CTlsTransport {
 public:
  CTlsSocketTransport(CSocket& socket, const CWakeDescriptor& wake, CDeadline deadline = NoDeadline)
      : m_Socket(socket), m_Wake(wake), m_Deadline(deadline) {}
  bool SendAll(const BYTE* data, std::size_t size) override {
    return m_Socket.SendAll(data, size, m_Wake, m_Deadline) == size;
  }
  long ReceiveSome(BYTE* data, std::size_t size) override {
    return m_Socket.Receive(data, size, m_Wake, m_Deadline);
  }

 private:
  CSocket& m_Socket;
  const CWakeDescriptor& m_Wake;
  CDeadline m_Deadline;
};

// The shared client configuration: trusted roots, protocol floor and the
// optional client identity. Built once, then used by any number of sessions
// on any threads.
class CTlsClientContext {
 public:
  // Loads the settings' files; nullptr with a reason in error when one of
  // them cannot be used.
  static std::shared_ptr<const CTlsClientContext> Create(const CTlsSettings& settings,
                                                         std::string* error = nullptr);
  ~CTlsClientContext();
  CTlsClientContext(const CTlsClientContext&) = delete;
  CTlsClientContext& operator=(const CTlsClientContext&) = delete;

 private:
  friend class CTlsClient;
  struct Impl;
  explicit CTlsClientContext(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_Impl;
};

// One client session over one connection, used by one thread at a time.
class CTlsClient {
 public:
  explicit CTlsClient(std::shared_ptr<const CTlsClientContext> context);
  ~CTlsClient();
  CTlsClient(const CTlsClient&) = delete;
  CTlsClient& operator=(const CTlsClient&) = delete;

  // Runs the client handshake. host is a DNS name (sent as SNI and checked
  // against the certificate's names) or an IP literal, IPv6 with or without
  // brackets (checked against its addresses; no SNI). TRUE once the session
  // is established with a verified peer. Only the first call on a session
  // does anything.
  bool Handshake(CTlsTransport& transport, std::string_view host);

  // After a handshake: the peer presented a certificate, its chain was
  // verified and it is valid for host.
  bool IsPeerVerified(std::string_view host) const;

  // Encrypts plain bytes into the records that carry them, appended to
  // records. False on failure or before the handshake.
  bool Encrypt(const BYTE* data, std::size_t size, std::string& records);
  // Encrypt, then send the records.
  bool Send(CTlsTransport& transport, const BYTE* data, std::size_t size);

  // Waits for application bytes and decrypts at most size of them into data.
  // Handshake and post-handshake messages in between (renegotiation, session
  // tickets, key updates) are handled and never end the stream. Answers the
  // count (at least 1), 0 at the orderly end (the peer's close-notify, or
  // the connection closed between records), -1 on failure, cancellation, a
  // damaged record or a connection closed inside a record.
  long Receive(CTlsTransport& transport, BYTE* data, std::size_t size);

  // Sends the close-notify alert; does not wait for the peer's.
  bool Shutdown(CTlsTransport& transport);

  // What the last failure was, for logs: the certificate problem or the
  // library's reason. Empty when nothing failed.
  const std::string& LastError() const { return m_LastError; }
  // The chain check's result: the library's verification error
  // (X509_V_ERR_*) when a chain was refused, also after the handshake
  // failed because of it; 0 otherwise.
  long CertificateError() const;
  // The protocol in use, such as "TLSv1.3"; empty before the handshake.
  std::string Protocol() const;

 private:
  bool Fail(const char* what);
  bool Flush(CTlsTransport& transport);
  long Fill(CTlsTransport& transport);

  struct Impl;
  std::unique_ptr<Impl> m_Impl;
  std::string m_LastError;
};

// TRUE when host is an IPv4 or IPv6 literal (IPv6 optionally in brackets).
bool IsIpLiteral(std::string_view host);
