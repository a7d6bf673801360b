// Fetch jobs against a local server: many small files, a fixed number of
// jobs at a time, each job with its own thread and connection as the engine
// runs them. Reports jobs per second and the CPU time per job of this
// process alone: the server runs in a child process.
#include "network/fetchmanager.h"
#include "resources/workermessages.h"

#include "tests/support/scripted_server.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The scripted server in a child process, so its CPU time is not ours.
// Made before this process starts any thread of its own.
class CServerProcess {
 public:
  explicit CServerProcess(const CServerScript& script) {
    int toParent[2], toChild[2];
    if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
    m_Pid = ::fork();
    if (m_Pid == 0) {
      ::close(toParent[0]);
      ::close(toChild[1]);
      {
        CScriptedServer server;
        server.SetDefault(script);
        std::uint16_t port = server.Port();
        if (::write(toParent[1], &port, sizeof port) == sizeof port) {
          char byte;
          while (::read(toChild[0], &byte, 1) < 0) {
          }
        }
      }
      ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    m_Stop = toChild[1];
    if (m_Pid < 0 || ::read(toParent[0], &m_Port, sizeof m_Port) != sizeof m_Port) m_Port = 0;
    ::close(toParent[0]);
  }
  ~CServerProcess() {
    if (m_Stop >= 0) ::close(m_Stop);  // the child reads the end and leaves
    if (m_Pid > 0) ::waitpid(m_Pid, nullptr, 0);
  }
  std::uint16_t Port() const { return m_Port; }

 private:
  pid_t m_Pid = -1;
  int m_Stop = -1;
  std::uint16_t m_Port = 0;
};

// Counts finished jobs the way the main frame hands them to the engine.
class CDoneCounter : public CMessageTarget {
 public:
  long Done = 0;
  long Failed = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_JOB_DONE) {
      ++Done;
      if (CJobDoneMsg::Unpack(wParam, lParam).Job->Status != 200) ++Failed;
    }
    return 0;
  }
};

// Fetches range(0) copies of the page, range(1) jobs at a time.
void FetchPages(benchmark::State& state, const std::string& page) {
  const long total = state.range(0);
  const long atOnce = state.range(1);
  CServerProcess server(CServerScript().Expect().Send(HttpReply(200, "text/html", page)));
  if (server.Port() == 0) {
    state.SkipWithError("no server");
    return;
  }
  const std::string address = "http://127.0.0.1:" + std::to_string(server.Port()) + "/page.htm";
  const CUrlParts url(address.c_str(), g_DefaultUrl, FALSE);

  double cpu = 0;
  long jobs = 0;
  for (auto _ : state) {
    CMessageLoop loop;
    CFetchManager manager;
    CDoneCounter counter;
    long dispatched = 0;
    CFetchRequest request;
    request.Url = url;
    request.ServerAddress = htonl(INADDR_LOOPBACK);
    request.NotifyWindow = counter.GetHandle();
    const double cpuBefore = CpuSeconds();
    loop.PumpUntil([&] {
      while (dispatched < total && dispatched - counter.Done < atOnce) {
        request.RequestId = static_cast<LONG>(dispatched);
        if (!manager.GetFile(request)) break;
        ++dispatched;
      }
      return counter.Done == total;
    });
    loop.WaitForWorkers();
    cpu += CpuSeconds() - cpuBefore;
    jobs += total;
    if (counter.Failed != 0) state.SkipWithError("a job failed");
  }
  state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(jobs), benchmark::Counter::kIsRate);
  state.counters["cpu_us/job"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(jobs));
}

void BM_FetchSmallFiles(benchmark::State& state) {
  FetchPages(state, "<html>" + std::string(900, 'x') + "</html>");
}

// Pages of the size of a real site's (the Python documentation's average
// is about 120 KB): the receive loop's reads and growth.
void BM_FetchPages(benchmark::State& state) {
  std::string page = "<html>";
  while (page.size() < static_cast<size_t>(state.range(2))) page += "<p>A line of the page.</p>\n";
  FetchPages(state, page + "</html>");
}

}  // namespace

BENCHMARK(BM_FetchSmallFiles)->Args({10000, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// The second size leaves less than a read of room when rounded to the
// body's growth steps (131,072 bytes): the case where the last read made
// the body grow by a copy of itself.
BENCHMARK(BM_FetchPages)
    ->Args({2000, 10, 120000})
    ->Args({2000, 10, 127000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
