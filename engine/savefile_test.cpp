#include "engine/savefile.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/jobsfixture_test.h"
#include "engine/runrules.h"
#include "foundation/files.h"
#include "model/wildcard.h"
#include "scanning/localpath.h"
#include "tests/support/record_layout.h"

// Sees every rename (or swap of two names) of this program before it is
// done: the moment at which a new copy is named and not yet in place, which
// a killed process leaves as it is.
std::function<void(const char* from, const char* to)> g_OnRename;

extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
  if (g_OnRename) g_OnRename(from, to);
  return real(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
  if (g_OnRename) g_OnRename(from, to);
  return real(fromFolder, from, toFolder, to, flags);
}

namespace {

const CTimeStamp kRetrieved(1000000000);  // 2001-09-09 01:46:40 GMT
const char* const kTag = "<meta url=\"http://a.test/p.htm\" retrieved=\"2001-09-09 01:46:40 GMT\">";

std::string Normalized(const std::string& page, BOOL meta, const char* url = "http://a.test/p.htm") {
  CByteString text(page.data(), static_cast<int>(page.size()));
  NormalizeSavedPage(text, url, kRetrieved, meta);
  return std::string(text.PtrAt(0), text.GetSize());
}

// Writes go through files made ahead in the folder of an earlier write;
// one made on another file system cannot be named there and must not cost
// the write.
TEST(WriteFileReplacing, EveryWriteLeavesTheWholeFileUnderItsNameAndNothingBeside) {
  namespace fs = std::filesystem;
  CTempDir local;
  std::vector<std::string> folders = {local.Path()};
  std::string other = "/dev/shm/netcrane-save-XXXXXX";
  struct stat a {
  }, b{};
  if (::stat(local.Path().c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 && a.st_dev != b.st_dev &&
      ::mkdtemp(other.data()) != nullptr)
    folders.push_back(other);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (int i = 0; i < 60; ++i) {
    // Runs of writes in one folder, then in the other; new names and
    // replaced ones.
    const std::string& folder = folders[(i / 7) % folders.size()];
    const std::string path = folder + "/f" + std::to_string(i % 5);
    const std::string text = "copy " + std::to_string(i) + std::string(static_cast<size_t>(i) * 37, 'x');
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), text.data(), static_cast<UINT>(text.size()))) << path;
    EXPECT_EQ(ReadFileText(path), text) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << path;
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string()[0], 'f') << "left beside: " << entry.path();
  }
  EXPECT_FALSE(WriteFileReplacing((local.Path() + "/missing/f").c_str(), "x", 1));
  if (folders.size() > 1) fs::remove_all(other);
}

// A process killed between naming the new copy and renaming it over the
// old one leaves that name behind: in the scratch folder, which the end of
// a run empties, and not beside the copy in the mirror. A scratch folder
// on another file system cannot take the name; the write still works.
TEST(WriteFileReplacing, ANewCopyIsNamedInTheScratchFolderUntilItReplacesTheOldOne) {
  namespace fs = std::filesystem;
  CTempDir local;
  std::string other = "/dev/shm/netcrane-scratch-XXXXXX";
  struct stat a {
  }, b{};
  const bool otherDevice = ::stat(local.Path().c_str(), &a) == 0 && ::stat("/dev/shm", &b) == 0 &&
                           a.st_dev != b.st_dev && ::mkdtemp(other.data()) != nullptr;
  struct Case {
    const char* name;
    std::string scratch;
    bool made;    // the scratch folder is there before the write
    bool inside;  // the new copy is named there
  } cases[] = {
      {"a scratch folder that is there", local.Path() + "/ncptmp", true, true},
      {"a scratch folder made by the write", local.Path() + "/new/ncptmp", false, true},
      {"a scratch folder on another file system", other + "/ncptmp", true, false},
  };
  const std::string folder = local.Path() + "/site", path = folder + "/p.htm";
  fs::create_directories(folder);
  fs::create_directories(local.Path() + "/new");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!otherDevice && !c.inside) continue;
    if (c.made) fs::create_directories(c.scratch);
    WriteFileText(path, "old copy");
    std::string from;
    std::vector<std::string> beside;
    g_OnRename = [&](const char* renamed, const char*) {
      from = renamed;
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "p.htm") beside.push_back(entry.path().filename().string());
    };
    const BOOL written = WriteFileReplacing(path.c_str(), "new copy", 8, c.scratch.c_str());
    g_OnRename = nullptr;
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadFileText(path), "new copy");
    EXPECT_EQ(from.rfind(c.scratch + "/", 0) == 0, c.inside) << from;
    EXPECT_EQ(beside.empty(), c.inside) << "named beside the copy";
    if (c.inside) {
      // Only the old copy is left there, swapped out for the next write.
      std::vector<std::string> kept;
      for (const auto& entry : fs::directory_iterator(c.scratch))
        kept.push_back(ReadFileText(entry.path().string()));
      EXPECT_EQ(kept, std::vector<std::string>{"old copy"});
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"p.htm"});
  }
  if (otherDevice) fs::remove_all(other);
}

