/*
 * Pins down the 48-byte URL record from its raw bytes up to the walks that link one record to
 * another. Tests that need texts, parents or starting addresses build a CScopedUrlDatabase, add
 * addresses to it and then overwrite single fields, because damaged chains, odd type numbers and
 * status words are easier to set in place than to reach through a crawl. Expected results sit
 * mostly in tables, one row per case, and a loop runs the same checks on each row. Some queries
 * also write to the record (the owning starting address may replace Parent, a redirect loop sets
 * Status), so in the walk and redirect tests later checks depend on earlier ones.
 */
#include "model/urlentry.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "model/urldatabase.h"
#include "tests/support/record_layout.h"
#include "tests/support/url_db.h"

namespace {

// ---- layout

#define FIELD(f, off, w) RECORD_FIELD(CUrlEntry, f, off, w)

// The offsets leave no gap: each one is the previous offset plus the previous width, for example
// Port at 11 with width 2 puts LinkKind at 13, and Flags at 44 with width 4 ends at 48. Moving or
// widening a field shifts all that follow and makes existing project files unreadable.
TEST(UrlEntryLayout, EveryFieldAtItsOffset) {
  ExpectRecordLayout(
      {
          FIELD(Scheme, 0, 1),
          FIELD(HostNo, 1, 2),
          FIELD(PathNo, 3, 4),
          FIELD(FileNo, 7, 4),
          FIELD(Port, 11, 2),
          FIELD(LinkKind, 13, 1),
          FIELD(Parent, 14, 4),
          FIELD(NameVariant, 18, 4),
          FIELD(Status, 22, 2),
          FIELD(MimeNo, 24, 2),
          FIELD(Size, 26, 4),
          FIELD(Retrieved, 30, 4),
          FIELD(ChildCount, 34, 2),
          FIELD(Target, 36, 4),
          FIELD(Modified, 40, 4),
          FIELD(Flags, 44, 4),
      },
      sizeof(CUrlEntry));
}

#undef FIELD

TEST(UrlEntryLayout, RawImageIsLittleEndianAndReadAtAnyAddress) {
  CUrlEntry e;
  // The bytes of the host, path, file and port numbers all differ, so a swapped byte order or a
  // shifted field shows up. HostNo 0x0102 must be stored as 02 at byte 1 and 01 at byte 2.
  e.Init(7, 0x0102, 0x03040506, 0x0708090A, 0x0B0C, LinkKind::StyleImport, -2);
  e.Size = 0xDEADBEEF;
  e.Retrieved = CTimeStamp(0x11223344);
  e.Flags = 0x00A0B0C0;
  BYTE image[48];
  std::memcpy(image, &e, sizeof image);
  EXPECT_EQ(image[0], 7);
  EXPECT_EQ(image[1], 0x02);
  EXPECT_EQ(image[2], 0x01);
  EXPECT_EQ(image[3], 0x06);
  EXPECT_EQ(image[6], 0x03);
  EXPECT_EQ(image[11], 0x0C);
  // LinkKind is one byte in the image, and StyleImport is stored as 30. The enumerator values are
  // thus part of the file format as well.
  EXPECT_EQ(image[13], 30);
  EXPECT_EQ(image[14], 0xFE);  // -2
  EXPECT_EQ(image[17], 0xFF);
  EXPECT_EQ(image[26], 0xEF);
  EXPECT_EQ(image[30], 0x44);
  EXPECT_EQ(image[33], 0x11);
  EXPECT_EQ(image[36], 0xFF);  // Target -1 from Clear
  EXPECT_EQ(image[44], 0xC0);
  EXPECT_EQ(image[47], 0x00);

  // Records packed back to back at odd addresses read and write in place
  // (the sanitizer build checks every access).
  alignas(8) BYTE buffer[1 + 3 * 48];
  // The buffer is aligned to 8, so starting one byte in puts the records at offsets 1, 49 and 97,
  // all of them odd.
  for (int i = 0; i < 3; ++i) std::memcpy(buffer + 1 + 48 * i, image, 48);
  auto* records = reinterpret_cast<CUrlEntry*>(buffer + 1);
  for (int i = 0; i < 3; ++i) {
    // EXPECT_EQ takes its arguments by reference, which a packed field cannot be bound to; Value()
    // hands over a plain value instead.
    EXPECT_EQ(Value(records[i].PathNo), 0x03040506u);
    EXPECT_EQ(records[i].Retrieved.GetTime(), 0x11223344);
    records[i].Size += 1;
    records[i].Modified = CTimeStamp(i + 1);
  }
  // Only the last record's size and the middle one's date are read back: 0xDEADBEEF + 1 is
  // 0xDEADBEF0, and the record at i = 1 was given time 2. A write that spilled into a neighbour
  // would disturb such values.
  EXPECT_EQ(Value(records[2].Size), 0xDEADBEF0u);
  EXPECT_EQ(records[1].Modified.Get().GetTime(), 2);
}

// The record is dirtied before Clear and again before Init, since both must reset fields left over
// from earlier use and not merely fill in a fresh object.
TEST(UrlEntryLayout, ClearAndInit) {
  CUrlEntry e;
  e.Status = 404;
  e.Flags = 0xFFFF;
  e.Clear();
  BYTE zero[48] = {};
  // Target occupies bytes 36 to 39 and is -1 when there is none, so four 0xFF bytes are the one
  // part of a cleared record that is not zero. Entry 0 is a valid target, which is why 0 cannot
  // mean none.
  std::memset(zero + 36, 0xFF, 4);
  EXPECT_EQ(std::memcmp(&e, zero, 48), 0);
  e.Status = 200;
  e.Init(1, 2, 3, 4, 80, LinkKind::Frame, 9);
  // Init is not passed a status or a target, yet the 200 set before must be gone and Target must
  // be -1 again.
  EXPECT_EQ(Value(e.Status), 0);
  EXPECT_EQ(Value(e.Parent), 9);
  EXPECT_EQ(Value(e.Target), -1);
  EXPECT_EQ(Value(e.LinkKind), LinkKind::Frame);
}

// ---- flags

TEST(UrlEntryFlags, MasksAndNumberFields) {
  // The values are written out a second time as literals because the flags are saved in project
  // files: renumbering an enumerator must fail here, even if all code using the name still
  // compiles.
  const struct {
    DWORD mask;
    DWORD value;
  } masks[] = {
      {UrlFlag::NoKeywords, 0x1},
      {UrlFlag::Disabled, 0x2},
      {UrlFlag::InPageTree, 0x4},
      {UrlFlag::New, 0x8},
      {UrlFlag::Queued, 0x10},
      {UrlFlag::SizeRefused, 0x20},
      {UrlFlag::Forced, 0x40},
      {UrlFlag::NamesOnly, 0x80},
      {UrlFlag::Reserved8, 0x100},
      {UrlFlag::LinkForm, 0x1E00},
      {UrlFlag::RetryCount, 0x1E000},
      {UrlFlag::RobotsExcluded, 0x20000},
      {UrlFlag::KeepDateCheck, 0x40000},
      {UrlFlag::Deleted, 0x80000},
      {UrlFlag::HiddenFromTree, 0x100000},
      {UrlFlag::Relinked, 0x200000},
      {UrlFlag::PostRequest, 0x400000},
      {UrlFlag::Changed, 0x800000},
  };
  DWORD all = 0;
  for (const auto& m : masks) {
    EXPECT_EQ(m.mask, m.value);
    // Each mask may claim only bits that no earlier row has taken. The running union also serves
    // the check after the loop that bits 0 to 23 are used without a hole.
    EXPECT_EQ(all & m.mask, 0u) << std::hex << m.mask << " overlaps";
    all |= m.mask;
  }
  EXPECT_EQ(all, 0x00FFFFFFu);  // bits 24..31 are never used

  CUrlEntry e;
  // These two flags lie directly beside the number fields: bit 8 just below the link form (bits
  // 9-12) and bit 17 just above the retry count (bits 13-16). A setter that clears or shifts one
  // bit too far would damage them.
  e.Flags = UrlFlag::Reserved8 | UrlFlag::RobotsExcluded;
  e.SetLinkForm(9);
  e.SetRetryCount(15);
  EXPECT_EQ(e.GetCachedLinkForm(), 9);
  EXPECT_EQ(e.GetRetryCount(), 15);
  e.SetRetryCount(17);  // modulo 16
  EXPECT_EQ(e.GetRetryCount(), 1);
  e.SetLinkForm(0);
  // The link form is back to 0 and the retry count is 1, which leaves bit 13 set, while both
  // neighbouring flags have survived four setter calls.
  EXPECT_EQ(Value(e.Flags), UrlFlag::Reserved8 | UrlFlag::RobotsExcluded | (1u << 13));
}

// ---- kind and content tests

struct KindCase {
  LinkKind kind;
  // Numbers 0 to 4 are already in a new database's pool; 5 to 8 are added by the test body and
  // named there.
  int mime;          // pool number
  const char* file;  // file name
  bool styleSheet, script, embedded, pagePart, html, relinkable;
};

class UrlEntryKinds : public ::testing::TestWithParam<KindCase> {
 protected:
  // Each parameter gets its own fixture object and so its own database; the type numbers in the
  // table hold only while the pool starts from the same contents.
  CScopedUrlDatabase db;
};

TEST_P(UrlEntryKinds, Tests) {
  const KindCase& c = GetParam();
  // The order of these four calls matters, since a type's number is its position in the pool and
  // the case table refers to 5, 6, 7 and 8. Number 7 differs from 5 only in case and must still
  // get a number of its own.
  db.Db.MimePool.Add("text/css");                // 5
  db.Db.MimePool.Add("application/javascript");  // 6
  db.Db.MimePool.Add("TEXT/CSS");                // 7
  db.Db.MimePool.Add("application/json");        // 8
  std::string url = std::string("http://h/") + c.file;
  int n = db.Add(url.c_str(), c.kind);
  CUrlEntry& e = db[n];
  // The type is set directly after adding, so that kind, name and type can be combined freely,
  // including pairs that disagree such as an image link answered with a page.
  e.MimeNo = static_cast<WORD>(c.mime);
  std::string what = std::string(c.file) + " kind " + std::to_string(static_cast<int>(c.kind)) + " mime " +
                     std::to_string(c.mime);
  // BOOL is an integer type, so results are compared with 0 before being matched with a bool; a
  // test may answer with a nonzero value other than 1.
  EXPECT_EQ(e.IsStyleSheet() != 0, c.styleSheet) << what;
  EXPECT_EQ(e.IsCss(), e.IsStyleSheet());
  EXPECT_EQ(e.IsScript() != 0, c.script) << what;
  EXPECT_EQ(e.IsEmbedded() != 0, c.embedded) << what;
  EXPECT_EQ(e.IsPagePart() != 0, c.pagePart) << what;
  EXPECT_EQ(e.IsHtml() != 0, c.html) << what;
  EXPECT_EQ(e.IsRelinkable() != 0, c.relinkable) << what;
  EXPECT_EQ(e.IsScriptOrStyle() != 0, c.script || c.styleSheet) << what;
}

// The two favicon.ico rows differ only in type: with 0 the link counts as a style sheet and hence
// as embedded, a page part and relinkable, with 3 (JPEG) it is none of these. A style sheet found
// by type is embedded even under a plain Link, but a script found by type is not: types 6 and 8
// give script and relinkable only. An Image link of type 1 stays an image and is not treated as a
// page.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEntryKinds,
    ::testing::Values(
        // The kind decides a style sheet only while the type is unknown...
        KindCase{LinkKind::LinkHref, 0, "favicon.ico", true, false, true, true, false, true},
        KindCase{LinkKind::StyleImport, 0, "x", true, false, true, true, false, true},
        // ...once it is known, an icon of a link element is no style sheet,
        KindCase{LinkKind::LinkHref, 3, "favicon.ico", false, false, false, false, false, false},
        // while the name or the type make one whatever the kind.
        KindCase{LinkKind::Link, 2, "site.CSS", true, false, true, true, false, true},
        KindCase{LinkKind::Link, 2, "site.css?v=3", true, false, true, true, false, true},
        KindCase{LinkKind::Link, 5, "style", true, false, true, true, false, true},
        KindCase{LinkKind::Link, 7, "style", true, false, true, true, false, true},
        KindCase{LinkKind::LinkHref, 1, "page.htm", false, false, false, false, true, true},
        KindCase{LinkKind::Link, 1, "site.css", true, false, true, true, false, true},
        // Scripts by kind or by type.
        KindCase{LinkKind::ScriptSrc, 0, "a.js", false, true, true, true, false, true},
        KindCase{LinkKind::Link, 6, "a", false, true, false, false, false, true},
        KindCase{LinkKind::Link, 8, "data", false, true, false, false, false, true},
        // Pages and page parts.
        KindCase{LinkKind::Link, 1, "page.htm", false, false, false, false, true, true},
        KindCase{LinkKind::Frame, 1, "frame.htm", false, false, false, false, true, true},
        KindCase{LinkKind::Image, 1, "odd.htm", false, false, true, true, false, false},
        KindCase{LinkKind::LowSrc, 3, "lo.jpg", false, false, true, true, false, false},
        KindCase{LinkKind::DynSrc, 0, "v.swf", false, false, true, true, false, false},
        KindCase{LinkKind::StyleUrl, 4, "b.gif", false, false, true, true, false, false},
        KindCase{LinkKind::Background, 1, "bg.htm", false, false, false, true, false, false},
        KindCase{LinkKind::JavaClass, 1, "A.class", false, false, false, true, false, false},
        KindCase{LinkKind::AppletClass, 1, "A.class", false, false, false, true, false, false},
        KindCase{LinkKind::ObjectData, 1, "o", false, false, false, true, false, false},
        KindCase{LinkKind::ServerMap, 1, "map", false, false, false, true, false, false},
        // Playlists by extension.
        KindCase{LinkKind::Link, 2, "list.m3u", false, false, false, false, false, true},
        KindCase{LinkKind::Link, 2, "clip.RM", false, false, false, false, false, true}));

