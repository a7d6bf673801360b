// The Project Properties sheet in the netcrane program's window (Qt's
// offscreen platform), end to end: a project mirrored once, its properties
// changed in the sheet by a scripted user, then an update run in the window
// against the same nginx on 127.0.0.1, which retrieves only what the new
// properties allow.
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/server_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Pages p0, p1, ... in a chain; each embeds img/N.gif and links doc/N.pdf.
struct CTypedSite {
  CNginx Nginx;
  std::string Error;

  bool Start() {
    const std::string servers =
        "  server {\n    listen 127.0.0.1:%PORT0%;\n    root %DIR%/html;\n"
        "    types { text/html html; image/gif gif; application/pdf pdf; }\n"
        "    access_log %DIR%/logs/site.log;\n  }\n";
    return Nginx.Start(servers, 1, Error);
  }
  // Writes pages [from, to), the last of them the chain's end, each file
  // dated `ahead` seconds from now (so a page rewritten within the second
  // is not taken for the same by its date).
  void WritePages(int from, int to, int ahead = 0) {
    for (int i = from; i < to; ++i) {
      const std::string n = std::to_string(i);
      std::string body = "<html><head><title>Page " + n + "</title></head><body>\n<img src=\"img/" + n +
                         ".gif\">\n<a href=\"doc/" + n + ".pdf\">document</a>\n";
      if (i + 1 < to) body += "<a href=\"p" + std::to_string(i + 1) + ".html\">next</a>\n";
      body += "</body></html>\n";
      WriteFileText(Nginx.Dir() + "/html/p" + n + ".html", body);
      WriteFileText(Nginx.Dir() + "/html/img/" + n + ".gif", "GIF89a" + std::string(1500, 'g'));
      WriteFileText(Nginx.Dir() + "/html/doc/" + n + ".pdf", "%PDF-1.4\n" + std::string(1500, 'p'));
      const timespec when[2] = {{::time(nullptr) + ahead, 0}, {::time(nullptr) + ahead, 0}};
      for (const std::string& file :
           {"/html/p" + n + ".html", "/html/img/" + n + ".gif", "/html/doc/" + n + ".pdf"})
        ::utimensat(AT_FDCWD, (Nginx.Dir() + file).c_str(), when, 0);
    }
  }
  std::vector<CAccessLine> Requests() const {
    return ParseAccessLog(ReadFileText(Nginx.Dir() + "/logs/site.log"));
  }
  std::string Url(const std::string& path) const { return Nginx.Url(0, path); }
};

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Mirrored once with every file and four threads; in the window the sheet
// then sets two threads and only the Text and PDF file types, and the
// project runs again after the site grew: the new pages and documents are
// retrieved, the new images (a type no longer listed) are never asked for.
// (Images retrieved before are rechecked or not by the update settings,
// which the file types leave alone.)
TEST(WindowSheetE2e, PropertiesChangedInTheSheetGovernTheUpdateRun) {
  ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
  CTypedSite site;
  ASSERT_TRUE(site.Start()) << site.Error;
  constexpr int kFirst = 8, kAll = 12;
  site.WritePages(0, kFirst);

  CRunFolder folder;
  folder.WriteProject("site", {.Properties = {{"RequestDelay", "0"},
                                              {"ThreadCount", "4"},
                                              {"UpdateMode", "2"},
                                              {"UpdatePages", "1"},
                                              {"UpdateEmbedded", "1"},
                                              {"UpdateOther", "1"}},
                               .Starts = {{.Url = site.Url("/p0.html"), .Mode = 1, .Depth = 100}}});
  CRunResult r = folder.Run({"--no-window", "-r", "-e", folder.Project("site")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  const std::size_t firstRun = site.Requests().size();
  {
    std::set<std::string> asked;
    for (const CAccessLine& line : site.Requests()) asked.insert(line.Target);
    for (int i = 0; i < kFirst; ++i)
      ASSERT_TRUE(asked.count("/img/" + std::to_string(i) + ".gif")) << "the first run took every file";
  }

  // Times of retrieval are in whole seconds and a run skips what was
  // retrieved since it began: the update starts in a later second.
  for (const std::time_t ended = std::time(nullptr); std::time(nullptr) <= ended;)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // The last page now leads on to more pages.
  site.WritePages(kFirst - 1, kAll, 3600);
  folder.ExtraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  folder.Program = WINDOW_DRIVER_EXE;
  r = folder.Run({"sheet-then-update", "2", folder.Project("site")}, std::chrono::seconds(120));
  ASSERT_TRUE(r.Completed()) << r.Describe();
  EXPECT_NE(r.Log.find("sheet OK"), std::string::npos) << r.Log;
  EXPECT_NE(r.Log.find("running"), std::string::npos) << r.Log;
  EXPECT_EQ(r.Log.find("not running"), std::string::npos) << r.Log;

  CProjectProperties properties;
  const CProjectContents project = folder.ReadProject("site", &properties);
  EXPECT_EQ(+properties.ThreadCount, 2u);
  EXPECT_EQ(+properties.RetrievalMode, 1);
  EXPECT_EQ(std::strncmp(properties.FileTypes[0], "Text\t", 5), 0) << properties.FileTypes[0];
  EXPECT_EQ(std::strncmp(properties.FileTypes[1], "PDF\t", 4), 0) << properties.FileTypes[1];
  EXPECT_EQ(properties.FileTypes[2][0], '\0');

  // What the update run asked the server for.
  const std::vector<CAccessLine> all = site.Requests();
  ASSERT_GT(all.size(), firstRun);
  std::set<std::string> asked;
  for (std::size_t i = firstRun; i < all.size(); ++i) asked.insert(all[i].Target);
  for (int i = kFirst; i < kAll; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(asked.count("/p" + n + ".html")) << "page " << n;
    EXPECT_TRUE(asked.count("/doc/" + n + ".pdf")) << "document " << n;
    EXPECT_FALSE(asked.count("/img/" + n + ".gif")) << "a file type the project no longer retrieves: " << n;
  }

  // The new pages and documents are saved; the new images are only known.
  std::set<std::string> saved;
  for (const CProjectEntry& e : project.Entries) {
    const std::string path = e.Url.substr(site.Url("/").size() - 1);
    if (e.Status == 200 && !e.LocalPath.empty() && IsFile(folder.ProjectFolder("site") + e.LocalPath))
      saved.insert(path);
  }
  for (int i = kFirst; i < kAll; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(saved.count("/p" + n + ".html")) << "page " << n;
    EXPECT_TRUE(saved.count("/doc/" + n + ".pdf")) << "document " << n;
    EXPECT_FALSE(saved.count("/img/" + n + ".gif")) << "image " << n;
  }
  // The images of the first run are kept.
  for (int i = 0; i < kFirst; ++i) EXPECT_TRUE(saved.count("/img/" + std::to_string(i) + ".gif")) << i;
}
