// The main window's status line (the first pane of its status bar) as a
// service. The window shows the text; without one, the headless line keeps
// the last text it was given. User-interface thread only.
#pragma once

#include <string>
#include <string_view>

class CStatusLine {
 public:
  virtual ~CStatusLine() = default;
  virtual void SetText(std::string_view text) = 0;
  // Other text is about to be written where the line is shown (a terminal
  // shared with standard error): the line gets out of its way.
  virtual void TakeOffScreen() {}
};

class CHeadlessStatusLine : public CStatusLine {
 public:
  void SetText(std::string_view text) override {
    m_Text = text;
    ++m_Count;
  }
  const std::string& GetText() const { return m_Text; }
  // How many times a text was set.
  int GetCount() const { return m_Count; }

 private:
  std::string m_Text;
  int m_Count = 0;
};

// The line in force (platform/ui/services.h), else a process-wide headless one.
CStatusLine& GetStatusLine();