// The type tests are answered by type number: a number the pool has not
// given yet, and a pool replaced by another, must read the new text.
TEST(UrlEntryTests, TypeTestsReadTheTypeTheNumberNamesNow) {
  CScopedUrlDatabase db;
  const int n = db.Add("http://h/data", LinkKind::Link);
  const WORD next = static_cast<WORD>(db.Db.MimePool.GetSize());
  // The number is one past the last type in the pool, so it names nothing yet. The test must
  // answer no here without remembering that answer for the number.
  db[n].MimeNo = next;
  EXPECT_FALSE(db[n].IsScript());
  ASSERT_EQ(db.Db.MimePool.Add("application/json"), next);
  EXPECT_TRUE(db[n].IsScript());
  EXPECT_FALSE(db[n].IsStyleSheet());
  CStringPool types;
  // The lower numbers are copied in order so that the new style-sheet type lands on the very
  // number that named the JSON type. Both pools then have the same size, so a remembered answer
  // checked only by number or pool size would be stale.
  for (UINT k = 0; k < next; ++k) types.Add(db.Db.MimePool.GetAt(k));
  ASSERT_EQ(types.Add("Text/CSS"), next);
  db.Db.MimePool.Take(types);
  EXPECT_FALSE(db[n].IsScript());
  EXPECT_TRUE(db[n].IsStyleSheet());
}

