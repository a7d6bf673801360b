#include "platform/ui/termstatus.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(TerminalStatus, TextsAreCutToTheColumnsWithoutSplittingACharacter) {
  struct Case {
    const char* text;
    int columns;
    const char* fitted;
  };
  const Case cases[] = {
      {"Running", 10, "Running"},
      {"Running", 7, "Running"},
      {"Running", 4, "Runn"},
      {"Running", 0, ""},
      {"Running", -3, ""},
      // A server's text cannot move the cursor or change the terminal.
      {"a\x1b[2Jb\r\n\x7f", 20, "a?[2Jb???"},
      // Outside ASCII a character counts two columns and stays whole.
      {"x\xc3\xa9y", 4, "x\xc3\xa9y"},
      {"x\xc3\xa9y", 3, "x\xc3\xa9"},
      {"x\xc3\xa9y", 2, "x"},
      {"\xe6\x97\xa5\xe6\x9c\xac", 3, "\xe6\x97\xa5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.columns));
    EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted);
  }
  const std::string panes[] = {"Running", "", "3 requested", "Thread 1: Receiving"};
  EXPECT_EQ(ComposeStatusBar(panes, 4), "Running | 3 requested | Thread 1: Receiving");
}

// The line written to a pseudo-terminal of a known width, read back from
// the other side.
class TerminalStatusLine : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_Master, 0);
    ASSERT_EQ(::grantpt(m_Master), 0);
    ASSERT_EQ(::unlockpt(m_Master), 0);
    m_Slave = ::open(::ptsname(m_Master), O_RDWR | O_NOCTTY);
    ASSERT_GE(m_Slave, 0);
    winsize size{};
    size.ws_col = 30;
    size.ws_row = 10;
    ASSERT_EQ(::ioctl(m_Slave, TIOCSWINSZ, &size), 0);
    ::fcntl(m_Master, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (m_Slave >= 0) ::close(m_Slave);
    if (m_Master >= 0) ::close(m_Master);
  }
  // What the terminal was sent since the last read (the line discipline
  // turns no byte of it around: no LF is written).
  std::string Read() {
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = ::read(m_Master, buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<size_t>(n));
    return out;
  }

  CTerminalStatusLine::Clock::time_point m_Now{};
  CTerminalStatusLine::Clock::time_point Now() const { return m_Now; }
  int m_Master = -1;
  int m_Slave = -1;
};

TEST_F(TerminalStatusLine, LinesAreRewrittenInPlaceAtMostFourTimesASecond) {
  ASSERT_TRUE(CTerminalStatusLine::IsTerminal(m_Slave));
  CTerminalStatusLine line(m_Slave, [this] { return Now(); });
  line.SetPaneText(1, "Running");
  line.SetPaneText(2, "12 files queued");
  line.SetText("Thread 1: Connecting http://127.0.0.1/");
  line.Refresh();
  // Cut to 29 of the 30 columns, so the cursor stays on the line.
  EXPECT_EQ(Read(), "\rRunning | 12 files queued | T");

  // Changes within the quarter second are kept, not written.
  m_Now += 100ms;
  line.SetPaneText(2, "9 files queued");
  line.SetText("Thread 2: Receiving");
  line.Refresh();
  EXPECT_EQ(Read(), "");
  m_Now += 150ms;
  line.Refresh();
  EXPECT_EQ(Read(), "\rRunning | 9 files queued | Th");

  // Nothing is written for a line that did not change.
  m_Now += 1s;
  line.Refresh();
  EXPECT_EQ(Read(), "");

  // A shorter line blanks what is left of the longer one.
  m_Now += 1s;
  line.SetPaneText(2, "");
  line.SetText("...");
  line.Refresh();
  EXPECT_EQ(Read(), "\rRunning | ..." + std::string(16, ' '));
  EXPECT_EQ(line.GetWrites(), 3);

  // A long operation sets its text and runs no idle pass: the text shows.
  m_Now += 1s;
  line.SetText("Relinking");
  EXPECT_EQ(Read(), "\rRunning | Relinking");
}

TEST_F(TerminalStatusLine, TheLineMakesWayForOtherTextAndGoesAtTheEnd) {
  CTerminalStatusLine line(m_Slave, [this] { return Now(); });
  line.TakeOffScreen();
  EXPECT_EQ(Read(), "") << "nothing to take off";
  line.SetPaneText(1, "Running");
  line.Refresh();
  EXPECT_EQ(Read(), "\rRunning");

  // Before a notice: blanked, the cursor at the start of the line.
  line.TakeOffScreen();
  EXPECT_EQ(Read(), "\r       \r");
  // Setting a text does not bring it back (the run's report is followed by
  // the project's save); the next refresh after the interval does.
  m_Now += 250ms;
  line.SetText("Project saved...");
  EXPECT_EQ(Read(), "");
  line.Refresh();
  EXPECT_EQ(Read(), "\rRunning | Project saved...");

  line.Finish();
  EXPECT_EQ(Read(), "\r" + std::string(26, ' ') + "\r");
  m_Now += 1s;
  line.SetPaneText(1, "Idle");
  line.Refresh();
  line.TakeOffScreen();
  line.Finish();
  EXPECT_EQ(Read(), "") << "nothing after the end";
}

}  // namespace
