/*
 * Checks the choice between window and no window against made-up environments, and the removal of
 * the window option from the arguments.
 */
#include "shell/programmain.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct WindowCase {
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  // The answer WantsWindow must give for this row.
  bool window;
};

TEST(ProgramMain, WindowOnlyWithADisplayAndWithoutNoWindow) {
  const WindowCase cases[] = {
      {{}, {"-r", "site.ncx"}, false},
      {{{"DISPLAY", ":0"}}, {"site.ncx"}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      {{{"DISPLAY", ""}}, {}, false},  // set but empty: no display
      {{{"DISPLAY", ":0"}}, {"--no-window", "-r", "site.ncx"}, false},
      {{{"DISPLAY", ":0"}}, {"site.ncx", "--no-window"}, false},
  };
  for (const WindowCase& c : cases) {
    // Gives null for a name missing from the map, as the real getenv does, so unset and empty
    // variables are tested apart.
    auto getenv = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(WantsWindow(c.args, getenv), c.window) << (c.args.empty() ? "" : c.args[0]);
  }
  // Every occurrence goes, and the rest keep their order.
  EXPECT_EQ(WithoutWindowOption({"--no-window", "-r", "x.ncx", "--no-window"}),
            (std::vector<std::string>{"-r", "x.ncx"}));
}

}  // namespace
