/*
 * Checks how entries get their status, pass the size limits and reach the main or the update
 * queue, and how they get MIME types and local names. The tests on the fixture's document add a
 * start address and linked entries, write entry fields directly to set up a state, call the
 * operation and read the entry and the queues back. Settings and run flags changed for one step
 * are put back before the next where later steps share the document. The signature test at the end
 * needs no document.
 */
#include "engine/queues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decision.h"
#include "engine/docfixture_test.h"
#include "engine/signatures.h"
#include "model/wildcard.h"
#include "network/fetchjob.h"

namespace {

// Gives the queues as plain vectors, so that a test compares a whole order at once. Index 0 is the
// front; the last element is the one taken next.
class Queues : public DocFixture {
 protected:
  std::vector<DWORD> Main() const { return Items(doc.MainQueue); }
  std::vector<DWORD> Update() const { return Items(doc.UpdateQueue); }
  template <class Q>
  static std::vector<DWORD> Items(const Q& q) {
    std::vector<DWORD> v;
    for (UINT i = 0; i < q.GetSize(); ++i) v.push_back(q[i]);
    return v;
  }
  WORD Limits(int n, DWORD* minimum = nullptr, DWORD* maximum = nullptr) {
    // CheckSizeLimits has to overwrite both limits even when it returns early; a 7 coming back
    // would show one it left untouched.
    DWORD lo = 7, hi = 7;
    WORD r = doc.CheckSizeLimits(n, lo, hi);
    if (minimum) *minimum = lo;
    if (maximum) *maximum = hi;
    return r;
  }
};

// stored is the status before the call, code the one asked for, and after the one the entry must
// hold then.
struct StatusCase {
  WORD stored;
  WORD code;
  WORD after;
};

TEST_F(Queues, SetUrlStatusKeepsRetrievedStatusesAgainstReasons) {
  // The line runs between 299 and 300: 299 stays against 701, while 300 gives way to 716. 206
  // stays even against 404. Only 718, 719 and 724 replace a 200, and a 715 refused by a 200 must
  // not set the robots mark either.
  const StatusCase cases[] = {
      {0, 709, 709}, {200, 709, 200}, {299, 701, 299}, {404, 709, 709}, {302, 709, 709}, {300, 716, 716},
      {709, 0, 0},   {200, 724, 724}, {404, 724, 724}, {200, 718, 718}, {200, 719, 719}, {206, 404, 206},
      {0, 200, 200}, {404, 200, 200}, {715, 200, 200}, {709, 709, 709}, {200, 715, 200},
  };
  int root = AddStart("http://h/");
  for (const StatusCase& c : cases) {
    CUrlEntry& e = At(root);
    // Written directly, past the rules under test, so one entry can serve all rows.
    e.Status = c.stored;
    // The code asked for comes back even when it is not stored: 709 on a 200 returns 709 and
    // leaves 200.
    EXPECT_EQ(SetUrlStatus(e, c.code), c.code);
    // The unary plus hands the macro a promoted copy instead of a reference to the field.
    EXPECT_EQ(+e.Status, c.after) << c.stored << " then " << c.code;
    EXPECT_EQ(e.HasFlag(UrlFlag::RobotsExcluded), c.after == Reason::RobotsExcluded)
        << c.stored << " then " << c.code;
  }
}

TEST_F(Queues, TheRobotsMarkFollowsTheStatus) {
  int root = AddStart("http://h/");
  int e = Add("http://h/private/x.htm", LinkKind::Link, root);
  SetUrlStatus(At(e), Reason::RobotsExcluded);
  EXPECT_TRUE(At(e).HasFlag(UrlFlag::RobotsExcluded));
  // Obedience turned off: the entry becomes untried and is then retrieved.
  At(e).Status = 0;
  // The direct write of 0 left the mark set. Storing 200 is what clears it, through RestoreStatus.
  SetUrlStatus(At(e), 200);
  EXPECT_FALSE(At(e).HasFlag(UrlFlag::RobotsExcluded));
  // Turned on again: nothing carries the mark, the retrieved file stays.
  int marked = 0;
  for (const CUrlEntry& x : doc.Database.UrlTable) marked += x.HasFlag(UrlFlag::RobotsExcluded) ? 1 : 0;
  EXPECT_EQ(marked, 0);
}

// Mode 0 applies limitKB to any file; mode 1 takes the limits from the first file type pattern
// that matches. A size of 0 means not known yet and is never refused for its size.
struct SizeCase {
  const char* name;
  BYTE mode;
  DWORD limitKB;
  const char* file;
  DWORD size;
  WORD reason;
  DWORD minimum;
  DWORD maximum;
};

TEST_F(Queues, CheckSizeLimitsByModeAndTable) {
  // The two modes differ at the edge: 1 KB refuses 1024 bytes, but a listed maximum of 10240 still
  // admits 10240. 4194304 KB is exactly 2^32 bytes, which in 32 bits would become 0, meaning no
  // limit; the limit handed back is capped at 0xFFFFFFFF instead.
  const SizeCase cases[] = {
      {"all files, no limit", 0, 0, "a.gif", 5000, 0, 0, 0},
      {"all files, unknown size", 0, 1, "a.gif", 0, 0, 0, 1024},
      {"all files, below", 0, 1, "a.gif", 1023, 0, 0, 1024},
      {"all files, exactly the limit", 0, 1, "a.gif", 1024, 716, 0, 1024},
      {"all files, a limit past 4 GiB", 0, 5000000, "a.zip", 0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
      {"all files, 4 GiB exactly", 0, 4194304, "a.zip", 0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
      {"listed, unknown size", 1, 0, "a.gif", 0, 0, 1024, 10240},
      {"listed, below the minimum", 1, 0, "a.gif", 1023, 717, 1024, 10240},
      {"listed, exactly the maximum", 1, 0, "a.gif", 10240, 0, 1024, 10240},
      {"listed, above the maximum", 1, 0, "a.gif", 10241, 716, 1024, 10240},
      {"listed, the first matching pattern decides", 1, 0, "b.jpg", 50, 717, 1024, 10240},
      {"listed, a name without a dot", 1, 0, "README", 50, 0, 0, 100 * 1024},
      {"not listed", 1, 0, "a.exe", 50, 701, 0, 0},
  };
  // The limits are given in kilobytes: 1 and 10 come back as 1024 and 10240.
  AppendFileTypeCategory(doc.FileTypePatterns, "Images\t*.gif;*.jpg", 1, 10);
  // A second *.jpg pattern without limits. If it were consulted, the 50 bytes of b.jpg would pass;
  // the earlier pattern must refuse them with 717.
  AppendFileTypeCategory(doc.FileTypePatterns, "Pictures\t*.jpg", 0, 0);
  // The trailing dot lets the pattern match a name that has no dot.
  AppendFileTypeCategory(doc.FileTypePatterns, "Plain\tREADME.", 0, 100);
  for (const SizeCase& c : cases) {
    // The patterns are added once, before the loop, so the listed rows rely on Clear leaving them
    // in place.
    Clear();
    int root = AddStart("http://h/");
    int e = Add((std::string("http://h/") + c.file).c_str(), LinkKind::Link, root);
    At(e).Size = c.size;
    doc.Properties.RetrievalMode = c.mode;
    doc.Properties.SizeLimitKB = c.limitKB;
    DWORD minimum = 0, maximum = 0;
    EXPECT_EQ(Limits(e, &minimum, &maximum), c.reason) << c.name;
    EXPECT_EQ(minimum, c.minimum) << c.name;
    EXPECT_EQ(maximum, c.maximum) << c.name;
    // The entry's own check must agree with the document's.
    EXPECT_EQ(At(e).CheckSizeLimits(), c.reason) << c.name;
  }
  int placeholder = Add("http://h/p.gif");
  At(placeholder).Status = UrlStatus::Placeholder;
  // A placeholder has no status to judge, so the answer is 0 before mode or patterns are looked
  // at.
  EXPECT_EQ(Limits(placeholder), 0);
}

TEST_F(Queues, PagesGoToTheFrontFilesToTheTakenNextEnd) {
  int root = AddStart("http://h/");
  At(root).Status = 200;
  At(root).MimeNo = 1;
  int page1 = Add("http://h/1.htm", LinkKind::Link, root);
  int page2 = Add("http://h/2.htm", LinkKind::Link, root);
  int image = Add("http://h/i.gif", LinkKind::Image, root);
  int map = Add("http://h/m.map", LinkKind::ServerMap, root);
  int last = Add("http://h/3.htm", LinkKind::Link, root);
  doc.QueueUrl(page1, FALSE);
  doc.QueueUrl(page2, FALSE);
  doc.QueueUrl(image, FALSE);
  doc.QueueUrl(map, FALSE);
  // The TRUE sends this page to the end, where otherwise only files go.
  doc.QueueUrl(last, TRUE);
  doc.QueueUrl(page1, TRUE);  // already queued: not twice
  // Step by step: page1; page2, page1; then image at the end; map in front, as server maps are
  // treated like pages; last at the end. Taken from the end, page1 comes before page2, which is
  // the order they were found in.
  EXPECT_EQ(Main(), (std::vector<DWORD>{DWORD(map), DWORD(page2), DWORD(page1), DWORD(image), DWORD(last)}));
  for (int n : {page1, page2, image, map, last}) {
    EXPECT_TRUE(At(n).HasFlag(UrlFlag::Queued));
    // QueueUrl also assigns the local name, so a queued entry already has a nonzero variant.
    EXPECT_NE(+At(n).NameVariant, 0);
  }

  // Depth first: every entry at the taken-next end.
  doc.MainQueue.RemoveAll();
  // Emptying a queue leaves the Queued flag on its entries, and QueueUrl ignores those, so each
  // further step needs an entry not queued before.
  int deep = Add("http://h/deep.htm", LinkKind::Link, root);
  // This switch is a global, not a member of the document, so it is put back right after the call.
  g_DepthFirst = 1;
  doc.QueueUrl(deep, FALSE);
  g_DepthFirst = 0;
  EXPECT_EQ(Main(), (std::vector<DWORD>{DWORD(deep)}));

  // Known entries wait on the update queue, unless a run is going and that
  // queue is empty.
  doc.MainQueue.RemoveAll();
  int known = AddPage("http://h/k.htm", root);
  int known2 = AddPage("http://h/k2.htm", root);
  doc.QueueUrl(known, FALSE);
  EXPECT_EQ(Update(), (std::vector<DWORD>{DWORD(known)}));
  doc.UpdateQueue.RemoveAll();
  doc.Running = 1;
  // The update queue was emptied just above; with known still in it, known2 would have joined it
  // there.
  doc.QueueUrl(known2, FALSE);
  EXPECT_EQ(Main(), (std::vector<DWORD>{DWORD(known2)}));
  doc.Running = 0;

  // Nothing while stopping or aborting, nothing for a placeholder.
  int late = Add("http://h/late.htm", LinkKind::Link, root);
  doc.Stopping = 1;
  doc.QueueUrl(late, FALSE);
  doc.Stopping = 0;
  doc.Aborting = 1;
  doc.QueueUrl(late, FALSE);
  doc.Aborting = 0;
  At(late).Status = UrlStatus::Placeholder;
  doc.QueueUrl(late, FALSE);
  EXPECT_FALSE(At(late).HasFlag(UrlFlag::Queued));
  // An index past the table must be ignored, not looked up.
  doc.QueueUrl(99999, FALSE);
}

TEST_F(Queues, EvaluateUrlJudgesStoresAndQueues) {
  int root = AddStart("http://h/");
  At(root).Status = 200;
  At(root).MimeNo = 1;
  int page = Add("http://h/a.htm", LinkKind::Link, root);
  int outside = Add("http://x/a.htm", LinkKind::Link, root);
  EXPECT_TRUE(doc.EvaluateUrl(page, FALSE));
  EXPECT_FALSE(doc.EvaluateUrl(outside, FALSE));
  EXPECT_EQ(+At(outside).Status, Reason::OutsideBoundary);
  EXPECT_FALSE(At(outside).HasFlag(UrlFlag::Queued));

  // Queued already: TRUE without judging again.
  doc.ExcludedNamePatterns.RemoveAll();
  // This pattern would refuse a.htm if it were judged again. The status staying 0 shows that the
  // Queued check comes first.
  CompileExcludedNames(doc.ExcludedNamePatterns, "a.htm");
  EXPECT_TRUE(doc.EvaluateUrl(page, FALSE));
  EXPECT_EQ(+At(page).Status, 0);
  doc.ExcludedNamePatterns.RemoveAll();

  // An update-only run judges new addresses but queues none.
  int fresh = Add("http://h/new.htm", LinkKind::Link, root);
  int refused = Add("http://y/new.htm", LinkKind::Link, root);
  // The status is judged before updateOnly is looked at, so the refused address gets its reason
  // although neither entry is queued.
  EXPECT_FALSE(doc.EvaluateUrl(fresh, TRUE));
  EXPECT_FALSE(doc.EvaluateUrl(refused, TRUE));
  EXPECT_EQ(+At(fresh).Status, 0);
  EXPECT_EQ(+At(refused).Status, Reason::OutsideBoundary);

  // A file known to be too large is still fetched, with the only-pages
  // restriction, when it may be a page; a page part is refused outright.
  doc.Properties.SizeLimitKB = 1;
  int big = Add("http://h/big.asp", LinkKind::Link, root);
  At(big).Size = 5000;
  // 5000 bytes exceed the limit of 1024. The .asp address passes the rules all the same, and
  // ShouldQueue, finding it is no page part, sets SizeRefused and still returns TRUE.
  EXPECT_TRUE(doc.EvaluateUrl(big, FALSE));
  EXPECT_TRUE(At(big).HasFlag(UrlFlag::SizeRefused));
  int bigImage = Add("http://h/big.gif", LinkKind::Image, root);
  At(bigImage).Size = 5000;
  EXPECT_FALSE(doc.EvaluateUrl(bigImage, FALSE));
  EXPECT_EQ(+At(bigImage).Status, Reason::TooLarge);
  doc.Properties.SizeLimitKB = 0;

  // Names only.
  doc.Properties.NamesOnly = 1;
  int name = Add("http://h/n.zip", LinkKind::Link, root);
  EXPECT_TRUE(doc.EvaluateUrl(name, FALSE));
  EXPECT_TRUE(At(name).HasFlag(UrlFlag::NamesOnly));
  doc.Properties.NamesOnly = 0;

  // Disabled entries and placeholders are not judged.
  int off = Add("http://h/off.htm", LinkKind::Link, root);
  At(off).SetFlag(UrlFlag::Disabled);
  EXPECT_FALSE(doc.EvaluateUrl(off, FALSE));
  EXPECT_EQ(+At(off).Status, 0);
  // A negative index is turned away before the table is read.
  EXPECT_FALSE(doc.EvaluateUrl(-1, FALSE));
}

TEST_F(Queues, AnsweredEntriesAreUpdatedUnlessARuleNowRefusesThem) {
  // Selects the branch of EvaluateUrl that sets the answer aside, judges the entry as if untried
  // and then puts the answer back.
  doc.Properties.ReevaluateAnswered = 1;
  int root = AddStart("http://h/");
  At(root).Status = 200;
  At(root).MimeNo = 1;
  int page = AddPage("http://h/a.htm", root);
  At(page).Retrieved = CTimeStamp(10);  // before this run
  EXPECT_TRUE(doc.EvaluateUrl(page, FALSE));
  EXPECT_EQ(+At(page).Status, 200);
  EXPECT_EQ(Update(), (std::vector<DWORD>{DWORD(page)}));

  int excluded = AddPage("http://h/b.htm", root);
  CompileExcludedAddresses(doc.ExcludedAddressPatterns, "http://h/b");
  // During the call the exclusion reason stands in the status, which makes ShouldQueue refuse;
  // afterwards the 200 is back.
  EXPECT_FALSE(doc.EvaluateUrl(excluded, FALSE));
  EXPECT_EQ(+At(excluded).Status, 200);

  // Checked in this run already (its answer is this run's): not again.
  int recent = AddPage("http://h/c.htm", root);
  At(recent).Retrieved = doc.Properties.LastRunTime;
  // With a stamp equal to the start of the run, this recorded answer decides. Without it the entry
  // would be queued, as the one for c3.htm is below.
  doc.SetSessionStatus(recent, 200);
  EXPECT_FALSE(doc.EvaluateUrl(recent, FALSE));
  int later = AddPage("http://h/c2.htm", root);
  // One second past the start is enough by itself; no recorded answer is needed.
  At(later).Retrieved = CTimeStamp(doc.Properties.LastRunTime.GetTime() + 1);
  EXPECT_FALSE(doc.EvaluateUrl(later, FALSE));
  // Checked in the second this run started, by the run before that ended in
  // that second: this run has no answer for it, so it is updated.
  int previous = AddPage("http://h/c3.htm", root);
  At(previous).Retrieved = doc.Properties.LastRunTime;
  EXPECT_TRUE(doc.EvaluateUrl(previous, FALSE));

  // Update modes: errors only, or no errors only.
  int broken = Add("http://h/d.htm", LinkKind::Link, root);
  At(broken).Status = 404;
  doc.Properties.UpdateMode = 0;
  // UpdateMode 0 passes over errors except on start addresses, and 1 passes over entries without
  // an error. Asking ShouldQueue directly queues nothing, so the same entry can be asked twice.
  EXPECT_FALSE(doc.ShouldQueue(broken, FALSE));
  doc.Properties.UpdateMode = 1;
  EXPECT_TRUE(doc.ShouldQueue(broken, FALSE));
  int fine = AddPage("http://h/e.htm", root);
  EXPECT_FALSE(doc.ShouldQueue(fine, FALSE));
}

TEST_F(Queues, MimeTypesFromTheTextTheSignatureOrTheScript) {
  int root = AddStart("http://h/");
  int image = Add("http://h/i.dat", LinkKind::Image, root);
  CByteString gif("GIF89a-enough-bytes");
  // The body's signature wins over the type the server gave. The 4 is the number image/gif already
  // has in the pool.
  EXPECT_EQ(doc.SetUrlMimeType(image, "application/octet-stream", &gif), 4);
  EXPECT_STREQ(At(image).GetMimeType(), "image/gif");
  // Without a body there is no signature to find, so the given type is taken as it is.
  EXPECT_EQ(doc.SetUrlMimeType(image, "text/plain", nullptr), 2);
  int script = Add("http://h/s.js", LinkKind::ScriptSrc, root);
  CByteString code("var a = 1;");
  WORD n = doc.SetUrlMimeType(script, "text/plain", &code);
  // Looked up by the returned number, so the test does not depend on where the script type sits in
  // the pool.
  EXPECT_STREQ(doc.Database.MimePool.GetAt(n), "application/x-javascript");
  int placeholder = Add("http://h/p");
  At(placeholder).Status = UrlStatus::Placeholder;
  EXPECT_EQ(doc.SetUrlMimeType(placeholder, "text/html", nullptr), 0);
}

TEST_F(Queues, MimeNumbersBeyondSixteenBitsAreRefused) {
  int root = AddStart("http://h/");
  int e = Add("http://h/x", LinkKind::Link, root);
  char type[32];
  // Ends at 65536 types, which take up the numbers 0 to 65535, so the next new one would need a
  // 17th bit.
  while (doc.Database.MimePool.GetSize() <= 0xFFFF) {
    // The current pool size goes into the name, so no two of the added types are alike.
    std::snprintf(type, sizeof type, "x/t%u", doc.Database.MimePool.GetSize());
    doc.Database.MimePool.Add(type);
  }
  // A known value, to show that a refusal leaves the entry's number alone although the call
  // returns 0.
  At(e).MimeNo = 1;
  EXPECT_EQ(doc.SetUrlMimeType(e, "x/brand-new", nullptr), 0);
  EXPECT_EQ(+At(e).MimeNo, 1);
  EXPECT_EQ(doc.Database.MimePool.Find("x/brand-new"), -1);
  // A type already in the pool is found before the size is checked, so a full pool still serves
  // it.
  EXPECT_EQ(doc.SetUrlMimeType(e, "image/gif", nullptr), 4);
}

TEST_F(Queues, JobTypesGuessedFromTheEntryAndTheBody) {
  int root = AddStart("http://h/");
  int image = Add("http://h/i", LinkKind::Image, root);
  int script = Add("http://h/s", LinkKind::ScriptSrc, root);
  CFetchRequest request;
  CFetchJob job(nullptr, request);
  job.ContentType = "text/plain";
  job.Body = CByteString("%PDF-1.4 ...");
  GuessJobMimeType(job, At(image));
  EXPECT_STREQ(job.ContentType.GetText(), "application/pdf");
  // The body is still the PDF one: for a script the entry decides, and the body is not examined.
  GuessJobMimeType(job, At(script));
  EXPECT_STREQ(job.ContentType.GetText(), "application/x-javascript");
  job.ContentType = "text/html";
  job.Body = CByteString("<html>");
  // No signature matches, so the job keeps the type it came with.
  GuessJobMimeType(job, At(image));
  EXPECT_STREQ(job.ContentType.GetText(), "text/html");
}

TEST_F(Queues, LocalPathsLieInTheDocumentsProjectFolder) {
  doc.Properties.ReplicateDirectories = 1;
  int root = AddStart("http://h/");
  int page = Add("http://h/a/%2e%2e/b.htm", LinkKind::Link, root);
  doc.QueueUrl(page, FALSE);
  CByteString path;
  // The %2e%2e segment comes out as -- and not as .., so the path does not climb out of the site
  // folder.
  EXPECT_STREQ(At(page).GetLocalPath(path).GetText(), (dir.Path() + "/site/h\\a\\--\\b.htm").c_str());
  // The budget counts the project file's path.
  std::string deep = dir.Path() + "/" + std::string(240 - dir.Path().size(), 'p') + ".ncx";
  // The filler makes up for the length of the temporary folder: 240 characters, the slash and .ncx
  // always give a path of 245, which leaves too little room for a file name.
  doc.SetPathName(deep.c_str(), FALSE);
  int other = Add("http://h/other.htm", LinkKind::Link, root);
  EXPECT_LT(doc.AssignLocalNameVariant(other), 0);
  doc.SetPathName("", FALSE);
  // Without a project path there is no folder to put the file in, so the local path is empty.
  EXPECT_TRUE(At(page).GetLocalPath(path).IsEmpty());
}

// A null type means that no signature may be recognized. data is a std::string because the BMP
// rows contain zero bytes, which would end a C string.
struct SignatureCase {
  const char* name;
  std::string data;
  const char* type;
};

// A blank BMP of the given length. Bytes 2 to 5 hold that length, lowest byte first: 44 is stored
// as 2C 00 00 00.
std::string Bmp(size_t length) {
  std::string s(length, '\0');
  s[0] = 'B';
  s[1] = 'M';
  for (int i = 0; i < 4; ++i) s[2 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  return s;
}

TEST(Signatures, EachTypeByItsFirstBytes) {
  // The pairs mark the shortest data accepted: 14 bytes for GIF but not 13, 5 for JPEG but not 4,
  // 44 for BMP but not 43. A BMP must also be as long as its header says, so 44 with one byte
  // added is refused.
  const SignatureCase cases[] = {
      {"gif", "GIF89a" + std::string(8, 'x'), "image/gif"},
      {"gif too short", "GIF89a" + std::string(7, 'x'), nullptr},
      {"gif without version", "GIF-9a" + std::string(8, 'x'), nullptr},
      {"jpeg", "\xFF\xD8\xFF\xE0x", "image/jpeg"},
      {"jpeg too short", "\xFF\xD8\xFF\xE0", nullptr},
      {"png", "\x89PNG\r\n\x1A\n", "image/png"},
      {"png damaged", "\x89PNG\n\n\x1A\n", nullptr},
      {"bmp", Bmp(44), "image/bmp"},
      {"bmp too short", Bmp(43), nullptr},
      {"bmp wrong length", Bmp(44) + "x", nullptr},
      {"pdf", "%PDF-1.7", "application/pdf"},
      {"nothing", "<html>", nullptr},
      {"empty", "", nullptr},
  };
  for (const SignatureCase& c : cases) {
    // The length is passed explicitly so that the zero bytes of the BMP rows are kept.
    CByteString data(c.data.data(), static_cast<int>(c.data.size()));
    const char* type = GetSignatureType(data);
    if (c.type)
      EXPECT_STREQ(type, c.type) << c.name;
    else
      EXPECT_EQ(type, nullptr) << c.name;
  }
}

}  // namespace