TEST(UrlEntryTests, SingleKindTests) {
  const struct {
    LinkKind kind;
    BOOL (CUrlEntry::*test)() const;
    // The complete list of kinds for which the test holds. For any other kind tried it must fail,
    // so a group such as IsJavaClass is checked for extra members as well as missing ones.
    std::vector<LinkKind> trueFor;
  } cases[] = {
      {LinkKind::Frame, &CUrlEntry::IsFrame, {LinkKind::Frame}},
      {LinkKind::FormGet, &CUrlEntry::IsFormAction, {LinkKind::FormGet}},
      {LinkKind::RedirectTarget, &CUrlEntry::IsRedirectTarget, {LinkKind::RedirectTarget}},
      {LinkKind::MetaRefresh, &CUrlEntry::IsMetaRefresh, {LinkKind::MetaRefresh}},
      {LinkKind::CodeBase, &CUrlEntry::IsCodebase, {LinkKind::CodeBase}},
      {LinkKind::ServerMap, &CUrlEntry::IsServerMap, {LinkKind::ServerMap}},
      {LinkKind::Background, &CUrlEntry::IsBackground, {LinkKind::Background}},
      {LinkKind::JavaClass,
       &CUrlEntry::IsJavaClass,
       {LinkKind::JavaClass, LinkKind::AppCode, LinkKind::AppletClass}},
      {LinkKind::ObjectData, &CUrlEntry::IsObject, {LinkKind::ObjectData}},
      {LinkKind::Archive, &CUrlEntry::IsArchive, {LinkKind::Archive}},
      {LinkKind::Resource,
       &CUrlEntry::IsResource,
       {LinkKind::Resource, LinkKind::CodeBaseResource, LinkKind::AppletResource}},
      {LinkKind::AppletResource, &CUrlEntry::IsAppletResource, {LinkKind::AppletResource}},
  };
  CScopedUrlDatabase db;
  int n = db.Add("http://h/x");
  for (const auto& c : cases) {
    for (int k = 0; k <= 31; ++k) {
      // The same entry is reused and only its kind is overwritten; the tests in this table must
      // therefore depend on the kind and not on the address or type.
      db[n].LinkKind = static_cast<LinkKind>(k);
      bool expected = false;
      for (LinkKind t : c.trueFor) expected = expected || t == static_cast<LinkKind>(k);
      EXPECT_EQ((db[n].*c.test)() != 0, expected)
          << "test of kind " << static_cast<int>(c.kind) << " on " << k;
    }
  }
}

