// The TLS side of an HTTPS fetch job: the process's shared client
// configuration and the per-job session over the job's connected socket
// (directly to the server, or inside a proxy tunnel).
//
// The session verifies the server during the handshake (chain against the
// system store and the configured CA file, host name or address), speaks TLS
// 1.2 or later only and never retries with an older protocol: a failed
// handshake is the end of the job, and nothing has been sent by then.
#pragma once

#include "foundation/bytestring.h"
#include "platform/socket.h"
#include "platform/tls.h"
#include "platform/types.h"

#include <memory>
#include <mutex>
#include <string>

// The client configuration every session starts from: built from the
// settings at start-up, read by the workers.
class CTlsCredentials {
 public:
  // Replaces the configuration. FALSE, with the reason in error, when a
  // configured file cannot be used; the previous configuration then stays.
  BOOL Configure(const CTlsSettings& settings, std::string* error = nullptr);
  // The configuration for a new session: the last one configured, or the
  // system store alone when none was. Null only when not even that could
  // be set up.
  std::shared_ptr<const CTlsClientContext> Get() const;

 private:
  mutable std::mutex m_Mutex;
  mutable std::shared_ptr<const CTlsClientContext> m_Context;
};

// The one configuration of the process.
extern CTlsCredentials g_TlsCredentials;

// One job's TLS session; used by the job's worker only.
class CTlsSession {
 public:
  explicit CTlsSession(const CTlsCredentials& credentials = g_TlsCredentials);

  // The client handshake on the connected socket with host as the name to
  // verify (and to send as SNI when it is not an address). TRUE when the
  // handshake completed with a verified server.
  BOOL StartHandshake(CSocket& socket, const CWakeDescriptor& wake, const CByteString& host);
  // TRUE when the server's certificate chain was verified and the
  // certificate is valid for server use and for host.
  BOOL CheckServerCertificate(const CByteString& host) const;
  // The TLS records that carry the text; empty on failure (or for an empty
  // text).
  CByteString Encrypt(const CByteString& text);
  // Waits for the next decrypted bytes and appends them to out: their
  // count, 0 at the orderly end (close-notify, or the connection closed
  // between records), -1 on a failure, a damaged or cut record, or when the
  // job was woken or the deadline passed (the socket's LastResult() says
  // which). Renegotiation and other handshake messages in between are
  // handled here and never answer 0.
  long Receive(CSocket& socket, const CWakeDescriptor& wake, CByteString& out,
               CDeadline deadline = NoDeadline);
  // Sends the close-notify alert.
  BOOL Shutdown(CSocket& socket, const CWakeDescriptor& wake);

  // For logs: why the last step failed.
  const std::string& LastError() const { return m_Client.LastError(); }
  long CertificateError() const { return m_Client.CertificateError(); }

 private:
  CTlsClient m_Client;
};

// The TLS set-up of a job's request step, on its connected socket: makes the
// session when the job has none (the job then owns it), runs the handshake and
// checks the server's certificate for host. Answers 0 when the request may be
// sent, 814 when no session could be made, 815 when the handshake failed or
// the certificate was not accepted.
WORD SetUpTlsSession(CTlsSession*& session, BOOL& owns, CSocket& socket, const CWakeDescriptor& wake,
                     const CByteString& host);
