// The one pool of retrievals in the process.
//
// The engine hands it each request (CFetchRequest); the manager makes a
// CFetchJob, lists it and starts its worker thread. The UI thread asks how
// loaded the pool is, whether a server is busy and which jobs went quiet,
// and stops one job or all through it. Every operation but RemoveJob runs
// on the UI thread; the job list is the only structure shared with the
// workers and is guarded by the manager's lock, which is recursive: a job's
// state report, sent while the lock is held, reaches handlers that ask the
// manager again.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "network/fetchjob.h"
#include "platform/threadsafety.h"
#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CFetchManager {
 public:
  CFetchManager();  // becomes g_FetchManager
  // Stops every job. The workers still use the manager until they end:
  // destroy it only after they have (CMessageLoop::WaitForWorkers, with
  // the notify targets closed or still served).
  virtual ~CFetchManager();
  CFetchManager(const CFetchManager&) = delete;
  CFetchManager& operator=(const CFetchManager&) = delete;

  // Proxy settings, plain data of the UI thread; each job takes a copy
  // when it is made.
  BOOL UseProxy = FALSE;
  CByteString ProxyHost;
  LONG ProxyPort = 80;
  CByteString ProxyUser;  // empty sends no proxy credentials
  CByteString ProxyPassword;

  // A job whose announced length exceeds this counts twice in GetLoad(TRUE).
  LONG LargeTransferBytes = 4096;
  // Set by StopAll, cleared by Reset; while set, every wait of every
  // worker fails at once.
  std::atomic<bool> Stopping{false};
  // Set by each job as it begins its request; read and cleared by the engine.
  std::atomic<bool> RequestStarted{false};

  // Makes the job and starts its worker; FALSE (nothing listed, nothing
  // started) when that fails.
  BOOL GetFile(const CFetchRequest& request) EXCLUDES(m_Lock);
  // The lowest slot from 0 that no listed job uses.
  LONG GetFreeSlot() EXCLUDES(m_Lock);
  // Deletes the job, unlisting it when still listed; FALSE for null.
  BOOL RemoveJob(CFetchJob* job) EXCLUDES(m_Lock);
  // Takes the job off the list without deleting it (a worker whose job
  // has no notify target).
  void Unlist(CFetchJob* job) EXCLUDES(m_Lock);
  // Stops one job: it ends with 805 (807 when the sweep closed it). TRUE
  // when it was listed; FALSE, changing nothing, otherwise.
  BOOL CloseJob(CFetchJob* job) EXCLUDES(m_Lock);
  BOOL CloseJobInSlot(LONG slot) EXCLUDES(m_Lock);
  // The same, only when the job in the slot is still the one with that
  // serial number (CFetchJob::Serial).
  BOOL CloseJobInSlot(LONG slot, std::uint64_t serial) EXCLUDES(m_Lock);
  // The serial number of the job in the slot, 0 when none is.
  std::uint64_t GetSerialInSlot(LONG slot) EXCLUDES(m_Lock);
  // The listed jobs (started and not yet finished or closed), oldest
  // first, as they were when asked.
  std::vector<CFetchJob*> GetJobs() EXCLUDES(m_Lock);
  void StopAll() EXCLUDES(m_Lock);
  // StopAll, then clears RequestStarted and Stopping.
  void Reset() EXCLUDES(m_Lock);
  // A listed job past the idle state talks to this host (exact text).
  BOOL IsHostBusy(const char* host) EXCLUDES(m_Lock);
  // The number of listed jobs for addresses (robots.txt requests and
  // probes do not count); with countLarge, a large transfer counts twice.
  LONG GetLoad(BOOL countLarge) EXCLUDES(m_Lock);
  // Counts the connected jobs idle for more than `limit` seconds at `now`
  // (MonotonicSeconds()); with kill, closes them with 807.
  LONG CheckTimeouts(DWORD now, DWORD limit, BOOL kill) EXCLUDES(m_Lock);
  BOOL UsesProxy(int /*scheme*/) const { return UseProxy; }
  // Reads the browser's proxy settings into UseProxy, ProxyHost and
  // ProxyPort: mode 0 detects the browser, 1 and 2 read one browser's keys.
  void GetBrowserProxy(int mode);

 protected:
  // Starts the job's worker thread; FALSE when no thread could be started.
  virtual BOOL StartWorker(CFetchJob* job);

 private:
  int IndexOf(CFetchJob* job) const REQUIRES(m_Lock);
  LONG FreeSlot() REQUIRES(m_Lock);
  BOOL Close(CFetchJob* job) REQUIRES(m_Lock);

  CRecursiveMutex m_Lock;
  CVector<CFetchJob*> m_Jobs GUARDED_BY(m_Lock);  // started and not yet finished or closed, oldest first
};

extern CFetchManager* g_FetchManager;

// The command that opens files of the extension with the verb, from the
// settings store's classes root; empty when a key is missing.
CByteString GetShellVerbCommand(const char* extension, const char* verb);
// The open command of the browser that opens ".htm" files.
CByteString GetBrowserCommand();

// One browser's proxy list ("ftp=a:21;http=b:3128" or "host:8080"): the
// last entry for http or for every scheme gives the host and port (80 when
// it has none). FALSE when no entry was taken.
BOOL ParseProxyServerText(const CByteString& text, CByteString& host, LONG& port);

// The Linux stand-in for the browser's proxy settings: the http_proxy
// (else https_proxy) environment value, upper- or lower-case names, parsed
// as an address; a no_proxy of "*" means no proxy. FALSE when none applies.
BOOL ReadEnvironmentProxy(CByteString& host, LONG& port);
