// One retrieval of one address on a worker thread of its own.
//
// The fetch manager builds the job from a CFetchRequest and starts
// FetchJobThread. The worker connects, sends the request, reads the reply
// (a large body goes to a spill file), reports each state change to the
// notify target and ends with WM_JOB_DONE, on which the engine reads the
// results. WM_JOB_DONE is queued without waiting and owns the job: once it
// has been handled (or dropped by a closed target) the job is unlisted,
// reports idle and is deleted, on the UI thread.
//
// Every blocking step waits on the job's wake descriptor as well, so
// CFetchManager::CloseJob and StopAll end a worker's network calls at once
// from the UI thread.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "foundation/url.h"
#include "network/http.h"
#include "platform/messages.h"
#include "platform/socket.h"
#include "platform/types.h"
#include "resources/ids.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class CFetchManager;
class CTlsSession;

// The job's state, reported with WM_JOB_STATE.
enum JobState : LONG {
  JobIdle = 0,  // idle or done
  JobConnecting = 1,
  JobRequesting = 2,
  JobReceiving = 3,
  JobProgress = 4,  // after each read once the header is parsed
};

// A job's result: an HTTP status, or one of the program's own outcomes.
namespace FetchStatus {
inline constexpr WORD TooBig = 800;
inline constexpr WORD AboveMaximum = 801;
inline constexpr WORD BelowMinimum = 802;
inline constexpr WORD NotAPage = 803;
inline constexpr WORD Reserved = 804;  // no job produces it
inline constexpr WORD Aborted = 805;
inline constexpr WORD ReceiveError = 806;
inline constexpr WORD TimedOut = 807;
inline constexpr WORD ConnectFailed = 808;
inline constexpr WORD EmptyReply = 809;
inline constexpr WORD TooOld = 810;
inline constexpr WORD TooNew = 811;
inline constexpr WORD RedirectWithoutTarget = 812;
inline constexpr WORD RedirectToItself = 813;
inline constexpr WORD NoTlsSession = 814;
inline constexpr WORD TlsFailure = 815;
}  // namespace FetchStatus

// Copy of the engine's accept-error-pages property, taken when a run starts.
extern std::atomic<BOOL> g_AcceptErrorPages;

// The most one read of a reply takes near its announced length (and always
// without one); far from it a read takes several such steps at once.
inline constexpr UINT kFetchReadStep = 8192;

// Capacity of at least n for bytes a read is about to write past the body's
// size, its bytes kept. The new room is left as it is, not cleared: the
// reads fill it, and clearing a page's worth of room before each body cost
// as much as a read. Throws std::bad_alloc when no storage could be had.
void ReserveReadRoom(CByteString& body, UINT n);

// The least a reply must bring in each period of the request's idle
// time-out; one that brings less ends as timed out.
inline constexpr DWORD kSlowReplyBytes = 1024;

// The pace a reply must keep: at least kSlowReplyBytes in every period of the
// idle time-out, counted from the start of the receive step. Without it a
// server that sends a byte a second holds its job for ever, since the line is
// never idle long enough for the time-out sweep.
class CReplyPace {
 public:
  // A period of 0 asks for no pace.
  CReplyPace(DWORD periodSeconds, CDeadline start);
  // The latest a read may wait: when it passes with nothing read, some
  // period brought too little, whatever came before.
  CDeadline ReadDeadline() const;
  // Counts the bytes of a read that ended at now; FALSE when a period that
  // had ended by then brought fewer than kSlowReplyBytes.
  BOOL Take(DWORD count, CDeadline now);

 private:
  std::chrono::seconds m_Period;
  CDeadline m_End;  // of the current period; NoDeadline for no pace
  DWORD m_Bytes = 0;
};

// Where a job reports; an empty handle sends nothing.
using CNotifyWindow = CTargetRef;

// The request values the engine hands to CFetchManager::GetFile.
struct CFetchRequest {
  CUrlParts Url;            // what to retrieve
  DWORD ServerAddress = 0;  // cached IPv4 address, network byte order; 0 resolves the host
  CNotifyWindow NotifyWindow;
  LONG Slot = -1;              // thread-bar slot; -1 takes the lowest free one
  LONG RequestId = 0;          // entry number or a negative special id
  BOOL OnlyPages = FALSE;      // a reply that is not a page is refused with 803
  CByteString Referer;         // empty sends none
  CByteString UserAgent;       // empty sends none
  CTimeStamp IfModifiedSince;  // 0 for none
  DWORD MinSize = 0;           // bytes, 0 for none
  DWORD MaxSize = 0;           // bytes, 0 for none
  CByteString Account;         // Basic authorization, empty for none
  CByteString Password;
  LONG MapProbeX = 0;  // carried for the engine, unused by the job
  LONG MapProbeY = 0;
  CTimeStamp NotBefore;  // 0 for none
  CTimeStamp NotAfter;   // 0 for none
  BOOL Post = FALSE;     // send a POST with FormData
  CByteString FormData;
  CByteString ExtraHeaders;  // extra request header lines, with the Cookie line
  CByteString SpillFolder;   // folder for the spill file; empty never spills
  DWORD SpillThreshold = 0;  // body size from which the body is spilled; 0 never
  // Seconds: a reply that brings fewer than kSlowReplyBytes in one such
  // period ends with 807 (CReplyPace); 0 asks for no pace.
  DWORD IdleTimeout = 0;
};

