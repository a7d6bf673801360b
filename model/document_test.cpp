/*
 * Runs a small text document through saving, opening and the save-changes question, with real
 * files in a temporary folder and a headless UI answering in place of dialogs. The tests call
 * DoSave, DoFileSave, OpenDocumentFile and SaveModified, which reach the document's Serialize.
 * They then look at what is on disk, at the path and modified flag of the document, and at the
 * prompts and errors the UI counted. Those counts add up within one test, so the order of calls
 * and table rows matters.
 */
#include "model/document.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/files.h"
#include "platform/ui/services.h"
#include "tests/support/tempdir.h"

namespace {

// A document of one text: stores it; loads it unless it reads "refuse".
// failStore makes storing fail half-way, throwAt throws after some bytes.
class CTextDoc : public CDocument {
 public:
  std::string Text;
  // The two switches stand for the two ways a writer can fail: giving FALSE, which carries no
  // error number, and throwing, which does.
  BOOL FailStore = FALSE;
  BOOL ThrowStore = FALSE;
  int Deleted = 0;

  BOOL Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      // Half of the text is written before either failure, so a failed save has already produced
      // output. With "never" that is 5 / 2 = 2 bytes, "ne"; the second write takes size minus
      // half, so an odd length loses nothing.
      ar.Write(Text.data(), Text.size() / 2);
      // The 28 is carried as m_osError, which WriteFileSafely hands back as the error number; the
      // first test expects it to be reported as the text of ENOSPC.
      if (ThrowStore) throw CFileException(CFileException::diskFull, 28, "");
      if (FailStore) return FALSE;
      ar.Write(Text.data() + Text.size() / 2, Text.size() - Text.size() / 2);
      return TRUE;
    }
    std::string read(static_cast<size_t>(ar.GetRemaining()), '\0');
    ar.Read(read.data(), read.size());
    if (read == "refuse") return FALSE;
    if (read == "throw") throw CArchiveException(CArchiveException::badFormat);
    // Text is assigned only after both checks, so a refused or throwing load leaves none of the
    // file's contents in it.
    Text = read;
    return TRUE;
  }
  void DeleteContents() override {
    Text.clear();
    ++Deleted;
  }
};

class DocumentBase : public ::testing::Test {
 protected:
  CTempDir dir;
  CHeadlessDocumentUi ui;
  // Declared after ui, so it is destroyed first and the service is withdrawn while the object it
  // points to still exists.
  CUiServicesScope uiScope{{.DocumentUi = &ui}};

  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.Path().c_str())) {
      // Skips "." and ".." but keeps other dot names such as ".~Ab3xZ9.tmp", whose second
      // character is '~'. Without that a leftover temporary file would go unnoticed.
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
};

TEST_F(DocumentBase, FailedSaveKeepsThePreviousFileAndTheModifiedFlag) {
  const std::string path = dir.Sub("p.ncx");
  WriteFileText(path, "previous contents");
  struct Case {
    const char* what;
    BOOL fail, raise;
  } cases[] = {{"writer gives FALSE", TRUE, FALSE}, {"writer throws", FALSE, TRUE}};
  // Both rows save over the same file with a fresh document, so the second also relies on the
  // first having left the file as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTextDoc doc;
    doc.Text = "new contents that never land";
    doc.FailStore = c.fail;
    doc.ThrowStore = c.raise;
    doc.SetModifiedFlag();
    EXPECT_FALSE(doc.DoSave(path.c_str()));
    EXPECT_EQ(ReadFileText(path), "previous contents");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().IsEmpty()) << "a failed Save As must not bind the path";
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"p.ncx"}) << "the temporary file is removed";
  }
  // One error per row. The last one comes from the throwing row, which must stay last because the
  // writer that gives FALSE supplies no system reason to compare.
  EXPECT_EQ(ui.GetErrorCount(), 2);
  EXPECT_STREQ(ui.GetLastError().c_str(),
               ("Unable to save the file " + path + ": " + std::strerror(ENOSPC) + ".").c_str())
      << "the system's reason";
}

