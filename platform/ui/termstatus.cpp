#include "platform/ui/termstatus.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kDefaultColumns = 80;

bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The fitted text and the columns it takes.
std::string Fit(std::string_view text, int columns, size_t& used) {
  std::string out;
  used = 0;
  const size_t limit = columns > 0 ? static_cast<size_t>(columns) : 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (used + 1 > limit) break;
      out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
      ++used;
      ++i;
      continue;
    }
    // One character: the lead byte and its continuation bytes.
    size_t end = i + 1;
    while (end < text.size() && IsContinuationByte(static_cast<unsigned char>(text[end])) && end - i < 4)
      ++end;
    if (used + 2 > limit) break;
    out.append(text.substr(i, end - i));
    used += 2;
    i = end;
  }
  return out;
}

}  // namespace

std::string ComposeStatusBar(const std::string* texts, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (texts[i].empty()) continue;
    if (!line.empty()) line += " | ";
    line += texts[i];
  }
  return line;
}

std::string FitToColumns(std::string_view text, int columns) {
  size_t used = 0;
  return Fit(text, columns, used);
}

CTerminalStatusLine::CTerminalStatusLine(int fd, std::function<Clock::time_point()> clock)
    : m_Fd(fd), m_Clock(std::move(clock)) {
  if (!m_Clock) m_Clock = [] { return Clock::now(); };
}

CTerminalStatusLine::~CTerminalStatusLine() { Finish(); }

bool CTerminalStatusLine::IsTerminal(int fd) { return ::isatty(fd) == 1; }

void CTerminalStatusLine::SetText(std::string_view text) {
  m_Texts[kPaneCount].assign(text);
  // Long operations (the end of a run's relinking, the pre-run scan) set
  // their text and run no idle pass for a while. A line taken off for other
  // text (a notice, the run's report) waits for the idle pass to come back,
  // so what follows the report (the project's save) does not bring it back.
  if (!m_TakenOff) Draw();
}

void CTerminalStatusLine::SetPaneText(int pane, std::string_view text) {
  if (pane >= 1 && pane <= kPaneCount) m_Texts[pane - 1].assign(text);
}

int CTerminalStatusLine::Columns() const {
  winsize size{};
  if (::ioctl(m_Fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

void CTerminalStatusLine::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_Fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The terminal is gone: nothing more is shown.
      m_Finished = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void CTerminalStatusLine::Refresh() {
  m_TakenOff = false;
  Draw();
}

void CTerminalStatusLine::Draw() {
  if (m_Finished) return;
  const Clock::time_point now = m_Clock();
  if (m_Writes > 0 && now - m_LastWrite < kInterval) return;
  size_t columns = 0;
  // One column is left free: a full line would move the cursor to the next.
  std::string line = Fit(ComposeStatusBar(m_Texts, kPaneCount + 1), Columns() - 1, columns);
  if (line == m_Shown) return;
  std::string bytes = "\r" + line;
  // What is left of a longer line before is blanked.
  if (columns < m_ShownColumns) bytes.append(m_ShownColumns - columns, ' ');
  Write(bytes);
  m_Shown = std::move(line);
  m_ShownColumns = columns;
  m_LastWrite = now;
  ++m_Writes;
}

void CTerminalStatusLine::TakeOffScreen() {
  m_TakenOff = true;
  if (m_Shown.empty() && m_ShownColumns == 0) return;
  std::string bytes = "\r";
  bytes.append(m_ShownColumns, ' ');
  bytes += '\r';
  Write(bytes);
  m_Shown.clear();
  m_ShownColumns = 0;
}

void CTerminalStatusLine::Finish() {
  if (m_Finished) return;
  TakeOffScreen();
  m_Finished = true;
}
