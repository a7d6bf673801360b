#include "network/fetchmanager.h"

#include "foundation/registry.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

CFetchManager* g_FetchManager = nullptr;

CFetchManager::CFetchManager() : m_Jobs(0, 10) { g_FetchManager = this; }

CFetchManager::~CFetchManager() {
  StopAll();
  if (g_FetchManager == this) g_FetchManager = nullptr;
}

int CFetchManager::IndexOf(CFetchJob* job) const {
  for (UINT i = 0; i < m_Jobs.GetSize(); ++i)
    if (m_Jobs[i] == job) return static_cast<int>(i);
  return -1;
}

BOOL CFetchManager::GetFile(const CFetchRequest& request) {
  CLockGuard hold(m_Lock);
  try {
    LONG slot = request.Slot == -1 ? FreeSlot() : request.Slot;
    auto job = std::make_unique<CFetchJob>(this, request);
    job->Slot = slot;
    job->SpillFolder = request.SpillFolder;
    job->SpillThreshold = request.SpillThreshold;
    m_Jobs.Append(job.get());
    // The worker deletes the job; it waits for this lock before it can,
    // so the job is complete and listed when it first looks.
    if (!StartWorker(job.get())) {
      // No thread: nothing would ever remove the job.
      m_Jobs.RemoveAt(static_cast<UINT>(IndexOf(job.get())));
      return FALSE;
    }
    job.release();
    return TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

BOOL CFetchManager::StartWorker(CFetchJob* job) {
  // Through the UI thread's loop, so that exit waits for every worker.
  if (CMessageLoop* loop = CMessageLoop::Current()) return loop->BeginWorker([job] { FetchJobThread(job); });
  try {
    std::thread(FetchJobThread, job).detach();
    return TRUE;
  } catch (const std::system_error&) {
    return FALSE;
  }
}

LONG CFetchManager::GetFreeSlot() {
  CLockGuard hold(m_Lock);
  return FreeSlot();
}

LONG CFetchManager::FreeSlot() {
  for (LONG slot = 0;; ++slot) {
    BOOL used = FALSE;
    for (CFetchJob* job : m_Jobs)
      if (job->Slot == slot) {
        used = TRUE;
        break;
      }
    if (!used) return slot;
    if (slot == INT32_MAX) return -1;
  }
}

BOOL CFetchManager::RemoveJob(CFetchJob* job) {
  if (!job) return FALSE;
  CLockGuard hold(m_Lock);
  int i = IndexOf(job);
  if (i >= 0) m_Jobs.RemoveAt(static_cast<UINT>(i));
  delete job;
  return TRUE;
}

void CFetchManager::Unlist(CFetchJob* job) {
  CLockGuard hold(m_Lock);
  int i = IndexOf(job);
  if (i >= 0) m_Jobs.RemoveAt(static_cast<UINT>(i));
}

BOOL CFetchManager::CloseJob(CFetchJob* job) {
  CLockGuard hold(m_Lock);
  return Close(job);
}

BOOL CFetchManager::Close(CFetchJob* job) {
  int i = job ? IndexOf(job) : -1;
  if (i < 0) return FALSE;
  if (job->Aborted.load()) return TRUE;
  WORD none = 0;
  job->CloseStatus.compare_exchange_strong(none, FetchStatus::Aborted);
  job->Aborted = TRUE;
  // Every pending and later network call of the worker fails at once.
  job->Wake.Wake();
  job->ReportState(JobIdle, FALSE);
  job->Slot = -1;
  m_Jobs.RemoveAt(static_cast<UINT>(i));
  return TRUE;
}

BOOL CFetchManager::CloseJobInSlot(LONG slot) {
  CLockGuard hold(m_Lock);
  for (CFetchJob* job : m_Jobs)
    if (job->Slot == slot) return Close(job);
  return FALSE;
}

BOOL CFetchManager::CloseJobInSlot(LONG slot, std::uint64_t serial) {
  CLockGuard hold(m_Lock);
  for (CFetchJob* job : m_Jobs)
    if (job->Slot == slot && job->Serial == serial) return Close(job);
  return FALSE;
}

std::uint64_t CFetchManager::GetSerialInSlot(LONG slot) {
  CLockGuard hold(m_Lock);
  for (CFetchJob* job : m_Jobs)
    if (job->Slot == slot) return job->Serial;
  return 0;
}

std::vector<CFetchJob*> CFetchManager::GetJobs() {
  CLockGuard hold(m_Lock);
  return std::vector<CFetchJob*>(m_Jobs.begin(), m_Jobs.end());
}

void CFetchManager::StopAll() {
  Stopping = true;
  CLockGuard hold(m_Lock);
  try {
    while (!m_Jobs.IsEmpty()) Close(*m_Jobs.GetLast());
  } catch (...) {
    // A handler of the state report failed; the jobs are closed anyway.
    for (CFetchJob* job : m_Jobs) {
      job->Aborted = TRUE;
      job->Wake.Wake();
    }
    m_Jobs.RemoveAll();
  }
}

void CFetchManager::Reset() {
  StopAll();
  RequestStarted = false;
  Stopping = false;
}

BOOL CFetchManager::IsHostBusy(const char* host) {
  if (!host) return FALSE;
  const size_t length = std::strlen(host);
  CLockGuard hold(m_Lock);
  for (CFetchJob* job : m_Jobs) {
    // Compared in place: a comparison that terminates the text would
    // write into the job's address while its worker reads it.
    const CByteString& h = job->Url.Host;
    if (job->State.load() > JobIdle && h.GetSize() == length && std::memcmp(h.PtrAt(0), host, length) == 0)
      return TRUE;
  }
  return FALSE;
}

LONG CFetchManager::GetLoad(BOOL countLarge) {
  CLockGuard hold(m_Lock);
  LONG load = static_cast<LONG>(m_Jobs.GetSize());
  for (CFetchJob* job : m_Jobs) {
    if (job->RequestId < 0)
      --load;
    else if (countLarge && job->State.load() > JobConnecting &&
             job->ContentLength.load() > static_cast<DWORD>(LargeTransferBytes))
      ++load;
  }
  return load;
}

LONG CFetchManager::CheckTimeouts(DWORD now, DWORD limit, BOOL kill) {
  CLockGuard hold(m_Lock);
  LONG count = 0;
  for (UINT i = 0; i < m_Jobs.GetSize();) {
    CFetchJob* job = m_Jobs[i];
    // A job stuck before its connection is never timed out here.
    DWORD stamp = job->StateTime.load();
    if (job->ConnectTime.load() == 0 || stamp >= now || now - stamp <= limit) {
      ++i;
      continue;
    }
    ++count;
    if (!kill) {
      ++i;
      continue;
    }
    job->CloseStatus = FetchStatus::TimedOut;
    Close(job);
    i = 0;  // the list changed: walk it again from the start
  }
  return count;
}

// ---- browser proxy settings -----------------------------------------------

CByteString GetShellVerbCommand(const char* extension, const char* verb) {
  CByteString type = RegReadString(HKEY_CLASSES_ROOT, extension, "");
  if (type.IsEmpty()) return CByteString();
  CByteString key = type;
  key += "\\shell\\";
  key += verb;
  key += "\\command";
  return RegReadString(HKEY_CLASSES_ROOT, key.GetText(), "");
}

CByteString GetBrowserCommand() { return GetShellVerbCommand(".htm", "open"); }

BOOL ParseProxyServerText(const CByteString& text, CByteString& host, LONG& port) {
  BOOL taken = FALSE;
  UINT start = 0;
  const UINT size = text.GetSize();
  while (start <= size) {
    int semicolon = text.FindChar(';', start);
    UINT end = semicolon < 0 ? size : static_cast<UINT>(semicolon);
    CByteString entry = text.Mid(start, end - start);
    start = end + 1;
    BOOL http = entry.StartsWithNoCase("http=");
    if (!http && (entry.StartsWithNoCase("ftp=") || entry.StartsWithNoCase("https=") ||
                  entry.StartsWithNoCase("gopher=") || entry.StartsWithNoCase("socks=")))
      continue;
    LONG entryPort = 80;
    int colon = entry.FindChar(':');
    if (colon >= 0) {
      entryPort = std::atoi(entry.GetText() + colon + 1);
      entry.Truncate(static_cast<UINT>(colon));
    }
    if (http) entry.RemoveAt(0, 5);
    entry.Trim(" \t\r\n");
    if (entry.IsEmpty() && colon < 0) continue;  // an empty entry (a trailing ';') names no proxy
    host = entry;
    port = entryPort;
    taken = TRUE;
  }
  return taken;
}

BOOL ReadEnvironmentProxy(CByteString& host, LONG& port) {
  auto value = [](const char* lower, const char* upper) -> const char* {
    const char* v = std::getenv(lower);
    if (!v || !*v) v = std::getenv(upper);
    return v && *v ? v : nullptr;
  };
  const char* none = value("no_proxy", "NO_PROXY");
  if (none && CByteString(none).Equals("*")) return FALSE;
  // The program sends https through the same proxy (CONNECT), so an
  // https_proxy alone serves too.
  const char* proxy = value("http_proxy", "HTTP_PROXY");
  if (!proxy) proxy = value("https_proxy", "HTTPS_PROXY");
  if (!proxy) return FALSE;
  CByteString text(proxy);
  if (text.Find("://") < 0) text.PrependText("http://");
  CUrlParts url(text.GetText(), g_DefaultUrl, FALSE);
  if (url.GetScheme() != UrlScheme::Http) return FALSE;
  url.StripUserInfo();
  if (url.Host.IsEmpty()) return FALSE;
  host = url.Host;
  port = url.Port;
  return TRUE;
}

void CFetchManager::GetBrowserProxy(int mode) {
  UseProxy = FALSE;
  ProxyHost.RemoveAll();
  ProxyPort = 80;
  if (mode == 0) mode = GetBrowserCommand().ContainsNoCase("netscape") ? 2 : 1;
  if (mode == 1) {
    static const char key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    UseProxy = RegReadDword(HKEY_CURRENT_USER, key, "ProxyEnable", 0) != 0;
    CByteString server = RegReadString(HKEY_CURRENT_USER, key, "ProxyServer");
    if (server.IsEmpty()) UseProxy = FALSE;
    ParseProxyServerText(server, ProxyHost, ProxyPort);
  } else if (mode == 2) {
    static const char key[] = "Software\\Netscape\\Netscape Navigator\\Proxy Information";
    ProxyHost = RegReadString(HKEY_CURRENT_USER, key, "HTTP_Proxy");
    ProxyPort = static_cast<LONG>(RegReadDword(HKEY_CURRENT_USER, key, "HTTP_Port", 80));
    UseProxy = TRUE;
  }
  // On Linux the browser keys are normally absent; the environment is
  // where the desktop keeps the proxy for programs.
  if (ProxyHost.IsEmpty() && ReadEnvironmentProxy(ProxyHost, ProxyPort)) UseProxy = TRUE;
  if (ProxyHost.IsEmpty()) UseProxy = FALSE;
}