// A save killed half-way leaves its temporary file; the next save that
// works removes such files, and only those: never another name, never a
// file a live writer holds, never an empty one that may not be locked yet.
TEST_F(DocumentBase, ASuccessfulSaveRemovesTheTemporaryFilesThatKilledSavesLeft) {
  const std::string path = dir.Sub("p.ncx");
  // A nonzero age moves the file's times back by that many seconds; 600 is well past the
  // one-minute grace given to empty files, while 0 leaves the file as just made.
  auto make = [&](const std::string& name, const std::string& text, time_t age = 0) {
    WriteFileText(dir.Sub(name.c_str()), text);
    if (age != 0) {
      struct utimbuf times {};
      times.actime = times.modtime = ::time(nullptr) - age;
      ::utime(dir.Sub(name.c_str()).c_str(), &times);
    }
  };
  // The naming needs exactly six characters between ".~" and ".tmp", so "abc" (three) and
  // "abc1234" (seven) stay even though they are old and unlocked. The file with text needs no age,
  // since the grace covers only empty ones.
  struct Case {
    std::string name;
    std::string text;
    time_t age;
    bool removed;
  } cases[] = {
      {".~Ab3xZ9.tmp", "half a project", 0, true},
      {".~000000.tmp", "", 600, true},  // empty and old: its writer is gone
      {".~111111.tmp", "", 0, false},   // empty and new: its writer may be about to lock it
      {".~held01.tmp", "being written", 0, false},
      {".~abc.tmp", "x", 600, false},      // not our naming
      {".~abc1234.tmp", "x", 600, false},  // not our naming
      {"p.ncx.tmp", "x", 600, false},
  };
  for (const Case& c : cases) make(c.name, c.text, c.age);
  // A live writer's file: held under its exclusive lock by another open.
  const int held = ::open(dir.Sub(".~held01.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // A flock belongs to the open file, not to the process, so this lock also holds off the cleanup
  // that runs in this same process through its own open. It must last until the checks are done.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A link of our naming is never followed.
  const std::string outside = dir.Sub("outside.txt");
  WriteFileText(outside, "keep me");
  // "link00" has six characters, so the link passes the name test and is kept for being a link,
  // not for its name.
  ASSERT_EQ(::symlink(outside.c_str(), dir.Sub(".~link00.tmp").c_str()), 0);

  CTextDoc failing;
  failing.Text = "never";
  failing.FailStore = TRUE;
  // The failing save has to come first: it shows that cleanup waits for success, which could not
  // be seen once the good save had removed the files.
  EXPECT_FALSE(failing.DoSave(path.c_str()));
  for (const Case& c : cases)
    EXPECT_TRUE(FileExists(dir.Sub(c.name.c_str()).c_str())) << "a failed save: " << c.name;

  CTextDoc doc;
  doc.Text = "saved";
  ASSERT_TRUE(doc.DoSave(path.c_str()));
  for (const Case& c : cases)
    EXPECT_EQ(FileExists(dir.Sub(c.name.c_str()).c_str()) == FALSE, c.removed) << c.name;
  struct stat st {};
  // lstat looks at the link itself, so this shows that the link is still there; the next check
  // shows that its target was not touched either.
  EXPECT_EQ(::lstat(dir.Sub(".~link00.tmp").c_str(), &st), 0);
  EXPECT_EQ(ReadFileText(outside), "keep me");
  ::close(held);
}

// Saves through a symbolic link: the new contents must land in the link's target, while the
// document is bound to the link's own path and takes its title from it.
TEST_F(DocumentBase, SaveReplacesTheFileAndKeepsItsPermissionsAndLinks) {
  const std::string real = dir.Sub("real.ncx");
  const std::string link = dir.Sub("link.ncx");
  WriteFileText(real, "old");
  // chmod sets these bits whatever the umask is, so the comparison at the end does not depend on
  // the environment.
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  CTextDoc doc;
  doc.Text = "fresh";
  doc.SetModifiedFlag();
  ASSERT_TRUE(doc.DoSave(link.c_str()));
  EXPECT_FALSE(doc.IsModified());
  EXPECT_STREQ(doc.GetPathName().c_str(), link.c_str());
  EXPECT_STREQ(doc.GetTitle().c_str(), "link.ncx");
  EXPECT_EQ(ReadFileText(real), "fresh");
  struct stat st {};
  // lstat here and stat below differ on purpose: the first would report a regular file if the
  // rename had replaced the link, the second follows the link to the file that was written.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(real.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(DocumentBase, SaveWithoutPathAsksForAName) {
  CTextDoc doc;
  doc.Text = "abc";
  doc.SetModifiedFlag();
  EXPECT_FALSE(doc.DoFileSave()) << "no name given: cancelled";
  // A cancelled prompt counts too, so the successful save below brings the count to 2, and the
  // save after it must leave it there.
  EXPECT_EQ(ui.GetSaveNamePrompts(), 1);
  EXPECT_TRUE(doc.IsModified());
  ui.SetSaveName(dir.Sub("named.ncx").c_str());
  ASSERT_TRUE(doc.DoFileSave());
  EXPECT_EQ(ReadFileText(dir.Sub("named.ncx")), "abc");
  EXPECT_STREQ(doc.GetPathName().c_str(), dir.Sub("named.ncx").c_str());
  // With a path the next save asks nothing.
  doc.Text = "abcd";
  ASSERT_TRUE(doc.DoFileSave());
  EXPECT_EQ(ui.GetSaveNamePrompts(), 2);
  EXPECT_EQ(ReadFileText(dir.Sub("named.ncx")), "abcd");
}

// Covers a file that is taken, one that Serialize refuses, one whose reading throws and one that
// does not exist; the last three must leave the document unbound and unmodified.
TEST_F(DocumentBase, OpenBindsThePathOnlyWhenTheFileWasTaken) {
  WriteFileText(dir.Sub("good.ncx"), "good");
  WriteFileText(dir.Sub("refused.ncx"), "refuse");
  WriteFileText(dir.Sub("throws.ncx"), "throw");
  struct Case {
    const char* name;
    BOOL opens;
  } cases[] = {{"good.ncx", TRUE}, {"refused.ncx", FALSE}, {"throws.ncx", FALSE}, {"missing.ncx", FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTextDoc doc;
    EXPECT_EQ(doc.OpenDocumentFile(dir.Sub(c.name).c_str()), c.opens);
    EXPECT_FALSE(doc.IsModified());
    if (c.opens) {
      EXPECT_STREQ(doc.GetPathName().c_str(), dir.Sub(c.name).c_str());
      EXPECT_EQ(doc.Text, "good");
    } else {
      EXPECT_TRUE(doc.GetPathName().IsEmpty());
      EXPECT_STREQ(doc.GetTitle().c_str(), "Untitled");
      // A later save cannot reach the file that was not read.
      doc.Text = "overwrite?";
      // With no path the save has to ask for a name, and this test sets none in the UI, so it is
      // cancelled. Had the path been bound, the text would have replaced the unread file.
      EXPECT_FALSE(doc.DoFileSave());
    }
  }
  EXPECT_EQ(ReadFileText(dir.Sub("refused.ncx")), "refuse");
  EXPECT_EQ(ReadFileText(dir.Sub("throws.ncx")), "throw");
}

TEST_F(DocumentBase, SaveModifiedFollowsTheAnswer) {
  const std::string path = dir.Sub("s.ncx");
  struct Case {
    NoticeAnswer answer;
    BOOL result;
    bool saved;
  } cases[] = {
      {NoticeAnswer::Yes, TRUE, true}, {NoticeAnswer::No, TRUE, false}, {NoticeAnswer::Cancel, FALSE, false}};
  for (const Case& c : cases) {
    // The Yes row leaves a file reading "t"; unless it is removed, the No and Cancel rows would
    // find it and appear to have saved.
    unlink(path.c_str());
    CTextDoc doc;
    // Binding the path first lets the Yes answer save straight to it, without a name prompt.
    doc.SetPathName(path.c_str());
    doc.Text = "t";
    doc.SetModifiedFlag();
    ui.SetSaveChangesAnswer(c.answer);
    EXPECT_EQ(doc.SaveModified(), c.result);
    EXPECT_EQ(ReadFileText(path) == "t", c.saved);
  }
  CTextDoc clean;
  // The three rows above have already been counted, so the check compares with this value and not
  // with zero.
  int asked = ui.GetSaveChangesQuestions();
  EXPECT_TRUE(clean.SaveModified());
  EXPECT_EQ(ui.GetSaveChangesQuestions(), asked) << "an unmodified document asks nothing";
}

}  // namespace