// A copy that replaces another is written over the one the replacement
// before swapped out into the scratch folder: no new file is made, and no
// other file changes. One that is not as it was kept is let go.
TEST(WriteFileReplacing, TheCopySwappedOutIsWrittenOverByTheNextReplacement) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::string next;   // the third copy
    bool linkKept;      // the kept file gets a second name before the third write
    bool emptyScratch;  // the scratch folder is emptied before it, as at a run's end
    bool reused;        // the third copy is written into the first copy's file
  } cases[] = {
      {"a shorter copy", "short", false, false, true},
      {"a longer copy", std::string(5000, 'y'), false, false, true},
      {"a kept file with a second name", "third", true, false, false},
      {"a kept file gone", "third", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTempDir local;
    const std::string scratch = local.Path() + "/ncptmp", path = local.Path() + "/p.htm";
    fs::create_directories(scratch);
    WriteFileText(path, "the first copy, the longest");
    struct stat first {};
    ASSERT_EQ(::stat(path.c_str(), &first), 0);
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), "second", 6, scratch.c_str()));
    std::string keptName;
    for (const auto& entry : fs::directory_iterator(scratch)) keptName = entry.path().string();
    ASSERT_FALSE(keptName.empty());
    const std::string other = local.Path() + "/other-name";
    if (c.linkKept) fs::create_hard_link(keptName, other);
    if (c.emptyScratch) fs::remove_all(scratch);
    ASSERT_TRUE(
        WriteFileReplacing(path.c_str(), c.next.data(), static_cast<UINT>(c.next.size()), scratch.c_str()));
    EXPECT_EQ(ReadFileText(path), c.next);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino == first.st_ino, c.reused);
    if (c.linkKept) {
      EXPECT_EQ(ReadFileText(other), "the first copy, the longest");
    }
    // What the scratch folder holds is the second copy, kept in turn.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(scratch))
      kept.push_back(ReadFileText(entry.path().string()));
    EXPECT_EQ(kept, std::vector<std::string>{"second"});
  }
}

// A folder put where the old copy was, after it was looked at, stays there
// and out of the scratch folder (which the end of a run deletes); the write
// fails.
TEST(WriteFileReplacing, AFolderFoundInTheCopysPlaceIsLeftThere) {
  namespace fs = std::filesystem;
  CTempDir local;
  const std::string scratch = local.Path() + "/ncptmp", path = local.Path() + "/p.htm";
  fs::create_directories(scratch);
  WriteFileText(path, "old copy");
  bool swapped = false;
  g_OnRename = [&](const char*, const char* to) {
    if (swapped || path != to) return;
    swapped = true;
    fs::remove(path);
    fs::create_directories(path + "/kept");
  };
  const BOOL written = WriteFileReplacing(path.c_str(), "new copy", 8, scratch.c_str());
  g_OnRename = nullptr;
  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(path + "/kept"));
  EXPECT_TRUE(fs::is_empty(scratch));
}