// Each type runs through all twelve tests, so a type accepted by two of them fails just as one
// accepted by none. The last two rows are near misses: text/xml2 shows that the whole text is
// compared, not a prefix.
TEST(UrlEntryTests, ContentTypes) {
  using Test = BOOL (CUrlEntry::*)() const;
  const Test tests[] = {&CUrlEntry::IsJpeg,      &CUrlEntry::IsGif,    &CUrlEntry::IsPng, &CUrlEntry::IsBmp,
                        &CUrlEntry::IsPdf,       &CUrlEntry::IsMsWord, &CUrlEntry::IsXml, &CUrlEntry::IsAvi,
                        &CUrlEntry::IsQuickTime, &CUrlEntry::IsMpeg,   &CUrlEntry::IsMp3, &CUrlEntry::IsZip};
  const struct {
    const char* type;
    Test holds;  // the only test that holds; null for none
  } cases[] = {
      {"image/jpeg", &CUrlEntry::IsJpeg},
      {"image/gif", &CUrlEntry::IsGif},
      {"IMAGE/PNG", &CUrlEntry::IsPng},
      {"image/bmp", &CUrlEntry::IsBmp},
      {"application/pdf", &CUrlEntry::IsPdf},
      {"application/msword", &CUrlEntry::IsMsWord},
      {"text/xml", &CUrlEntry::IsXml},
      {"video/avi", &CUrlEntry::IsAvi},
      {"video/msvideo", &CUrlEntry::IsAvi},
      {"Video/X-MSVideo", &CUrlEntry::IsAvi},
      {"video/quicktime", &CUrlEntry::IsQuickTime},
      {"video/mpeg", &CUrlEntry::IsMpeg},
      {"audio/mpeg3", &CUrlEntry::IsMp3},
      {"audio/x-mpeg-3", &CUrlEntry::IsMp3},
      {"application/zip", &CUrlEntry::IsZip},
      {"application/x-zip-compressed", &CUrlEntry::IsZip},
      {"image/jpg", nullptr},
      {"text/xml2", nullptr},
  };
  CScopedUrlDatabase db;
  int n = db.Add("http://h/x");
  for (const auto& c : cases) {
    // IsJpeg and IsGif compare the number with 3 and 4 and never look at the text. Their rows hold
    // only because adding a type that is already in the pool gives back its existing number.
    db[n].MimeNo = static_cast<WORD>(db.Db.MimePool.Add(c.type));
    for (Test t : tests) EXPECT_EQ((db[n].*t)() != 0, t == c.holds) << c.type;
  }
}

// The boundary rows show where the classes part: 304 has a response and the text "Redirected" but
// is no redirect to follow, 724 has a response although it lies outside 200-599, and 799 is an
// error yet counts as having no status.
TEST(UrlEntryTests, StatusClasses) {
  const struct {
    WORD status;
    bool loaded, redirect, response, error, hasStatus;
    const char* text;
  } cases[] = {
      {0, false, false, false, false, true, "Untried"},
      {200, true, false, true, false, true, "Loaded"},
      {299, true, false, true, false, true, "Loaded"},
      {301, false, true, true, false, true, "Redirected"},
      {304, false, false, true, false, true, "Redirected"},
      {307, false, true, true, false, true, "Redirected"},
      {404, false, false, true, true, true, "Explored"},
      {599, false, false, true, true, true, "Explored"},
      {715, false, false, false, true, true, "Explored"},
      {724, false, false, true, true, true, "Explored"},
      {799, false, false, false, true, false, "Explored"},
  };
  CUrlEntry e;
  for (const auto& c : cases) {
    e.Status = c.status;
    EXPECT_EQ(e.IsLoaded() != 0, c.loaded) << c.status;
    EXPECT_EQ(e.IsRedirect() != 0, c.redirect) << c.status;
    EXPECT_EQ(e.HasResponse() != 0, c.response) << c.status;
    EXPECT_EQ(e.IsError() != 0, c.error) << c.status;
    EXPECT_EQ(e.HasStatus() != 0, c.hasStatus) << c.status;
    EXPECT_STREQ(e.GetStatusText(), c.text) << c.status;
  }
  e.Status = 200;
  EXPECT_FALSE(e.HasLocalFile());
  // A local name counts as assigned when the variant differs from 0, so negative variants are
  // valid. With variant 0 the loaded status alone was not enough.
  e.NameVariant = -3;
  EXPECT_TRUE(e.HasLocalFile());
}

// ---- texts

