/*
 * Stands in for a person at message boxes and notices: writes the text to a stream and picks the
 * answer itself. MessageBox keeps the caller's safe answer if the buttons offer it, else takes the
 * one from SafeAnswerFor. Both entry points end in WriteText, which clears the status line before
 * it prints.
 */
#include "platform/ui/presenter.h"

#include <string>

#include "platform/ui/status.h"

NoticeAnswer SafeAnswerFor(NoticeButtons buttons) {
  switch (buttons) {
    case NoticeButtons::Ok:
      return NoticeAnswer::Ok;
    case NoticeButtons::YesNo:
      return NoticeAnswer::No;
    case NoticeButtons::OkCancel:
    case NoticeButtons::YesNoCancel:
      break;
  }
  return NoticeAnswer::Cancel;
}

BOOL OffersAnswer(NoticeButtons buttons, NoticeAnswer answer) {
  switch (buttons) {
    case NoticeButtons::Ok:
      return answer == NoticeAnswer::Ok;
    case NoticeButtons::OkCancel:
      return answer == NoticeAnswer::Ok || answer == NoticeAnswer::Cancel;
    case NoticeButtons::YesNo:
      return answer == NoticeAnswer::Yes || answer == NoticeAnswer::No;
    case NoticeButtons::YesNoCancel:
      // Ok is the one answer these buttons lack.
      return answer != NoticeAnswer::Ok;
  }
  return FALSE;
}

namespace {

std::string_view AnswerName(NoticeAnswer answer) {
  switch (answer) {
    case NoticeAnswer::Ok:
      return "OK";
    case NoticeAnswer::Cancel:
      return "Cancel";
    case NoticeAnswer::Yes:
      return "Yes";
    case NoticeAnswer::No:
      return "No";
  }
  return "";
}

}  // namespace

NoticeAnswer CHeadlessPresenter::MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon,
                                            NoticeAnswer safeAnswer) {
  // A caller naming a button that is not offered still gets one that is.
  NoticeAnswer answer = OffersAnswer(buttons, safeAnswer) ? safeAnswer : SafeAnswerFor(buttons);
  if (buttons == NoticeButtons::Ok) {
    WriteText(text, "");
  } else {
    std::string suffix = " [answered ";
    suffix += AnswerName(answer);
    suffix += "]";
    WriteText(text, suffix);
  }
  return answer;
}

void CHeadlessPresenter::TimedNotice(std::string_view text, int) { WriteText(text, ""); }

void CHeadlessPresenter::WriteText(std::string_view text, std::string_view suffix) {
  // Without a stream the text is dropped, but MessageBox still returns its answer.
  if (m_Stream == nullptr) return;
  // A status line on the same terminal would run into the text.
  GetStatusLine().TakeOffScreen();
  static const char kHex[] = "0123456789abcdef";
  std::string out = "netcrane: ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because 0xc3 as a negative char would fail the 0x20 test and index kHex below
    // zero.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      // Skips the CR's partner so that the pair gives one line end; a CR alone, even as the last
      // byte, gives one too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += '\n';
    } else if (c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7f)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      // High digit first: 0x1b gives 1, then b.
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  out += suffix;
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), m_Stream);
  std::fflush(m_Stream);
}
