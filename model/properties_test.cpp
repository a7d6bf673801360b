/*
 * Checks the settings block as a file format and the behaviour built on it. The table kFields
 * holds the expected layout and default values, and two tests read it. The section tests go
 * through Store and Load, which turn properties into bytes in memory and back, so a case can cut
 * or overwrite the bytes in between. The PropertiesFile fixture works with files in a temporary
 * directory to check which settings a load keeps and that a failed load changes nothing.
 */
#include "model/properties.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/tempdir.h"

namespace {

// Packed fields are checked by value: the checks take references.
template <class T>
T Val(T v) {
  // The parameter is already a copy, so a check binds to an aligned object. ThreadCount, for one,
  // is four bytes wide at offset 1198, where a DWORD reference may not bind.
  return v;
}

// One named field of the block: where the file format puts it and what
// SetDefaults leaves in it (a number, little-endian over the width, or a text).
struct FieldRow {
  const char* name;
  size_t offset, width;          // from the layout
  size_t realOffset, realWidth;  // from the struct
  // Used when text is null. For an array such as FileTypeMinKB (64 bytes) it covers the first 8
  // bytes, and the rest is expected to be 0.
  std::uint64_t number;
  const char* text;
};

// The field name serves as the trace text and, through offsetof and sizeof, fetches the struct's
// own layout to compare with the typed numbers.
#define NUM(field, off, w, def)                                                                            \
  {                                                                                                        \
#field, off, w, offsetof(CProjectPropertiesBlock, field), sizeof(CProjectPropertiesBlock::field), def, \
        nullptr                                                                                            \
  }
#define TXT(field, off, w, def) \
  { #field, off, w, offsetof(CProjectPropertiesBlock, field), sizeof(CProjectPropertiesBlock::field), 0, def }

// Rows must stay in block order without gaps, reserved bytes included, because the tiling test
// expects a row to start where the one before ended. A field carved out of a reserved range needs
// its own row and a shorter reserved one.
const FieldRow kFields[] = {
    NUM(LastRunTime, 0, 4, 0),
    NUM(PagesRead, 4, 4, 0),
    NUM(FilesRetrieved, 8, 4, 0),
    NUM(BytesReceived, 12, 4, 0),
    NUM(Reserved16, 16, 4, 0),
    NUM(AutoRun, 20, 1, 0),
    NUM(AutoSave, 21, 1, 1),
    NUM(RunContinuously, 22, 1, 0),
    NUM(RetrievalMode, 23, 1, 0),
    TXT(FileTypes, 24, 1024, ""),
    NUM(FileTypeMinKB, 1048, 64, 0),
    NUM(FileTypeMaxKB, 1112, 64, 0),
    NUM(AcceptErrorPages, 1176, 1, 0),
    NUM(RetrieveEmbedded, 1177, 1, 1),
    NUM(RetrieveBackgrounds, 1178, 1, 1),
    NUM(NamesOnly, 1179, 1, 0),
    NUM(AlwaysSaveHtml, 1180, 1, 1),
    NUM(LocalizeLinks, 1181, 1, 1),
    NUM(ReplicateDirectories, 1182, 1, 0),
    NUM(Reserved1183, 1183, 2, 0),
    NUM(DomainDispersed, 1185, 1, 1),
    NUM(Reserved1186, 1186, 1, 1),
    NUM(ExploreServerMaps, 1187, 1, 0),
    NUM(ExploreFrames, 1188, 1, 1),
    NUM(ExploreForms, 1189, 1, 1),
    NUM(BusyRetries, 1190, 4, 5),
    NUM(IdleTimeout, 1194, 4, 360),
    NUM(ThreadCount, 1198, 4, 10),
    NUM(OverloadProtection, 1202, 1, 1),
    NUM(AgentIdentity, 1203, 1, 2),
    NUM(Reserved1204, 1204, 1, 0),
    NUM(UpdateMode, 1205, 1, 2),
    NUM(Synchronize, 1206, 1, 0),
    TXT(Keywords, 1207, 256, ""),
    TXT(ExcludedAddresses, 1463, 1188, ""),
    NUM(SizeLimitKB, 2651, 4, 0),
    NUM(Reserved2655, 2655, 4, 0),
    NUM(NoCharsetTags, 2659, 1, 0),
    NUM(AddMetaTags, 2660, 1, 0),
    NUM(ExtraHeadersSlot, 2661, 4, 0),
    NUM(Reserved2665, 2665, 255, 0),
    NUM(TimeLimitMinutes, 2920, 4, 0),
    NUM(Reserved2924, 2924, 1, 0),
    NUM(ExitWhenDone, 2925, 1, 0),
    NUM(RerunDelay, 2926, 4, 0),
    NUM(AutoSaveInterval, 2930, 4, 600),
    NUM(ReceiveRetries, 2934, 1, 5),
    NUM(RetrieveJava, 2935, 1, 1),
    NUM(UnretrievedLinks, 2936, 1, 0),
    NUM(ShortNameLinks, 2937, 1, 0),
    NUM(BrowserFileNames, 2938, 1, 1),
    NUM(ObeyRobots, 2939, 1, 1),
    NUM(RequestDelay, 2940, 2, 1),
    NUM(UpdatePages, 2942, 1, 1),
    NUM(UpdateServerMaps, 2943, 1, 0),
    NUM(MapProbeStep, 2944, 2, 30),
    NUM(DelayAllServers, 2946, 1, 0),
    NUM(SetFileDates, 2947, 1, 0),
    NUM(Reserved2948, 2948, 2, 0),
    TXT(ExcludedNames, 2950, 80, ""),
    TXT(CustomAgent, 3030, 80, ""),
    TXT(MsieVersion, 3110, 12, "7.0"),
    TXT(FirefoxVersion, 3122, 12, "3.6"),
    NUM(UpdateEmbedded, 3134, 1, 0),
    NUM(UpdateOther, 3135, 1, 0),
    NUM(Reserved3136, 3136, 1, 1),
    NUM(Reserved3137, 3137, 3, 0),
    NUM(KeywordCase, 3140, 1, 0),
    NUM(KeywordWholeWords, 3141, 1, 1),
    TXT(RefererDomain, 3142, 51, ""),
    NUM(LongKeywordsSlot, 3193, 4, 0),
    NUM(Reserved3197, 3197, 79, 0),
    NUM(DateNotBefore, 3276, 4, 0),
    NUM(DateNotAfter, 3280, 4, 0),
    NUM(Reserved3284, 3284, 1, 0),
    NUM(WriteReport, 3285, 1, 0),
    NUM(Reserved3286, 3286, 1, 0),
    NUM(MarkChanged, 3287, 1, 0),
    NUM(Reserved3288, 3288, 1, 0),
    NUM(FolderMaximum, 3289, 4, 0),
    NUM(ProjectSizeLimit, 3293, 4, 0),
    NUM(Reserved3297, 3297, 66, 0),
    NUM(ProjectSizeUnitKB, 3363, 1, 0),
    NUM(ReevaluateAnswered, 3364, 1, 0),
    NUM(ShortNameCounter, 3365, 4, 0),
    NUM(NoCookies, 3369, 1, 0),
    NUM(NoScripts, 3370, 1, 0),
    NUM(BrowserCookies, 3371, 1, 0),
    NUM(Reserved3372, 3372, 57, 0),
};

#undef NUM
#undef TXT

// next is the running end: LastRunTime covers 0 to 3, so PagesRead must start at 4, and the last
// row, 57 bytes at 3372, must end at 3429. This also catches bytes that no row lists.
TEST(ProjectProperties, FieldsSitAtTheirOffsetsAndTileTheBlock) {
  size_t next = 0;
  for (const FieldRow& f : kFields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.realOffset, f.offset);
    EXPECT_EQ(f.realWidth, f.width);
    EXPECT_EQ(f.offset, next) << "gap or overlap before the field";
    next = f.offset + f.width;
  }
  EXPECT_EQ(next, kPropertiesBlockSize);
}

// Compares byte by byte, so a default that spills into a neighbour or a reserved byte fails with
// its position.
TEST(ProjectProperties, DefaultsGiveExactlyTheDocumentedImage) {
  std::vector<BYTE> expected(kPropertiesBlockSize, 0);
  for (const FieldRow& f : kFields) {
    if (f.text) {
      std::memcpy(expected.data() + f.offset, f.text, std::strlen(f.text));
    } else {
      // Low byte first: 360 for IdleTimeout becomes 68 01 00 00 in hex. The limit of 8 keeps the
      // shift below the 64 bits of number, as some rows are up to 255 bytes wide.
      for (size_t i = 0; i < f.width && i < 8; ++i)
        expected[f.offset + i] = static_cast<BYTE>(f.number >> (8 * i));
    }
  }
  CProjectProperties p;
  // Dirty everything, then defaults again: nothing may survive.
  std::memset(p.GetBlockBytes(), 0xAB, kPropertiesBlockSize);
  p.ExtraHeaders = "X-A: 1";
  p.LongKeywords = "k";
  p.SetDefaults();
  for (size_t i = 0; i < kPropertiesBlockSize; ++i)
    ASSERT_EQ(p.GetBlockBytes()[i], expected[i]) << "byte " << i;
  EXPECT_TRUE(p.ExtraHeaders.IsEmpty());
  EXPECT_TRUE(p.LongKeywords.IsEmpty());
  EXPECT_EQ(std::memcmp(CProjectProperties().GetBlockBytes(), expected.data(), kPropertiesBlockSize), 0);
}

// 255 characters and their NUL fill the 256-byte field exactly; one more has to go to
// LongKeywords, with the mark in Keywords. GetKeywords must hide the difference.
TEST(ProjectProperties, KeywordsStayInPlaceBelow256Characters) {
  struct Case {
    size_t length;
    bool isLong;
  } cases[] = {{0, false}, {255, false}, {256, true}, {5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    CProjectProperties p;
    std::string text(c.length, 'k');
    p.SetKeywords(text.c_str());
    EXPECT_EQ(p.HasLongKeywords(), c.isLong);
    EXPECT_EQ(p.Keywords[0] == 1, c.isLong);
    EXPECT_EQ(std::string(p.GetKeywords().c_str()), text);
    EXPECT_EQ(p.LongKeywords.IsEmpty(), !c.isLong);
  }
  // Going back to a short text drops the long one.
  CProjectProperties p;
  p.SetKeywords(std::string(300, 'a').c_str());
  p.SetKeywords("short");
  EXPECT_STREQ(p.GetKeywords().c_str(), "short");
  EXPECT_FALSE(p.HasLongKeywords());
  // A short text beginning with the mark byte must not read back as empty.
  p.SetKeywords("\x01x");
  // The text is two bytes, since x is no hex digit and ends the escape. Left in place, its first
  // byte would pass for kLongKeywordsMark.
  EXPECT_STREQ(p.GetKeywords().c_str(), "\x01x");
}

// Unit 1 multiplies by 1024 and unit 0 by 1048576, so 5 gives 5120 or 5242880. Both 4096 MB and
// 4194304 KB land exactly on 2^32, the first value that 32 bits cannot hold.
TEST(ProjectProperties, ByteLimitIsComputedIn64Bits) {
  struct Case {
    DWORD limit;
    BYTE unitKB;
    std::uint64_t bytes;
  } cases[] = {
      {5, 0, 5242880},
      {0, 0, kNoByteLimit},
      {0, 1, kNoByteLimit},
      {5, 1, 5120},
      {4095, 0, 4293918720ull},
      {4096, 0, 4294967296ull},  // would wrap to 0 in 32 bits
      {4097, 0, 4296015872ull},
      {4194304, 1, 4294967296ull},
      {0xFFFFFFFFu, 0, 0xFFFFFFFFull * 1048576ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    CProjectProperties p;
    p.ProjectSizeLimit = c.limit;
    p.ProjectSizeUnitKB = c.unitKB;
    EXPECT_EQ(p.GetByteLimit(), c.bytes);
  }
}

// The cases share one object and depend on their order: 9 must show the text left by 4, and 5 the
// empty text left by 0.
TEST(ProjectProperties, UserAgentByChoice) {
  CProjectProperties p;
  CopyToField(p.CustomAgent, "MyAgent/2");
  CopyToField(p.MsieVersion, "8.0");
  CopyToField(p.FirefoxVersion, "115");
  struct Case {
    BYTE choice;
    const char* agent;
  } cases[] = {
      {1, "Netcrane QIV/1.70"},
      {2, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT)"},
      {3, "Mozilla/5.0 (Windows; Windows NT) Firefox/115"},
      {4, "MyAgent/2"},
      {9, "MyAgent/2"},  // unknown: the previous text
      {0, ""},
      {5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    p.AgentIdentity = c.choice;
    EXPECT_STREQ(p.GetUserAgent(), c.agent);
  }
}

// CustomAgent has no NUL and MsieVersion follows it directly in the block, so an unbounded read
// would run on into the M bytes. A length of exactly 80 shows that reading stops at the field's
// end.
TEST(ProjectProperties, UnterminatedFieldsNeverOverrunTheAgentBuffer) {
  CProjectProperties p;
  std::memset(p.CustomAgent, 'A', sizeof p.CustomAgent);
  std::memset(p.MsieVersion, 'M', sizeof p.MsieVersion);
  p.AgentIdentity = 4;
  EXPECT_EQ(std::strlen(p.GetUserAgent()), sizeof p.CustomAgent);
  p.AgentIdentity = 2;
  EXPECT_EQ(std::string(p.GetUserAgent()),
            "Mozilla/4.0 (compatible; MSIE " + std::string(12, 'M') + "; Windows NT)");
  p.TerminateTexts();
  p.AgentIdentity = 4;
  EXPECT_EQ(std::string(p.GetUserAgent()), std::string(79, 'A'));
}

std::vector<BYTE> Store(CProjectProperties& p) {
  CMemFile f;
  {
    // The inner scope closes and destroys the archive before Detach takes the bytes out of the
    // file it writes to.
    CArchive ar(&f, CArchive::store);
    EXPECT_TRUE(p.Serialize(ar));
    ar.Close();
  }
  return f.Detach();
}

BOOL Load(CProjectProperties& p, const std::vector<BYTE>& bytes) {
  CMemFile f(bytes.data(), bytes.size());
  CArchive ar(&f, CArchive::load);
  return p.Serialize(ar);
}

// 700 characters of keywords need the 16-bit length form, while 18 bytes of headers fit a one-byte
// length: 3429 + 3 + 700 + 1 + 18 = 4151 bytes.
TEST(ProjectProperties, SectionRoundTripsBothTexts) {
  CProjectProperties p;
  p.ThreadCount = 3;
  p.ExtraHeaders = "X-One: 1\r\nX-Two: 2";
  std::string keywords(700, 'w');
  p.SetKeywords(keywords.c_str());
  std::vector<BYTE> bytes = Store(p);
  // block, long keywords (0xFF + 16-bit length), extra headers (1-byte length)
  ASSERT_EQ(bytes.size(), kPropertiesBlockSize + 3 + 700 + 1 + 18);
  EXPECT_NE(bytes[2661] | bytes[2662] | bytes[2663] | bytes[2664], 0)
      << "the headers slot must say a text follows";

  CProjectProperties q;
  ASSERT_TRUE(Load(q, bytes));
  EXPECT_EQ(Val(q.ThreadCount), 3u);
  EXPECT_STREQ(q.ExtraHeaders.c_str(), "X-One: 1\r\nX-Two: 2");
  EXPECT_EQ(std::string(q.GetKeywords().c_str()), keywords);
}

// The keywords are unmarked, so the bare block is a whole section once the slot is zero. The old
// text in q must go, or it would keep headers that the section does not have.
TEST(ProjectProperties, ZeroHeadersSlotMeansNoTextFollows) {
  CProjectProperties p;
  p.ExtraHeaders = "ignored";
  std::vector<BYTE> bytes = Store(p);
  bytes.resize(kPropertiesBlockSize);
  std::memset(bytes.data() + 2661, 0, 4);
  CProjectProperties q;
  q.ExtraHeaders = "old";
  ASSERT_TRUE(Load(q, bytes));
  EXPECT_TRUE(q.ExtraHeaders.IsEmpty());
}

// The whole section is 3429 + 303 + 7 = 3739 bytes. Block size plus 10 keeps the three length
// bytes and 7 of the 300 keyword characters; dropping 7 bytes removes the headers with their
// length byte, and dropping 1 leaves their text a byte short.
TEST(ProjectProperties, ShortOrDamagedSectionsFail) {
  CProjectProperties p;
  p.SetKeywords(std::string(300, 'z').c_str());
  p.ExtraHeaders = "X-A: 1";
  const std::vector<BYTE> whole = Store(p);
  struct Case {
    const char* what;
    size_t keep;
  } cases[] = {
      {"empty", 0},
      {"half a block", 1000},
      {"one byte short of the block", kPropertiesBlockSize - 1},
      {"long keywords missing", kPropertiesBlockSize},
      {"long keywords cut", kPropertiesBlockSize + 10},
      {"headers missing", whole.size() - 7},
      {"headers cut", whole.size() - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CProjectProperties q;
    q.ExtraHeaders = "old";
    q.LongKeywords = "old";
    EXPECT_FALSE(Load(q, std::vector<BYTE>(whole.begin(), whole.begin() + c.keep)));
    EXPECT_TRUE(q.ExtraHeaders.IsEmpty());
    EXPECT_TRUE(q.LongKeywords.IsEmpty());
  }
}

// Overwriting in place keeps the section's length, and x as the first keyword byte is not the long
// mark, so loading still succeeds. The offsets 24 and 24 + 15 * 64 = 984 are the first and last of
// the 16 file types.
TEST(ProjectProperties, TextsReadFromAFileAreTerminatedInTheirFields) {
  CProjectProperties p;
  std::vector<BYTE> bytes = Store(p);
  struct Field {
    size_t offset, width;
  } fields[] = {{24, 64},   {24 + 15 * 64, 64}, {1207, 256}, {1463, 1188}, {2950, 80},
                {3030, 80}, {3110, 12},         {3122, 12},  {3142, 51}};
  for (const Field& f : fields) std::memset(bytes.data() + f.offset, 'x', f.width);
  CProjectProperties q;
  ASSERT_TRUE(Load(q, bytes));
  for (const Field& f : fields) {
    SCOPED_TRACE(f.offset);
    const char* text = reinterpret_cast<const char*>(q.GetBlockBytes() + f.offset);
    EXPECT_EQ(strnlen(text, f.width), f.width - 1);
  }
}

// Without the mark, LongKeywords is left-over text that must not travel; with it, the copy needs
// both the marked block and the text. Construction is tried on the first case, assignment on the
// second.
TEST(ProjectProperties, CopyTakesTheLongKeywordsOnlyWhenMarked) {
  CProjectProperties a;
  a.ExtraHeaders = "X-H: v";
  a.LongKeywords = "stale";  // not marked
  CProjectProperties b(a);
  EXPECT_STREQ(b.ExtraHeaders.c_str(), "X-H: v");
  EXPECT_TRUE(b.LongKeywords.IsEmpty());
  a.SetKeywords(std::string(400, 'q').c_str());
  b = a;
  EXPECT_EQ(std::string(b.GetKeywords().c_str()), std::string(400, 'q'));
  EXPECT_EQ(std::memcmp(a.GetBlockBytes(), b.GetBlockBytes(), kPropertiesBlockSize), 0);
}

class PropertiesFile : public ::testing::Test {
 protected:
  CTempDir dir;

  // cut drops bytes from the end and must not exceed the section's size, since the subtraction is
  // unsigned. A section has at least 3429 bytes, above the 2000 used here.
  void WriteProperties(CProjectProperties& p, const std::string& path, size_t cut = 0) {
    std::vector<BYTE> bytes = Store(p);
    bytes.resize(bytes.size() - cut);
    WriteFileText(path, std::string(bytes.begin(), bytes.end()));
  }
  // The fixed time makes two calls give identical blocks, which the failed-load test relies on.
  // AutoSave 0 and interval 90 differ from the defaults 1 and 600, so a load that reset them would
  // show.
  static CProjectProperties OpenProject() {
    CProjectProperties p;
    p.LastRunTime.SetSeconds(1700000000);
    p.PagesRead = 11;
    p.FilesRetrieved = 22;
    p.BytesReceived = 33;
    p.AutoSave = 0;
    p.AutoSaveInterval = 90;
    p.ThreadCount = 4;
    p.ExtraHeaders = "X-Mine: 1";
    return p;
  }
};

// File and project differ in each value checked, so the result shows which side won.
TEST_F(PropertiesFile, LoadKeepsStatisticsAndAutoSaveSettings) {
  CProjectProperties other;
  other.LastRunTime.SetSeconds(5);
  other.PagesRead = other.FilesRetrieved = other.BytesReceived = 99;
  other.AutoSave = 1;
  other.AutoSaveInterval = 1234;
  other.ThreadCount = 7;
  other.ObeyRobots = 0;
  other.ExtraHeaders = "X-Cfg: 2";
  WriteProperties(other, dir.Sub("site.cfg"));

  CProjectProperties p = OpenProject();
  ASSERT_TRUE(p.LoadFromFile(dir.Sub("site.cfg").c_str()));
  EXPECT_EQ(p.LastRunTime.GetTime(), 1700000000);
  EXPECT_EQ(Val(p.PagesRead), 11u);
  EXPECT_EQ(Val(p.FilesRetrieved), 22u);
  EXPECT_EQ(Val(p.BytesReceived), 33u);
  EXPECT_EQ(Val(p.AutoSave), 0);
  EXPECT_EQ(Val(p.AutoSaveInterval), 90u);
  EXPECT_EQ(Val(p.ThreadCount), 7u);
  EXPECT_EQ(Val(p.ObeyRobots), 0);
  EXPECT_STREQ(p.ExtraHeaders.c_str(), "X-Cfg: 2");
}

// short.cfg has 3429 + 9 - 3 = 3435 bytes: the block is whole and the headers text is cut, so the
// load fails after a full block was available and must still leave p alone. half.cfg ends inside
// the block at 1438 bytes, and missing.cfg is never created.
TEST_F(PropertiesFile, FailedLoadLeavesThePropertiesAsTheyWere) {
  CProjectProperties other;
  other.ThreadCount = 7;
  other.ExtraHeaders = "X-Cfg: 2";
  WriteProperties(other, dir.Sub("short.cfg"), 3);
  WriteProperties(other, dir.Sub("half.cfg"), 2000);
  WriteFileText(dir.Sub("empty.cfg"), "");
  const char* files[] = {"short.cfg", "half.cfg", "empty.cfg", "missing.cfg"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    CProjectProperties p = OpenProject();
    EXPECT_FALSE(p.LoadFromFile(dir.Sub(name).c_str()));
    CProjectProperties q = OpenProject();
    EXPECT_EQ(std::memcmp(p.GetBlockBytes(), q.GetBlockBytes(), kPropertiesBlockSize), 0);
    EXPECT_STREQ(p.ExtraHeaders.c_str(), "X-Mine: 1");
  }
}

}  // namespace
