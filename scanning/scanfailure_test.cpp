// A scan that runs out of memory part way leaves the page as it was given,
// whatever it had edited by then.
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <string>

#include "scanning/fakedoc_test.h"
#include "tests/support/tempdir.h"

namespace {

std::string ManyLinks(int count) {
  std::string page = "<html><body>\n";
  for (int i = 0; i < count; ++i)
    page += "<p>Some prose <a href=p" + std::to_string(i) + ".htm>link</a> and more.\n";
  return page + "</body></html>\n";
}

class ScanFailure : public ScanFixture {
 protected:
  // Scans the page with every link answered by a long replacement and the
  // handler failing at the given report; the page the scanner holds after.
  std::string ScanFailingAt(const std::string& given, size_t failAt, bool useMarkers) {
    doc.answers.clear();
    for (int i = 0; i < 400; ++i)
      doc.answers["http://h/p" + std::to_string(i) + ".htm"] = std::string(300, 'r');
    doc.edit = [failAt](CFoundLink&, size_t report) {
      if (report == failAt) throw std::bad_alloc();
    };
    CByteString text(given.data(), static_cast<int>(given.size()));
    CPageScanner scanner(text, doc.CallbackTarget(), CUrlParts("http://h/", g_DefaultUrl), 7,
                         CScanOptions{.Rewrite = TRUE, .UseMarkers = useMarkers ? TRUE : FALSE}, "text/html");
    EXPECT_THROW(scanner.Scan(), std::bad_alloc);
    return Str(scanner.Text);
  }
};

TEST_F(ScanFailure, TheFailedScanKeepsThePageAsGiven) {
  const std::string page = ManyLinks(300);
  struct Case {
    const char* name;
    size_t failAt;
  } const cases[] = {
      {"before any edit", 0},
      {"after one edit", 1},
      {"after the scan buffer grew several times", 250},
  };
  for (const Case& c : cases) {
    doc.links.clear();
    EXPECT_EQ(ScanFailingAt(page, c.failAt, false), page) << c.name;
    EXPECT_EQ(doc.links.size(), c.failAt + 1) << c.name;
  }
  // A relink of a saved copy: the restore pass has edited every marked link
  // before the first report.
  doc.edit = nullptr;
  const std::string saved = Scan(page);
  ASSERT_NE(saved, page);
  doc.links.clear();
  EXPECT_EQ(ScanFailingAt(saved, 3, true), saved);
  EXPECT_EQ(doc.links.size(), 4u) << saved.substr(0, 300);
}

// A relink edits the saved copy it read in that copy's own storage: failing
// part way, it has no page left, so it reports the copy unread and saves
// nothing over it. Done, it gives what a scan of the page as given gives.
TEST_F(ScanFailure, ARelinkReadFromItsCopyFailsWithoutSaving) {
  const std::string saved = Scan(ManyLinks(300));
  for (int i = 0; i < 300; ++i)
    doc.answers["http://h/p" + std::to_string(i) + ".htm"] = std::string(300, 'r');
  const std::string relinked = Scan(saved, ScanOptions{.useMarkers = TRUE, .callback = true});
  ASSERT_NE(relinked, saved);
  CTempDir dir;
  const std::string path = dir.Sub("saved.htm");
  std::ofstream(path, std::ios::binary) << saved;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "fails" : "done");
    doc.links.clear();
    doc.edit = [fails](CFoundLink&, size_t report) {
      if (fails && report == 3) throw std::bad_alloc();
    };
    CByteString none;
    CPageScanner scanner(none, doc.CallbackTarget(), CUrlParts("http://h/", g_DefaultUrl), 7,
                         CScanOptions{.Rewrite = TRUE, .UseMarkers = TRUE, .SaveWhenDone = TRUE},
                         "text/html");
    scanner.ReadPath = path.c_str();
    ASSERT_TRUE(scanner.ReadSavedCopy());
    if (fails) {
      EXPECT_THROW(scanner.Scan(), std::bad_alloc);
      EXPECT_TRUE(scanner.ReadFailed);
      EXPECT_FALSE(scanner.SaveWhenDone);
      EXPECT_TRUE(scanner.Text.IsEmpty());
    } else {
      scanner.Scan();
      EXPECT_FALSE(scanner.ReadFailed);
      EXPECT_TRUE(scanner.SaveWhenDone);
      EXPECT_EQ(Str(scanner.Text), relinked);
    }
  }
}

}  // namespace
