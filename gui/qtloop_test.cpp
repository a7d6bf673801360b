#include "gui/qtloop.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/messages_contract_test.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Qt, MessageLoopContract, ::testing::Values(LoopDriverFactory([] {
                           return std::make_unique<CQtLoopDriver>();
                         })));

}  // namespace

#include <QDialog>
#include <thread>

#include "gui/qtmodal.h"
#include "tests/support/function_target.h"

namespace {

class CCountingIdle : public CIdleHandler {
 public:
  BOOL OnIdle(LONG count) override {
    ++Passes;
    if (QuitOnIdle) CMessageLoop::Current()->Quit(0);
    return CIdleHandler::OnIdle(count);
  }
  int Passes = 0;
  bool QuitOnIdle = false;
};

// A worker's report arrives while a modal dialog is open: it is handled
// there, inside a nested pump, and no idle pass (engine step) runs until the
// dialog has closed.
TEST(QtLoop, ModalDialogIsANestedPumpThatServesWorkersButRunsNoIdlePass) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CCountingIdle idle;
  loop.SetIdleHandler(&idle);
  QDialog dialog;
  int depthSeen = 0;
  int passesWhileOpen = -1;
  int result = 0;
  CFunctionTarget target(loop, [&](UINT message, WPARAM, LPARAM) -> LRESULT {
    if (message == WM_USER + 1) {  // open the dialog, as a command would
      int before = idle.Passes;
      loop.BeginWorker([handle = target.GetHandle()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SendMessage(handle, WM_USER + 2);  // the report, sent and waited for
      });
      result = RunModal(dialog);
      passesWhileOpen = idle.Passes - before;
      idle.QuitOnIdle = true;  // the passes come back once the dialog is gone
    } else if (message == WM_USER + 2) {
      depthSeen = loop.Depth();
      EXPECT_TRUE(dialog.isVisible());
      dialog.done(7);
      return 1;
    }
    return 0;
  });
  ASSERT_TRUE(PostMessage(target.GetHandle(), WM_USER + 1));
  loop.Run();
  loop.WaitForWorkers();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(depthSeen, 2);  // inside the dialog's pump
  EXPECT_EQ(passesWhileOpen, 0);
  EXPECT_GT(idle.Passes, 0);
}

// Qt's own modal loops (a menu, a drag) still serve the loop: a worker's
// send waiting meanwhile is answered.
TEST(QtLoop, QtsOwnModalLoopServesWaitingSenders) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  int handled = 0;
  CFunctionTarget target(loop, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
  QEventLoop foreign;
  std::atomic<LRESULT> answer{0};
  loop.BeginWorker([&, handle = target.GetHandle()] {
    answer = SendMessage(handle, WM_USER + 3);
    QMetaObject::invokeMethod(
        &foreign, [&] { foreign.quit(); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(10000, &foreign, [&] { foreign.quit(); });
  foreign.exec();
  loop.WaitForWorkers();
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(handled, 1);
}

}  // namespace
