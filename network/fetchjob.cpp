#include "network/fetchjob.h"

#include "foundation/files.h"
#include "network/fetchmanager.h"
#include "network/tlssession.h"
#include "platform/allocator.h"
#include "resources/workermessages.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

std::atomic<BOOL> g_AcceptErrorPages{FALSE};

namespace {

constexpr UINT ReadSize = kFetchReadStep;
constexpr DWORD BodyLimit = 0x7FFFFFFF;
constexpr DWORD ReserveLimit = 0x2000000;  // 32 MiB by the announced length
constexpr DWORD StateSendTimeoutMs = 250;
// Unused room a finished body may keep.
constexpr UINT BodySlackKept = 1024;

// Ports come from settings and addresses; 0 and anything past 16 bits
// cannot be connected to.
BOOL IsUsablePort(LONG port) { return port > 0 && port <= 0xFFFF; }

// Why a connection to what failed, as the log shows it.
CByteString ConnectFailure(const char* what, const CByteString& where, const CJobSocket& connection) {
  CByteString text = what;
  text += where;
  text += ": ";
  const std::string reason = connection.Raw().LastReason();
  text += reason.empty() ? "no usable address" : reason.c_str();
  return text;
}

std::uint64_t NextJobSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

CByteString HostAndPortText(const CByteString& host, LONG port) {
  CByteString text;
  const BOOL v6 = host.HasChar(':') && !host.StartsWith("[");
  if (v6) text += "[";
  text += host;
  if (v6) text += "]";
  text += ":";
  text += std::to_string(port).c_str();
  return text;
}

// ---- sockets of a job -----------------------------------------------------

BOOL CJobSocket::Create() { return m_Socket.Create(AF_INET); }

BOOL CJobSocket::Connect(const CSocketAddress& address) {
  // The socket the set-up made serves the first connection; one that
  // a connection was tried on is replaced.
  if (!m_Socket.IsUnused(address.Family())) m_Socket.Close();
  return m_Socket.Connect(address, m_Wake, NoDeadline) == SocketResult::Ok;
}

BOOL CJobSocket::ConnectByName(const char* host, WORD port) {
  return m_Socket.ConnectByName(host, port, m_Wake, NoDeadline, AF_INET) == SocketResult::Ok;
}

BOOL CJobSocket::SendString(const CByteString& text) {
  if (text.IsEmpty()) return TRUE;
  return m_Socket.SendAll(text.PtrAt(0), text.GetSize(), m_Wake, NoDeadline) == text.GetSize();
}

long CJobSocket::ReceiveBlocking(void* buffer, UINT size, CDeadline deadline) {
  return m_Socket.Receive(buffer, size, m_Wake, deadline);
}

CByteString CJobSocket::ReceiveString() {
  CByteString text(65536);
  long n = ReceiveBlocking(text.PtrAt(0), 65536);
  if (n > 0) text.SetSize(static_cast<UINT>(n));
  return text;
}

long CJobSocket::ReceiveAppend(CByteString& text) {
  UINT room = text.GetCapacity() - text.GetSize();
  if (room == 0) return 0;
  long n = ReceiveBlocking(text.PtrAt(text.GetSize()), room);
  if (n > 0) text.SetSize(text.GetSize() + static_cast<UINT>(n));
  return n;
}

void ReserveReadRoom(CByteString& body, UINT n) {
  if (body.GetCapacity() >= n) return;
  const UINT size = body.GetSize();
  if (n <= size) n = size + 1;  // the terminator's place
  std::size_t capacity = n;
  char* room = n >= kLargeBlock ? static_cast<char*>(TakeLargeBlock(n, capacity)) : nullptr;
  if (!room) {
    room = static_cast<char*>(std::malloc(n));
    capacity = n;
  }
  if (!room) throw std::bad_alloc();
  if (size != 0) std::memcpy(room, body.PtrAt(0), size);
  body.Adopt(room, size, static_cast<UINT>(std::min<std::uint64_t>(capacity, CByteString::kMaxCount)));
}

// ---- the pace of a reply --------------------------------------------------

CReplyPace::CReplyPace(DWORD periodSeconds, CDeadline start)
    : m_Period(periodSeconds), m_End(periodSeconds == 0 ? NoDeadline : start + m_Period) {}

CDeadline CReplyPace::ReadDeadline() const {
  if (m_End == NoDeadline) return NoDeadline;
  // A period that has its bytes already can only be followed by one that
  // brings none.
  return m_Bytes >= kSlowReplyBytes ? m_End + m_Period : m_End;
}

BOOL CReplyPace::Take(DWORD count, CDeadline now) {
  if (m_End == NoDeadline) return TRUE;
  while (now >= m_End) {
    if (m_Bytes < kSlowReplyBytes) return FALSE;
    m_Bytes = 0;
    m_End += m_Period;
  }
  m_Bytes = count >= kSlowReplyBytes - m_Bytes ? kSlowReplyBytes : m_Bytes + count;
  return TRUE;
}

// ---- the job --------------------------------------------------------------

CFetchJob::CFetchJob(CFetchManager* manager, const CFetchRequest& request)
    : Url(request.Url),
      ServerAddress(request.ServerAddress),
      NotifyWindow(request.NotifyWindow),
      Slot(request.Slot),
      RequestId(request.RequestId),
      OnlyPages(request.OnlyPages),
      Referer(request.Referer),
      UserAgent(request.UserAgent),
      IfModifiedSince(request.IfModifiedSince),
      MinSize(request.MinSize),
      MaxSize(request.MaxSize),
      Account(request.Account),
      Password(request.Password),
      MapProbeX(request.MapProbeX),
      MapProbeY(request.MapProbeY),
      NotBefore(request.NotBefore),
      NotAfter(request.NotAfter),
      Post(request.Post),
      FormData(request.FormData),
      ExtraHeaders(request.ExtraHeaders),
      IdleTimeout(request.IdleTimeout),
      Body(0, 16384),
      RedirectUrl(UrlScheme::Http, 80, "", "/", ""),
      Serial(NextJobSerial()),
      Manager(manager),
      Socket(Wake),
      FtpControl(Wake) {
  // The UI thread reads the address while the worker runs (the thread bar
  // shows its host and file). Storing the terminating NULs now means no
  // later GetText on either thread has to grow, and so move, these texts.
  Url.Host.Terminate();
  Url.Path.Terminate();
  Url.File.Terminate();
  if (manager) {
    // The job's own copy: the UI thread may change the manager's
    // settings while this job's worker runs.
    Proxy.Use = manager->UseProxy;
    Proxy.Host = manager->ProxyHost;
    Proxy.Port = manager->ProxyPort;
    Proxy.User = manager->ProxyUser;
    Proxy.Password = manager->ProxyPassword;
    Wake.SetStopFlag(&manager->Stopping);
  }
}

CFetchJob::~CFetchJob() {
  if (m_SpillFd >= 0) ::close(m_SpillFd);
  if (OwnsTlsSession) delete TlsSession;
}

BOOL CFetchJob::IsStorableStatus() const {
  if (Status >= 200 && Status <= 299) return TRUE;
  // The server's own error answers only: never the program's results
  // (800 and above) or reasons that may have been stored meanwhile.
  return g_AcceptErrorPages.load() && Status >= 400 && Status <= 599;
}

BOOL CFetchJob::LoadSpillFile() {
  if (SpillFile.IsEmpty()) return TRUE;
  CByteString data(0, 16384);
  if (!data.LoadFile(SpillFile.GetText())) {
    Body.RemoveAll();
    Body.Terminate();
    return FALSE;
  }
  Body = std::move(data);
  Body.Terminate();
  if (SpillFile.Contains("/ncptmp/") || SpillFile.Contains("\\ncptmp\\")) ::unlink(SpillFile.GetText());
  SpillFile.RemoveAll();
  return TRUE;
}

int CFetchJob::GetEffectiveScheme() const {
  int scheme = Url.GetScheme();
  if (scheme == UrlScheme::Https) return scheme;
  return Proxy.Use ? UrlScheme::Http : scheme;
}

BOOL CFetchJob::IsClosed() const { return Aborted.load() || (Manager && Manager->Stopping.load()); }

void CFetchJob::ReportState(LONG state, BOOL useTimeout) {
  State = state;
  StateTime = MonotonicSeconds();
  if (NotifyWindow.IsNull()) return;
  // A report that timed out is still handled later. It names the job,
  // which stays alive until then: the worker's WM_JOB_DONE is handled
  // after every earlier message to the same target, and the job is
  // deleted only after that.
  if (useTimeout)
    SendMessageTimeout(NotifyWindow, CJobStateMsg{this, state}, StateSendTimeoutMs, nullptr);
  else
    SendMessage(NotifyWindow, CJobStateMsg{this, state});
}

void CFetchJob::ReportStateNoWait(LONG state) {
  State = state;
  StateTime = MonotonicSeconds();
  // Safe to leave behind for the same reason as a report that timed out.
  // It only shows the state, so it need not wake a loop that looks at its
  // messages within the report's time-out anyway (the main frame's idle
  // timer is shorter): a job's reports cost no thread switch each.
  if (!NotifyWindow.IsNull())
    SendMessageUnhurried(NotifyWindow, CJobStateMsg{this, state}, StateSendTimeoutMs);
}

void CFetchJob::ReportProgress() {
  if (NotifyWindow.IsNull()) return;
  State = JobProgress;
  StateTime = MonotonicSeconds();
  // Nothing the receiver decides depends on one read's report: it only
  // shows the counts, which it reads from the job when it handles the
  // report. So a read queues one when none is waiting, and a busy UI
  // thread gets one report for many reads instead of a wake-up and a wait
  // per read. Safe to leave behind like ReportStateNoWait's reports.
  if (!ProgressQueued.exchange(TRUE))
    SendMessageUnhurried(NotifyWindow, CJobStateMsg{this, JobProgress}, StateSendTimeoutMs);
}

BOOL CFetchJob::SetUpSockets() {
  Body.RemoveAll();
  RedirectUrl.Clear();
  ContentType.RemoveAll();
  ContentLength = 0;
  Status = 0;
  Received = 0;
  // A plain request is one send followed by reads, which small sends held
  // back for an acknowledgement cannot delay; a TLS dialogue is not.
  Socket.Raw().SetNoDelay(GetEffectiveScheme() == UrlScheme::Https);
  if (!Wake.IsValid() || !Socket.Create()) return FALSE;
  if (Url.GetScheme() == UrlScheme::Ftp && !FtpControl.Create()) return FALSE;
  return TRUE;
}

BOOL CFetchJob::Connect() {
  // The reports before the reply need no answer: waiting for a busy UI
  // thread would only hold the connection and the request back. A
  // connection by name is the exception: it writes the port it reached
  // into the address the UI thread reads to show the report.
  if (ServerAddress == 0 && !Proxy.Use)
    ReportState(JobConnecting, FALSE);
  else
    ReportStateNoWait(JobConnecting);
  int scheme = Url.GetScheme();
  if (scheme != UrlScheme::Http && scheme != UrlScheme::Https && scheme != UrlScheme::Ftp) return FALSE;
  // The host may carry an account prefix ("user:password@host").
  CUrlParts target(Url);
  target.StripUserInfo();
  if (ServerAddress == 0 && target.Host.IsEmpty()) return FALSE;

  int effective = GetEffectiveScheme();
  CJobSocket& connection =
      effective == UrlScheme::Http || effective == UrlScheme::Https ? Socket : FtpControl;
  BOOL ok = FALSE;
  if (Proxy.Use) {
    const CByteString proxy = HostAndPortText(Proxy.Host, Proxy.Port);
    ok = IsUsablePort(Proxy.Port) && !Proxy.Host.IsEmpty() &&
         connection.ConnectByName(Proxy.Host.GetText(), static_cast<WORD>(Proxy.Port));
    if (!ok) {
      FailureReason = ConnectFailure("cannot connect to the proxy ", proxy, connection);
    } else if (effective == UrlScheme::Https) {
      ok = OpenTunnel();
      if (!ok) {
        // The proxy's status line says why, when it answered at all.
        FailureReason = "the proxy ";
        FailureReason += proxy;
        FailureReason += " opened no tunnel";
        const int eol = HeaderBlock.FindOneOf("\r\n");
        if (!HeaderBlock.IsEmpty()) {
          FailureReason += ": ";
          FailureReason += HeaderBlock.Mid(0, eol < 0 ? HeaderBlock.GetSize() : static_cast<UINT>(eol));
        }
      }
    }
  } else if (ServerAddress != 0) {
    const CSocketAddress address = CSocketAddress::FromIPv4(ServerAddress, Url.Port);
    ok = connection.Connect(address);
    if (!ok) FailureReason = ConnectFailure("cannot connect to ", address.Text().c_str(), connection);
  } else {
    ok = connection.ConnectByName(target.Host.GetText(), Url.Port);
    if (!ok)
      FailureReason =
          ConnectFailure("cannot connect to ", HostAndPortText(target.Host, Url.Port), connection);
    if (ok && !NotifyWindow.IsNull()) {
      CSocketAddress peer;
      if (connection.Raw().GetPeerAddress(peer)) {
        ServerAddress = peer.IPv4();
        Url.Port = peer.Port();
        SendMessage(NotifyWindow, CJobPeerAddrMsg{this, ServerAddress});
      }
    }
  }
  if (!ok) {
    Status = FetchStatus::ConnectFailed;
    return FALSE;
  }
  ConnectTime = MonotonicSeconds();
  return TRUE;
}

long CFetchJob::ReadSome(CDeadline deadline) {
  // One decryption round, appended to the body.
  if (m_Encrypted) return TlsSession->Receive(Socket.Raw(), Wake, Body, deadline);
  // Plain reads go straight into the body's free room.
  UINT room = Body.GetCapacity() - Body.GetSize();
  if (room == 0) return -1;  // the body could not grow: a zero-byte read would look like the end
  // Far from the announced length a read takes whole ReadSize steps at
  // once, as many as stay short of the length; the read that reaches the
  // length, and every read without one, takes at most ReadSize. Whatever
  // has arrived, the bytes kept are those that reads of ReadSize would
  // keep, a server's bytes beyond the length included.
  UINT most = ReadSize;
  const DWORD announced = ContentLength.load();
  const DWORD received = Received.load();
  if (announced > received && announced - received > ReadSize)
    most = (announced - received - 1) / ReadSize * ReadSize;
  if (room > most) room = most;
  if (room > ReadSize) room -= room % ReadSize;
  long n = Socket.ReceiveBlocking(Body.PtrAt(Body.GetSize()), room, deadline);
  if (n > 0) Body.SetSize(Body.GetSize() + static_cast<UINT>(n));
  return n;
}

BOOL CFetchJob::SpillBody() {
  if (m_SpillFd < 0) {
    if (SpillFile.IsEmpty()) {
      if (!SpillFolder.EndsWithChar('/') && !SpillFolder.EndsWithChar('\\')) SpillFolder.AppendChar('/');
      if (!CreateDirectoryPath(SpillFolder.GetText(), FALSE)) return FALSE;
      SpillFile = MakeTempFileName("ncp", SpillFolder.GetText());
      if (SpillFile.IsEmpty()) return FALSE;
    }
    m_SpillFd = ::open(SpillFile.GetText(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_SpillFd < 0) return FALSE;
  }
  const char* p = Body.PtrAt(0);
  UINT left = Body.GetSize();
  while (left > 0) {
    ssize_t n = ::write(m_SpillFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FALSE;
    p += n;
    left -= static_cast<UINT>(n);
  }
  Body.RemoveAll();
  return TRUE;
}

BOOL CFetchJob::CloseSpillFile() {
  if (m_SpillFd < 0) return TRUE;
  int rc = ::close(m_SpillFd);
  m_SpillFd = -1;
  return rc == 0 ? TRUE : FALSE;
}

BOOL CFetchJob::ReceiveBody() {
  ReportStateNoWait(JobReceiving);
  // The first read's room, exactly: the header tells what the rest needs.
  if (Body.GetCapacity() <= ReadSize) ReserveReadRoom(Body, ReadSize + 1);
  m_HeaderParsed = FALSE;
  m_HeaderEnd.Reset();
  m_Encrypted = GetEffectiveScheme() == UrlScheme::Https && TlsSession != nullptr;
  CReplyPace pace(IdleTimeout, CMonotonicClock::now());
  for (;;) {
    long count = ReadSome(pace.ReadDeadline());
    if (count == 0) break;
    if (count < 0) {
      Status = Socket.Raw().LastResult() == SocketResult::TimedOut ? FetchStatus::TimedOut
                                                                   : FetchStatus::ReceiveError;
      break;
    }
    if (!pace.Take(static_cast<DWORD>(count), CMonotonicClock::now())) {
      Status = FetchStatus::TimedOut;
      break;
    }
    // A spilled body may pass 4 GiB: the count stops at its top
    // instead of wrapping under the size limits.
    std::uint64_t total = std::uint64_t{Received.load()} + static_cast<std::uint64_t>(count);
    Received = total > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(total);

    // Spill once the body has reached the threshold, and every round
    // after that, so memory stays small; the header never goes there.
    BOOL spilled = FALSE;
    if (m_SpillFd >= 0 || !SpillFile.IsEmpty() ||
        (m_HeaderParsed && SpillThreshold != 0 && !SpillFolder.IsEmpty() &&
         Body.GetSize() >= SpillThreshold)) {
      if (!SpillBody()) {
        // The bytes would be lost: never report such a body as complete.
        Status = FetchStatus::ReceiveError;
        break;
      }
      spilled = TRUE;
    }
    if (!spilled && Received >= BodyLimit) {
      ContentLength = BodyLimit - 1;
      Status = FetchStatus::TooBig;
      break;  // nothing more can be kept, page or not
    }
    if (!m_HeaderParsed) {
      m_HeaderParsed = ParseHeaders();
      if (Status == FetchStatus::ReceiveError) break;  // a reply that cannot be read as one
    }
    if (m_HeaderParsed && IsStorableStatus() && ContentLength == 0 && MaxSize != 0 && Received > MaxSize)
      Status = FetchStatus::AboveMaximum;
    if (IsClosed() && CloseStatus != FetchStatus::TimedOut) Status = FetchStatus::Aborted;
    if (!g_AcceptErrorPages.load() && Status >= 400 && !IsScannablePage()) break;
    if (Status >= 300 && Status <= 399) break;
    if (ContentLength != 0 && Received >= ContentLength) break;
    if (m_HeaderParsed && Received != 0) ReportProgress();
    if (m_SpillFd < 0 && SpillFile.IsEmpty()) {
      DWORD announced = ContentLength;
      if (announced != 0 && Body.GetCapacity() < announced) {
        std::uint64_t wanted = std::uint64_t{announced} + 64;
        ReserveReadRoom(Body, static_cast<UINT>(wanted < ReserveLimit ? wanted : ReserveLimit));
      }
      if (Body.GetCapacity() - Body.GetSize() < ReadSize) Body.Grow(ReadSize);
    }
  }
  if (!m_HeaderParsed) ParseHeadersAtEnd();
  if (!CloseSpillFile() && Status != FetchStatus::ReceiveError && Status != FetchStatus::TimedOut)
    Status = FetchStatus::ReceiveError;

  Elapsed = CTimeSpan(
      std::chrono::duration_cast<std::chrono::seconds>(CMonotonicClock::now() - m_RequestMoment).count());
  Body.Terminate();
  // Finished bodies wait by the hundred for the scanner and the writer: each
  // keeps its own bytes, not the 8 to 16 KiB of room its reads left. A large
  // block that is not mostly room keeps it: cutting it would unmap the cut,
  // and the block is kept for the next body when the page is done with.
  const UINT slack = Body.GetCapacity() - Body.GetSize();
  if (slack > BodySlackKept && (Body.GetCapacity() < kLargeBlock || slack > Body.GetSize()))
    Body.SetCapacity(Body.GetSize() + 1);
  int effective = GetEffectiveScheme();
  if ((effective == UrlScheme::Http || effective == UrlScheme::Https) && Received == 0 &&
      HeaderBlock.IsEmpty() && Status != FetchStatus::ReceiveError && Status != FetchStatus::TimedOut)
    Status = FetchStatus::EmptyReply;
  if (Status >= 200 && Status <= 299 && ContentLength == 0 && MinSize != 0 && Received < MinSize)
    Status = FetchStatus::BelowMinimum;
  if (Status == 0) Status = Received != 0 ? 200 : 404;
  if (m_Encrypted) TlsSession->Shutdown(Socket.Raw(), Wake);
  return Status < 300 ? TRUE : FALSE;
}

void CFetchJob::Finish() {
  // A closed job ends as closed, whatever read error its cancelled call
  // gave, so the engine does not retry it as a receive error.
  if (IsClosed()) {
    WORD closed = CloseStatus.load();
    Status = closed != 0 ? closed : FetchStatus::Aborted;
    // The step failed because the job was stopped, not because of the server.
    FailureReason.RemoveAll();
  } else if (Status == 0) {
    // It failed before any status: no usable address, no socket, an
    // empty request path.
    Status = FetchStatus::ConnectFailed;
  }
  Socket.Close();
  FtpControl.Close();
}

void FetchJobThread(CFetchJob* job) {
  if (!job) return;
  job->Thread = std::this_thread::get_id();
  BOOL receiving = FALSE;
  try {
    if (job->SetUpSockets() && job->Connect() && job->SendRequest()) {
      receiving = TRUE;
      job->ReceiveBody();
    }
  } catch (const std::bad_alloc&) {
    // Out of memory ends the job like any failure of its step; a body
    // cut short is never reported with the status of a whole one.
    job->Status = receiving ? FetchStatus::ReceiveError : FetchStatus::ConnectFailed;
  }
  job->Finish();
  CFetchManager* manager = job->Manager;
  if (job->NotifyWindow.IsNull()) {
    // Without a target nobody is told; the creator deletes the job once
    // it is finished. It must not count as busy meanwhile.
    if (manager) manager->Unlist(job);
    job->ReportState(JobIdle, FALSE);
    job->m_Finished = TRUE;
    return;
  }
  job->QueueEnd();
}

// What a job's WM_JOB_DONE carries: the job, whose end runs where the
// message lets it go.
class CFetchJob::CEnd {
 public:
  CEnd(CFetchJob* job, std::shared_ptr<const void> live) : m_Job(job), m_Live(std::move(live)) {}
  ~CEnd() { m_Job->EndAfterDone(); }
  CEnd(const CEnd&) = delete;
  CEnd& operator=(const CEnd&) = delete;

 private:
  CFetchJob* m_Job;
  // The job counts as live work of the worker's loop until it is gone.
  std::shared_ptr<const void> m_Live;
};

void CFetchJob::QueueEnd() {
  std::shared_ptr<const void> end;
  try {
    end = std::make_shared<CEnd>(this, CMessageLoop::KeepWorkLive());
  } catch (const std::bad_alloc&) {
    SendMessage(NotifyWindow, CJobDoneMsg{this});
    EndAfterDone();
    return;
  }
  // Queued and not waited for: the UI thread wakes nobody for it, and this
  // thread is free for the next job at once. The message owns the job and
  // ends it once it has been handled, or dropped by a closed target (then
  // perhaps here and now).
  const CNotifyWindow target = NotifyWindow;
  const auto [wParam, lParam] = CJobDoneMsg{this}.Pack();
  SendMessageTimeout(target, CJobDoneMsg::Id, wParam, lParam, 0, nullptr, std::move(end));
}

void CFetchJob::EndAfterDone() {
  // Its results are taken, so its slot is free. Freed before the last
  // report, whose handling starts the UI thread's idle passes again, the
  // next request goes out at once instead of at whatever message comes
  // next.
  if (Manager) Manager->Unlist(this);
  // On the UI thread the report is handled at once, right after the end;
  // elsewhere the target is closed and answers at once.
  ReportState(JobIdle, FALSE);
  delete this;
}
