/*
 * Checks when a target counts as set, and that calls made on a worker reach the window's thread or
 * run the callback directly. A CMessageLoop owned by the test's thread serves the window while
 * workers send to it.
 */
#include "foundation/notifytarget.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/function_target.h"

namespace {

// Uses both arguments so that a lost one shows: (5, 6) gives 16, and Invoke(7), with 0 as the
// second, gives 14.
LRESULT Doubling(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam * 2) + lParam; }

TEST(NotifyTarget, IsSetNeedsAWindowAndAMessageOrACallback) {
  CMessageLoop loop;
  CFunctionTarget window(loop);
  struct Case {
    const char* name;
    CNotifyTarget target;
    BOOL isSet;
  };
  auto windowTarget = [](UINT message, const CTargetRef& ref) {
    CNotifyTarget target;
    target.Set(message, ref);
    return target;
  };
  auto callbackTarget = [](NotifyCallback callback) {
    CNotifyTarget target;
    target.SetCallback(callback);
    return target;
  };
  const std::vector<Case> cases = {
      {"nothing", CNotifyTarget(), FALSE},
      {"window and message", windowTarget(WM_SCAN_LINK, window.GetHandle()), TRUE},
      {"message whose low byte is 0", windowTarget(0x0500, window.GetHandle()), TRUE},
      {"message 0", windowTarget(0, window.GetHandle()), FALSE},
      {"no window", windowTarget(WM_SCAN_LINK, CTargetRef()), FALSE},
      {"callback", callbackTarget(&Doubling), TRUE},
      {"null callback", callbackTarget(nullptr), FALSE},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(test.target.IsSet(), test.isSet) << test.name;
    // Unset targets must also be harmless to call, in the half-filled forms too, such as a window
    // with message 0.
    if (!test.isSet) {
      EXPECT_EQ(test.target.Notify(1, 2), 0) << test.name;
      EXPECT_EQ(test.target.Invoke(1), 0) << test.name;
    }
  }
}

// Notify and Invoke run on workers; a window target answers through the
// window's thread.
TEST(NotifyTarget, NotifyAndInvokeDeliverToTheWindowOrTheCallback) {
  CMessageLoop loop;
  std::vector<std::string> seen;
  CFunctionTarget window(loop, [&](UINT message, WPARAM wParam, LPARAM lParam) {
    // The suffix makes the comparison below fail if the handler runs on the worker instead of the
    // loop's thread.
    seen.push_back(std::to_string(message) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam) +
                   (loop.IsOwnerThread() ? "" : " off thread"));
    return static_cast<LRESULT>(wParam + 100);
  });
  CNotifyTarget toWindow;
  toWindow.Set(WM_SCAN_LINK, window.GetHandle());
  CNotifyTarget toCallback;
  toCallback.SetCallback(&Doubling);

  LRESULT notified = 0, invoked = 0, callbackNotified = 0, callbackInvoked = 0;
  ASSERT_TRUE(loop.BeginWorker([&] {
    notified = toWindow.Notify(5, 6);
    invoked = toWindow.Invoke(7);
    callbackNotified = toCallback.Notify(5, 6);
    callbackInvoked = toCallback.Invoke(7);
  }));
  // The worker writes the results through references, so they may be read only after this wait.
  // The wait also has to serve the sent messages, or the worker would block in Notify.
  loop.WaitForWorkers();

  const std::string scanLink = std::to_string(WM_SCAN_LINK);
  EXPECT_EQ(seen, (std::vector<std::string>{scanLink + ":5:6", scanLink + ":7:0"}));
  EXPECT_EQ(notified, 105);
  EXPECT_EQ(invoked, 107);
  EXPECT_EQ(callbackNotified, 16);
  EXPECT_EQ(callbackInvoked, 14);

  // An in-place user on the window's own thread is answered directly.
  EXPECT_EQ(toWindow.Notify(1, 0), 101);

  // A window that has gone answers 0 and keeps no worker waiting.
  window.Close();
  // Starts at -1 so that the 0 below can only come from Notify.
  LRESULT afterClose = -1;
  ASSERT_TRUE(loop.BeginWorker([&] { afterClose = toWindow.Notify(1, 0); }));
  loop.WaitForWorkers();
  EXPECT_EQ(afterClose, 0);
}

}  // namespace
