/*
 * Checks that nested scopes replace the whole set of services and restore the previous one as they
 * end. The getters are compared by address, inside the scopes and after they have ended.
 */
#include "platform/ui/services.h"

#include <gtest/gtest.h>

#include "platform/ui/clipboard.h"
#include "platform/ui/status.h"
#include "platform/ui/window.h"

namespace {

TEST(UiServices, ScopesNestAndEachBringsBackTheSetBeforeIt) {
  CHeadlessStatusLine outerLine;
  CHeadlessStatusLine innerLine;
  CHeadlessClipboard clipboard;
  CHeadlessWindow window;
  // Taken before any scope, as the address to expect whenever no status line is installed.
  CStatusLine* headless = &GetStatusLine();
  EXPECT_EQ(GetMainUiWindow(), nullptr);
  {
    CUiServicesScope outer({.StatusLine = &outerLine, .Clipboard = &clipboard, .MainWindow = &window});
    EXPECT_EQ(&GetStatusLine(), &outerLine);
    EXPECT_EQ(&GetClipboard(), &clipboard);
    EXPECT_EQ(GetMainUiWindow(), &window);
    {
      // Changing one service keeps the others of the set in force.
      CUiServices services = GetUiServices();
      services.StatusLine = &innerLine;
      CUiServicesScope inner(services);
      EXPECT_EQ(&GetStatusLine(), &innerLine);
      EXPECT_EQ(&GetClipboard(), &clipboard);
      // A set that leaves a service out gives its headless stand-in.
      CUiServicesScope bare({});
      EXPECT_EQ(&GetStatusLine(), headless);
      EXPECT_NE(&GetClipboard(), &clipboard);
      EXPECT_EQ(GetMainUiWindow(), nullptr);
    }
    // Both inner scopes have ended here, in reverse order of declaration, which the assert in the
    // scope's destructor requires.
    EXPECT_EQ(&GetStatusLine(), &outerLine);
    EXPECT_EQ(GetMainUiWindow(), &window);
  }
  EXPECT_EQ(&GetStatusLine(), headless);
  EXPECT_NE(&GetClipboard(), &clipboard);
  EXPECT_EQ(GetMainUiWindow(), nullptr);
}

}  // namespace