TEST(NormalizeSavedPage, PagesAreSavedAsHtmlWithTheirAddressTagInTheirHead) {
  struct Case {
    const char* name;
    std::string page;
    BOOL meta;
    std::string saved;
  } cases[] = {
      {"saved-from comment and CR LF before the page",
       "<!-- saved from url=(0022)http://x.test/ -->\r\n<html>x</html>", FALSE, "<html>x</html>"},
      {"a bare fragment", "<p>hello", FALSE, "<html><p>hello"},
      {"a DOCTYPE is a start", "<!DOCTYPE html><p>", FALSE, "<!DOCTYPE html><p>"},
      {"an xml start far down is none", std::string(1030, ' ') + "<?xml?>", FALSE,
       "<html>" + std::string(1030, ' ') + "<?xml?>"},
      {"tag after the head tag", "<html><head><title>t</title></head></html>", TRUE,
       std::string("<html><head>") + kTag + "<title>t</title></head></html>"},
      {"head tag with attributes", "<HTML lang=en>\n<HEAD profile=x><body>", TRUE,
       std::string("<HTML lang=en>\n<HEAD profile=x>") + kTag + "<body>"},
      {"no head: a head element after the html tag", "<html><body>b</body></html>", TRUE,
       std::string("<html><head>") + kTag + "</head><body>b</body></html>"},
      {"a header element is no head", "<html><body><header>h</header></body>", TRUE,
       std::string("<html><head>") + kTag + "</head><body><header>h</header></body>"},
      {"a page with the tag already", std::string("<html><head>") + kTag + "</head>", TRUE,
       std::string("<html><head>") + kTag + "</head>"},
      {"an html start that never closes", "<html", TRUE, "<html"},
      {"a bare fragment gets the tag too", "text", TRUE, std::string("<html><head>") + kTag + "</head>text"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normalized(c.page, c.meta), c.saved) << c.name;
}

TEST(NormalizeSavedPage, QuotesInTheAddressAreEscaped) {
  EXPECT_EQ(MakeAddressMetaTag("http://a.test/say\"hi\".htm", kRetrieved),
            "<meta url=\"http://a.test/say%22hi%22.htm\" retrieved=\"2001-09-09 01:46:40 GMT\">");
}

class SaveFile : public JobsFixture {
 protected:
  int Entry(const char* url) {
    int n = Add(url);
    doc.AssignLocalNameVariant(n);
    return n;
  }
  std::string PathOf(int n) {
    CByteString path;
    At(n).GetLocalPath(path);
    return path.c_str();
  }
  void Save(int n, const std::string& text, BOOL relinked = FALSE) {
    CByteString t(text.data(), static_cast<int>(text.size()));
    doc.SaveRetrievedFile(t, n, relinked, nullptr);
    // What the save came to, also when its write was left to the writer.
    doc.FinishPendingSaves();
  }
};

TEST_F(SaveFile, CountersChangeByTheDifferenceAndNotAtAllWhenTheWriteFails) {
  struct Case {
    const char* name;
    std::optional<std::string> old;  // the copy on disk before
    std::string text;
    BOOL relinked;
    BOOL failWrite;
    std::uint64_t folderBefore;
    DWORD savedAfter;
    std::uint64_t runBytesAfter, folderAfter;
  } cases[] = {
      {"a new file", std::nullopt, std::string(100, 'n'), FALSE, FALSE, 5000, 1, 1100, 5100},
      {"a larger copy", std::string(40, 'o'), std::string(100, 'n'), FALSE, FALSE, 5000, 1, 1060, 5060},
      {"a smaller copy", std::string(100, 'o'), std::string(40, 'n'), FALSE, FALSE, 5000, 1, 940, 4940},
      {"a relinked copy of the same size", std::string(100, 'o'), std::string(100, 'n'), TRUE, FALSE, 5000, 0,
       1000, 5000},
      {"an old copy larger than the count", std::string(40, 'o'), std::string(100, 'n'), FALSE, FALSE, 10, 1,
       1060, 100},
      {"a failed write", std::string(40, 'o'), std::string(100, 'n'), FALSE, TRUE, 5000, 0, 1000, 5000},
  };
  int i = 0;
  for (const Case& c : cases) {
    int n = Entry(("http://a.test/f" + std::to_string(i++) + ".txt").c_str());
    if (c.old) WriteFileText(PathOf(n), *c.old);
    doc.RunSaved = 0;
    doc.RunBytesSaved = 1000;
    doc.FolderBytes = c.folderBefore;
    {
      std::optional<CFileSizeLimit> limit;
      if (c.failWrite) limit.emplace(60);
      Save(n, c.text, c.relinked);
    }
    EXPECT_EQ(doc.RunSaved, c.savedAfter) << c.name;
    EXPECT_EQ(doc.RunBytesSaved, c.runBytesAfter) << c.name;
    EXPECT_EQ(doc.FolderBytes, c.folderAfter) << c.name;
    EXPECT_EQ(ReadFileText(PathOf(n)), c.failWrite ? *c.old : c.text) << c.name;
    CByteString list;
    EXPECT_EQ(ListFiles(list, (ProjectFolder() + "a.test/.ncsave*").c_str(), FALSE, FALSE), 0)
        << c.name << ": no temporary file is left";
  }
}

// An update relinks every page it met; one whose links all came out the same
// keeps its file untouched (same inode, same date), a changed one is replaced.
TEST_F(SaveFile, ARelinkedCopyEqualToTheSavedFileIsNotWritten) {
  struct Case {
    const char* name;
    std::string old, text;
    BOOL relinked;
    bool untouched;
  } cases[] = {
      {"a relinked copy with the same bytes", std::string(50, 's'), std::string(50, 's'), TRUE, true},
      {"a relinked copy that differs", std::string(50, 's'), std::string(49, 's') + "t", TRUE, false},
      {"a relinked copy of another size", std::string(50, 's'), std::string(51, 's'), TRUE, false},
      {"a retrieved copy with the same bytes", std::string(50, 's'), std::string(50, 's'), FALSE, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    int n = Entry(("http://a.test/r" + std::to_string(i++) + ".txt").c_str());
    WriteFileText(PathOf(n), c.old);
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(n).c_str(), times, 0), 0);
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(PathOf(n).c_str(), &before), 0);
    Save(n, c.text, c.relinked);
    ASSERT_EQ(::stat(PathOf(n).c_str(), &after), 0);
    EXPECT_EQ(ReadFileText(PathOf(n)), c.text) << c.name;
    const bool untouched = before.st_ino == after.st_ino && after.st_mtime == 1000000000;
    EXPECT_EQ(untouched, c.untouched) << c.name;
  }
}

