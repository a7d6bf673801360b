/*
 * Checks the lookup, the type by name, the Exec expansion and the launch, mostly against real
 * files in temporary folders. The lookup and type tests create a CScopedUserDirs first and write
 * entries, mimeapps.list and globs2 below the folders it reports, so the expected results come
 * from those files. The Exec cases need no files: one CDesktopApp is refilled with each line. The
 * launch test runs a real script and learns what the child received from a file that the script
 * writes.
 */
#include "platform/desktopapps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tempdir.h"

namespace {

std::vector<std::string> Ids(const std::vector<CDesktopApp>& apps) {
  std::vector<std::string> ids;
  for (const CDesktopApp& a : apps) ids.push_back(a.Id);
  return ids;
}

// The name doubles as the program in Exec and need not exist: without a TryExec key the entry
// still counts as installed. The extra text lands in the same group after MimeType, so it must be
// whole lines, each with its newline.
std::string Entry(const char* name, const char* mimeTypes, const char* extra = "") {
  return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name +
         " %f\nMimeType=" + mimeTypes + "\n" + extra;
}

// Which applications a type gets and in which order: the folders' own
// entries, the user's choices and the system's, hidden and missing ones.
TEST(DesktopApps, ApplicationsOfAType) {
  CScopedUserDirs dirs;
  const std::string share = dirs.Dirs().DataDirs[0] + "/applications/";
  const std::string home = dirs.Dirs().DataHome + "/applications/";
  WriteFileText(share + "viewer.desktop", Entry("Viewer", "text/html;image/gif;"));
  // No ';' ends this list, and its last type must count all the same.
  WriteFileText(share + "editor.desktop", Entry("Editor", "text/plain;text/html"));
  WriteFileText(share + "vendor/browser.desktop", Entry("Browser", "text/html;"));
  // This entry and the next three list text/html too, yet each must stay out for a reason of its
  // own: hidden, TryExec program absent, a link, no Exec.
  WriteFileText(share + "gone.desktop", Entry("Gone", "text/html;", "Hidden=true\n"));
  WriteFileText(share + "absent.desktop", Entry("Absent", "text/html;", "TryExec=/nonexistent/program\n"));
  WriteFileText(share + "link.desktop",
                "[Desktop Entry]\nType=Link\nURL=http://127.0.0.1/\nMimeType=text/html;\n");
  WriteFileText(share + "noexec.desktop", "[Desktop Entry]\nType=Application\nName=X\nMimeType=text/html;\n");
  WriteFileText(share + "other.desktop", Entry("Other", "image/png;"));

  // With no mimeapps.list yet the order is by id, not by the order of writing: viewer was written
  // first and comes last.
  EXPECT_EQ(Ids(FindApplicationsForType("text/html")),
            (std::vector<std::string>{"editor.desktop", "vendor-browser.desktop", "viewer.desktop"}));
  EXPECT_TRUE(FindApplicationsForType("text/x-none").empty());
  EXPECT_TRUE(FindApplicationsForType("").empty());

  // The user's folder wins for an id: a hidden entry there hides the system's.
  WriteFileText(home + "editor.desktop", Entry("Editor", "text/html;", "Hidden=true\n"));
  // The user's choices: a default, an added association for an entry that
  // does not list the type, a removal; the system's default comes later and
  // loses.
  WriteFileText(dirs.Dirs().ConfigHome + "/mimeapps.list",
                "[Default Applications]\ntext/html=missing.desktop;vendor-browser.desktop\n"
                "[Added Associations]\ntext/html=other.desktop;\n"
                "[Removed Associations]\ntext/html=viewer.desktop;\n");
  // The system's list adds viewer again, but the user's removal has the higher precedence and
  // keeps it out.
  WriteFileText(share + "mimeapps.list",
                "[Default Applications]\ntext/html=viewer.desktop\n"
                "[Added Associations]\ntext/html=viewer.desktop;\n");
  // missing.desktop is not installed, so the default falls to the next name, vendor-browser, which
  // is not repeated as an entry that lists the type. other follows as the added association,
  // although its own entry lists just image/png.
  std::vector<CDesktopApp> apps = FindApplicationsForType("text/html");
  EXPECT_EQ(Ids(apps), (std::vector<std::string>{"vendor-browser.desktop", "other.desktop"}));
  // Stops here on an empty list, since the next lines index its first element.
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps[0].Name, "Browser");
  // The path keeps the subfolder's '/', which the id shows as '-'.
  EXPECT_EQ(apps[0].Path, share + "vendor/browser.desktop");
}

