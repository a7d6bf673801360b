/*
 * Checks the file names, relative paths and full paths that URL entries get on disk. The tests add
 * addresses to a URL database, set entry fields and project options directly, and compare the
 * computed texts with literal ones. Asking for a path can choose the entry's variant on the spot
 * and put a checksum in the database's name set, so the order of calls decides which entry keeps
 * its plain name. Folder, path length and options come from the document context at each call, so
 * a test may change them midway.
 */
#include "scanning/localname.h"

#include <gtest/gtest.h>

#include <string>

#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "scanning/localpath.h"
#include "tests/support/doc_context.h"
#include "tests/support/url_db.h"

namespace {

class LocalNames : public ::testing::Test {
 protected:
  LocalNames() {
    doc.Folder = "/p/site/";
    // Leaves 248 - 11 = 237 characters for a relative path, so ordinary test addresses stay clear
    // of generated names.
    doc.PathLength = 11;  // "/p/site.ncx"
    doc.Properties.ReplicateDirectories = 1;
    doc.Properties.BrowserFileNames = 0;
  }

  std::string Name(int entry) {
    CByteString out;
    return db[entry].GetLocalFileName(out).GetText();
  }
  std::string Rel(int entry) {
    CByteString out;
    return db[entry].GetLocalRelPath(out).GetText();
  }
  std::string Path(int entry) {
    CByteString out;
    return db[entry].GetLocalPath(out).GetText();
  }
  // Target is a table index, which GetRedirectEnd follows while the entry's status counts as a
  // redirect.
  void Redirect(int from, int to, WORD status = 302) {
    db[from].Status = status;
    db[from].Target = to;
  }
  int Page(const char* url, LinkKind kind = LinkKind::Link) {
    int e = db.Add(url, kind, root);
    db[e].MimeNo = 1;
    return e;
  }

