/*
 * Runs the client side of TLS with OpenSSL over a transport that the caller supplies, so the
 * library itself touches no socket. A shared context, built from the settings, holds the
 * verification rules and the optional client identity, and each session keeps a reference to it.
 * Records pass through two memory BIOs: received bytes are written to In for the library to read,
 * and what it produces collects in Out until it is handed on. Handshake comes first and runs once
 * per session; until it succeeds, sending, receiving and shutting down are refused. Failures of
 * the session are worded and recorded in Fail, which also marks it broken.
 */
#include "platform/tls.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

// Largest read handed to the transport at once; a TLS record is at most
// 16 KiB plus a little, so this takes several records per call.
constexpr std::size_t kReadBuffer = 65536;

// The library's error queue as one line, emptied.
std::string TakeLibraryErrors() {
  std::string text;
  unsigned long code;
  // Each call removes the oldest entry, so the loop leaves the queue empty and the text reads
  // oldest first, as in "first; second".
  while ((code = ERR_get_error()) != 0) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    if (!text.empty()) text += "; ";
    text += line;
  }
  return text;
}

// Refuses every pass phrase request, so an encrypted key fails instead of
// prompting on a terminal.
int NoPassPhrase(char*, int, int, void*) { return 0; }

// Lets the early returns in LoadClientIdentity close their files.
struct BioCloser {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioCloser>;

// A host as the checks want it: IPv6 brackets removed. Empty when the text
// cannot name a host at all (control bytes, blanks, NUL), so nothing is
// checked against a silently shortened name.
std::string NormaliseHost(std::string_view host) {
  // "[::1]" has five characters, and the three from index 1 leave "::1". The size test comes first
  // because front() and back() need a non-empty view, and a lone "[" must not count as a pair.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  for (char c : host) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the blank test
    // below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return {};
  }
  return std::string(host);
}

}  // namespace

