// The status bar on a terminal, for the program without its window: the run
// state, the queue, request and rate panes and the status line, shown as
// one line of the terminal that is rewritten in place.
//
// Guarantees:
// - The line is written at most once every quarter second (Refresh between
//   two writes only remembers), and only when its text changed.
// - It fits the terminal: cut to one column less than the width (so the
//   cursor never wraps to the next line), never in the middle of a
//   character, with every control byte of a text shown as '?' (the texts
//   carry addresses from servers).
// - TakeOffScreen blanks it before other output goes to the terminal; the
//   next Refresh (an idle pass) shows it again, setting a text does not.
//   Finish blanks it for good.
// - Setting a text costs a copy; the line is formatted and written only by
//   Refresh, at most four times a second. Setting the status line's text
//   refreshes too, since long operations that set it run no idle passes.
//
// User-interface thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/status.h"

// The line of texts, " | " between them, empty ones left out.
std::string ComposeStatusBar(const std::string* texts, int count);
// The text cut to at most `columns` columns, control bytes shown as '?'.
// A character outside ASCII counts as two columns, so that wide ones fit.
std::string FitToColumns(std::string_view text, int columns);

class CTerminalStatusLine : public CStatusLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kPaneCount = 4;  // panes 1..4 beside the status line (pane 0)
  static constexpr std::chrono::milliseconds kInterval{250};

  // fd: the terminal written to; clock: for tests (empty: the steady clock).
  explicit CTerminalStatusLine(int fd, std::function<Clock::time_point()> clock = {});
  ~CTerminalStatusLine() override;
  CTerminalStatusLine(const CTerminalStatusLine&) = delete;
  CTerminalStatusLine& operator=(const CTerminalStatusLine&) = delete;

  // Whether the descriptor is a terminal (else nothing should be shown).
  static bool IsTerminal(int fd);

  void SetText(std::string_view text) override;       // pane 0
  void SetPaneText(int pane, std::string_view text);  // 1..4
  void TakeOffScreen() override;

  // Writes the line when it changed and the interval has passed.
  void Refresh();
  // Blanks the line; nothing is written afterwards.
  void Finish();

  // How many times the line was written (tests).
  int GetWrites() const { return m_Writes; }

 private:
  void Draw();
  int Columns() const;
  void Write(const std::string& bytes);

  int m_Fd;
  std::function<Clock::time_point()> m_Clock;
  std::string m_Texts[kPaneCount + 1];  // panes 1..4, then the status line
  std::string m_Shown;                  // what is on the terminal now
  size_t m_ShownColumns = 0;
  Clock::time_point m_LastWrite{};
  bool m_Finished = false;
  bool m_TakenOff = false;  // since the last Refresh
  int m_Writes = 0;
};
