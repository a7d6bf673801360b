/*
 * Runs the client side of TLS over a socket owned by the caller. A shared, mutex-guarded holder
 * hands out the current context, and a session takes its pointer once, at construction, so later
 * settings reach only sessions built afterwards. The handshake must come first, then the
 * certificate check against the same host, and only then application data. Each socket operation
 * wraps the socket in a short-lived transport, while encryption only returns records for the
 * caller to send.
 */
#include "network/tlssession.h"

#include <new>
#include <string_view>

namespace {

constexpr WORD kNoTlsSession = 814;
constexpr WORD kTlsFailure = 815;

// Room made at the end of the caller's text before each read: more than one
// full record, so a read is rarely cut short by the room.
constexpr UINT kReceiveRoom = 17 * 1024;

std::string_view View(const CByteString& text) { return std::string_view(text.begin(), text.GetSize()); }

}  // namespace

CTlsCredentials g_TlsCredentials;

BOOL CTlsCredentials::Configure(const CTlsSettings& settings, std::string* error) {
  // Built outside the lock, so Get() isn't held up meanwhile; on failure the previous context
  // stays in use.
  auto context = CTlsClientContext::Create(settings, error);
  if (!context) return FALSE;
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Context = std::move(context);
  return TRUE;
}

std::shared_ptr<const CTlsClientContext> CTlsCredentials::Get() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // Creates a default context on first use, under the lock so that concurrent callers share one.
  if (!m_Context) m_Context = CTlsClientContext::Create(CTlsSettings());
  return m_Context;
}

CTlsSession::CTlsSession(const CTlsCredentials& credentials) : m_Client(credentials.Get()) {}

BOOL CTlsSession::StartHandshake(CSocket& socket, const CWakeDescriptor& wake, const CByteString& host) {
  CTlsSocketTransport transport(socket, wake);
  return m_Client.Handshake(transport, View(host)) ? TRUE : FALSE;
}

BOOL CTlsSession::CheckServerCertificate(const CByteString& host) const {
  return m_Client.IsPeerVerified(View(host)) ? TRUE : FALSE;
}

CByteString CTlsSession::Encrypt(const CByteString& text) {
  std::string records;
  // Stays empty if encryption fails, which is the caller's only sign of failure.
  CByteString out;
  if (m_Client.Encrypt(reinterpret_cast<const BYTE*>(text.begin()), text.GetSize(), records))
    out.Assign(records.data(), static_cast<UINT>(records.size()));
  return out;
}

long CTlsSession::Receive(CSocket& socket, const CWakeDescriptor& wake, CByteString& out,
                          CDeadline deadline) {
  const UINT size = out.GetSize();
  if (!out.Grow(kReceiveRoom)) return -1;
  CTlsSocketTransport transport(socket, wake, deadline);
  const long count =
      m_Client.Receive(transport, reinterpret_cast<BYTE*>(out.PtrAt(size)), out.GetCapacity() - size);
  // Received bytes follow the existing text: with 100 bytes held and 50 read, the size becomes
  // 150. On zero or a negative count the size isn't raised.
  if (count > 0) out.SetSize(size + static_cast<UINT>(count));
  return count;
}

BOOL CTlsSession::Shutdown(CSocket& socket, const CWakeDescriptor& wake) {
  CTlsSocketTransport transport(socket, wake);
  return m_Client.Shutdown(transport) ? TRUE : FALSE;
}

// Returns 0 on success. A session passed in is reused and leaves owns untouched; a new one stays
// in session even when the handshake or check fails, with owns telling the caller to free it.
WORD SetUpTlsSession(CTlsSession*& session, BOOL& owns, CSocket& socket, const CWakeDescriptor& wake,
                     const CByteString& host) {
  try {
    if (!session) {
      session = new CTlsSession();
      owns = TRUE;
    }
    // No second try with an older protocol: that is a downgrade anyone on
    // the path could force by breaking the first handshake.
    if (!session->StartHandshake(socket, wake, host) || !session->CheckServerCertificate(host))
      return kTlsFailure;
  } catch (const std::bad_alloc&) {
    return kNoTlsSession;
  }
  return 0;
}