// Writes may be left to a thread of their own. The project file records a
// file as retrieved only once its write is done: a run killed after the
// project was saved finds every such file whole. A large write first keeps
// the writer busy while the others are handed over.
TEST_F(SaveFile, WritesLeftToTheWriterAreWholeOnDiskWhenTheProjectRecordsThem) {
  std::vector<int> files;
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) {
    files.push_back(Entry(("http://a.test/w" + std::to_string(i) + ".txt").c_str()));
    At(files.back()).Status = 200;
    texts.push_back(std::string(i == 0 ? 16u << 20 : 1000u + i, static_cast<char>('a' + i)));
  }
  for (size_t i = 0; i < files.size(); ++i) {
    CByteString t(texts[i].data(), static_cast<int>(texts[i].size()));
    doc.SaveRetrievedFile(t, files[i], FALSE, nullptr);
  }
  ASSERT_TRUE(doc.SaveProject());
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(ReadFileText(PathOf(files[i])), texts[i]) << "file " << i << " when the project was saved";
  EXPECT_EQ(doc.RunSaved, files.size()) << "counted once written";
  EXPECT_TRUE(doc.UnsavedFiles.IsEmpty());
}

// Nobody waits for a write left to the writer: it reaches the disk by
// itself, whether the writer was busy or asleep, and also for a save
// handed over just as the writer goes to sleep.
TEST_F(SaveFile, AWriteLeftToTheWriterReachesTheDiskWithoutAWait) {
  const auto onDisk = [&](int n, const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFileText(DiskPath(PathOf(n).c_str())) != text)
      if (std::chrono::steady_clock::now() > until)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  // Pauses after a write: none, short ones around the writer going to
  // sleep, long asleep.
  const int pausesMs[] = {0, 0, 1, 2, 3, 5, 8, 12, 13, 14, 15, 16, 20, 50, 200};
  int i = 0;
  for (int pause : pausesMs) {
    const int n = Entry(("http://a.test/alone" + std::to_string(i) + ".txt").c_str());
    const std::string text = "alone " + std::to_string(i++);
    CByteString t(text.c_str());
    doc.SaveRetrievedFile(t, n, FALSE, nullptr);
    EXPECT_TRUE(onDisk(n, text)) << "after a pause of " << pause << " ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
  }
  doc.FinishPendingSaves();
  EXPECT_EQ(doc.RunSaved, std::size(pausesMs));
}

