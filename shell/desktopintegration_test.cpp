/*
 * Installs into temporary user folders and reads the result back, partly through the platform's
 * own desktop entry reader, so the escaping is checked by a round trip and not by comparing text.
 * The second test follows the list of written files through a first install, a repeat and a
 * change. Cache tools are skipped throughout, so no outside program is started.
 */
#include "shell/desktopintegration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktopapps.h"
#include "tests/support/tempdir.h"

namespace {

// Whatever the program's path holds, the installed entry starts exactly
// that program with the project's path.
TEST(DesktopIntegration, EntryStartsTheProgramWithTheProject) {
  // Has to exist before the install, which asks for the data home when called.
  CScopedUserDirs dirs;
  // Between them these hold a space, quotes, a dollar, backticks, a backslash, a percent sign and
  // a newline, which covers each escaping branch but those for carriage return and tab.
  const char* programs[] = {
      "/usr/bin/netcrane",
      "/opt/My Apps/net\"crane\"/bin/netcrane",
      "/home/u/$HOME/`id`/back\\slash/100%/netcrane",
      "/tmp/new\nline/netcrane",
  };
  for (const char* program : programs) {
    CIntegrationResult r = InstallDesktopIntegration(program, CacheRefresh::Skip);
    EXPECT_FALSE(r.Failed);
    CDesktopApp app;
    ASSERT_TRUE(ReadDesktopEntry(dirs.Dirs().DataHome + "/applications/netcrane.desktop", app)) << program;
    EXPECT_EQ(app.Name, "Netcrane QIV");
    std::vector<std::string> argv;
    ASSERT_TRUE(BuildExecArgv(app, "/p/a b.ncx", false, argv)) << program;
    EXPECT_EQ(argv, (std::vector<std::string>{program, "/p/a b.ncx"}));
  }
  // And the desktop finds it for project files.
  EXPECT_EQ(FindApplicationsForType(kProjectMimeType).size(), 1u);
}

// Written when missing, left alone when current, rewritten when outdated.
TEST(DesktopIntegration, WritesOnlyWhatIsMissingOrOutdated) {
  CScopedUserDirs dirs;
  const std::string data = dirs.Dirs().DataHome;
  CIntegrationResult first = InstallDesktopIntegration("/usr/bin/netcrane", CacheRefresh::Skip);
  // Two icons, the MIME package and the desktop entry.
  EXPECT_EQ(first.Written.size(), 4u);
  EXPECT_NE(ReadFileText(data + "/mime/packages/netcrane.xml").find("<glob pattern=\"*.ncu\"/>"),
            std::string::npos);
  EXPECT_NE(ReadFileText(data + "/icons/hicolor/scalable/apps/netcrane.svg").find("<svg"), std::string::npos);
  EXPECT_TRUE(InstallDesktopIntegration("/usr/bin/netcrane", CacheRefresh::Skip).Written.empty());

  WriteFileText(data + "/mime/packages/netcrane.xml", "old");
  // Two causes at once: the package was spoiled by hand, and the new program path changes the
  // entry's Exec line. The icons depend on neither and stay.
  CIntegrationResult moved = InstallDesktopIntegration("/opt/netcrane", CacheRefresh::Skip);
  EXPECT_EQ(moved.Written, (std::vector<std::string>{data + "/mime/packages/netcrane.xml",
                                                     data + "/applications/netcrane.desktop"}));
  EXPECT_EQ(ReadFileText(data + "/mime/packages/netcrane.xml"), MimePackageText());
}

}  // namespace
