/*
 * Checks the storage classes at byte level: how values and counted texts are encoded, which misuse
 * and bad data are refused, and how opening, locking and failed writes behave. Data goes through a
 * storing CArchive into a CMemFile or a file in a temporary folder, and is then compared as raw
 * bytes or read back through a second, loading archive. Storing archives buffer, so bytes are
 * inspected after Close, and a file must be rewound, reopened or rebuilt before it is loaded.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes ints so that a list can mix hex values and characters such as 'c'; each is cut to its low
// byte.
std::vector<BYTE> Bytes(std::initializer_list<int> v) {
  std::vector<BYTE> out;
  for (int b : v) out.push_back(static_cast<BYTE>(b));
  return out;
}

// The explicit Close lets a flush error surface as an exception, which the destructor would lose,
// and the archive is gone before Detach empties the file under it. Since fill is a plain function
// pointer, the lambda passed in cannot capture anything.
std::vector<BYTE> Stored(void (*fill)(CArchive&)) {
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    fill(ar);
    ar.Close();
  }
  return mem.Detach();
}

TEST(Archive, TypedValuesAreLittleEndian) {
  auto bytes = Stored([](CArchive& ar) {
    ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE)
       << static_cast<LONG>(-2) << static_cast<std::int16_t>(-3) << 'c';
  });
  // Least significant byte first: 0x3456 gives 56 34, -2 in 32 bits gives FE FF FF FF and -3 in 16
  // bits gives FD FF. The sizes 1+2+4+4+2+1 make 14 bytes.
  EXPECT_EQ(bytes,
            Bytes({0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 'c'}));

  CMemFile mem(bytes.data(), bytes.size());
  CArchive ar(&mem, CArchive::load);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  LONG l = 0;
  std::int16_t s = 0;
  char c = 0;
  ar >> b >> w >> d >> l >> s >> c;
  EXPECT_EQ(b, 0x12);
  EXPECT_EQ(w, 0x3456);
  EXPECT_EQ(d, 0x789ABCDEu);
  EXPECT_EQ(l, -2);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(c, 'c');
  EXPECT_EQ(ar.GetRemaining(), 0u);
}

TEST(Archive, TypedReadAtEndThrowsRawReadIsShort) {
  // Three bytes are one short of a DWORD, so the typed read must throw, not deliver a partly
  // filled value.
  auto data = Bytes({1, 2, 3});
  {
    CMemFile mem(data.data(), data.size());
    CArchive ar(&mem, CArchive::load);
    DWORD d = 0;
    try {
      ar >> d;
      FAIL() << "no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
  }
  {
    CMemFile mem(data.data(), data.size());
    CArchive ar(&mem, CArchive::load);
    BYTE buf[8] = {};
    // The raw read reports the end through its count, first 3 and then 0, while a typed read at
    // the same place still throws.
    EXPECT_EQ(ar.Read(buf, sizeof buf), 3u);
    EXPECT_EQ(ar.Read(buf, sizeof buf), 0u);
    BYTE b = 0;
    EXPECT_THROW(ar >> b, CArchiveException);
  }
}

TEST(Archive, DirectionIsChecked) {
  CMemFile mem;
  CArchive ar(&mem, CArchive::store);
  DWORD d = 0;
  EXPECT_THROW(ar >> d, CArchiveException);
  BYTE buf[1];
  EXPECT_THROW(ar.Read(buf, 1), CArchiveException);
}

// A text length and the exact length prefix expected in front of the text.
struct CountedCase {
  size_t length;
  std::vector<BYTE> prefix;
};

class CountedText : public ::testing::TestWithParam<CountedCase> {};

TEST_P(CountedText, PrefixAndRoundTrip) {
  const CountedCase& c = GetParam();
  std::string text(c.length, 'x');
  // A repeating alphabet, unlike a single letter, makes shifted or swapped blocks show up in the
  // comparison.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    ar.WriteCountedText(text);
    ar.Close();
  }
  // Must be an ASSERT: the next lines read that many bytes through the raw pointer.
  ASSERT_EQ(mem.GetLength(), c.prefix.size() + c.length);
  std::vector<BYTE> head(mem.GetData(), mem.GetData() + c.prefix.size());
  EXPECT_EQ(head, c.prefix);
  EXPECT_EQ(0, std::memcmp(mem.GetData() + c.prefix.size(), text.data(), text.size()));

  // Storing left the position at the end, where a loading archive would find nothing.
  mem.SeekToBegin();
  CArchive in(&mem, CArchive::load);
  EXPECT_EQ(in.ReadCountedText(), text);
  EXPECT_EQ(in.GetRemaining(), 0u);
}

// The lengths sit on both sides of each change of form. 254 is the last to fit one byte; 255
// becomes FF and then 00FF as FF 00. 0xFFFD is the last 16-bit length, because 0xFFFE there is the
// wide-text marker, so a text of 0xFFFE bytes already takes the 32-bit form.
INSTANTIATE_TEST_SUITE_P(
    Lengths, CountedText,
    ::testing::Values(CountedCase{0, Bytes({0x00})}, CountedCase{5, Bytes({0x05})},
                      CountedCase{254, Bytes({0xFE})}, CountedCase{255, Bytes({0xFF, 0xFF, 0x00})},
                      CountedCase{0xFFFD, Bytes({0xFF, 0xFD, 0xFF})},
                      CountedCase{0xFFFE, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
                      CountedCase{0x10000, Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00})}));

TEST(Archive, CountedTextRefusals) {
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    int cause;
  } cases[] = {
      {"wide marker", Bytes({0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0}), CArchiveException::badFormat},
      {"short one-byte length", Bytes({0x05, 'a', 'b'}), CArchiveException::endOfFile},
      {"short 16-bit length", Bytes({0xFF, 0x00}), CArchiveException::endOfFile},
      {"huge 32-bit length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
       CArchiveException::endOfFile},
      {"empty", {}, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    CMemFile mem(c.data.data(), c.data.size());
    CArchive ar(&mem, CArchive::load);
    try {
      // The huge length claims 0xFFFFFFFF bytes with one present. It has to end as endOfFile; a
      // std::bad_alloc from reserving that much would slip past the catch below.
      ar.ReadCountedText();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.what;
    }
  }
}

// A fresh folder, deleted with its contents on destruction. Declare it before the files opened in
// it: destruction runs in reverse, so they are closed before the folder goes.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/netcrane-archive-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(Archive, FileRoundTripKnowsItsPath) {
  TempDir dir;
  std::string path = dir.File("project.ncp");
  std::string big(10000, 'q');  // larger than the buffer: goes straight to the file
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
    CArchive ar(&f, CArchive::store);
    EXPECT_EQ(ar.GetFilePath(), path);
    ar << static_cast<DWORD>(0xBABA1000);
    ar.WriteCountedText(big);
    ar.Write("xyz", 3);
    ar.Close();
    // Closing the archive leaves the file open, so the file needs its own Close, which also gives
    // up the exclusive lock before the reopening below.
    f.Close();
  }
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite));
  // 4 bytes of DWORD, 3 of prefix (10000 needs FF and 16 bits), the text and "xyz": 10010 in all.
  EXPECT_EQ(f.GetLength(), 4u + 3u + big.size() + 3u);
  CArchive ar(&f, CArchive::load);
  EXPECT_EQ(ar.GetFilePath(), path);
  EXPECT_EQ(ar.GetRemaining(), f.GetLength());
  DWORD v = 0;
  ar >> v;
  EXPECT_EQ(v, 0xBABA1000u);
  EXPECT_EQ(ar.ReadCountedText(), big);
  EXPECT_EQ(ar.GetRemaining(), 3u);
  // One byte more than is left; the zero in the last place ends the string for the comparison.
  char tail[4] = {};
  EXPECT_EQ(ar.Read(tail, 4), 3u);
  EXPECT_STREQ(tail, "xyz");
}

TEST(Archive, OpenFailuresAndLocks) {
  TempDir dir;
  CFile f;
  int error = 0;
  EXPECT_FALSE(f.Open(dir.File("missing/x").c_str(), CFile::modeRead, &error));
  EXPECT_NE(error, 0);
  EXPECT_THROW(CFile(dir.File("missing").c_str(), CFile::modeRead), CFileException);

  std::string path = dir.File("locked");
  // flock locks belong to the opened file and not to the process, so a second CFile conflicts here
  // just as one in another program would.
  CFile holder;
  ASSERT_TRUE(holder.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  holder.Write("abc", 3);
  CFile other;
  EXPECT_FALSE(other.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
  // The refused opener did not empty the file.
  EXPECT_EQ(holder.GetLength(), 3u);
}

// What is no regular file is refused at once, in every mode: a FIFO without
// a writer would hold a read for ever, without a reader a write.
TEST(Archive, OnlyRegularFilesOpen) {
  TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO answers differ because POSIX lets a non-blocking open for reading succeed without a
  // writer, while one for writing without a reader fails with ENXIO.
  struct Case {
    std::string path;
    UINT flags;
    int error;
  } cases[] = {
      {fifo, CFile::modeRead | CFile::shareDenyWrite, EINVAL},
      {fifo, CFile::modeWrite, ENXIO},
      {"/dev/null", CFile::modeRead, EINVAL},
      {dir.File(""), CFile::modeRead, EISDIR},
  };
  for (const Case& c : cases) {
    CFile f;
    int error = 0;
    EXPECT_FALSE(f.Open(c.path.c_str(), c.flags, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_FALSE(f.IsOpen());
  }
  CFile regular;
  ASSERT_TRUE(regular.Open(dir.File("r").c_str(), CFile::modeCreate | CFile::modeReadWrite));
  regular.Write("abc", 3);
  EXPECT_EQ(regular.GetLength(), 3u);
}

TEST(Archive, FailedWritesAreReported) {
  TempDir dir;
  std::string path = dir.File("big");
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Crossing the file size limit raises SIGXFSZ, which ends the process by default; ignored, it
  // lets the write fail with an error instead.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int caught = 0;
  {
    CFile f;
    if (f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite)) {
      CArchive ar(&f, CArchive::store, 256);
      try {
        for (int i = 0; i < 100; ++i) ar << static_cast<DWORD>(i);  // fits
        ar.Close();
        // Continues at offset 400 in the same open file, after 100 values of 4 bytes. Another 4000
        // bytes cross the limit of 1000, so some flush must throw.
        CArchive more(&f, CArchive::store, 256);
        for (int i = 0; i < 1000; ++i) more << static_cast<DWORD>(i);
        more.Close();
      } catch (const CFileException& e) {
        caught = e.m_cause;
      }
    }
  }
  // Restored before the check, so the limit does not carry over into later tests. Lowering just
  // the soft limit is what allows raising it again without privileges.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(caught, 0);
}

TEST(Archive, MemFileSeekAndDetach) {
  // Growing by 4 makes the 11-byte write need more than one step.
  CMemFile mem(4);
  mem.Write("hello world", 11);
  EXPECT_EQ(mem.GetLength(), 11u);
  mem.Seek(6, CFile::begin);
  char buf[8] = {};
  EXPECT_EQ(mem.Read(buf, 8), 5u);
  EXPECT_STREQ(buf, "world");
  // The position is 11 after the read, so 20 back would lie before the start.
  EXPECT_THROW(mem.Seek(-20, CFile::current), CFileException);
  auto bytes = mem.Detach();
  EXPECT_EQ(bytes.size(), 11u);
  EXPECT_EQ(mem.GetLength(), 0u);
}

}  // namespace