TEST(UrlEntryTexts, SizeDateAndDomain) {
  CScopedUrlDatabase db;
  CUrlEntry e;
  // The sizes lie on both sides of 2^31. Formatted as a signed number the third would print as
  // -2147483648 and the last as -1.
  const struct {
    DWORD size;
    const char* text;
  } sizes[] = {
      {0, "0"}, {2147483647u, "2147483647"}, {2147483648u, "2147483648"}, {0xFFFFFFFFu, "4294967295"}};
  for (const auto& s : sizes) {
    e.Size = s.size;
    EXPECT_EQ(std::string(e.GetSizeText().GetText()), s.text);
  }
  EXPECT_TRUE(e.GetDateText().IsEmpty());
  // The date is printed month first, so 4 March gives 03/04. The unset stamp checked just before
  // gives an empty text rather than a date at the start of the epoch.
  e.Retrieved = CTimeStamp::FromFields(2021, 3, 4, 12, 0, 0, -1);
  EXPECT_EQ(std::string(e.GetDateText().GetText()), "03/04/2021");

  // The domain is the text after the second dot from the right: a.b.c.d gives c.d. With fewer than
  // two dots the whole host is returned, which covers localhost, the empty host and .x alike.
  const struct {
    const char* host;
    const char* domain;
  } domains[] = {
      {"www.example.test", "example.test"}, {"a.b.c.d", "c.d"}, {"example.test", "example.test"},
      {"localhost", "localhost"},           {"", ""},           {".x", ".x"},
  };
  for (const auto& d : domains) {
    e.HostNo = static_cast<WORD>(db.Db.HostPool.Add(d.host));
    EXPECT_EQ(std::string(e.GetDomain().GetText()), d.domain) << d.host;
  }
}

TEST(UrlEntryTexts, PoolTextsDriveAndTextStore) {
  CScopedUrlDatabase db;
  int n = db.Add("http://host.test/dir/file.htm?q=1");
  CUrlEntry& e = db[n];
  // The query is stored as part of the file name, so file.htm?q=1 is one pool text. GetExtension
  // has to stop at the question mark to give htm.
  EXPECT_STREQ(e.GetHost(), "host.test");
  EXPECT_STREQ(e.GetPath(), "/dir/");
  EXPECT_STREQ(e.GetFileName(), "file.htm?q=1");
  EXPECT_STREQ(e.GetMimeType(), "unknown");
  EXPECT_EQ(std::string(e.GetPathAndFile().GetText()), "/dir/file.htm?q=1");
  EXPECT_EQ(std::string(e.GetUrl().GetText()), "http://host.test/dir/file.htm?q=1");
  EXPECT_EQ(std::string(e.GetExtension().GetText()), "htm");

  // A number outside its pool (a damaged file) reads as an empty text.
  CUrlEntry damaged = e;
  // The numbers are changed in a copy, which leaves the entry in the table intact for the checks
  // further down. The copy still finds the pools, as they are reached through the current database
  // and not through the record's address.
  damaged.HostNo = 999;
  damaged.FileNo = 12345;
  EXPECT_STREQ(damaged.GetHost(), "");
  EXPECT_STREQ(damaged.GetFileName(), "");

  int drive = db.Add("c:/dir/x.htm");
  // A local-drive entry keeps its drive number in Port, and the letter is derived from that
  // instead of from the host pool.
  EXPECT_EQ(std::string(db[drive].GetHostOrDrive().GetText()), "c");
  EXPECT_EQ(std::string(e.GetHostOrDrive().GetText()), "host.test");

  // Text items are numbered from 0 in the order added, so Target 1 is "second" and 7 lies beyond
  // the end.
  db.Db.TextStore.AddItem("first");
  db.Db.TextStore.AddItem("second");
  e.Target = -1;
  EXPECT_STREQ(e.GetText(), "");
  e.Target = 1;
  EXPECT_STREQ(e.GetText(), "second");
  e.Target = 7;
  EXPECT_STREQ(e.GetText(), "");
}

// For the three class kinds the dots of the package name become path separators, while the dot
// before "class" stays: com.example.Main.class gives com/example/Main.class. A plain link with the
// same address keeps its dots.
TEST(UrlEntryTexts, JavaClassNamesBecomeFolders) {
  const struct {
    LinkKind kind;
    const char* url;
    const char* printed;
  } cases[] = {
      {LinkKind::JavaClass, "http://h/app/com.example.Main.class", "http://h/app/com/example/Main.class"},
      {LinkKind::AppCode, "http://h/app/Main.class", "http://h/app/Main.class"},
      {LinkKind::AppletClass, "http://h/app/a.B.class", "http://h/app/a/B.class"},
      {LinkKind::JavaClass, "http://h/app/Main", "http://h/app/Main"},
      {LinkKind::Link, "http://h/app/com.example.Main.class", "http://h/app/com.example.Main.class"},
  };
  CScopedUrlDatabase db;
  for (const auto& c : cases) {
    int n = db.Add(c.url, c.kind);
    // The first and last rows share one address, and an entry's kind comes from the link that
    // first added it. Setting the kind again makes the last row test a plain link even if Add
    // answers with the earlier entry.
    db[n].LinkKind = c.kind;
    EXPECT_EQ(std::string(db[n].GetUrlParts().GetUrl().GetText()), c.printed) << c.url;
  }
}

