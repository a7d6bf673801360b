#include "engine/engineidle.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/zeldoc.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/function_target.h"

namespace {

// Records every idle pass and ends the loop once the passes stop, so a test
// sees exactly the passes one message brought.
class CRecordingIdle : public CEngineIdleHandler {
 public:
  explicit CRecordingIdle(CMessageLoop& loop) : m_Loop(loop) {}
  BOOL OnIdle(LONG count) override {
    const BOOL more = CEngineIdleHandler::OnIdle(count);
    Counts.push_back(count);
    if (!more) m_Loop.Quit();
    return more;
  }
  std::vector<LONG> Counts;

 private:
  CMessageLoop& m_Loop;
};

class EngineIdle : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = AddStart("http://a.test/");
    std::vector<int> entries;
    for (int i = 0; i < 10; ++i) entries.push_back(Add(("http://a.test/" + std::to_string(i)).c_str(), root));
    RunWithQueue(entries);
    fetch.RequestStarted = true;
    doc.Properties.ThreadCount = 3;
    loop.SetIdleHandler(&idle);
  }
  void TearDown() override {
    loop.SetIdleHandler(nullptr);
    EngineTest::TearDown();
  }
  // One message, then the passes it brings.
  std::vector<LONG> PassesAfterAMessage() {
    idle.Counts.clear();
    PostMessage(frame.GetHandle(), WM_USER + 1);
    loop.Run();
    return idle.Counts;
  }
  int root = -1;
  CMessageLoop loop;
  CFunctionTarget frame{loop};
  CRecordingIdle idle{loop};
};

TEST_F(EngineIdle, PassesRefillEveryFreeSlotThenStop) {
  // The first message fills all three slots in one burst of passes; the
  // pass that can dispatch nothing ends the burst.
  EXPECT_EQ(PassesAfterAMessage(), (std::vector<LONG>{0, 1, 2, 3}));
  EXPECT_EQ(fetch.Requests.size(), 3u);
  // A finished job frees one slot: its message brings one refill.
  fetch.Finish(fetch.Listed().front());
  EXPECT_EQ(PassesAfterAMessage(), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(fetch.Requests.size(), 4u);
  // With every slot busy a message brings only the framework's two passes.
  EXPECT_EQ(PassesAfterAMessage(), (std::vector<LONG>{0, 1}));
  EXPECT_EQ(fetch.Requests.size(), 4u);
}

TEST_F(EngineIdle, NothingDispatchableMeansNoSpinning) {
  doc.Paused = 1;
  EXPECT_EQ(PassesAfterAMessage(), (std::vector<LONG>{0, 1}));
  doc.Paused = 0;
  fetch.RequestStarted = false;
  doc.AwaitingFirstRequest = 1;
  EXPECT_EQ(PassesAfterAMessage(), (std::vector<LONG>{0, 1}));
  EXPECT_TRUE(fetch.Requests.empty());
}

TEST_F(EngineIdle, NoStepInsideANestedPump) {
  BOOL stepped = TRUE;
  CFunctionTarget inner(loop, [&](UINT, WPARAM, LPARAM) {
    stepped = doc.EngineTick();
    return LRESULT(0);
  });
  frame.SetHandler([&](UINT, WPARAM, LPARAM) {
    PostMessage(inner.GetHandle(), WM_USER + 2);
    loop.PumpPending();  // as a modal box or a progress box does
    return LRESULT(0);
  });
  loop.SetIdleHandler(nullptr);
  PostMessage(frame.GetHandle(), WM_USER + 1);
  loop.PumpPending();
  EXPECT_FALSE(stepped);
  EXPECT_TRUE(fetch.Requests.empty());
}

}  // namespace