// The proxy settings a job uses, copied from the manager when it is made.
struct CProxySettings {
  BOOL Use = FALSE;
  CByteString Host;
  LONG Port = 80;
  CByteString User;
  CByteString Password;
};

// A connection of a job: every call waits on the job's wake descriptor too.
class CJobSocket {
 public:
  explicit CJobSocket(const CWakeDescriptor& wake) : m_Wake(wake) {}

  BOOL Create();
  BOOL IsOpen() const { return m_Socket.IsOpen(); }
  void Close() { m_Socket.Close(); }
  BOOL Connect(const CSocketAddress& address);
  BOOL ConnectByName(const char* host, WORD port);

  // TRUE for an empty text; otherwise sends all of it and answers whether
  // every byte went.
  BOOL SendString(const CByteString& text);
  // One receive of at most 65,536 bytes; empty at the end or on a failure.
  CByteString ReceiveString();
  // One receive: the count, 0 at the end of the stream, negative on a
  // failure, when the job was woken or when the deadline passed.
  long ReceiveBlocking(void* buffer, UINT size, CDeadline deadline = NoDeadline);
  // Receives into the free room of the text and extends it by the count.
  long ReceiveAppend(CByteString& text);

  CSocket& Raw() { return m_Socket; }
  const CSocket& Raw() const { return m_Socket; }
  int Fd() const { return m_Socket.Fd(); }
  const CWakeDescriptor& Wake() const { return m_Wake; }

 private:
  const CWakeDescriptor& m_Wake;
  CSocket m_Socket;
};

class CFetchJob {
 public:
  CFetchJob(CFetchManager* manager, const CFetchRequest& request);
  ~CFetchJob();
  CFetchJob(const CFetchJob&) = delete;
  CFetchJob& operator=(const CFetchJob&) = delete;

  // The request values.
  CUrlParts Url;
  DWORD ServerAddress = 0;
  CNotifyWindow NotifyWindow;
  LONG Slot = -1;  // written only on the UI thread
  LONG RequestId = 0;
  BOOL OnlyPages = FALSE;
  CByteString Referer;
  CByteString UserAgent;
  CTimeStamp IfModifiedSince;
  DWORD MinSize = 0;
  DWORD MaxSize = 0;
  CByteString Account;
  CByteString Password;
  LONG MapProbeX = 0;
  LONG MapProbeY = 0;
  CTimeStamp NotBefore;
  CTimeStamp NotAfter;
  BOOL Post = FALSE;
  CByteString FormData;
  CByteString ExtraHeaders;
  DWORD IdleTimeout = 0;  // the pace the reply must keep (CReplyPace)

  // Results, final when WM_JOB_DONE is handled.
  CByteString Body;                     // the body (NUL after its end); empty when spilled
  CByteString HeaderBlock;              // the reply's header lines and blank line
  CByteString RequestText;              // the request as sent, before any encryption
  WORD Status = 0;                      // FetchStatus
  std::atomic<DWORD> ContentLength{0};  // announced length, 0 for none
  CUrlParts RedirectUrl;
  CByteString ContentType;  // lower case, without parameters
  CTimeStamp RequestTime;   // wall-clock time the request was sent
  CTimeSpan Elapsed;        // from the request to the end of the reply
  BOOL NoHeader = FALSE;    // the reply had no status line
  CByteString DateText;
  CTimeStamp Date;
  CByteString SpillFolder;
  CByteString SpillFile;  // path of the spill file once one was made
  DWORD SpillThreshold = 0;
  std::atomic<DWORD> Received{0};  // body bytes received
  // Why a connection or a TLS set-up failed, in words for the run's log:
  // what was tried and the system's or the certificate check's reason.
  // Empty for every other outcome.
  CByteString FailureReason;

  // Numbers the jobs of the process from 1, never twice: a slot or an
  // address can be reused by a later job, the serial cannot.
  const std::uint64_t Serial;