// What is printed depends on the scheme: http drops its default port 80 and the fragment, while
// ftp and gopher keep "#x" and the like as part of the name. Account text in the host part is kept
// as written, and backslashes of a drive path become slashes.
TEST(UrlEntryTexts, PrintedAddressOfEveryScheme) {
  const struct {
    const char* url;
    BYTE scheme;  // set over the parsed one when not 0xFF
    const char* printed;
  } cases[] = {
      {"http://h:81/d/f.htm?q=1#top", 0xFF, "http://h:81/d/f.htm?q=1"},
      {"http://h:80/", 0xFF, "http://h/"},
      {"https://h/a b/", 0xFF, "https://h/a b/"},
      {"ftp://h:2121/p/f#x", 0xFF, "ftp://h:2121/p/f#x"},
      {"gopher://h/x", 0xFF, "gopher://h/x"},
      {"c:\\dir\\f.htm", 0xFF, "c:/dir/f.htm"},
      {"http://U:P@h/", 0xFF, "http://U:P@h/"},
      {"http://h/m", UrlScheme::Mailto, "m@h"},
      {"http://h/x", UrlScheme::Unknown, "(unknown)//h:80/x"},
      {"http://h/x", 9, "(error)"},
  };
  CScopedUrlDatabase db;
  for (const auto& c : cases) {
    int n = db.Add(c.url);
    ASSERT_GE(n, 0) << c.url;
    // Only the scheme byte changes; host, path and port stay as parsed from http. That is why the
    // unknown scheme prints h:80, with a port that http would have left out.
    if (c.scheme != 0xFF) db[n].Scheme = c.scheme;
    EXPECT_EQ(std::string(db[n].GetUrl().GetText()), c.printed) << c.url;
    // The address is built in two ways, directly from the record and through CUrlParts, and both
    // must give the same text.
    EXPECT_EQ(std::string(db[n].GetUrlParts().GetUrl().GetText()), c.printed) << c.url;
  }
}

// The query is cut off first, then the name after the last separator is searched for its last dot.
// In a/b\c.d/e the backslash takes precedence over both slashes, leaving c.d/e and so the
// extension d/e.
TEST(UrlEntryTexts, ExtensionsOfFileNames) {
  const struct {
    const char* file;
    const char* extension;  // lower-cased
    bool styleSheet, playlist;
  } cases[] = {
      {"a.CSS", "css", true, false},
      {"a.css?x=1.js", "css", true, false},  // the query does not count
      {"a.js?x=b.css", "js", false, false},
      {"list.RAM", "ram", false, true},
      {"x.rm", "rm", false, true},
      {"x.rmx", "rmx", false, false},
      {"x.m3u?", "m3u", false, true},
      {"x.", "", false, false},
      {"noext", "", false, false},
      {"", "", false, false},
      {"a.b/c", "", false, false},       // a '.' before the last separator
      {"a\\b.css", "css", true, false},  // '\' separates too
      {"a.b\\c", "", false, false},
      {"a/b\\c.d/e", "d/e", false, false},  // with a '\' only the last '\' counts
  };
  CScopedUrlDatabase db;
  const int n = db.Add("http://h/x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Giving the entry a pool number directly bypasses address parsing, which would split a text
    // such as a.b/c into path and file name.
    db[n].FileNo = static_cast<DWORD>(db.Db.FilePool.Add(c.file));
    EXPECT_EQ(std::string(db[n].GetExtension().GetText()), c.extension);
    EXPECT_EQ(db[n].IsStyleSheet() != FALSE, c.styleSheet);
    EXPECT_EQ(db[n].IsPlaylistFile() != FALSE, c.playlist);
  }
}

// The part before the slash is judged first: application/zip is 7 like other application types,
// and "zip" gives 8 only where the type starts with none of audio, video and application.
TEST(UrlEntryTexts, FileKinds) {
  const struct {
    const char* type;
    int kind;
  } cases[] = {
      {"audio/wav", 5},     {"VIDEO/mp4", 6},   {"application/zip", 7}, {"application/octet-stream", 7},
      {"x-archive/zip", 8}, {"foo/x-zip-z", 8}, {"text/css", 0},        {"image/png", 0},
  };
  CScopedUrlDatabase db;
  int n = db.Add("http://h/x");
  for (const auto& c : cases) {
    db[n].MimeNo = static_cast<WORD>(db.Db.MimePool.Add(c.type));
    EXPECT_EQ(db[n].GetFileKind(FALSE), c.kind) << c.type;
  }
  // For the first five pool numbers the kind equals the number itself, so their order in the pool
  // must not change.
  for (WORD m = 0; m <= 4; ++m) {
    db[n].MimeNo = m;
    EXPECT_EQ(db[n].GetFileKind(FALSE), m);
  }
  db[n].MimeNo = 1;
  EXPECT_EQ(db[n].GetFileKind(TRUE), 10);
  db[n].SetFlag(UrlFlag::Disabled);
  EXPECT_EQ(db[n].GetFileKind(TRUE), 11);
}

// ---- walks

// 0 root (starting address) <- 1 <- 2; 3 <-> 4 a cycle; 5 its own parent;
// 6 with a parent outside the table; 7 an orphan root.
class UrlEntryWalks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The starting address must be added first: it becomes entry 0, which the calls below pass as
    // parent.
    db.AddStart("http://start.test/");
    a = db.Add("http://start.test/a.htm", LinkKind::Link, 0);
    b = db.Add("http://start.test/b.gif", LinkKind::Image, a);
    c = db.Add("http://start.test/c.htm", LinkKind::Link, a);
    d = db.Add("http://start.test/d.htm", LinkKind::Link, c);
    self = db.Add("http://start.test/self.htm", LinkKind::Link, 0);
    lost = db.Add("http://start.test/lost.htm", LinkKind::Link, 0);
    orphan = db.Add("http://orphan.test/");
    // c is added under a and only now moved under d, whose parent is already c. Such a cycle
    // cannot be made by adding alone, because a parent has to exist before its child's number is
    // known.
    db[c].Parent = d;  // c <-> d
    db[self].Parent = self;
    db[lost].Parent = 1000;
    // Type 1 makes a a page, which is what ends the BelongsTo walk at it in the tests below.
    db[a].MimeNo = 1;
  }
  CScopedUrlDatabase db;
  int a = 0, b = 0, c = 0, d = 0, self = 0, lost = 0, orphan = 0;
};

