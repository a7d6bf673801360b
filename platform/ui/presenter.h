// How the program puts a message box or a self-closing notice in front of the
// user. The window brings a presenter of its own; without a window (tests,
// unattended runs on a machine with no display) the headless presenter below
// writes every text to standard error and answers every question with the
// answer the caller named as safe, so nothing ever waits for a person.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/types.h"

enum class NoticeIcon { None, Information, Question, Exclamation, Error };
enum class NoticeButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class NoticeAnswer { Ok, Cancel, Yes, No };

// What the presenter knows of the program's main window.
struct CMainWindowState {
  BOOL Exists = FALSE;
  BOOL Visible = FALSE;
  BOOL Minimised = FALSE;
  BOOL Foreground = FALSE;
};

class CNoticePresenter {
 public:
  virtual ~CNoticePresenter() = default;

  // A modal message box. safeAnswer is what the caller wants when nobody can
  // be asked; it must be one of the buttons offered.
  virtual NoticeAnswer MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                                  NoticeAnswer safeAnswer) = 0;

  // A box that closes itself after the given number of seconds (or earlier
  // through Cancel). The caller has already decided that it is to be shown.
  virtual void TimedNotice(std::string_view text, int seconds) = 0;

  virtual CMainWindowState GetMainWindowState() const = 0;
};

// The answer a caller names as safe when it does not say: the button that
// changes nothing (Cancel, No), or OK where that is the only one.
NoticeAnswer SafeAnswerFor(NoticeButtons buttons);
// Whether the buttons offer the answer.
BOOL OffersAnswer(NoticeButtons buttons, NoticeAnswer answer);

// Writes each text to a stream (standard error by default) and returns at
// once. Control bytes other than TAB and line ends are written as \xNN, since
// report texts can carry a server's header lines; CR LF becomes one line end.
class CHeadlessPresenter : public CNoticePresenter {
 public:
  explicit CHeadlessPresenter(std::FILE* stream = stderr) : m_Stream(stream) {}

  NoticeAnswer MessageBox(std::string_view text, NoticeButtons buttons, NoticeIcon icon,
                          NoticeAnswer safeAnswer) override;
  void TimedNotice(std::string_view text, int seconds) override;
  CMainWindowState GetMainWindowState() const override { return {}; }

 private:
  void WriteText(std::string_view text, std::string_view suffix);

  std::FILE* m_Stream;
};
