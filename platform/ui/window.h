// A window of the user interface as the layers below the renderer see it:
// enough to follow the owner rule of modeless boxes (a box disables the
// window that owns it while it runs). The renderer implements it for its
// windows; tests use a headless one.
#pragma once

#include "platform/types.h"

class CUiWindow {
 public:
  virtual ~CUiWindow() = default;
  // The top-level window this one belongs to (itself when it is one).
  virtual CUiWindow* GetTopLevel() = 0;
  virtual BOOL IsEnabled() const = 0;
  virtual void Enable(BOOL enable) = 0;
};

// The program's main window, or null while there is none: the one in the
// services in force (platform/ui/services.h).
CUiWindow* GetMainUiWindow();

// A top-level window that only remembers whether it is enabled.
class CHeadlessWindow : public CUiWindow {
 public:
  CUiWindow* GetTopLevel() override { return this; }
  BOOL IsEnabled() const override { return m_Enabled; }
  void Enable(BOOL enable) override { m_Enabled = enable ? TRUE : FALSE; }

 private:
  BOOL m_Enabled = TRUE;
};