// What reads a saved copy back waits for that copy's last write, and for
// every write handed over before it.
TEST_F(SaveFile, WaitingForOneFileFindsItsLastCopyWhole) {
  const int before = Entry("http://a.test/before.bin"), n = Entry("http://a.test/wanted.txt"),
            after = Entry("http://a.test/after.bin");
  const std::string large(16u << 20, 'x');
  struct Save {
    int entry;
    std::string text;
  } const saves[] = {{before, large}, {n, "first"}, {n, "second"}, {after, large}};
  for (const Save& save : saves) {
    CByteString t(save.text.data(), static_cast<int>(save.text.size()));
    doc.SaveRetrievedFile(t, save.entry, FALSE, nullptr);
  }
  FinishPendingSave(doc, n);
  EXPECT_EQ(ReadFileText(DiskPath(PathOf(n).c_str())), "second");
  EXPECT_EQ(ReadFileText(DiskPath(PathOf(before).c_str())), large);
  EXPECT_GE(doc.RunSaved, 3u) << "counted once written";
  doc.FinishPendingSaves();
  EXPECT_EQ(ReadFileText(DiskPath(PathOf(after).c_str())), large);
  EXPECT_EQ(doc.RunSaved, 4u);
  EXPECT_EQ(doc.RunBytesSaved, 2 * large.size() + 6);
}

// Saves of one file, whichever writes them, land in the order made.
TEST_F(SaveFile, TheLastSaveOfAFileWins) {
  int n = Entry("http://a.test/again.bin");
  int busy = Entry("http://a.test/busy.bin");
  const std::string large(16u << 20, 'x');
  CByteString first(large.data(), static_cast<int>(large.size()));
  doc.SaveRetrievedFile(first, busy, FALSE, nullptr);
  CByteString second("second"), third("third");
  doc.SaveRetrievedFile(second, n, FALSE, nullptr);
  doc.SaveRetrievedFile(third, n, FALSE, nullptr);
  std::string spill = ProjectFolder() + "ncptmp/again.tmp";
  WriteFileText(spill, "fourth, moved");
  CByteString none;
  doc.SaveRetrievedFile(none, n, FALSE, spill.c_str());
  doc.FinishPendingSaves();
  EXPECT_EQ(ReadFileText(PathOf(n)), "fourth, moved");
  EXPECT_EQ(ReadFileText(PathOf(busy)), large);
  EXPECT_EQ(doc.RunSaved, 4u);
  EXPECT_EQ(doc.RunBytesSaved, large.size() + std::string("fourth, moved").size())
      << "each copy replaced the one before";
}