TEST_F(UrlEntryWalks, ParentsAndRoots) {
  EXPECT_TRUE(db[0].IsRoot());
  EXPECT_EQ(db[0].GetParent(), &db[0]);
  EXPECT_EQ(db[b].GetParent(), &db[a]);
  EXPECT_EQ(db[b].GetRoot(), &db[0]);
  EXPECT_EQ(db[b].GetIndex(), b);
  CUrlEntry outside = db[b];
  // The number is worked out from where the record lies, so an exact copy outside the table has
  // none.
  EXPECT_EQ(outside.GetIndex(), -1);

  // Damaged chains stop.
  EXPECT_EQ(db[self].GetParent(), &db[self]);
  EXPECT_EQ(db[self].GetRoot(), &db[self]);
  EXPECT_EQ(db[lost].GetParent(), &db[lost]);
  EXPECT_EQ(db[lost].GetRoot(), &db[lost]);
  CUrlEntry* cycleEnd = db[c].GetRoot();
  // Starting at c (3), the guard passes 4 and marks it, passes 3, then meets 4 again and stops the
  // walk at 3. Either member is accepted, so the guard's marking scheme can change without
  // breaking the test.
  EXPECT_TRUE(cycleEnd == &db[c] || cycleEnd == &db[d]);
  // A placeholder with parent -1 is no root, and its walk stops at it.
  db[orphan].Status = UrlStatus::Placeholder;
  EXPECT_FALSE(db[orphan].IsRoot());
  EXPECT_EQ(db[orphan].GetRoot(), &db[orphan]);
}

TEST_F(UrlEntryWalks, EnabledUnderAndBelongs) {
  EXPECT_TRUE(db[b].IsEnabled());
  db[0].SetFlag(UrlFlag::Disabled);
  EXPECT_FALSE(db[b].IsEnabled());
  EXPECT_TRUE(db[c].IsEnabled());  // the cycle never reaches the root
  db[d].SetFlag(UrlFlag::Disabled);
  // Disabling any ancestor is enough: the walk from c meets d before the cycle is noticed.
  EXPECT_FALSE(db[c].IsEnabled());
  EXPECT_TRUE(db[self].IsEnabled());
  EXPECT_TRUE(db[lost].IsEnabled());

  EXPECT_TRUE(db[b].IsUnder(a));
  EXPECT_TRUE(db[b].IsUnder(0));
  EXPECT_FALSE(db[b].IsUnder(c));
  EXPECT_TRUE(db[c].IsUnder(d));
  EXPECT_FALSE(db[c].IsUnder(0));
  EXPECT_FALSE(db[self].IsUnder(0));
  EXPECT_FALSE(db[lost].IsUnder(0));

  // A file belongs to the page it was found on and to that page's pages;
  // a page only through frames and redirects.
  EXPECT_TRUE(db[b].BelongsTo(a));
  EXPECT_FALSE(db[b].BelongsTo(0));  // a is a page: the walk ends there
  EXPECT_FALSE(db[a].BelongsTo(0));
  db[a].LinkKind = LinkKind::Frame;
  EXPECT_TRUE(db[a].BelongsTo(0));
  // The root's Parent field is itself -1, so simply comparing it with the argument would wrongly
  // answer yes.
  EXPECT_FALSE(db[0].BelongsTo(-1));
  EXPECT_FALSE(db[c].BelongsTo(0));
  EXPECT_FALSE(db[self].BelongsTo(0));
}

TEST_F(UrlEntryWalks, StartAddressAndOrphans) {
  EXPECT_EQ(db[b].GetStartAddress(), &db.Start(0));
  // An orphan root is attached to the first starting address.
  EXPECT_EQ(db[orphan].GetStartAddress(), &db.Start(0));
  // Asking for the starting address has written to the record: the orphan root's parent is now
  // entry 0, and later walks reach that root.
  EXPECT_EQ(Value(db[orphan].Parent), 0);
  EXPECT_EQ(db[orphan].GetRoot(), &db[0]);
  // A damaged chain ends somewhere that is no starting address: it joins
  // the first one too, which also ends the cycle.
  EXPECT_EQ(db[c].GetStartAddress(), &db.Start(0));
  EXPECT_EQ(db[c].GetRoot(), &db[0]);
  EXPECT_EQ(db[lost].GetStartAddress(), &db.Start(0));
  EXPECT_EQ(Value(db[lost].Parent), 0);
}

TEST(UrlEntryWalksNoStart, NoStartingAddressesAnswerNone) {
  CScopedUrlDatabase db;
  int n = db.Add("http://h/");
  int m = db.Add("http://h/x", LinkKind::Link, n);
  EXPECT_EQ(db[m].GetStartAddress(), nullptr);
  EXPECT_STREQ(db[m].GetAccount(), "");
  EXPECT_FALSE(db[m].LeavesBoundary());
  // When no entry on the way up crosses a boundary, the walk's end is returned, here the root n.
  EXPECT_EQ(db[m].GetBoundaryCrossing(), &db[n]);
}

TEST(UrlEntryWalksNoStart, NoCurrentDatabase) {
  // The pointer is global, so it must be put back for later tests. The checks in between are
  // EXPECTs, which carry on after a failure; an ASSERT would return early and leave it null.
  CUrlDatabase* saved = g_pUrlDatabase;
  g_pUrlDatabase = nullptr;
  CUrlEntry e;
  e.Parent = 3;
  EXPECT_EQ(e.GetIndex(), -1);
  EXPECT_STREQ(e.GetHost(), "");
  EXPECT_EQ(e.GetParent(), &e);
  EXPECT_EQ(e.GetStartAddress(), nullptr);
  EXPECT_TRUE(e.IsEnabled());
  EXPECT_EQ(e.GetCachedAddress(), 0u);
  EXPECT_EQ(e.GetSessionStatus(), 0);
  g_pUrlDatabase = saved;
}

