// The window's responsiveness during a run: the netcrane program with its
// window (the same start-up, arguments and exit status), plus a timer due
// every 10 ms on the UI thread whose lateness is recorded. At the end it
// prints how many samples there were and their lateness in milliseconds
// (median, 99th percentile, largest) on standard output. bench/window_bench.py
// runs it on a generated site.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gui/windowprogram.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  constexpr qint64 kPeriodNs = 10'000'000;
  std::vector<double> lateMs;
  QElapsedTimer clock;
  qint64 last = 0;
  const int status = RunWithWindow(argc, argv, args, [&] {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      lateMs.push_back(static_cast<double>(std::max<qint64>(now - last - kPeriodNs, 0)) / 1e6);
      last = now;
    });
    clock.start();
    timer->start();
  });
  std::sort(lateMs.begin(), lateMs.end());
  auto at = [&](double share) {
    if (lateMs.empty()) return 0.0;
    return lateMs[std::min(lateMs.size() - 1,
                           static_cast<size_t>(share * static_cast<double>(lateMs.size())))];
  };
  std::printf("samples %zu median %.2f p99 %.2f max %.2f\n", lateMs.size(), at(0.5), at(0.99),
              lateMs.empty() ? 0.0 : lateMs.back());
  return status;
}