TEST(DesktopApps, TypeOfAFileName) {
  CScopedUserDirs dirs;
  WriteFileText(dirs.Dirs().DataDirs[0] + "/mime/globs2", "50:text/html:*.htm\n50:image/gif:*.gif\n");
  // The pattern is *.htm, so a match here needs the case of the extension ignored.
  EXPECT_EQ(MimeTypeOfFileName("index.HTM"), "text/html");
  // The last '.' belongs to the folder, which leaves "gif/readme" as the extension, and no pattern
  // has that.
  EXPECT_EQ(MimeTypeOfFileName("/a.gif/readme"), "");
  EXPECT_EQ(MimeTypeOfFileName("noextension"), "");
}

struct ExecCase {
  const char* exec;
  const char* target;
  bool isUrl;
  std::vector<std::string> argv;  // empty: refused
};

TEST(DesktopApps, ExecLineToArguments) {
  // A code may sit inside a word, as in --open=%u, while %i gives two arguments. In the line with
  // %d the escaped quotes and $HOME stay literal, %d vanishes without leaving an empty argument,
  // and /f is appended because no file code was there.
  const ExecCase cases[] = {
      {"viewer %f", "/p/a b.htm", false, {"viewer", "/p/a b.htm"}},
      {"viewer %U", "/p/a b.htm", false, {"viewer", "file:///p/a%20b.htm"}},
      {"viewer --open=%u", "http://127.0.0.1/x", true, {"viewer", "--open=http://127.0.0.1/x"}},
      {"viewer", "/p/x;rm -rf ~", false, {"viewer", "/p/x;rm -rf ~"}},  // no code: appended
      {"\"/opt/My App/run\" --name \"%c\" %i %k %F",
       "/f",
       false,
       {"/opt/My App/run", "--name", "App", "--icon", "app-icon", "/apps/app.desktop", "/f"}},
      {"run \"quoted \\\"inner\\\" \\$HOME\" 100%% %d",
       "/f",
       false,
       {"run", "quoted \"inner\" $HOME", "100%", "/f"}},
      {"run \"unclosed", "/f", false, {}},
      {"   ", "/f", false, {}},
      {"%f", "/f", false, {}},  // the file would be the program
  };
  CDesktopApp app;
  app.Name = "App";
  app.Icon = "app-icon";
  app.Path = "/apps/app.desktop";
  for (const ExecCase& c : cases) {
    app.Exec = c.exec;
    std::vector<std::string> argv;
    bool ok = BuildExecArgv(app, c.target, c.isUrl, argv);
    // An empty vector can stand for a refusal because an accepted line gives at least the program.
    // What argv holds after a refusal is not checked.
    if (c.argv.empty()) {
      EXPECT_FALSE(ok) << c.exec;
    } else {
      EXPECT_TRUE(ok) << c.exec;
      EXPECT_EQ(argv, c.argv) << c.exec;
    }
  }
}

// A test program that writes its folder and arguments, one a line, into a
// file; started without a shell, so the arguments arrive as given.
TEST(DesktopApps, LaunchesWithAnArgumentVector) {
  CTempDir dir;
  const std::string program = dir.Sub("record");
  const std::string out = dir.Sub("args.txt");
  // The output is collected under a .tmp name and renamed at the end, so once args.txt exists it
  // is complete and the wait below cannot read half of it.
  WriteFileText(program, "#!/bin/sh\npwd > \"" + out +
                             ".tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + out +
                             ".tmp\"; done\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
  ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
  const std::string work = dir.Sub("work");
  ::mkdir(work.c_str(), 0700);
  // A shell would run the first argument and split the second at ';' and the space; both must
  // arrive unchanged.
  ASSERT_EQ(LaunchDetached({program, "$(touch pwned)", "a b;c", "-x"}, work), 0);
  // The launch does not wait for the child, so poll for its output, 500 times 10 ms or about 5
  // seconds at most. If it never appears, the comparison below fails.
  for (int i = 0; i < 500 && ::access(out.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  char real[4096];
  // The child's pwd can report the folder with links resolved, so the expected path is resolved
  // too.
  ASSERT_NE(::realpath(work.c_str(), real), nullptr);
  EXPECT_EQ(ReadFileText(out), std::string(real) + "\n$(touch pwned)\na b;c\n-x\n");
  // The substitution would have made this file in the child's working folder.
  EXPECT_NE(::access((work + "/pwned").c_str(), F_OK), 0);

  EXPECT_EQ(LaunchDetached({dir.Sub("missing")}, ""), ENOENT);
  const std::string plain = dir.Sub("plain");
  WriteFileText(plain, "not a program");
  // The file exists but was given no execute permission, unlike the script above.
  EXPECT_EQ(LaunchDetached({plain}, ""), EACCES);
  EXPECT_EQ(LaunchDetached({}, ""), ENOENT);
}

}  // namespace
