/*
 * Runs the headless presenter against an in-memory stream and compares the exact bytes written and
 * the answers returned. Each table row gets its own capture and presenter, so no output carries
 * over to the next. The last test covers a presenter with no stream and no main window.
 */
#include "platform/ui/presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Collects what the headless presenter writes.
class Captured {
 public:
  // The stream grows a malloc'd buffer and updates m_Buffer and m_Size through these pointers when
  // it is flushed or closed.
  Captured() { m_Stream = open_memstream(&m_Buffer, &m_Size); }
  ~Captured() {
    // Closed before the free, since closing can still write to the buffer and move it.
    if (m_Stream) std::fclose(m_Stream);
    std::free(m_Buffer);
  }
  std::FILE* Stream() { return m_Stream; }
  std::string Text() {
    // Without the flush, m_Buffer and m_Size could be out of date.
    std::fflush(m_Stream);
    return std::string(m_Buffer, m_Size);
  }

 private:
  char* m_Buffer = nullptr;
  std::size_t m_Size = 0;
  std::FILE* m_Stream = nullptr;
};

TEST(HeadlessPresenter, WritesTextsSafelyAndOnePerLine) {
  // The texts are std::string, not C strings, so that the escape case can end in a NUL byte and
  // show it written as \x00.
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"Project Completed:", "netcrane: Project Completed:\n"},
      {"a\r\n\r\nb", "netcrane: a\n\nb\n"},
      {"lone\rcr", "netcrane: lone\ncr\n"},
      {"tab\tkept", "netcrane: tab\tkept\n"},
      // A server's header line may carry terminal escapes: never raw.
      {std::string("x\x1b[2Jy\x7f", 7) + std::string(1, '\0'), "netcrane: x\\x1b[2Jy\\x7f\\x00\n"},
      {"caf\xc3\xa9", "netcrane: caf\xc3\xa9\n"},
      {"", "netcrane: \n"},
  };
  for (const Case& c : cases) {
    Captured out;
    CHeadlessPresenter presenter(out.Stream());
    presenter.TimedNotice(c.text, 5);
    EXPECT_EQ(out.Text(), c.written) << c.text;
  }
}

TEST(HeadlessPresenter, AnswersWithTheSafeAnswerAndSaysSo) {
  struct Case {
    NoticeButtons buttons;
    NoticeAnswer safe;
    NoticeAnswer answer;
    const char* written;
  } cases[] = {
      {NoticeButtons::Ok, NoticeAnswer::Ok, NoticeAnswer::Ok, "netcrane: q\n"},
      {NoticeButtons::YesNo, NoticeAnswer::No, NoticeAnswer::No, "netcrane: q [answered No]\n"},
      {NoticeButtons::YesNo, NoticeAnswer::Yes, NoticeAnswer::Yes, "netcrane: q [answered Yes]\n"},
      {NoticeButtons::OkCancel, NoticeAnswer::Cancel, NoticeAnswer::Cancel,
       "netcrane: q [answered Cancel]\n"},
      // A safe answer that is not among the buttons falls back to the one
      // that changes nothing.
      {NoticeButtons::YesNo, NoticeAnswer::Ok, NoticeAnswer::No, "netcrane: q [answered No]\n"},
      {NoticeButtons::Ok, NoticeAnswer::Cancel, NoticeAnswer::Ok, "netcrane: q\n"},
      {NoticeButtons::YesNoCancel, NoticeAnswer::Ok, NoticeAnswer::Cancel, "netcrane: q [answered Cancel]\n"},
  };
  for (const Case& c : cases) {
    Captured out;
    CHeadlessPresenter presenter(out.Stream());
    EXPECT_EQ(presenter.MessageBox("q", c.buttons, NoticeIcon::Question, c.safe), c.answer);
    // WriteText gets the answer as a suffix only where there was a choice, so the Ok rows expect
    // none.
    EXPECT_EQ(out.Text(), c.written);
  }
}

TEST(HeadlessPresenter, HasNoWindow) {
  CHeadlessPresenter presenter(nullptr);
  EXPECT_FALSE(presenter.GetMainWindowState().Exists);
  presenter.TimedNotice("nowhere to write", 1);  // a missing stream is no crash
}

}  // namespace