  CFetchManager* Manager = nullptr;
  CProxySettings Proxy;  // this job's own copy
  std::thread::id Thread;
  std::atomic<LONG> State{JobIdle};
  std::atomic<DWORD> ConnectTime{0};  // monotonic seconds, 0 before the connection
  std::atomic<DWORD> StateTime{0};    // monotonic seconds of the last state change
  std::atomic<BOOL> Aborted{FALSE};   // set by CFetchManager::CloseJob
  // Set while a progress report is queued and not yet handled: the reports
  // of further reads are folded into it, since its handler reads the
  // counts as they are then. Cleared by TakeProgressReport.
  std::atomic<BOOL> ProgressQueued{FALSE};
  // The status a closed job ends with: 807 when the time-out sweep closed
  // it, else 805. Set on the UI thread under the manager's lock.
  std::atomic<WORD> CloseStatus{0};

  CWakeDescriptor Wake;  // woken to end every blocking call of the job
  CJobSocket Socket;     // HTTP, HTTPS, proxy or tunnel, or FTP data
  CJobSocket FtpControl;
  CByteString FtpReply;
  LONG FtpReplyCode = 0;
  CByteString FtpPending;  // control bytes received beyond the last reply
  CTlsSession* TlsSession = nullptr;
  BOOL OwnsTlsSession = FALSE;

  // Predicates the engine uses on a finished job.
  BOOL IsStorableStatus() const;
  BOOL IsRedirect() const { return Status >= 300 && Status <= 399 && Status != 304; }
  BOOL IsNotModified() const { return Status == 304; }
  // Replaces Body by the spill file's contents (deleting the file when it
  // lies in a spill folder) and forgets the file; FALSE when the file
  // could not be read, with Body empty and SpillFile kept.
  BOOL LoadSpillFile();
  BOOL IsScannablePage();
  BOOL IsXml() const;
  // True once the worker has done everything but delete the job (for a
  // job without a notify target, whose creator deletes it).
  BOOL IsFinished() const { return m_Finished.load(); }

  // The worker's steps, each TRUE to go on.
  void ReportState(LONG state, BOOL useTimeout);
  // Queues the report and goes on at once; it is still handled in turn.
  void ReportStateNoWait(LONG state);
  // The progress of a read: queued without waiting, and only when no
  // earlier progress report is still waiting to be handled.
  void ReportProgress();
  // For the receiver of WM_JOB_STATE, first thing on each report: the next
  // read may queue a progress report again. A receiver that never calls it
  // gets one progress report per job.
  void TakeProgressReport() { ProgressQueued.store(FALSE); }
  BOOL SetUpSockets();
  BOOL Connect();
  BOOL SendRequest();
  BOOL ParseHeaders();
  // The stream ended before ParseHeaders answered TRUE: settles what the
  // bytes received are (a header that never ended is a failure).
  void ParseHeadersAtEnd();
  BOOL ReceiveBody();
  // Opens a tunnel through the proxy for https (CONNECT).
  BOOL OpenTunnel();
  // The FTP dialogue of the request step; TRUE when the data connection
  // carries the file (or a listing).
  BOOL FtpGet();
  // Sends the command (when not empty) on the control connection and reads
  // one complete reply into FtpReply and FtpReplyCode; FALSE (code 800)
  // when none could be read.
  BOOL ReadFtpReply(const CByteString& command);
  // The escaped path and file of the address.
  CByteString GetRequestPath() const { return Url.GetEscapedPathAndFile(); }
  // https for https addresses; http for every other one through a proxy;
  // else the address's own scheme.
  int GetEffectiveScheme() const;

 private:
  friend void FetchJobThread(CFetchJob* job);
  // One read of the reply into Body, waiting at most until the deadline.
  long ReadSome(CDeadline deadline);
  // Moves Body to the end of the spill file; FALSE when that failed.
  BOOL SpillBody();
  BOOL CloseSpillFile();
  BOOL IsClosed() const;
  // The worker's last step: WM_JOB_DONE queued with the job, which ends
  // the job (EndAfterDone) once it has been handled or dropped.
  void QueueEnd();
  // Unlists the job, reports it idle and deletes it.
  void EndAfterDone();
  class CEnd;  // what WM_JOB_DONE carries
  // The final status and the end of the connections.
  void Finish();

  CDeadline m_RequestMoment{};  // monotonic, for Elapsed
  int m_SpillFd = -1;
  BOOL m_HeaderParsed = FALSE;
  CHeaderEndFinder m_HeaderEnd;  // over Body while the header is not parsed
  BOOL m_Encrypted = FALSE;      // the reply is read through TlsSession
  std::atomic<BOOL> m_Finished{FALSE};
};

// "host:port" for the log, an IPv6 host in brackets.
CByteString HostAndPortText(const CByteString& host, LONG port);

// The worker's procedure; started by CFetchManager::GetFile.
void FetchJobThread(CFetchJob* job);