// A write does not look for its folders first, and a relinked copy goes
// straight to replacing the file it was read from: whatever the disk holds
// instead, the copy is saved and counted as what it replaced, or the
// failure says why.
TEST_F(SaveFile, MissingFoldersAreMadeAndAFileGoneSinceItWasReadIsSavedAfresh) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* url;
    BOOL relinked;
    std::function<void(const std::string& path)> before;  // the disk before the save
    bool written;
    std::uint64_t folderAfter;  // from 1000, with 40 bytes on disk for a relinked copy
    const char* reasonStart;    // of a failure
  } cases[] = {
      {"a new file in folders not made yet", "http://a.test/new/deeper/f.txt", FALSE, nullptr, true, 1100,
       ""},
      {"a new file where a file holds the place of its folder", "http://a.test/blocked/f.txt", FALSE,
       [](const std::string& path) { WriteFileText(fs::path(path).parent_path().string(), "in the way"); },
       false, 1000, "the folder "},
      {"a relinked copy read from a file still there", "http://a.test/kept/f.txt", TRUE, nullptr, true, 1060,
       ""},
      {"a relinked copy whose file went since", "http://a.test/gone/f.txt", TRUE,
       [](const std::string& path) { fs::remove(path); }, true, 1100, ""},
      {"a relinked copy whose folder went since", "http://a.test/gonefolder/sub/f.txt", TRUE,
       [](const std::string& path) { fs::remove_all(fs::path(path).parent_path()); }, true, 1100, ""},
  };
  doc.Properties.ReplicateDirectories = TRUE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = Entry(c.url);
    const std::string path = DiskPath(PathOf(n).c_str());
    if (c.relinked) {
      Save(n, std::string(40, 'o'));
      ASSERT_EQ(ReadFileText(path), std::string(40, 'o'));
    }
    if (c.before) c.before(path);
    doc.RunSaved = 0;
    doc.RunBytesSaved = doc.FolderBytes = 1000;
    doc.UnsavedReason = CByteString();
    Save(n, std::string(100, 'n'), c.relinked);
    EXPECT_EQ(ReadFileText(path), c.written ? std::string(100, 'n') : std::string());
    EXPECT_EQ(doc.FolderBytes, c.folderAfter);
    EXPECT_EQ(doc.RunSaved, c.written && !c.relinked ? 1u : 0u);
    const std::string reason = doc.UnsavedReason.c_str();
    EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    if (!c.written) {
      EXPECT_NE(reason.find(std::strerror(ENOTDIR)), std::string::npos) << reason;
    }
    CByteString list;
    EXPECT_EQ(ListFiles(list, (ProjectFolder() + "a.test/.ncsave*").c_str(), TRUE, FALSE), 0)
        << "no temporary file is left";
  }
}

TEST_F(SaveFile, NothingIsSavedForWhatHasNoNameOrNoBytes) {
  int unnamed = Add("http://a.test/unnamed.txt");
  Save(unnamed, "text");
  int empty = Entry("http://a.test/empty.txt");
  Save(empty, "");
  EXPECT_EQ(doc.RunSaved, 0u);
  EXPECT_FALSE(FileExists(PathOf(empty).c_str()));
}

TEST_F(SaveFile, AnExcludedLocalNameIsRecordedAndNotSaved) {
  CompileExcludedNames(doc.ExcludedNamePatterns, "*.bak");
  int n = Entry("http://a.test/old.bak");
  Save(n, "text");
  EXPECT_EQ(Value(At(n).Status), 711);
  EXPECT_FALSE(FileExists(PathOf(n).c_str()));
  EXPECT_EQ(doc.RunSaved, 0u);
}

TEST_F(SaveFile, EveryAddressIsSavedInsideTheProjectFolder) {
  const char* const addresses[] = {
      "http://a.test/%2e%2e/%2e%2e/%2e%2e/escape1.txt", "http://a.test/a/%252e%252e/%252e%252e/escape2.txt",
      "http://a.test/..%2f..%2f..%2fescape3.txt",       "http://a.test/a%00/escape4.txt",
      "http://a.test/%2f%2fetc%2fescape5.txt",
  };
  for (BOOL mirrored : {FALSE, TRUE}) {
    doc.Properties.ReplicateDirectories = mirrored;
    for (const char* address : addresses) {
      int n = Entry((std::string(address) + (mirrored ? "?m" : "")).c_str());
      Save(n, "x");
      std::string path = PathOf(n);
      if (!path.empty()) {
        EXPECT_TRUE(IsInsideFolder(path.c_str(), ProjectFolder().c_str())) << address << " -> " << path;
        EXPECT_TRUE(FileExists(path.c_str())) << address;
      }
    }
  }
  CByteString list;
  EXPECT_EQ(ListFiles(list, (dir.Path() + "/escape*").c_str(), FALSE, FALSE), 0);
  EXPECT_FALSE(FileExists("/escape1.txt"));
}

