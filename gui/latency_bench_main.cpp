// The window's responsiveness during a run: the netcrane program with its
// window (the same start-up, arguments and exit status), plus a timer due
// every 10 ms on the UI thread whose lateness is recorded. The timed notice
// at the end of an unattended run is cancelled as soon as it shows, as a
// user would, so the run's wall time does not count its 5 seconds. At the
// end it prints how many samples there were, their lateness in
// milliseconds (median, 99th percentile, largest), the most rows the file
// list showed, when the notice showed and when the largest lateness ended
// (seconds since the loop began, -1 for none) on standard output. bench/window_bench.py runs it on a
// generated site.
//
//   window_latency [--add ADDRESS DEPTH] ARGS...
// --add hands the project one more starting address (with DEPTH as the
// last-used depth) before the loop begins, as a second instance's "/add"
// would, so a project whose first address already lists many files can run
// a site beside it while the file list shows them.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/filelistmodel.h"
#include "gui/mainwindow.h"
#include "gui/qtpresenter.h"
#include "gui/windowprogram.h"
#include "model/zeldoc.h"

namespace {

CMainWindow* Window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<CMainWindow*>(w)) return window;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string added;
  DWORD addedDepth = 0;
  if (args.size() >= 3 && args[0] == "--add") {
    added = args[1];
    addedDepth = static_cast<DWORD>(std::atoi(args[2].c_str()));
    args.erase(args.begin(), args.begin() + 3);
  }
  constexpr qint64 kPeriodNs = 10'000'000;
  std::vector<double> lateMs;
  QElapsedTimer clock;
  qint64 last = 0;
  int rows = 0;
  double noticeAt = -1;
  double worst = 0, worstAt = -1;  // the largest lateness and when it ended
  const int status = RunWithWindow(argc, argv, args, [&] {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      lateMs.push_back(static_cast<double>(std::max<qint64>(now - last - kPeriodNs, 0)) / 1e6);
      if (lateMs.back() > worst) {
        worst = lateMs.back();
        worstAt = static_cast<double>(now) / 1e9;
      }
      last = now;
    });
    // What the user does and sees, every 50 ms apart from the measured timer.
    auto* user = new QTimer(QCoreApplication::instance());
    user->setInterval(50);
    QObject::connect(user, &QTimer::timeout, [&] {
      if (CMainWindow* window = Window()) rows = std::max(rows, window->FileListModel()->rowCount());
      auto* box = dynamic_cast<CQtTimedNotice*>(QApplication::activeModalWidget());
      if (!box) return;
      if (noticeAt < 0) noticeAt = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Cancel")) button->click();
    });
    if (!added.empty() && g_pDoc) {
      g_pDoc->LastStartDepth = addedDepth;
      g_pDoc->AddStartingAddressUrl(added.c_str());
    }
    clock.start();
    timer->start();
    user->start();
  });
  std::sort(lateMs.begin(), lateMs.end());
  auto at = [&](double share) {
    if (lateMs.empty()) return 0.0;
    return lateMs[std::min(lateMs.size() - 1,
                           static_cast<size_t>(share * static_cast<double>(lateMs.size())))];
  };
  std::printf("samples %zu median %.2f p99 %.2f max %.2f rows %d notice %.3f max_at %.3f\n", lateMs.size(),
              at(0.5), at(0.99), lateMs.empty() ? 0.0 : lateMs.back(), rows, noticeAt, worstAt);
  return status;
}
