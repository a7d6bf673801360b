/*
 * Plays the server side of a single TLS or plain connection on a background thread. The
 * constructor listens and starts Serve, which accepts, performs the handshake, runs the script on
 * a CTlsTestConnection and closes. Serve and the script fill m_Report without a lock, so it is to
 * be read through Wait, which joins the thread first. The server's mutex covers just the
 * connection descriptor and the closing flag, which let the destructor interrupt a blocked thread.
 */
#include "tests/support/tls_test_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

void CTestLatch::Set() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // The flag is never cleared, so a Wait that starts after Set returns at once.
  m_Set = true;
  m_Changed.notify_all();
}

void CTestLatch::Wait() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_Changed.wait(lock, [this] { return m_Set; });
}

bool CTlsTestConnection::ReadUntil(std::string_view end) {
  std::string seen;
  char buffer[4096];
  // Only bytes read by this call are compared, and only at their very end: if one read brings the
  // mark plus further bytes, reading goes on. An empty mark succeeds without a read.
  while (seen.size() < end.size() || seen.compare(seen.size() - end.size(), end.size(), end) != 0) {
    const int count = SSL_read(m_Ssl, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(count));
    m_Report.Received.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

bool CTlsTestConnection::Write(std::string_view text) {
  std::size_t written = 0;
  return text.empty() ||
         (SSL_write_ex(m_Ssl, text.data(), text.size(), &written) == 1 && written == text.size());
}

bool CTlsTestConnection::WriteRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    // Goes around m_Ssl, so it also works when the connection was made without TLS and that
    // pointer is null.
    const ssize_t count = send(m_Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

bool CTlsTestConnection::Renegotiate() {
  if (SSL_renegotiate(m_Ssl) != 1 || SSL_do_handshake(m_Ssl) != 1) return false;
  // The request is out; the client's new handshake is taken in by reads.
  const int flags = fcntl(m_Fd, F_GETFL);
  // On a blocking socket, SSL_read could finish the handshake and then hang waiting for
  // application data. Non-blocking reads return, so the loop can check whether the renegotiation
  // is still pending.
  fcntl(m_Fd, F_SETFL, flags | O_NONBLOCK);
  bool done = true;
  while (SSL_renegotiate_pending(m_Ssl)) {
    char byte;
    const int result = SSL_read(m_Ssl, &byte, 1);
    if (result > 0) {
      // Application data may arrive in the middle of the renegotiation; it is kept in the report.
      m_Report.Received += byte;
      continue;
    }
    const int error = SSL_get_error(m_Ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      done = false;
      break;
    }
    // The last read may have completed the handshake, and polling then could wait forever for a
    // client with nothing more to send.
    if (!SSL_renegotiate_pending(m_Ssl)) break;
    pollfd wait{m_Fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    poll(&wait, 1, -1);
  }
  // Restored on success and failure alike, because the other methods count on blocking calls.
  fcntl(m_Fd, F_SETFL, flags);
  return done;
}

bool CTlsTestConnection::SendSessionTicket() {
  // The first call only queues the ticket; SSL_do_handshake sends it.
  return SSL_new_session_ticket(m_Ssl) == 1 && SSL_do_handshake(m_Ssl) == 1;
}

bool CTlsTestConnection::UpdateKeys() {
  // SSL_KEY_UPDATE_REQUESTED asks the client to change its sending keys too.
  return SSL_key_update(m_Ssl, SSL_KEY_UPDATE_REQUESTED) == 1 && SSL_do_handshake(m_Ssl) == 1;
}

// SSL_shutdown returns 0 when the alert is sent but the client's own hasn't arrived, which counts
// as success here.
bool CTlsTestConnection::CloseNotify() { return SSL_shutdown(m_Ssl) >= 0; }

CTlsTestServer::CTlsTestServer(CTlsTestServerOptions options, Script script)
    : m_Options(std::move(options)), m_Script(std::move(script)) {
  // A client that goes away must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  m_Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(m_Listener, 4) != 0 ||
      getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("TLS test server: cannot listen on 127.0.0.1");
  m_Port = ntohs(address.sin_port);
  // Started last, since Serve uses the listener, the options and the script at once.
  m_Thread = std::thread([this] { Serve(); });
}

CTlsTestServer::~CTlsTestServer() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Closing = true;
    // Shutting the sockets down wakes a thread blocked in accept or read. Doing it under the lock
    // means the descriptor is still open, as Serve resets m_Connection before closing it.
    if (m_Connection >= 0) shutdown(m_Connection, SHUT_RDWR);
    shutdown(m_Listener, SHUT_RDWR);
  }
  if (m_Thread.joinable()) m_Thread.join();
  close(m_Listener);
}

const CTlsTestServerReport& CTlsTestServer::Wait() {
  // After the first call the thread is no longer joinable, so further calls just return the
  // report.
  if (m_Thread.joinable()) m_Thread.join();
  return m_Report;
}

namespace {

// The end of a connection: the server's half closes first, then whatever the
// client still sends is read and dropped until it closes, so unread bytes
// never turn the close into a reset.
void EndConnection(int fd) {
  shutdown(fd, SHUT_WR);
  char buffer[4096];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

void CTlsTestServer::Serve() {
  const int fd = accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Covers a client accepted just as the destructor ran, before m_Connection could tell it which
    // socket to shut down.
    if (m_Closing) {
      close(fd);
      return;
    }
    m_Connection = fd;
  }
  m_Report.Accepted = true;

  if (m_Options.SpeakTls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // Set before the certificate is loaded, because OpenSSL applies the security level to
    // certificates as well.
    if (m_Options.SecurityLevel >= 0) SSL_CTX_set_security_level(context, m_Options.SecurityLevel);
    if (m_Options.MinVersion) SSL_CTX_set_min_proto_version(context, m_Options.MinVersion);
    if (m_Options.MaxVersion) SSL_CTX_set_max_proto_version(context, m_Options.MaxVersion);
    // Turns off automatic TLS 1.3 tickets, leaving it to the script to send one with
    // SendSessionTicket.
    SSL_CTX_set_num_tickets(context, 0);
    SSL_CTX_use_certificate_chain_file(context, m_Options.Identity.CertFile.c_str());
    SSL_CTX_use_PrivateKey_file(context, m_Options.Identity.KeyFile.c_str(), SSL_FILETYPE_PEM);
    if (!m_Options.ClientCaFile.empty()) {
      SSL_CTX_load_verify_file(context, m_Options.ClientCaFile.c_str());
      const std::string& list =
          m_Options.ClientCaListFile.empty() ? m_Options.ClientCaFile : m_Options.ClientCaListFile;
      SSL_CTX_set_client_CA_list(context, SSL_load_client_CA_file(list.c_str()));
      SSL_CTX_set_verify(
          context,
          SSL_VERIFY_PEER | (m_Options.RequireClientCertificate ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
          nullptr);
    }
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    m_Report.HandshakeDone = SSL_accept(ssl) == 1;
    // The name and peer certificate are read even after a failed handshake, so the report can show
    // how far it got.
    if (const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name)) m_Report.ServerName = name;
    if (const X509* peer = SSL_get0_peer_certificate(ssl)) {
      char subject[256];
      X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
      m_Report.ClientCertificate = subject;
    }
    if (m_Report.HandshakeDone) {
      m_Report.Protocol = SSL_get_version(ssl);
      if (m_Script) {
        CTlsTestConnection connection(ssl, fd, m_Report);
        m_Script(connection);
      }
    }
    // SSL_set_fd doesn't hand over the descriptor, so it is still open for EndConnection.
    SSL_free(ssl);
    SSL_CTX_free(context);
    ERR_clear_error();
  } else if (m_Script) {
    CTlsTestConnection connection(nullptr, fd, m_Report);
    m_Script(connection);
  }
  // Runs while m_Connection is still set, so the destructor can cut short the wait for a client
  // that doesn't close.
  EndConnection(fd);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Connection = -1;
  }
  close(fd);
}
