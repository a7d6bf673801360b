// The netcrane program mirrors a real site, the Python 3.11 documentation
// of Debian's python3.11-doc served by nginx on 127.0.0.1, and the mirror
// must match a reference run of an earlier build byte for byte: every file
// saved (relinked pages, style sheets and scripts included) and the
// project's entry list. The reference is kept as a digest, a SHA-256 per
// saved file and one of the entry list, made by
// scripts/make-mirror-digest.sh from the reference commit's program.
//
// The run is made repeatable: one fetch thread, the entry list compared in
// address order without the numbers (see EntryList), and the server's port,
// which changes from run to run, written as "127.0.0.1:PORT" before
// anything is hashed.
//
// With NETCRANE_MIRROR_DIGEST_WRITE=<file> the test writes the digest of its
// run there instead of comparing (NETCRANE_MIRROR_DIGEST_REFERENCE names the
// commit for the digest's header); the script runs it so against the
// reference program (NETCRANE_PROGRAM).
#include "tests/e2e/netcrane_run.h"
#include "tests/e2e/server_process.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifndef E2E_FIXTURES
#define E2E_FIXTURES ""
#endif

namespace {

namespace fs = std::filesystem;

const char kDocs[] = "/usr/share/doc/python3.11/html";
const char kDigestFile[] = E2E_FIXTURES "/python-docs-mirror.txt";

std::string Sha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "failed";
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every regular file below the root (links followed), by its path with '/'.
std::map<std::string, std::string> FileHashes(const std::string& root, const std::string& port) {
  std::map<std::string, std::string> hashes;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::follow_directory_symlink, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string bytes = ReadFileText(it->path().string());
    if (!port.empty()) bytes = ReplaceAll(bytes, port, "127.0.0.1:PORT");
    hashes[fs::relative(it->path(), root).generic_string()] = Sha256(bytes);
  }
  return hashes;
}

// The entry list: what netcrane-project --list prints of each entry but its
// number and its parent's, address first, in address order. The numbers
// record which of the pages in work at once reported its links first (the
// scans run on their own threads, even with one fetch thread); what was
// found and decided does not depend on it.
std::string EntryList(const CProjectContents& project, const std::string& port) {
  std::vector<std::string> lines;
  for (const CProjectEntry& e : project.Entries) {
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", static_cast<unsigned>(e.Flags));
    lines.push_back(e.Url + '\t' + std::to_string(e.Status) + '\t' + flags + '\t' + std::to_string(e.Kind) +
                    '\t' + e.LocalPath + '\n');
  }
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line;
  return ReplaceAll(text, port, "127.0.0.1:PORT");
}

// The digest: "site", "entries" and "files" lines, then "<hash> <path>" per
// file. Lines beginning with '#' are comments.
struct CMirrorDigest {
  std::string Site;     // of the served tree, so a changed package is told apart
  std::string Entries;  // of the entry list
  std::map<std::string, std::string> Files;

  std::string Text(const std::string& reference) const {
    std::string text =
        "# The mirror of the Python 3.11 documentation (python3.11-doc) made by netcrane at\n"
        "# " +
        reference +
        "; written by scripts/make-mirror-digest.sh, checked by tests/e2e/pydocs_e2e_test.cpp.\n"
        "site " +
        Site + "\nentries " + Entries + "\nfiles " + std::to_string(Files.size()) + "\n";
    for (const auto& [path, hash] : Files) text += hash + " " + path + "\n";
    return text;
  }

  static bool Parse(const std::string& text, CMirrorDigest& digest) {
    std::istringstream in(text);
    std::string line;
    size_t files = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t space = line.find(' ');
      if (space == std::string::npos) return false;
      const std::string key = line.substr(0, space), value = line.substr(space + 1);
      if (key == "site")
        digest.Site = value;
      else if (key == "entries")
        digest.Entries = value;
      else if (key == "files")
        files = std::strtoul(value.c_str(), nullptr, 10);
      else
        digest.Files[value] = key;
    }
    return !digest.Site.empty() && !digest.Entries.empty() && files == digest.Files.size() && files > 0;
  }
};

// The served tree's own digest: its paths and their bytes.
std::string SiteDigest() {
  std::string all;
  for (const auto& [path, hash] : FileHashes(kDocs, "")) all += hash + " " + path + "\n";
  return Sha256(all);
}

