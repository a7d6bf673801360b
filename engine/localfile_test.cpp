/*
 * Exercises ReadLocalFile and GetLocalFileToRead, the first against files in a temporary folder. A
 * read fills a newly made job, and the checks look at what it left there: status, lengths, body
 * and spill file. A file shorter than the threshold in the last argument must land in Body, a
 * longer one in a copy under the spill folder, and a threshold of 0 turns the copying off. The
 * address test reads nothing and only compares the returned paths.
 */
#include "engine/localfile.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/files.h"
#include "network/fetchjob.h"
#include "tests/support/tempdir.h"

namespace {

TEST(LocalFile, ReadTable) {
  CTempDir dir;
  WriteFileText(dir.Sub("empty.htm"), "");
  WriteFileText(dir.Sub("small.htm"), "<p>hi</p>");
  // One byte less than the 65536 passed as threshold, so this is the largest file that still has
  // to be held in memory.
  WriteFileText(dir.Sub("edge.bin"), std::string(65535, 'e'));
  const std::string spill = dir.Sub("project/ncptmp");
  struct Case {
    const char* name;
    std::string path;
    WORD status;
    DWORD length;
    BOOL inMemory;
  };
  const Case cases[] = {
      {"an empty file", dir.Sub("empty.htm"), 404, 0, FALSE},
      {"a missing file", dir.Sub("nothing.htm"), 404, 0, FALSE},
      {"a folder", dir.Path(), 404, 0, FALSE},
      {"no name", "", 404, 0, FALSE},
      {"a small file", dir.Sub("small.htm"), 200, 9, TRUE},
      {"just below the threshold", dir.Sub("edge.bin"), 200, 65535, TRUE},
  };
  for (const Case& c : cases) {
    const CFetchRequest none;
    CFetchJob job(nullptr, none);
    ReadLocalFile(c.path.c_str(), job, spill.c_str(), 65536);
    EXPECT_EQ(job.Status, c.status) << c.name;
    EXPECT_EQ(job.ContentLength.load(), c.length) << c.name;
    EXPECT_EQ(job.Received.load(), c.length) << c.name;
    EXPECT_EQ(job.Body.GetSize(), c.inMemory ? c.length : 0u) << c.name;
    EXPECT_TRUE(job.SpillFile.IsEmpty()) << c.name;
  }
}

TEST(LocalFile, AFileFromTheThresholdOnIsCopiedNotHeld) {
  CTempDir dir;
  // 65536 * 3 + 17 is 196625 bytes, no multiple of the threshold, so the copy must also carry an
  // odd remainder at its end.
  const std::string data(65536 * 3 + 17, 'z');
  WriteFileText(dir.Sub("big.bin"), data);
  const std::string spill = dir.Sub("project/ncptmp");
  const CFetchRequest none;
  CFetchJob job(nullptr, none);
  ReadLocalFile(dir.Sub("big.bin").c_str(), job, spill.c_str(), 65536);
  EXPECT_EQ(job.Status, 200);
  EXPECT_EQ(job.ContentLength.load(), data.size());
  EXPECT_TRUE(job.Body.IsEmpty());
  ASSERT_FALSE(job.SpillFile.IsEmpty());
  EXPECT_EQ(std::string(GetDirectoryPart(job.SpillFile.GetText()).GetText()), spill + "/");
  EXPECT_EQ(ReadFileText(job.SpillFile.GetText()), data);
  EXPECT_EQ(ReadFileText(dir.Sub("big.bin")), data) << "the user's file stays";
  // Loading it gives the body and removes the copy, as for a download.
  const std::string copy = job.SpillFile.GetText();
  EXPECT_TRUE(job.LoadSpillFile());
  EXPECT_EQ(job.Body.GetSize(), data.size());
  EXPECT_FALSE(FileExists(copy.c_str()));
  // Without a threshold it is read whole.
  CFetchJob whole(nullptr, none);
  ReadLocalFile(dir.Sub("big.bin").c_str(), whole, spill.c_str(), 0);
  EXPECT_EQ(whole.Body.GetSize(), data.size());
}

TEST(LocalFile, AddressToPath) {
  EXPECT_STREQ(GetLocalFileToRead(2, "/tmp/a%20b/", "c.htm").GetText(), "/tmp/a b/c.htm");
  // With 2 the path stays rooted at /, with 3 it moves under /mnt/d.
  EXPECT_STREQ(GetLocalFileToRead(3, "/x/", "y.htm").GetText(), "/mnt/d/x/y.htm");
  EXPECT_TRUE(GetLocalFileToRead(2, "/etc/", "passwd%00.htm").IsEmpty()) << "a decoded NUL names no file";
  // The NUL is refused in the folder part as well as in the name.
  EXPECT_TRUE(GetLocalFileToRead(2, "/a%00/", "b").IsEmpty());
}

}  // namespace