bool IsIpLiteral(std::string_view host) {
  // inet_pton needs a terminated string, which a view does not promise, so the normalised copy is
  // what gets parsed. "[::1]" and "::1" therefore give the same answer.
  const std::string text = NormaliseHost(host);
  if (text.empty()) return false;
  // Large enough for an IPv6 address; only whether the parse succeeds matters, the bytes are
  // dropped.
  unsigned char address[16];
  return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// ---------------------------------------------------------------------------

struct CTlsClientContext::Impl {
  SSL_CTX* Context = nullptr;
  X509* ClientCertificate = nullptr;
  EVP_PKEY* ClientKey = nullptr;
  // The certificates that follow the first one in the client certificate file, in file order.
  STACK_OF(X509) * ClientChain = nullptr;

  // All four calls accept null, so an identity that was only partly loaded is released correctly
  // too.
  ~Impl() {
    SSL_CTX_free(Context);
    X509_free(ClientCertificate);
    EVP_PKEY_free(ClientKey);
    sk_X509_pop_free(ClientChain, X509_free);
  }

  bool LoadClientIdentity(const CTlsSettings& settings, std::string& error);
  bool IssuerAccepted(const STACK_OF(X509_NAME) * names) const;
  static int ChooseClientCertificate(SSL* ssl, void* arg);
};

// Stores each object in its member as soon as it is read, so the destructor frees it whichever
// return or exception ends the load.
bool CTlsClientContext::Impl::LoadClientIdentity(const CTlsSettings& settings, std::string& error) {
  BioPtr certificates(BIO_new_file(settings.ClientCertificateFile.c_str(), "r"));
  if (!certificates) {
    error = "cannot read the client certificate file " + settings.ClientCertificateFile;
    return false;
  }
  ClientCertificate = PEM_read_bio_X509(certificates.get(), nullptr, NoPassPhrase, nullptr);
  if (!ClientCertificate) {
    error = "no certificate in " + settings.ClientCertificateFile;
    return false;
  }
  ClientChain = sk_X509_new_null();
  if (!ClientChain) throw std::bad_alloc();
  // Continues in the same BIO, just after the client's own certificate.
  while (X509* next = PEM_read_bio_X509(certificates.get(), nullptr, NoPassPhrase, nullptr)) {
    // The stack owns a certificate only once the push succeeds; until then it must be freed here.
    if (!sk_X509_push(ClientChain, next)) {
      X509_free(next);
      throw std::bad_alloc();
    }
  }
  // Left in the queue, it would be added to the message of a later, unrelated failure.
  ERR_clear_error();  // the end of the file reads as an error

  // Without a key file, the certificate file is opened a second time and read from its start, so
  // the key may stand before or after the certificates.
  const std::string& keyFile =
      settings.ClientKeyFile.empty() ? settings.ClientCertificateFile : settings.ClientKeyFile;
  BioPtr key(BIO_new_file(keyFile.c_str(), "r"));
  if (key) ClientKey = PEM_read_bio_PrivateKey(key.get(), nullptr, NoPassPhrase, nullptr);
  if (!ClientKey) {
    error = "no usable private key in " + keyFile + " (an encrypted key is not accepted)";
    return false;
  }
  // Finds a mismatched pair while the context is being set up rather than in the middle of a
  // handshake.
  if (X509_check_private_key(ClientCertificate, ClientKey) != 1) {
    error = "the private key in " + keyFile + " does not belong to the client certificate";
    return false;
  }
  return true;
}

// A server that names the issuers it accepts only gets a certificate one of
// them issued (somewhere in the chain); one that names none gets it anyway.
bool CTlsClientContext::Impl::IssuerAccepted(const STACK_OF(X509_NAME) * names) const {
  if (!names || sk_X509_NAME_num(names) == 0) return true;
  auto issued = [names](X509* certificate) {
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    for (int i = 0; i < sk_X509_NAME_num(names); ++i) {
      if (X509_NAME_cmp(sk_X509_NAME_value(names, i), issuer) == 0) return true;
    }
    return false;
  };
  if (issued(ClientCertificate)) return true;
  // If A issued B and B issued the client's certificate, a server that names only A is matched
  // here through B, provided B is in the file.
  for (int i = 0; i < sk_X509_num(ClientChain); ++i) {
    if (issued(sk_X509_value(ClientChain, i))) return true;
  }
  return false;
}

// Runs when a server asks for a client certificate, which the library does
// only after it processed (and, with peer verification on, verified) the
// server's certificate. The check is repeated here so the certificate can
// never go to a peer that has not been verified.
int CTlsClientContext::Impl::ChooseClientCertificate(SSL* ssl, void* arg) {
  // Returning 1 lets the handshake go on, with no certificate sent if none was set; returning 0
  // aborts it.
  const auto* self = static_cast<const Impl*>(arg);
  SSL_certs_clear(ssl);
  if (!self->ClientCertificate) return 1;
  if (!SSL_get0_peer_certificate(ssl) || SSL_get_verify_result(ssl) != X509_V_OK) return 1;
  if (!self->IssuerAccepted(SSL_get0_peer_CA_list(ssl))) return 1;
  // The library takes its own references, so the context keeps ownership and can serve further
  // sessions. The final 1 allows replacing what the session already has set.
  return SSL_use_cert_and_key(ssl, self->ClientCertificate, self->ClientKey, self->ClientChain, 1) == 1 ? 1
                                                                                                        : 0;
}

CTlsClientContext::CTlsClientContext(std::unique_ptr<Impl> impl) : m_Impl(std::move(impl)) {}

// Defined here because destroying the Impl needs its complete type.
CTlsClientContext::~CTlsClientContext() = default;

std::shared_ptr<const CTlsClientContext> CTlsClientContext::Create(const CTlsSettings& settings,
                                                                   std::string* error) {
  std::string reason;
  // Appends the library's reasons to the message and returns null. The queue is emptied even when
  // the caller passed no place for the error.
  auto fail = [&](std::string why) -> std::shared_ptr<const CTlsClientContext> {
    const std::string library = TakeLibraryErrors();
    if (!library.empty()) why += " (" + library + ")";
    if (error) *error = std::move(why);
    return nullptr;
  };
  // The queue belongs to the thread and may hold entries from earlier work, which fail would
  // otherwise report as the cause.
  ERR_clear_error();
  auto impl = std::make_unique<Impl>();
  impl->Context = SSL_CTX_new(TLS_client_method());
  if (!impl->Context) return fail("cannot create a TLS context");
  SSL_CTX* context = impl->Context;
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return fail("cannot require TLS 1.2");
  SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  // With peer verification on, a client's handshake fails when the server's chain does not verify;
  // the null callback leaves that verdict unchanged.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);

  // The two sources add up: with both set, a chain may end in either.
  if (settings.UseSystemStore && SSL_CTX_set_default_verify_paths(context) != 1)
    return fail("cannot use the system's CA store");
  if (!settings.CaFile.empty() && SSL_CTX_load_verify_file(context, settings.CaFile.c_str()) != 1)
    return fail("cannot load the CA file " + settings.CaFile);

  if (!settings.ClientCertificateFile.empty()) {
    if (!impl->LoadClientIdentity(settings, reason)) return fail(reason);
  } else if (!settings.ClientKeyFile.empty()) {
    return fail("a client key without a client certificate");
  }
  // The callback keeps a plain pointer to the Impl. Moving the unique_ptr below does not move the
  // object, and each session holds the context, so the pointer stays valid during handshakes.
  SSL_CTX_set_cert_cb(context, &Impl::ChooseClientCertificate, impl.get());
  return std::shared_ptr<const CTlsClientContext>(new CTlsClientContext(std::move(impl)));
}

// ---------------------------------------------------------------------------

struct CTlsClient::Impl {
  // Must outlive Ssl, whose certificate callback points into it; the destructor body frees Ssl
  // before this member is released.
  std::shared_ptr<const CTlsClientContext> Context;
  SSL* Ssl = nullptr;
  BIO* In = nullptr;   // records received, owned by Ssl
  BIO* Out = nullptr;  // records to send, owned by Ssl
  // Scratch space shared by Flush and Fill, sized by Handshake; neither keeps anything in it
  // between calls.
  std::vector<BYTE> Buffer;
  std::string Host;  // as checked during the handshake
  // Set by the first attempt and not cleared, so a failed handshake is not tried again.
  bool Started = false;
  bool Established = false;
  bool Ended = false;   // the stream ended in order
  bool Broken = false;  // a failure; the session is unusable

  ~Impl() { SSL_free(Ssl); }
};

// A null context is accepted here and reported by Handshake.
CTlsClient::CTlsClient(std::shared_ptr<const CTlsClientContext> context) : m_Impl(std::make_unique<Impl>()) {
  m_Impl->Context = std::move(context);
}

CTlsClient::~CTlsClient() = default;

// Returns false in every case, so callers can fail and return in one statement.
bool CTlsClient::Fail(const char* what) {
  std::string reason = what;
  if (m_Impl->Ssl) {
    const long verify = SSL_get_verify_result(m_Impl->Ssl);
    if (verify != X509_V_OK)
      reason += std::string(": certificate not accepted: ") + X509_verify_cert_error_string(verify);
  }
  // The library names a protocol refusal in its own terms; say what it means.
  const int code = ERR_GET_REASON(ERR_peek_error());
  if (code == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || code == SSL_R_UNSUPPORTED_PROTOCOL ||
      code == SSL_R_NO_PROTOCOLS_AVAILABLE)
    reason += ": the server does not speak TLS 1.2 or later";
  // Comes after the protocol test because it empties the queue, whose first entry that test peeks
  // at.
  const std::string library = TakeLibraryErrors();
  if (!library.empty()) reason += " (" + library + ")";
  m_LastError = std::move(reason);
  m_Impl->Broken = true;
  return false;
}

// Sends in pieces of at most the buffer's size: 150000 pending bytes go out as 65536, 65536 and
// 18928. It records no error itself.
bool CTlsClient::Flush(CTlsTransport& transport) {
  Impl& s = *m_Impl;
  while (BIO_ctrl_pending(s.Out) > 0) {
    const int count = BIO_read(s.Out, s.Buffer.data(), static_cast<int>(s.Buffer.size()));
    if (count <= 0) return false;
    if (!transport.SendAll(s.Buffer.data(), static_cast<std::size_t>(count))) return false;
  }
  return true;
}

// Makes one receive and passes on its result: positive for bytes, 0 for a close, negative for a
// failure. The bytes may be part of a record or several records; In keeps them until the library
// can use them.
long CTlsClient::Fill(CTlsTransport& transport) {
  Impl& s = *m_Impl;
  const long count = transport.ReceiveSome(s.Buffer.data(), s.Buffer.size());
  if (count > 0 && BIO_write(s.In, s.Buffer.data(), static_cast<int>(count)) != count) return -1;
  return count;
}

bool CTlsClient::Handshake(CTlsTransport& transport, std::string_view host) {
  Impl& s = *m_Impl;
  // A second call does no work and reports how the first one ended.
  if (s.Started) return s.Established;
  s.Started = true;
  ERR_clear_error();
  if (!s.Context) return Fail("no TLS configuration");
  s.Host = NormaliseHost(host);
  if (s.Host.empty()) return Fail("no usable host name to verify");

  s.Buffer.resize(kReadBuffer);
  s.Ssl = SSL_new(s.Context->m_Impl->Context);
  s.In = BIO_new(BIO_s_mem());
  s.Out = BIO_new(BIO_s_mem());
  // The session does not own the BIOs yet, so they are freed by hand; Ssl is left to the
  // destructor.
  if (!s.Ssl || !s.In || !s.Out) {
    BIO_free(s.In);
    BIO_free(s.Out);
    s.In = s.Out = nullptr;
    throw std::bad_alloc();
  }
  // From here on, freeing Ssl frees both BIOs.
  SSL_set_bio(s.Ssl, s.In, s.Out);
  SSL_set_connect_state(s.Ssl);

  if (IsIpLiteral(s.Host)) {
    // Addresses are checked against the certificate's IP entries and are
    // never sent as a server name.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(s.Ssl), s.Host.c_str()) != 1)
      return Fail("cannot check the address");
  } else {
    SSL_set_hostflags(s.Ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The first call tells the server which name is wanted, so it can choose its certificate; the
    // second makes verification compare the certificate with that name.
    if (SSL_set_tlsext_host_name(s.Ssl, s.Host.c_str()) != 1 || SSL_set1_host(s.Ssl, s.Host.c_str()) != 1)
      return Fail("cannot use the host name");
  }

  for (;;) {
    // SSL_get_error also looks at the queue, so a stale entry could turn a plain wait for data
    // into a failure.
    ERR_clear_error();
    const int result = SSL_do_handshake(s.Ssl);
    // Send what the step produced, also the alert of a failed handshake.
    const bool sent = Flush(transport);
    if (result == 1) {
      if (!sent) return Fail("the connection failed during the handshake");
      break;
    }
    // Checked before the send result, so a refused certificate is reported as such even if the
    // alert could not be sent. Out is in memory and grows, so waiting for input is the one reason
    // to go on.
    if (SSL_get_error(s.Ssl, result) != SSL_ERROR_WANT_READ) return Fail("handshake failed");
    if (!sent) return Fail("the connection failed during the handshake");
    const long count = Fill(transport);
    if (count == 0) return Fail("the server closed the connection during the handshake");
    if (count < 0) return Fail("the connection failed during the handshake");
  }
  // Set before the check because IsPeerVerified refuses a session that is not established; it is
  // taken back if the check fails.
  s.Established = true;
  if (!IsPeerVerified(s.Host)) {
    s.Established = false;
    return Fail("the server's certificate was not verified");
  }
  m_LastError.clear();
  return true;
}

// Compares the certificate with the host given in this call, which need not be the one used in the
// handshake.
bool CTlsClient::IsPeerVerified(std::string_view host) const {
  const Impl& s = *m_Impl;
  if (!s.Established || s.Broken) return false;
  const X509* peer = SSL_get0_peer_certificate(s.Ssl);
  if (!peer || SSL_get_verify_result(s.Ssl) != X509_V_OK) return false;
  const std::string name = NormaliseHost(host);
  if (name.empty()) return false;
  X509* certificate = const_cast<X509*>(peer);
  if (IsIpLiteral(name)) return X509_check_ip_asc(certificate, name.c_str(), 0) == 1;
  return X509_check_host(certificate, name.data(), name.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                         nullptr) == 1;
}

// Appends to records and keeps what is already there. With size 0 nothing is encrypted, but output
// still pending in Out is taken.
bool CTlsClient::Encrypt(const BYTE* data, std::size_t size, std::string& records) {
  Impl& s = *m_Impl;
  if (!s.Established || s.Broken) return false;
  ERR_clear_error();
  while (size > 0) {
    const std::size_t piece =
        size < static_cast<std::size_t>(INT_MAX) ? size : static_cast<std::size_t>(INT_MAX);
    std::size_t written = 0;
    if (SSL_write_ex(s.Ssl, data, piece, &written) != 1) return Fail("cannot encrypt");
    data += written;
    size -= written;
  }
  const std::size_t pending = BIO_ctrl_pending(s.Out);
  const std::size_t start = records.size();
  // With 10 bytes present and 100 pending, the string grows to 110 and the read starts at offset
  // 10; a failed read cuts it back to 10.
  records.resize(start + pending);
  if (pending > 0 &&
      BIO_read(s.Out, records.data() + start, static_cast<int>(pending)) != static_cast<int>(pending)) {
    records.resize(start);
    return Fail("cannot take the encrypted records");
  }
  return true;
}

// Encrypts everything before the transport is called, so the records of one call are held in
// memory together.
bool CTlsClient::Send(CTlsTransport& transport, const BYTE* data, std::size_t size) {
  std::string records;
  if (!Encrypt(data, size, records)) return false;
  if (!transport.SendAll(reinterpret_cast<const BYTE*>(records.data()), records.size()))
    return Fail("the connection failed while sending");
  return true;
}

long CTlsClient::Receive(CTlsTransport& transport, BYTE* data, std::size_t size) {
  Impl& s = *m_Impl;
  // Tested first, so calls after the end keep returning 0.
  if (s.Ended) return 0;
  // An empty buffer gives -1 because 0 would read as the end of the stream.
  if (!s.Established || s.Broken || size == 0) return -1;
  const std::size_t most =
      size < static_cast<std::size_t>(LONG_MAX) ? size : static_cast<std::size_t>(LONG_MAX);
  // Each round first asks the library for data it can already decrypt and turns to the transport
  // only when it needs more. Records without application data just lead to another round.
  for (;;) {
    ERR_clear_error();
    std::size_t count = 0;
    const int result = SSL_read_ex(s.Ssl, data, most, &count);
    // A renegotiation or a key update may have left an answer to send.
    if (!Flush(transport)) {
      Fail("the connection failed while answering the server");
      return -1;
    }
    if (result == 1 && count > 0) return static_cast<long>(count);
    switch (SSL_get_error(s.Ssl, result)) {
      case SSL_ERROR_ZERO_RETURN:
        s.Ended = true;
        return 0;
      case SSL_ERROR_WANT_READ:
        break;
      default:
        Fail("cannot decrypt");
        return -1;
    }
    const long received = Fill(transport);
    if (received < 0) {
      Fail("the connection failed while receiving");
      return -1;
    }
    if (received == 0) {
      // A close between records ends the stream like a close-notify; a
      // close inside one means bytes were lost.
      if (SSL_has_pending(s.Ssl) || BIO_ctrl_pending(s.In) > 0) {
        // The first test covers bytes the library has already taken in, the second those still
        // unread in In.
        Fail("the connection was closed inside a record");
        return -1;
      }
      s.Ended = true;
      return 0;
    }
  }
}

bool CTlsClient::Shutdown(CTlsTransport& transport) {
  Impl& s = *m_Impl;
  if (!s.Established || s.Broken) return false;
  ERR_clear_error();
  // A result of 0 means that the close-notify was produced but the peer's has not arrived. That is
  // enough here: the method sends its own and does not wait.
  if (SSL_shutdown(s.Ssl) < 0) return Fail("cannot close the session");
  return Flush(transport);
}

// Also gives X509_V_OK before a session exists, so that value alone does not show that a
// certificate was checked.
long CTlsClient::CertificateError() const {
  return m_Impl->Ssl ? SSL_get_verify_result(m_Impl->Ssl) : X509_V_OK;
}

// Empty until the handshake has succeeded, afterwards the library's name for the version, such as
// "TLSv1.3".
std::string CTlsClient::Protocol() const { return m_Impl->Established ? SSL_get_version(m_Impl->Ssl) : ""; }