TEST_F(SaveFile, ServerDatesAreTakenOnlyWhenKnown) {
  doc.Properties.SetFileDates = 1;
  int dated = Entry("http://a.test/dated.txt");
  At(dated).Modified = CTimeStamp(1500000000);
  int undated = Entry("http://a.test/undated.txt");
  Save(dated, "d");
  Save(undated, "u");
  struct stat st {};
  ASSERT_EQ(::stat(PathOf(dated).c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1500000000);
  ASSERT_EQ(::stat(PathOf(undated).c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1600000000) << "a file without a server date keeps its own";
}

TEST_F(SaveFile, ASpilledBodyIsMovedIntoPlace) {
  int n = Entry("http://a.test/big.bin");
  std::string spill = ProjectFolder() + "ncptmp/job.tmp";
  WriteFileText(spill, std::string(70000, 'b'));
  CByteString none;
  doc.SaveRetrievedFile(none, n, FALSE, spill.c_str());
  EXPECT_EQ(ReadFileText(PathOf(n)).size(), 70000u);
  EXPECT_FALSE(FileExists(spill.c_str()));
  EXPECT_EQ(doc.RunBytesSaved, 70000u);
  EXPECT_EQ(doc.RunSaved, 1u);
}

TEST_F(SaveFile, PagesAreNormalisedUnlessCharsetTagsAreOff) {
  int page = AddPage("http://a.test/p.htm", -1);
  doc.AssignLocalNameVariant(page);
  Save(page, "<p>x");
  EXPECT_EQ(SavedText(page), "<html><p>x");
  EXPECT_EQ(doc.RunBytesSaved, 10u) << "the bytes written count";
  doc.Properties.NoCharsetTags = 1;
  Save(page, "<p>x");
  EXPECT_EQ(SavedText(page), "<p>x");
}

TEST_F(SaveFile, TheFirstLimitCrossedAbortsTheRunOnce) {
  doc.Properties.ProjectSizeLimit = 1;
  doc.Properties.ProjectSizeUnitKB = 1;
  Save(Entry("http://a.test/1.txt"), std::string(1000, 'a'));
  Save(Entry("http://a.test/2.txt"), std::string(24, 'b'));
  Pump();
  EXPECT_FALSE(doc.LimitAbortPosted) << "1024 bytes are not above the limit";
  Save(Entry("http://a.test/3.txt"), "c");
  doc.Properties.FolderMaximum = 10;
  Save(Entry("http://a.test/4.txt"), "d");
  Pump();
  EXPECT_TRUE(doc.LimitAbortPosted);
  EXPECT_EQ(commands, std::vector<UINT>{ID_PROJECT_ABORT});
  std::string shown = NoticeText();
  EXPECT_NE(
      shown.find("Project Aborted:  The total size of files saved exceeded the project maximum (1 kb)."),
      std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("project folder"), std::string::npos);
}

TEST_F(SaveFile, TheFolderMaximumAbortsTheRun) {
  doc.Properties.FolderMaximum = 100;
  doc.FolderBytes = 90;
  Save(Entry("http://a.test/1.txt"), std::string(11, 'a'));
  Pump();
  EXPECT_EQ(commands, std::vector<UINT>{ID_PROJECT_ABORT});
  EXPECT_NE(NoticeText().find(
                "Project Aborted:  The total size of files in the project folder exceeded the project "
                "maximum (100 bytes)."),
            std::string::npos);
}

}  // namespace