// Start on start.test links to other.test (a crossing), which links on.
TEST(UrlEntryBoundary, CrossingsAndServers) {
  CScopedUrlDatabase db;
  db.AddStart("http://www.start.test/", 1);
  int page = db.Add("http://www.start.test/a.htm", LinkKind::Link, 0);
  // An entry crosses when it leaves the host of its parent. out does so, but further was found on
  // the same host as itself and is no crossing of its own, although it too lies outside the
  // starting server.
  int out = db.Add("http://other.test/b.htm", LinkKind::Link, page);
  int further = db.Add("http://other.test/c.htm", LinkKind::Link, out);
  int style = db.Add("http://cdn.test/s.css", LinkKind::LinkHref, page);
  int sibling = db.Add("http://img.start.test/p.htm", LinkKind::Link, page);
  EXPECT_FALSE(db[page].LeavesBoundary());
  EXPECT_TRUE(db[out].LeavesBoundary());
  EXPECT_FALSE(db[further].LeavesBoundary());
  EXPECT_FALSE(db[style].LeavesBoundary());  // style sheets never cross
  EXPECT_TRUE(db[sibling].LeavesBoundary());
  EXPECT_EQ(db[further].GetBoundaryCrossing(), &db[out]);
  EXPECT_EQ(db[page].GetBoundaryCrossing(), &db[0]);
  EXPECT_EQ(db[0].GetBoundaryCrossing(), &db[0]);

  // Modes 5 and above compare domains.
  db.Start(0).Mode = 5;
  EXPECT_FALSE(db[sibling].LeavesBoundary());
  EXPECT_TRUE(db[out].LeavesBoundary());

  // Inclusions keep an address in bounds.
  db.Start(0).GetPatternSet()->SetTexts("http://other.test/b*", "");
  EXPECT_FALSE(db[out].LeavesBoundary());

  // A redirect-target entry is looked through to its parent.
  int hop = db.Add("http://hop.test/r", LinkKind::RedirectTarget, page);
  EXPECT_TRUE(db[page].IsSameServer(db[0]));
  EXPECT_TRUE(db[0].IsSameServer(db[hop]));
  EXPECT_FALSE(db[out].IsSameServer(db[hop]));
  EXPECT_TRUE(db[sibling].IsSameDomain(db[hop]));
}

// ---- credentials

TEST(UrlEntryCredentials, OnlyTheStartingServerReceivesThem) {
  // Ownership follows the chain to the root, whereas the credentials also need the same scheme,
  // host and port. The path plays no part: /elsewhere/x.gif receives them though the start is
  // /private/.
  CScopedUrlDatabase db;
  db.AddStart("http://secure.test/private/", 4, "alice", "s3cret");
  const struct {
    const char* url;
    bool gets;
  } cases[] = {
      {"http://secure.test/private/page.htm", true},   {"http://secure.test/elsewhere/x.gif", true},
      {"http://other.test/page.htm", false},            // reached by external depth
      {"https://secure.test/private/page.htm", false},  // another scheme
      {"http://secure.test:8080/private/", false},      // another port
      {"ftp://secure.test/private/", false},
  };
  int parent = 0;
  for (const auto& c : cases) {
    int n = db.Add(c.url, LinkKind::Link, parent);
    EXPECT_STREQ(db[n].GetAccount(), c.gets ? "alice" : "") << c.url;
    EXPECT_STREQ(db[n].GetPassword(), c.gets ? "s3cret" : "") << c.url;
    // Each entry is found through the one before, so all of them belong to the same starting
    // address and the refusals can come only from the server comparison.
    parent = n;  // a chain through every server
  }
  EXPECT_STREQ(db[0].GetPassword(), "s3cret");
}

// ---- redirects

TEST(UrlEntryRedirects, FinalAddressAndLoops) {
  CScopedUrlDatabase db;
  int a = db.Add("http://h/a");
  int b = db.Add("http://h/b", LinkKind::Link, a);
  int c = db.Add("http://h/c", LinkKind::Link, a);
  db[a].Status = 302;
  db[a].Target = b;
  db[b].Status = 301;
  db[b].Target = c;
  db[c].Status = 200;
  EXPECT_FALSE(db[a].IsRedirectLoop());
  EXPECT_EQ(std::string(db[a].GetFinalUrlParts().GetUrl().GetText()), "http://h/c");
  EXPECT_EQ(std::string(db[c].GetFinalUrlParts().GetUrl().GetText()), "http://h/c");

  db[c].Status = 307;
  db[c].Target = b;  // b -> c -> b, reached from a
  // a is not itself part of the cycle b -> c -> b, yet following it never ends at a file, so it
  // gets the substitute address. Asking for the final address also marks a with 729; b and c keep
  // their status.
  EXPECT_EQ(std::string(db[a].GetFinalUrlParts().GetUrl().GetText()), "http://bad_redirect/");
  EXPECT_EQ(Value(db[a].Status), UrlStatus::RedirectLoop);

  db[b].Target = 5000;  // outside the table
  EXPECT_TRUE(db[b].IsRedirectLoop());
  // b still had 301 because the earlier query marked only the entry it was asked about. A target
  // outside the table also answers TRUE, but the status stays as the server gave it.
  EXPECT_EQ(Value(db[b].Status), 301);  // not marked: it is no loop, only broken
  db[b].Target = b;
  EXPECT_TRUE(db[b].IsRedirectLoop());
  EXPECT_EQ(Value(db[b].Status), UrlStatus::RedirectLoop);
}

}  // namespace
