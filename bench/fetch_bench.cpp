// Fetch jobs against a local server: many small files, a fixed number of
// jobs at a time, each job with its own thread and connection as the engine
// runs them. Reports jobs per second and the process CPU time per job (the
// scripted server's threads included, so the client's share is lower).
#include "network/fetchmanager.h"

#include "tests/support/scripted_server.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

namespace {

double CpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Counts finished jobs the way the main frame hands them to the engine.
class CDoneCounter : public CMessageTarget {
public:
    long Done = 0;
    long Failed = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_JOB_DONE) {
            ++Done;
            if (reinterpret_cast<CFetchJob*>(wParam)->Status != 200)
                ++Failed;
        }
        return 0;
    }
};

void BM_FetchSmallFiles(benchmark::State& state)
{
    const long total = state.range(0);
    const long atOnce = state.range(1);
    CScriptedServer server;
    server.SetDefault(CServerScript().Expect().Send(HttpReply(200, "text/html", "<html>" + std::string(900, 'x') + "</html>")));
    const CUrlParts url(server.Url("/page.htm").c_str(), g_DefaultUrl, FALSE);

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
                if (!manager.GetFile(request))
                    break;
                ++dispatched;
            }
            return counter.Done == total;
        });
        loop.WaitForWorkers();
        cpu += CpuSeconds() - cpuBefore;
        jobs += total;
        if (counter.Failed != 0)
            state.SkipWithError("a job failed");
    }
    state.counters["jobs/s"] = benchmark::Counter(static_cast<double>(jobs), benchmark::Counter::kIsRate);
    state.counters["cpu_us/job"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(jobs));
}

} // namespace

BENCHMARK(BM_FetchSmallFiles)->Args({10000, 10})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