class PythonDocsMirror : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(NetcraneProgram().empty()) << "the netcrane program was not built";
    struct stat st {};
    ASSERT_EQ(::stat((std::string(kDocs) + "/index.html").c_str(), &st), 0)
        << kDocs << " is missing: install the python3.11-doc package (scripts/packages.txt)";
    const std::string server =
        "  server {\n    listen 127.0.0.1:%PORT0%;\n    root " + std::string(kDocs) +
        ";\n"
        "    types { text/html html htm; text/css css; application/javascript js; application/json json;\n"
        "            image/png png; image/svg+xml svg; image/gif gif; text/plain txt py; application/xml "
        "xml; }\n"
        "  }\n";
    std::string error;
    ASSERT_TRUE(Nginx.Start(server, 1, error)) << error;
  }

  // One complete run; its digest.
  void Mirror(CMirrorDigest& digest) {
    CProjectPlan plan;
    plan.Properties = {{"ReplicateDirectories", "1"}, {"RequestDelay", "0"}, {"ThreadCount", "1"}};
    CProjectStart start;
    start.Url = Nginx.Url(0, "/index.html");
    start.Mode = 1;
    start.Depth = 1000;
    plan.Starts.push_back(start);
    Folder.WriteProject("docs", plan);
    const CRunResult r = Folder.Run({"-r", "-e", Folder.Project("docs")});
    ASSERT_TRUE(r.Completed()) << r.Describe();
    const std::string port = "127.0.0.1:" + std::to_string(Nginx.Port(0));
    const CProjectContents project = Folder.ReadProject("docs");
    ASSERT_GT(project.Entries.size(), 500u);
    digest.Site = SiteDigest();
    const std::string list = EntryList(project, port);
    digest.Entries = Sha256(list);
    digest.Files = FileHashes(Folder.ProjectFolder("docs"), port);
    WriteFileText(Folder.WorkDir() + "/entries.txt", list);
  }

  CNginx Nginx;
  CRunFolder Folder;
};

}  // namespace

TEST_F(PythonDocsMirror, SameBytesAndEntriesAsTheReference) {
  CMirrorDigest actual;
  ASSERT_NO_FATAL_FAILURE(Mirror(actual));

  if (const char* out = std::getenv("NETCRANE_MIRROR_DIGEST_WRITE"); out && *out) {
    const char* reference = std::getenv("NETCRANE_MIRROR_DIGEST_REFERENCE");
    WriteFileText(out, actual.Text(reference && *reference ? reference : "an unnamed build"));
    return;
  }

  CMirrorDigest expected;
  ASSERT_TRUE(CMirrorDigest::Parse(ReadFileText(kDigestFile), expected)) << "no digest in " << kDigestFile;
  // A failing comparison leaves this run's digest beside the test for a diff.
  const std::string actualFile = fs::current_path().string() + "/python-docs-mirror.actual";
  ::unlink(actualFile.c_str());
  ASSERT_EQ(actual.Site, expected.Site)
      << "the served documentation is not the one the digest was made from (another python3.11-doc?)";

  std::vector<std::string> differ;
  for (const auto& [path, hash] : expected.Files) {
    auto it = actual.Files.find(path);
    if (it == actual.Files.end())
      differ.push_back("missing " + path);
    else if (it->second != hash)
      differ.push_back("differs " + path);
  }
  for (const auto& [path, hash] : actual.Files)
    if (!expected.Files.count(path)) differ.push_back("new " + path);
  const bool same = differ.empty() && actual.Entries == expected.Entries;
  if (!same) {
    WriteFileText(actualFile, actual.Text("this run"));
    WriteFileText(actualFile + ".entries", ReadFileText(Folder.WorkDir() + "/entries.txt"));
  }
  if (differ.size() > 20) differ.resize(20);
  std::string first;
  for (const std::string& d : differ) first += "\n  " + d;
  EXPECT_TRUE(differ.empty()) << actual.Files.size() << " files saved, " << expected.Files.size()
                              << " in the reference; first differences:" << first
                              << "\n(this run's digest: " << actualFile << ")";
  EXPECT_EQ(actual.Entries, expected.Entries)
      << "the entry list differs from the reference's (this run's list: " << actualFile << ".entries)";
}