  CScopedUrlDatabase db;
  CTestDocContext doc;
  int root = -1;
};

struct NameCase {
  const char* url;
  LinkKind kind;
  WORD mime;  // MIME number; 0 unknown, 1 html, 3 jpeg, 4 gif
  BOOL replicate;
  BOOL forced;
  const char* rel;
};

// The forced extension is judged on the decoded name before its characters are mapped:
// "page.asp?id=3" has the extension "asp?id=3", which is no html one, so ".htm" is added after
// "page.asp-id=3". For a class, the dots become folders and the last separator turns back into a
// dot: "com.acme.Tool.class" gives com\acme\Tool.class.
TEST_F(LocalNames, NamesAndFoldersFollowTheAddress) {
  const NameCase cases[] = {
      {"http://h/dir/", LinkKind::Link, 1, TRUE, FALSE, "h\\dir\\index.htm"},
      {"ftp://h/dir/", LinkKind::Link, 0, TRUE, FALSE, "h\\dir\\index.txt"},
      {"https://h:8443/dir/", LinkKind::Link, 1, TRUE, FALSE, "h\\dir\\index.htm"},
      {"http://h/d/a%20b.htm", LinkKind::Link, 1, TRUE, FALSE, "h\\d\\a b.htm"},
      {"http://h/d%20e/x.htm", LinkKind::Link, 1, TRUE, FALSE, "h\\d e\\x.htm"},
      {"http://h/page.asp?id=3", LinkKind::Link, 1, TRUE, FALSE, "h\\page.asp-id=3"},
      {"http://h/page.asp?id=3", LinkKind::Link, 1, TRUE, TRUE, "h\\page.asp-id=3.htm"},
      {"http://h/s/x.htm", LinkKind::Link, 1, FALSE, FALSE, "x.htm"},
      {"http://h/pic.jpeg", LinkKind::Image, 3, TRUE, TRUE, "h\\pic.jpeg"},
      {"http://h/pic.php", LinkKind::Image, 3, TRUE, TRUE, "h\\pic.php.jpg"},
      {"http://h/a/b.GIF", LinkKind::Image, 4, TRUE, TRUE, "h\\a\\b.GIF"},
      {"ftp://h/a/x.htm?q=a/b:c*d#e", LinkKind::Link, 1, TRUE, FALSE, "h\\a\\x.htm-q=a-b-c-d-e"},
      {"http://h/j/com.acme.Tool.class", LinkKind::JavaClass, 0, TRUE, FALSE, "h\\j\\com\\acme\\Tool.class"},
      {"http://h/j/com.acme.Tool.class", LinkKind::JavaClass, 0, FALSE, FALSE, "com\\acme\\Tool.class"},
      {"http://h/j/lib.jar", LinkKind::Archive, 0, TRUE, FALSE, "h\\j\\lib.jar"},
      {"http://h/j/", LinkKind::CodeBase, 0, TRUE, FALSE, "h\\j\\"},
      {"http://h/j/", LinkKind::CodeBase, 0, FALSE, FALSE, ""},
      {"c:/docs/f.htm", LinkKind::Link, 1, TRUE, FALSE, "c\\docs\\f.htm"},
  };
  for (const NameCase& c : cases) {
    CScopedUrlDatabase fresh;
    doc.Properties.ReplicateDirectories = c.replicate ? 1 : 0;
    doc.Properties.BrowserFileNames = c.forced ? 1 : 0;
    int e = fresh.Add(c.url, c.kind);
    fresh[e].MimeNo = c.mime;
    CByteString out;
    EXPECT_STREQ(fresh[e].GetLocalRelPath(out).GetText(), c.rel) << c.url;
  }
}

struct VariantCase {
  const char* file;
  LONG variant;
  WORD mime;
  const char* name;
};

// Variant n above 1 appends n - 1 and lower-cases the extension, so Photo.JPG under 3 is
// Photo-2.jpg. A negative variant drops the name for "fi" and at least six digits: -12 gives
// fi000012, while -1234567 keeps its seven. The dot is written even when there is no extension,
// hence "fi000003.".
TEST_F(LocalNames, VariantsNumberTheNameOrGenerateOne) {
  const VariantCase cases[] = {
      {"Photo.JPG", 3, 3, "Photo-2.jpg"}, {"index.htm", 2, 1, "index-1.htm"},
      {"noext", 2, 0, "noext-1"},         {"photo.GIF", -12, 4, "fi000012.gif"},
      {"noext", -3, 0, "fi000003."},      {"x.htm", -1234567, 1, "fi1234567.htm"},
  };
  for (const VariantCase& c : cases) {
    int e = db.Add((std::string("http://h/") + c.file).c_str());
    db[e].MimeNo = c.mime;
    // A nonzero variant is taken as it stands, so the name is computed without a search or an
    // entry in the checksum set.
    db[e].NameVariant = c.variant;
    EXPECT_EQ(Name(e), c.name) << c.file << " variant " << c.variant;
  }
}

TEST_F(LocalNames, SameNamesInOneFolderGetVariantsInTurn) {
  doc.Properties.ReplicateDirectories = 0;
  int a = Page("http://h/a/index.htm");
  int b = Page("http://h/b/index.htm");
  int c = Page("http://other/INDEX.HTM");  // differs only in letter case
  EXPECT_EQ(AssignLocalNameVariant(db[a]), 1);
  EXPECT_EQ(AssignLocalNameVariant(db[b]), 2);
  // INDEX.HTM and INDEX-1.htm are both taken once lower-cased, so the third try wins. The base
  // keeps its capitals; only the extension is lower-cased when a number is added.
  EXPECT_EQ(AssignLocalNameVariant(db[c]), 3);
  EXPECT_EQ(Rel(a), "index.htm");
  EXPECT_EQ(Rel(b), "index-1.htm");
  EXPECT_EQ(Rel(c), "INDEX-2.htm");
  // A variant, once given, stays.
  EXPECT_EQ(AssignLocalNameVariant(db[b]), 2);
  // Failed tries add nothing, and the repeated call for b returned its stored variant before
  // reaching the set.
  EXPECT_EQ(db.Db.NameCrcs.GetSize(), 3u);
}

TEST_F(LocalNames, PathsOverTheBudgetGetGeneratedNamesInOrder) {
  doc.PathLength = 200;  // leaves 48 characters
  std::string longDir = "http://h/" + std::string(60, 'd') + "/";
  int a = Page((longDir + "one.htm").c_str());
  int b = Page((longDir + "two.htm").c_str());
  int shortOne = Page("http://h/s.htm");
  // The path is 2 + 60 + 1 + 7 = 70 characters against 48, so the search stops at its first try
  // and the counter steps from 0 to -1.
  EXPECT_EQ(AssignLocalNameVariant(db[a]), -1);
  EXPECT_EQ(AssignLocalNameVariant(db[b]), -2);
  EXPECT_EQ(AssignLocalNameVariant(db[shortOne]), 1);
  // The short path took variant 1 without touching the counter. The unary plus hands the macro a
  // copy instead of a reference to the field.
  EXPECT_EQ(+doc.Properties.ShortNameCounter, -2);
  EXPECT_EQ(Rel(a), "h\\" + std::string(60, 'd') + "\\fi000001.htm");
  // A project path longer than the whole budget still gives every entry a name.
  doc.PathLength = 4000;
  int c = Page("http://h/c.htm");
  // The budget is now 248 - 4000 = -3752. The comparison is made in signed 64-bit numbers, so even
  // a short path exceeds it and the next generated name is used.
  EXPECT_EQ(AssignLocalNameVariant(db[c]), -3);
}

TEST_F(LocalNames, FixedNamesTakeTheirPathOutOfTheSet) {
  // The class and a page of the same name in the same folder must not share
  // one file: the class keeps its fixed name, the page moves aside.
  int cls = db.Add("http://h/j/Tool.class", LinkKind::JavaClass);
  EXPECT_EQ(AssignLocalNameVariant(db[cls]), 1);
  // The scheme is not part of the local path, so this different address leads to the same file as
  // the class.
  int sameFile = db.Add("ftp://h/j/Tool.class", LinkKind::Link);
  EXPECT_EQ(AssignLocalNameVariant(db[sameFile]), 2);
  EXPECT_EQ(Rel(sameFile), "h\\j\\Tool-1.class");
}

TEST_F(LocalNames, RebuildingTheSetGivesTheChecksumsTheVariantsWereChosenBy) {
  doc.Properties.ReplicateDirectories = 0;
  int a = Page("http://h/a/index.htm");
  int b = Page("http://h/b/Index.htm");
  AssignLocalNameVariant(db[a]);
  AssignLocalNameVariant(db[b]);
  CVector<DWORD> chosen;
  // Copied before the rebuild, which replaces the set's contents.
  chosen = db.Db.NameCrcs.ToVector();
  // Both entries already hold a variant, so the callback recomputes their paths without choosing
  // new ones.
  db.Db.RebuildNameCrcs([](const CUrlEntry& e) { return GetLocalNameCrc(e); });
  ASSERT_EQ(db.Db.NameCrcs.GetSize(), chosen.GetSize());
  for (UINT i = 0; i < chosen.GetSize(); ++i) EXPECT_EQ(+db.Db.NameCrcs.ToVector()[i], +chosen[i]);
  // The entry's own path is Index-1.htm; the checksums agree because the text is lower-cased
  // first.
  EXPECT_EQ(GetLocalNameCrc(db[b]), GetLocalNameCrc(CByteString("index-1.htm")));
}

TEST_F(LocalNames, PlaceholdersGetNoVariant) {
  int e = Page("http://h/x.htm");
  db[e].Status = UrlStatus::Placeholder;
  // The status test comes first, so neither the entry nor the name set is changed.
  EXPECT_EQ(AssignLocalNameVariant(db[e]), 0);
  EXPECT_EQ(+db[e].NameVariant, 0);
}

TEST_F(LocalNames, RedirectsTakeTheirTargetsNameAndLoopsHaveNoFile) {
  int target = Page("http://h/final.htm");
  int middle = Page("http://h/middle.htm");
  int first = Page("http://h/first.htm");
  Redirect(first, middle);
  Redirect(middle, target, 301);
  db[target].Status = 200;
  EXPECT_EQ(Rel(first), "h\\final.htm");
  // The project folder is joined on unchanged, so its forward slashes stand beside the backslashes
  // of the relative path.
  EXPECT_EQ(Path(first), "/p/site/h\\final.htm");

  int e = Page("http://h/e.htm");
  int f = Page("http://h/f.htm");
  int g = Page("http://h/g.htm");
  Redirect(e, f);
  Redirect(f, g);
  // The loop runs between f and g and does not pass through e, so it can't be found by waiting for
  // the walk to return to its start.
  Redirect(g, f);
  EXPECT_EQ(Rel(e), kBadRedirectPath);
  EXPECT_EQ(+db[e].Status, UrlStatus::RedirectLoop);
  // The loop test overwrote the status. Putting the redirect back makes GetLocalPath meet the loop
  // itself.
  db[e].Status = 302;
  EXPECT_EQ(Path(e), "");
}

TEST_F(LocalNames, AppletResourcesLieBelowTheirAppletsFolder) {
  int applet = db.Add("http://h/j/App.class", LinkKind::JavaClass);
  int res = db.Add("http://h/j/img/a.gif", LinkKind::AppletResource);
  db[res].Target = applet;
  // The applet's path "/j/" is cut from "/j/img/a.gif", keeping the slash that ends it, and the
  // rest "/img/a.gif" is appended to the resource's own folder h/j/img/. That is why img appears
  // twice.
  EXPECT_EQ(Rel(res), "h\\j\\img\\img\\a.gif");
  // Under no applet: the bare name.
  db[res].Target = -1;
  EXPECT_EQ(Rel(res), "a.gif");
  int elsewhere = db.Add("http://other/j/b.gif", LinkKind::AppletResource);
  db[elsewhere].Target = applet;
  // The folder /j/ matches the applet's, but the host differs, so the bare name is used here too.
  EXPECT_EQ(Rel(elsewhere), "b.gif");
}

TEST_F(LocalNames, NoProjectFolderMeansNoLocalPath) {
  int e = Page("http://h/x.htm");
  doc.Folder = "";
  EXPECT_EQ(Path(e), "");
  doc.Folder = "/p/site/";
  EXPECT_EQ(Path(e), "/p/site/h\\x.htm");
}

// Every address a hostile page can link to ends up inside the project
// folder, whichever route it takes, with or without mirrored folders.
struct TraversalCase {
  const char* url;
  LinkKind kind;
  const char* mirrored;  // relative path with replicated directories
  const char* flat;      // and without
};

// Folders and fixed names are cleaned part by part, turning ".." into "--". In an ordinary file
// name separators become dashes first, so "../../x" ends as the single harmless part "..-..-x". In
// the class case every dot becomes a slash, the run of slashes collapses, and the last one turns
// back into a dot, giving "\.p".
TEST_F(LocalNames, NoAddressLeadsOutOfTheProjectFolder) {
  const TraversalCase cases[] = {
      // Double %-decoding: the name is decoded once only.
      {"http://h/a/..%252F..%252F..%252Fetc%252Fpasswd", LinkKind::Link, "h\\a\\..%2F..%2F..%2Fetc%2Fpasswd",
       "..%2F..%2F..%2Fetc%2Fpasswd"},
      {"http://h/%252e%252e/x.htm", LinkKind::Link, "h\\%2e%2e\\x.htm", "x.htm"},
      // Encoded dot segments, which the parser leaves to the decoding.
      {"http://h/%2e%2e/%2E%2E/%2e%2e/x.htm", LinkKind::Link, "h\\--\\--\\--\\x.htm", "x.htm"},
      {"http://h/a/%2e%2e", LinkKind::Link, "h\\a\\--", "--"},
      {"http://h/a/..", LinkKind::Link, "h\\a\\--", "--"},
      {"http://h/a/.", LinkKind::Link, "h\\a\\-", "-"},
      {"http://h/..%2f..%2fx", LinkKind::Link, "h\\..-..-x", "..-..-x"},
      {"http://../x.htm", LinkKind::Link, "--\\x.htm", "x.htm"},
      // Names kept as the applet asks for them, with queries holding paths.
      {"http://h/j/a.jar?x=/../../../../etc/p", LinkKind::Archive, "h\\j\\a.jar-x=\\--\\--\\--\\--\\etc\\p",
       "a.jar-x=\\--\\--\\--\\--\\etc\\p"},
      {"http://h/j/r.txt?x=/%2e%2e/%2e%2e/p", LinkKind::Resource, "h\\j\\r.txt-x=\\--\\--\\p",
       "r.txt-x=\\--\\--\\p"},
      {"http://h/j/r.txt?x=%2F..%2F..%2Fp", LinkKind::CodeBaseResource, "h\\j\\r.txt-x=\\--\\--\\p",
       "r.txt-x=\\--\\--\\p"},
      {"http://h/j/T.class?x=/../../p", LinkKind::JavaClass, "h\\j\\T\\class-x=\\.p", "T\\class-x=\\.p"},
      {"http://h/%2e%2e/%2e%2e/", LinkKind::CodeBase, "h\\--\\--\\", ""},
      // The applet-resource fallback (no applet): a bare name, cleaned too.
      {"http://h/j/r.gif?x=/../../../../tmp/evil", LinkKind::AppletResource,
       "r.gif-x=\\--\\--\\--\\--\\tmp\\evil", "r.gif-x=\\--\\--\\--\\--\\tmp\\evil"},
      {"http://h/j/%2e%2e%2f%2e%2e%2fr.gif", LinkKind::AppletResource, "--\\--\\r.gif", "--\\--\\r.gif"},
      // NUL and control bytes.
      {"http://h/a%00/b%00.htm", LinkKind::Link, "h\\a-\\b-.htm", "b-.htm"},
      {"http://h/%00%2e%2e/x%0d%0a.htm", LinkKind::Link, "h\\-..\\x--.htm", "x--.htm"},
      // Local-drive addresses are mirrored under their drive letter.
      {"c:/%2e%2e/x.htm", LinkKind::Link, "c\\--\\x.htm", "x.htm"},
  };
  for (int replicate = 0; replicate < 2; ++replicate) {
    doc.Properties.ReplicateDirectories = static_cast<BYTE>(replicate);
    for (const TraversalCase& c : cases) {
      CScopedUrlDatabase fresh;
      int e = fresh.Add(c.url, c.kind);
      ASSERT_GE(e, 0) << c.url;
      // With no applet to refer to, applet resources take the bare-name route.
      fresh[e].Target = -1;
      CByteString rel, path;
      fresh[e].GetLocalRelPath(rel);
      fresh[e].GetLocalPath(path);
      EXPECT_STREQ(rel.GetText(), replicate ? c.mirrored : c.flat) << c.url;
      // A code base without mirrored folders has an empty relative path, and its local path is
      // then the project folder itself, which the check must be told to accept.
      BOOL folderItself = rel.IsEmpty();
      EXPECT_TRUE(IsInsideFolder(path.GetText(), "/p/site/", folderItself)) << c.url << " gives " << path;
      // Also catches an empty result, which is what GetLocalPath gives when its own
      // inside-the-folder check fails.
      EXPECT_TRUE(path.StartsWith("/p/site/")) << c.url;
      // No part of the result climbs or names nothing.
      std::string parts = std::string("\\") + rel.GetText() + "\\";
      // The backslashes put round the path let the first and last parts match as whole parts too,
      // while a name that merely contains dots, such as "..-..-x", passes.
      EXPECT_EQ(parts.find("\\..\\"), std::string::npos) << c.url;
      EXPECT_EQ(parts.find("\\.\\"), std::string::npos) << c.url;
      EXPECT_EQ(std::string(rel.GetText()).find('\0'), std::string::npos);
    }
  }
}

}  // namespace
