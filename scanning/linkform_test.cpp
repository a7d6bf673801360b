/*
 * Checks which form a link to an entry takes and what text replaces it, using a scratch table of
 * entries, a temporary project folder and settings changed by hand. The LinkForms fixture supplies
 * these with one retrieved root page. Tests add entries through Add, set Status, MimeNo or Target
 * directly, then ask GetLinkForm for the form or Relink for the text. The order of steps matters:
 * forms, paths and message texts are kept between calls, so several tests ask, change one input
 * and ask again to see whether the kept result follows. The script-string test at the end needs no
 * fixture.
 */
#include "scanning/linkform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/files.h"
#include "foundation/stringpool.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "scanning/fakedoc_test.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"
#include "tests/support/doc_context.h"
#include "tests/support/tempdir.h"
#include "tests/support/url_db.h"

namespace {

// Writes the entry's local file.
void WriteLocalFile(CUrlEntry& entry) {
  // The file is left empty, since the tests need it only to exist. A failed ASSERT leaves this
  // helper but not the test that called it, so the test's own checks still run afterwards.
  CByteString path;
  entry.GetLocalPath(path);
  ASSERT_TRUE(CreateDirectoryPath(path.GetText(), TRUE));
  FILE* f = std::fopen(DiskPath(path.GetText()).c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

// State shared by the tests: replicated directories, no forced extensions, message texts for pages
// not retrieved, and default message settings. A test changes what it needs after this.
class LinkForms : public ::testing::Test {
 protected:
  LinkForms() {
    folder = dir.Path() + "/site/";
    doc.Folder = folder.c_str();
    doc.PathLength = static_cast<UINT>(folder.size() + 3);
    doc.Properties.ReplicateDirectories = 1;
    doc.Properties.BrowserFileNames = 0;
    doc.Properties.UnretrievedLinks = 0;
    // The root is a retrieved page, so entries added below it have a parent that gives no reason
    // of its own for a missing file.
    root = db.Add("http://h/");
    db[root].Status = 200;
    db[root].MimeNo = 1;
    g_MessageSettings = CMessageSettings();
  }
  // g_MessageSettings is global and outlives the fixture: without this reset, a message option set
  // in one test would reach tests run later in the same process.
  ~LinkForms() override { g_MessageSettings = CMessageSettings(); }

  // A parent of -2 stands for root, because a default argument cannot name a non-static member.
  // Status and MimeNo are set after the entry is in the table, as a retrieval's outcome would be.
  int Add(const char* url, LinkKind kind, WORD status, WORD mime, LONG parent = -2) {
    int e = db.Add(url, kind, parent == -2 ? root : parent);
    db[e].Status = status;
    db[e].MimeNo = mime;
    return e;
  }
  // Asks for the link text as if the page numbered `page` held a link to the entry: the found link
  // is built from the entry's own address. Without a scanner, ScriptReport is 0 and the link
  // counts as ordinary markup. The result becomes a std::string before `out` goes away.
  std::string Relink(int entry, int page, LinkKind kind = LinkKind::Link, CPageScanner* scanner = nullptr) {
    CFoundLink link(db[entry].GetUrlParts(), kind, 0);
    link.Scanner = scanner;
    link.ScriptReport = scanner ? scanner->ScriptLink : 0;
    CByteString out;
    return db[entry].GetRelinkText(out, page, link).GetText();
  }

  CTempDir dir;
  std::string folder;
  CScopedUrlDatabase db;
  CTestDocContext doc;
  int root = -1;
};

// One row of the table below. `unretrieved` goes to UnretrievedLinks as it is, shortNames to
// ShortNameLinks and forced to BrowserFileNames; `form` is the expected LinkForm value.
struct FormCase {
  const char* name;
  const char* url;
  LinkKind kind;
  WORD status;
  WORD mime;
  BYTE unretrieved;
  BOOL shortNames;
  BOOL forced;
  BOOL onDisk;
  int form;
};

// The same missing file gives different forms by setting and kind. A page not retrieved gives 5
// under setting 0, 6 under 1, 1 under 2 and 6 under 3, while a missing image stays at 1 under 0
// and 1 and turns to 6 only under 3. Forcing extensions changes a form only where the name lacks
// the fitting one: a.htm stays at 1, a.asp becomes 2.
TEST_F(LinkForms, FormsByStatusKindAndSettings) {
  const FormCase cases[] = {
      {"loaded page", "http://h/a.htm", LinkKind::Link, 200, 1, 0, FALSE, FALSE, FALSE, 1},
      {"loaded page, forced, own extension", "http://h/a.htm", LinkKind::Link, 200, 1, 0, FALSE, TRUE, FALSE,
       1},
      {"loaded page, forced, other extension", "http://h/a.asp", LinkKind::Link, 200, 1, 0, FALSE, TRUE,
       FALSE, 2},
      {"loaded page without a name, forced", "http://h/d/", LinkKind::Link, 200, 1, 0, FALSE, TRUE, FALSE, 1},
      {"gif named php, forced", "http://h/x.php", LinkKind::Image, 200, 4, 0, FALSE, TRUE, FALSE, 2},
      {"style sheet named php, forced", "http://h/s.php", LinkKind::LinkHref, 200, 0, 0, FALSE, TRUE, FALSE,
       2},
      {"page not retrieved, message", "http://h/n.htm", LinkKind::Link, 404, 1, 0, FALSE, FALSE, FALSE, 5},
      {"page not retrieved, address", "http://h/n.htm", LinkKind::Link, 709, 0, 1, FALSE, FALSE, FALSE, 6},
      {"page not retrieved, local place", "http://h/n.htm", LinkKind::Link, 709, 0, 2, FALSE, FALSE, FALSE,
       1},
      {"page not retrieved, address always", "http://h/n.htm", LinkKind::Link, 0, 0, 3, FALSE, FALSE, FALSE,
       6},
      {"image not retrieved keeps its place", "http://h/i.gif", LinkKind::Image, 716, 0, 0, FALSE, FALSE,
       FALSE, 1},
      {"image not retrieved, address", "http://h/i.gif", LinkKind::Image, 716, 0, 1, FALSE, FALSE, FALSE, 1},
      {"image not retrieved, address always", "http://h/i.gif", LinkKind::Image, 716, 0, 3, FALSE, FALSE,
       FALSE, 6},
      {"frame not retrieved", "http://h/f.htm", LinkKind::Frame, 0, 0, 0, FALSE, FALSE, FALSE, 1},
      {"frame not retrieved, forced", "http://h/f.htm", LinkKind::Frame, 0, 0, 0, FALSE, TRUE, FALSE, 2},
      {"frame not retrieved, short, forced", "http://h/f.htm", LinkKind::Frame, 0, 0, 0, TRUE, TRUE, FALSE,
       4},
      {"everything by address", "http://h/a.htm", LinkKind::Link, 200, 1, 4, FALSE, FALSE, FALSE, 6},
      {"code base", "http://h/j/", LinkKind::CodeBase, 730, 0, 1, FALSE, FALSE, FALSE, 1},
      {"archive", "http://h/j/a.jar", LinkKind::Archive, 0, 0, 3, FALSE, FALSE, FALSE, 1},
      {"applet resource", "http://h/j/r.au", LinkKind::AppletResource, 0, 0, 1, FALSE, FALSE, FALSE, 1},
      {"meta refresh not loaded", "http://h/r.htm", LinkKind::MetaRefresh, 0, 0, 2, FALSE, FALSE, FALSE, 6},
      {"server map without its map", "http://h/m.map", LinkKind::ServerMap, 200, 0, 4, FALSE, FALSE, FALSE,
       8},
      {"short names, file not saved yet", "http://h/a.htm", LinkKind::Link, 200, 1, 0, TRUE, FALSE, FALSE, 7},
      {"short names, file saved", "http://h/a.htm", LinkKind::Link, 200, 1, 0, TRUE, FALSE, TRUE, 3},
      {"short names, forced, saved", "http://h/a.asp", LinkKind::Link, 200, 1, 0, TRUE, TRUE, TRUE, 4},
  };
  // The project folder is shared by the rows, so their order counts: a.htm must be tried as not
  // yet saved (form 7) before a later row writes it to disk (form 3).
  for (const FormCase& c : cases) {
    CScopedUrlDatabase fresh;
    int e = fresh.Add(c.url, c.kind);
    fresh[e].Status = c.status;
    fresh[e].MimeNo = c.mime;
    doc.Properties.UnretrievedLinks = c.unretrieved;
    doc.Properties.ShortNameLinks = c.shortNames ? 1 : 0;
    doc.Properties.BrowserFileNames = c.forced ? 1 : 0;
    // Written only after the settings are in place, because the local path depends on them: with
    // forced extensions, a.asp is saved under another name.
    if (c.onDisk) WriteLocalFile(fresh[e]);
    EXPECT_EQ(fresh[e].GetLinkForm(), c.form) << c.name;
  }
}

TEST_F(LinkForms, ServerMapsWithTheirMapAndRedirects) {
  int map = Add("http://h/m.map", LinkKind::ServerMap, 200, 0);
  db.Db.TextStore.AddItem("<area href=\"x.htm\">");
  // For a converted map, Target is the number of its AREA list in TextStore, here the first text
  // added. Without such a list the same kind of entry gives ServerMap, as in the table above.
  db[map].Target = 0;
  EXPECT_EQ(db[map].GetLinkForm(), LinkForm::ClientMap);

  // A redirect takes the form of the entry it leads to. Its own status stays 302 while the target
  // goes from 404 to 200, and the form must follow without being cleared by hand.
  int target = Add("http://h/t.htm", LinkKind::Link, 404, 1);
  int redirect = Add("http://h/r.htm", LinkKind::Link, 302, 0);
  db[redirect].Target = target;
  EXPECT_EQ(db[redirect].GetLinkForm(), LinkForm::NotRetrieved);
  db[target].Status = 200;
  EXPECT_EQ(db[redirect].GetLinkForm(), LinkForm::Local);

  int loop = Add("http://h/l.htm", LinkKind::Link, 302, 0);
  db[loop].Target = loop;
  EXPECT_EQ(db[loop].GetLinkForm(), LinkForm::NotRetrieved);  // the default form of a page
  // Set again because following a loop can replace the status with RedirectLoop; the second
  // question must start from a plain redirect.
  db[loop].Status = 302;
  doc.Properties.UnretrievedLinks = 1;
  EXPECT_EQ(db[loop].GetLinkForm(), LinkForm::Internet);
}

TEST_F(LinkForms, RelativePathsBetweenSavedFiles) {
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  int gif = Add("http://h/b/f.gif", LinkKind::Image, 200, 4, page);
  int sibling = Add("http://h/a/q.htm", LinkKind::Link, 200, 1, page);
  int deeper = Add("http://h/a/s/t/u.htm", LinkKind::Link, 200, 1, page);
  int otherHost = Add("http://x/y.htm", LinkKind::Link, 200, 1, page);
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  EXPECT_EQ(Relink(sibling, page), "q.htm");
  EXPECT_EQ(Relink(deeper, page), "s/t/u.htm");
  EXPECT_EQ(Relink(page, deeper), "../../p.htm");
  EXPECT_EQ(Relink(otherHost, page), "../../x/y.htm");
  // Folders differing only in letter case are different folders here.
  int upper = Add("http://h/A/v.htm", LinkKind::Link, 200, 1, page);
  EXPECT_EQ(Relink(upper, page), "../A/v.htm");
  // A folder whose name begins with the other's is another folder.
  int longer = Add("http://h/ab/w.htm", LinkKind::Link, 200, 1, page);
  EXPECT_EQ(Relink(longer, page), "../ab/w.htm");
  // The reverse direction: here the page's folder has the longer name, and "a" must not be taken
  // for a parent of "ab".
  EXPECT_EQ(Relink(sibling, longer), "../a/q.htm");
  // Long shared folders, and names that part within and after eight bytes.
  const struct {
    const char *target, *page, *link;
  } deep[] = {
      {"librarian/x.htm", "library/functions.htm", "../librarian/x.htm"},
      {"library/functional.htm", "library/functions.htm", "functional.htm"},
      {"index.htm", "library/functions.htm", "../index.htm"},
      {"library/functions.htm", "index.htm", "library/functions.htm"},
  };
  // "librarian/" and "library/" agree for six bytes, "librar", yet the shared part must be cut
  // back to the last slash, giving "../librarian/x.htm". In the second row the names part after
  // "function", inside the file name, so the folder is shared and no "../" is written.
  for (const auto& c : deep) {
    const std::string at = "http://h/documentation/";
    EXPECT_EQ(Relink(Add((at + c.target).c_str(), LinkKind::Link, 200, 1, page),
                     Add((at + c.page).c_str(), LinkKind::Link, 200, 1, page)),
              c.link)
        << c.target << " from " << c.page;
  }
  // A page at the top of the project folder.
  int top = Add("http:///p.htm", LinkKind::Link, 200, 1);
  // With an empty host the page lies directly in the project folder, so the link starts with the
  // host's folder and climbs nowhere.
  int x = Add("http://h/x.htm", LinkKind::Link, 200, 1, top);
  EXPECT_EQ(Relink(x, top), "h/x.htm");
}

// Paths are kept from link to link for the page and its targets: a
// change of anything a path is made from makes it again.
TEST_F(LinkForms, KeptPathsFollowWhatTheyAreMadeOf) {
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  int gif = Add("http://h/b/f.gif", LinkKind::Image, 200, 4, page);
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // The suffix is one less than the variant: variant 2 gives "f-1.gif", while variant 1 gives the
  // plain name.
  db[gif].NameVariant = 2;
  EXPECT_EQ(Relink(gif, page), "../b/f-1.gif");
  // The page's own file name plays no part in its links, only its folder does, so the link stays
  // as it was.
  db[page].NameVariant = 3;
  EXPECT_EQ(Relink(gif, page), "../b/f-1.gif");
  db[gif].NameVariant = 1;
  // Without replicated directories both files lie in one folder, and the link shrinks to the bare
  // name. Both kept paths must be made again, the page's as well as the target's.
  doc.Properties.ReplicateDirectories = 0;
  EXPECT_EQ(Relink(gif, page), "f.gif");
  doc.Properties.ReplicateDirectories = 1;
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // A retrieval's outcome changes the record but not the path...
  db[gif].Size = 1234;
  db[gif].Flags |= UrlFlag::Relinked;
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // ...save the content type where extensions are forced.
  doc.Properties.BrowserFileNames = 1;
  int bare = Add("http://h/b/g", LinkKind::Image, 200, 0, page);
  EXPECT_EQ(Relink(bare, page), "../b/g");
  db[bare].MimeNo = 4;
  EXPECT_EQ(Relink(bare, page), "../b/g.gif");
  doc.Properties.BrowserFileNames = 0;
  // Without a status an entry is given no name variant: once it has one,
  // its name may be taken (names compare without case).
  int early = Add("http://h/d/n.gif", LinkKind::Image, UrlStatus::Placeholder, 4, page);
  EXPECT_EQ(Relink(early, page), "../d/n.gif");
  int taken = Add("http://h/d/N.gif", LinkKind::Image, 200, 4, page);
  EXPECT_EQ(Relink(taken, page), "../d/N.gif");
  // N.gif already holds the name that n.gif would take, so with a status the entry moves on to a
  // variant and its kept path must change too.
  db[early].Status = 200;
  EXPECT_EQ(Relink(early, page), "../d/n-1.gif");
  // Another entry: its own path, and the first one's stays.
  int other = Add("http://h/c/g.gif", LinkKind::Image, 200, 4, page);
  EXPECT_EQ(Relink(other, page), "../c/g.gif");
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // The page in another folder: its links are made from there.
  const DWORD pagePath = db[page].PathNo;
  db[page].PathNo = static_cast<DWORD>(db.Db.PathPool.Add("/a/s/"));
  EXPECT_EQ(Relink(gif, page), "../../b/f.gif");
  db[page].PathNo = pagePath;
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // Another project folder: a path kept under the old one would lie outside it.
  const std::string elsewhere = dir.Path() + "/elsewhere/";
  doc.Folder = elsewhere.c_str();
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
  // The pools replaced (a project loaded in their place): the entry's record
  // is the same, but its path number now names another text.
  CStringPool paths;
  const std::string old = db[gif].GetPath();
  // Copies the pool text by text, replacing only the folder of f.gif. The assertion proves that
  // every text keeps its number, so the page's path number still means "/a/" while the gif's now
  // means "/other/".
  for (UINT k = 0; k < db.Db.PathPool.GetSize(); ++k)
    ASSERT_EQ(paths.Add(old == db.Db.PathPool.GetAt(k) ? "/other/" : db.Db.PathPool.GetAt(k)),
              static_cast<int>(k));
  db.Db.PathPool.Take(paths);
  EXPECT_EQ(Relink(gif, page), "../other/f.gif");
}

// Entries 1024 apart in the table share a slot of the kept paths: the page's
// path must survive the target's being made.
TEST_F(LinkForms, APageAndATargetInTheSameKeptSlot) {
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  // Adds 1023 entries between the page and the gif, which puts them exactly 1024 apart.
  for (int n = 1; n < 1024; ++n)
    Add(("http://h/fill" + std::to_string(n) + ".htm").c_str(), LinkKind::Link, 200, 1);
  int gif = Add("http://h/b/c/f.gif", LinkKind::Image, 200, 4, page);
  ASSERT_EQ(gif, page + 1024);
  // Linking both ways makes each entry serve once as page and once as target, and the second round
  // starts with the slot as the first one left it.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Relink(gif, page), "../b/c/f.gif");
    EXPECT_EQ(Relink(page, gif), "../../a/p.htm");
  }
}

// Saved names keep bytes a browser reads as escapes or as the end of the
// path; the link must name the file itself.
TEST_F(LinkForms, RelativePathsEscapeWhatABrowserWouldDecode) {
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  // The address is decoded once for the saved name, so "%252e%252e" is saved as "%2e%2e". Written
  // like that in a link, a browser would read it as ".." and leave the folder, hence "%25" for
  // each '%'. A '#' in a name would start a fragment and becomes "%23"; a blank stays as it is.
  struct Case {
    const char* url;
    const char* link;
  } cases[] = {
      {"http://h/a/%252e%252e/x.htm", "%252e%252e/x.htm"},
      {"http://h/a/100%25.htm", "100%25.htm"},
      {"http://h/a/b%23c/x.htm", "b%23c/x.htm"},
      {"http://h/a/f%20g.htm", "f g.htm"},
  };
  for (const Case& c : cases) {
    int e = Add(c.url, LinkKind::Link, 200, 1, page);
    CByteString path;
    db[e].GetLocalPath(path);
    EXPECT_EQ(Relink(e, page), c.link) << c.url << " saved as " << path.GetText();
  }
}

TEST_F(LinkForms, CodeBasesArchivesAndClasses) {
  int page = Add("http://h/j/p.htm", LinkKind::Link, 200, 1);
  // Seen from a page in the same folder, the relative path is empty, and "." is written in its
  // place. From another folder the link keeps its closing slash.
  int codeBase = Add("http://h/j/", LinkKind::CodeBase, 730, 0, page);
  EXPECT_EQ(Relink(codeBase, page, LinkKind::CodeBase), ".");
  int other = Add("http://h/k/p.htm", LinkKind::Link, 200, 1);
  EXPECT_EQ(Relink(codeBase, other, LinkKind::CodeBase), "../j/");
  // Archives are named relative to their code base, whichever page links them.
  int jar = Add("http://h/j/lib/a.jar", LinkKind::Archive, 200, 0, page);
  EXPECT_EQ(Relink(jar, other, LinkKind::Archive), "a.jar");
  int cls = Add("http://h/j/com.acme.Tool.class", LinkKind::JavaClass, 200, 0, page);
  EXPECT_EQ(Relink(cls, other, LinkKind::JavaClass), "com.acme.Tool.class");
}

TEST_F(LinkForms, ShortNamesWaitForTheFile) {
  doc.Properties.ShortNameLinks = 1;
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  int gif = Add("http://h/b/f.gif", LinkKind::Image, 200, 4, page);
  // Only the page is on disk at first, so the gif's missing file is what holds its link back.
  WriteLocalFile(db[page]);
  EXPECT_EQ(Relink(gif, page), "Pending_relink");
  EXPECT_EQ(db[gif].GetCachedLinkForm(), LinkForm::PendingShort);
  WriteLocalFile(db[gif]);
  // The waiting form is cached in the entry; clearing it makes the next call look for the file
  // again.
  db[gif].SetLinkForm(LinkForm::None);
  EXPECT_EQ(Relink(gif, page), "../b/f.gif");
}

TEST_F(LinkForms, ErrorsForPagesOutsideTheTableOrTheFolder) {
  int gif = Add("http://h/b/f.gif", LinkKind::Image, 200, 4);
  // Page numbers past the end and below zero are both refused before any path is made.
  EXPECT_EQ(Relink(gif, 9999), "error002");
  EXPECT_EQ(Relink(gif, -1), "error002");
  int page = Add("http://h/a/p.htm", LinkKind::Link, 200, 1);
  doc.Folder = "";
  // Clears the form left by the calls above, so that the empty project folder is met with nothing
  // computed beforehand.
  db[gif].SetLinkForm(LinkForm::None);
  EXPECT_EQ(Relink(gif, page), "error003");
}

TEST_F(LinkForms, RedirectLoopsLinkToAFixedAddress) {
  // The entries lead e to f to g and back to f. The loop does not pass through e, so comparing
  // with the starting entry alone would not find it.
  int e = Add("http://h/e.htm", LinkKind::Link, 302, 0);
  int f = Add("http://h/f.htm", LinkKind::Link, 302, 0);
  int g = Add("http://h/g.htm", LinkKind::Link, 302, 0);
  db[e].Target = f;
  db[f].Target = g;
  db[g].Target = f;
  EXPECT_EQ(Relink(e, root), "http://bad_redirect");
  // Asking for the text also records the loop in the entry's status. The unary plus hands the
  // macro a value instead of the field itself.
  EXPECT_EQ(+db[e].Status, UrlStatus::RedirectLoop);
  // A redirect that ends somewhere links to where it ends.
  int end = Add("http://h/end.htm", LinkKind::Link, 200, 1);
  int r = Add("http://h/r.htm", LinkKind::Link, 301, 0);
  db[r].Target = end;
  EXPECT_EQ(Relink(r, root), "end.htm");
}

TEST_F(LinkForms, NotRetrievedTextsByMessageOption) {
  // The page lies three folders deep, in h/a/b/, which is why the relative Addr2 further down
  // needs "../" three times.
  int page = Add("http://h/a/b/p.htm", LinkKind::Link, 200, 1);
  int gone = Add("http://h/it's%27\"x.htm", LinkKind::Link, 404, 1, page);
  // The address as it stands in the message: the apostrophe becomes \', "%27" becomes "%2527" and
  // the quotation mark "%22". The address given to window.location differs in one place, keeping
  // its quotation mark.
  const std::string address = "http://h/it\\'s%2527%22x.htm";
  EXPECT_EQ(
      Relink(gone, page),
      "javascript:if(confirm('" + address +
          "  \\n\\nThis file was not retrieved by Netcrane QIV, because the server reports that this file "
          "cannot be found.  \\n\\nDo you want to open it from the server?'))window.location='"
          "http://h/it\\'s%2527\"x.htm'");
  // The text is kept from link to link; it follows the entry's reason, also
  // where only an ancestor changed.
  db[root].SetFlag(UrlFlag::Disabled);
  EXPECT_NE(Relink(gone, page).find("because it is disabled, or"), std::string::npos);
  db[root].ClearFlag(UrlFlag::Disabled);
  db[gone].Status = 503;
  EXPECT_NE(Relink(gone, page).find("because the server reports that an error occurred"), std::string::npos);
  db[gone].Status = 404;
  EXPECT_NE(Relink(gone, page).find("because the server reports that this file cannot"), std::string::npos);
  // Found in script text: the plain address.
  CByteString text;
  CPageScanner scanner(text, CNotifyTarget(), g_DefaultUrl, page, CScanOptions{}, "");
  // Nothing is scanned here. Relink copies this value into the link's ScriptReport, and the text
  // is then the bare address, unescaped, in place of a javascript: call.
  scanner.ScriptLink = 1;
  EXPECT_EQ(Relink(gone, page, LinkKind::Link, &scanner), "http://h/it's%27\"x.htm");
  // Found as an image: where it would be stored.
  EXPECT_EQ(Relink(gone, page, LinkKind::Image), "../../it's'-x.htm");

  g_MessageSettings.Option = 1;
  g_MessageSettings.Addr1 = "http://127.0.0.1/missing.htm";
  EXPECT_EQ(Relink(gone, page), "http://127.0.0.1/missing.htm");
  g_MessageSettings.Option = 2;
  g_MessageSettings.Addr2 = "missing.htm";
  EXPECT_EQ(Relink(gone, page), "../../../missing.htm");
  // With this option a page outside the table gives error008, not the error002 of links to saved
  // files.
  EXPECT_EQ(Relink(gone, 9999), "error008");
  g_MessageSettings.Option = 3;
  // "$url" is replaced by the escaped address, CR and LF become \r and \n, and the user's own
  // apostrophe and '%' are escaped too. Unlike the standard question, window.location gets the
  // address with "%22" here.
  g_MessageSettings.Addr3 = "Get $url?\r\nIt's 100%";
  EXPECT_EQ(Relink(gone, page), "javascript:if(confirm('Get " + address +
                                    "?\\r\\nIt\\'s 100%25'))window.location='" + address + "'");
  // An option outside the known range gives an empty text.
  g_MessageSettings.Option = 7;
  EXPECT_EQ(Relink(gone, page), "");
  // The name is escaped like the address: "%41" must come out as "%2541", or the browser would
  // show "A".
  g_MessageSettings.Name = "Bob's %41";
  g_MessageSettings.Option = 0;
  EXPECT_NE(Relink(gone, page).find("retrieved by Bob\\'s %2541, because"), std::string::npos);
}

TEST_F(LinkForms, ConvertedMapsAreRelinkedInPlace) {
  CMessageLoop loop;
  CFakeDocument handler(loop);
  handler.answers["http://h/x.htm"] = "local/x.htm";
  // Relink passes no scanner here, so the map's links are reported to this global target. The fake
  // document answers with the text for the address in the ncpabs marker.
  g_ScanLinkTarget = handler.Target();
  int page = Add("http://h/p.htm", LinkKind::Link, 200, 1);
  int map = Add("http://h/m.map", LinkKind::ServerMap, 200, 0, page);
  db.Db.TextStore.AddItem("<area shape=rect coords=\"0,0,9,9\" href=\"x.htm\" ncpabs=\"http://h/x.htm\">");
  db[map].Target = 0;
  std::string text = Relink(map, page, LinkKind::ServerMap);
  // Put back before the checks: the ASSERT below may leave the test early, and the global must not
  // go on naming a document that is gone.
  g_ScanLinkTarget = CNotifyTarget();
  EXPECT_NE(text.find("href=\"local/x.htm\""), std::string::npos) << text;
  // Stops the test unless exactly one link was reported, as the next line reads the first one.
  ASSERT_EQ(handler.links.size(), 1u);
  EXPECT_TRUE(handler.links[0].relinkOnly);
}

TEST(ScriptStrings, PercentApostropheAndQuote) {
  // With quotes TRUE the quotation mark becomes %22, with FALSE it is copied as it is; the other
  // escapes are the same. A null text gives an empty string.
  EXPECT_STREQ(EscapeScriptString("a'b\"c%27d", TRUE).GetText(), "a\\'b%22c%2527d");
  EXPECT_STREQ(EscapeScriptString("a'b\"c%27d", FALSE).GetText(), "a\\'b\"c%2527d");
  EXPECT_STREQ(EscapeScriptString(nullptr, TRUE).GetText(), "");
}

}  // namespace
