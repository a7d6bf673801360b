#include "engine/foundlinks.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/jobsfixture_test.h"
#include "tests/support/record_layout.h"

namespace {

class FoundLinks : public JobsFixture {
 protected:
  int root = -1, page = -1;

  void SetUp() override {
    root = AddStart("http://a.test/");
    At(root).Status = 200;
    At(root).MimeNo = 1;
    doc.AddToPageTree(root, FALSE);
    page = AddPage("http://a.test/page.htm", root);
    doc.Running = 1;
  }
  int Find(const char* url) { return doc.Database.FindUrl(CUrlParts(url, g_DefaultUrl)); }
  // The answer and the replacement text for a link of the page.
  BOOL Report(CFoundLink& link, LONG from) { return doc.ProcessFoundLink(link, from); }
  int LinkTo(const char* url, LONG from) {
    CFoundLink link(url, At(from).GetUrlParts(), LinkKind::Link, 0);
    Report(link, from);
    return Find(url);
  }
  BOOL InQueue(const CVector<DWORD>& list, int n) { return list.FindSorted(static_cast<DWORD>(n)) >= 0; }
};

TEST_F(FoundLinks, EachKindOfLinkIsRecordedAndAnsweredByItsRule) {
  int map = Add("http://a.test/cgi/map", LinkKind::ServerMap, page);
  int known = AddPage("http://a.test/known.htm", root);
  struct Case {
    const char* name;
    const char* url;
    LinkKind kind;
    BYTE relinkOnly;
    BOOL rewrite;
    bool recorded;
    BOOL answer;
    enum { None, Absolute, RelinkText } text;
  } cases[] = {
      {"a link", "http://a.test/one.htm", LinkKind::Link, 0, TRUE, true, TRUE, Case::RelinkText},
      {"a link, rewriting off", "http://a.test/two.htm", LinkKind::Link, 0, FALSE, true, FALSE, Case::None},
      {"a form action", "http://a.test/form.cgi", LinkKind::FormOther, 0, TRUE, false, TRUE, Case::Absolute},
      {"a form action, rewriting off", "http://a.test/form2.cgi", LinkKind::FormOther, 0, FALSE, false, FALSE,
       Case::Absolute},
      {"a link to a server-side map", "http://a.test/cgi/map", LinkKind::Link, 0, TRUE, true, TRUE,
       Case::Absolute},
      {"a map address, rewriting off", "http://a.test/cgi/map", LinkKind::Link, 0, FALSE, true, TRUE,
       Case::Absolute},
      {"an applet resource", "http://a.test/res.au", LinkKind::AppletResource, 0, TRUE, true, FALSE,
       Case::None},
      {"relinking a known address", "http://a.test/known.htm", LinkKind::Link, 1, TRUE, true, TRUE,
       Case::RelinkText},
      {"relinking an unknown address", "http://a.test/never.htm", LinkKind::Link, 1, TRUE, false, FALSE,
       Case::None},
      {"relinking, rewriting off", "http://a.test/known.htm", LinkKind::Link, 1, FALSE, true, FALSE,
       Case::None},
      {"relinking a map by an ordinary link", "http://a.test/cgi/map", LinkKind::Link, 1, TRUE, true, TRUE,
       Case::Absolute},
      {"relinking a map, rewriting off", "http://a.test/cgi/map", LinkKind::Link, 1, FALSE, true, FALSE,
       Case::None},
  };
  for (const Case& c : cases) {
    doc.Properties.LocalizeLinks = c.rewrite;
    const UINT entries = doc.Database.UrlTable.GetSize();
    CFoundLink link(c.url, At(page).GetUrlParts(), c.kind, c.relinkOnly);
    EXPECT_EQ(Report(link, page), c.answer) << c.name;
    const int n = Find(c.url);
    EXPECT_EQ(n >= 0, c.recorded) << c.name;
    if (c.relinkOnly) {
      EXPECT_EQ(doc.Database.UrlTable.GetSize(), entries) << c.name << ": nothing added";
    }
    switch (c.text) {
      case Case::None:
        EXPECT_TRUE(link.NewText.IsEmpty()) << c.name;
        break;
      case Case::Absolute:
        EXPECT_EQ(link.NewText, c.url) << c.name;
        break;
      case Case::RelinkText: {
        CByteString expected;
        CFoundLink again(c.url, At(page).GetUrlParts(), c.kind, 1);
        At(n).GetRelinkText(expected, page, again);
        EXPECT_FALSE(expected.IsEmpty()) << c.name;
        EXPECT_EQ(link.NewText, expected.c_str()) << c.name;
        break;
      }
    }
  }
  EXPECT_EQ(map, Find("http://a.test/cgi/map"));
  EXPECT_EQ(known, Find("http://a.test/known.htm"));
}

TEST_F(FoundLinks, AnAddressIsRecordedWithoutItsAccountAndJudged) {
  int n = LinkTo("http://user:secret@a.test/in.htm", page);
  EXPECT_LT(n, 0);
  n = Find("http://a.test/in.htm");
  ASSERT_GE(n, 0);
  EXPECT_EQ(Value(At(n).Parent), page);
  EXPECT_TRUE(At(n).HasFlag(UrlFlag::Queued));
  EXPECT_TRUE(doc.LinkDependencies.Contains(CIdPair(static_cast<DWORD>(page), static_cast<DWORD>(n))))
      << "the page waits for the queued address";
}

TEST_F(FoundLinks, AnAppletResourceBelongsToItsClass) {
  int cls = Add("http://a.test/Applet.class", LinkKind::JavaClass, page);
  CFoundLink link("http://a.test/sound.au", At(page).GetUrlParts(), LinkKind::AppletResource, 0);
  link.AppletLink = cls;
  Report(link, page);
  int n = Find("http://a.test/sound.au");
  ASSERT_GE(n, 0);
  EXPECT_EQ(Value(At(n).Target), cls);
  EXPECT_EQ(link.AppletLink, n);
}

TEST_F(FoundLinks, ALinkToAnotherStartingAddressesServerIsRecordedUnderIt) {
  int other = AddStart("http://b.test/docs/index.htm", 0);
  doc.AddToPageTree(other, FALSE);
  int under = LinkTo("http://b.test/docs/x.htm", page);
  ASSERT_GE(under, 0);
  EXPECT_EQ(Value(At(under).Parent), other);
  int outside = LinkTo("http://b.test/elsewhere/y.htm", page);
  ASSERT_GE(outside, 0);
  EXPECT_EQ(Value(At(outside).Parent), page) << "outside that address's path and in path mode";
  Start(1).Mode = 1;
  int anywhere = LinkTo("http://b.test/elsewhere/z.htm", page);
  EXPECT_EQ(Value(At(anywhere).Parent), other) << "a boundary mode takes every address of its server";

  // Filed under the other address, the link still stands in the page that
  // has it: its text leads there from that page's folder, and that page
  // waits for it.
  int deep = AddPage("http://a.test/one/two/deep.htm", root);
  CFoundLink link("http://b.test/docs/w.htm", At(deep).GetUrlParts(), LinkKind::Link, 0);
  doc.LinkDependencies.RemoveAll();
  doc.Properties.UnretrievedLinks = 2;  // links lead to where the file will be
  doc.Properties.ReplicateDirectories = 1;
  EXPECT_TRUE(Report(link, deep));
  const int n = Find("http://b.test/docs/w.htm");
  ASSERT_GE(n, 0);
  EXPECT_EQ(Value(At(n).Parent), other);
  CByteString expected;
  CFoundLink again("http://b.test/docs/w.htm", At(deep).GetUrlParts(), LinkKind::Link, 1);
  At(n).GetRelinkText(expected, deep, again);
  EXPECT_EQ(link.NewText, expected.c_str());
  EXPECT_EQ(std::string(link.NewText.c_str()).rfind("../../", 0), 0u) << link.NewText.c_str();
  EXPECT_TRUE(At(n).HasFlag(UrlFlag::Queued));
  doc.Properties.UnretrievedLinks = 0;
  CFoundLink waiting("http://b.test/docs/v.htm", At(deep).GetUrlParts(), LinkKind::Link, 0);
  Report(waiting, deep);
  const int v = Find("http://b.test/docs/v.htm");
  ASSERT_GE(v, 0);
  ASSERT_TRUE(At(v).HasFlag(UrlFlag::Queued));
  EXPECT_TRUE(doc.LinkDependencies.Contains(CIdPair(static_cast<DWORD>(deep), static_cast<DWORD>(v))));
  EXPECT_FALSE(doc.LinkDependencies.Contains(CIdPair(static_cast<DWORD>(other), static_cast<DWORD>(v))));
}

TEST_F(FoundLinks, AServerMapLinkToAnOrdinaryEntryStartsItAgainAsAMap) {
  int n = AddPage("http://a.test/cgi/imagemap", page);
  At(n).Target = 7;
  At(n).Retrieved = CTimeStamp(5000);
  At(n).SetFlag(UrlFlag::Queued);
  doc.MainQueue.Append(static_cast<DWORD>(n));
  CFoundLink link("http://a.test/cgi/imagemap", At(page).GetUrlParts(), LinkKind::ServerMap, 0);
  Report(link, page);
  EXPECT_EQ(Value(At(n).LinkKind), LinkKind::ServerMap);
  EXPECT_EQ(Value(At(n).Target), -1);
  EXPECT_EQ(At(n).Retrieved.GetTime(), 0);
  EXPECT_NE(Value(At(n).Status), 200) << "judged again from nothing";
}

TEST_F(FoundLinks, AnAddressMetOnAPageWithoutTheKeywordsIsJudgedAgainOnOneWithThem) {
  int n = Add("http://a.test/later.zip", LinkKind::Link, page);
  At(n).Status = 719;
  CFoundLink link("http://a.test/later.zip", At(page).GetUrlParts(), LinkKind::Link, 0);
  Report(link, page);
  EXPECT_TRUE(At(n).HasFlag(UrlFlag::Queued));
}

TEST_F(FoundLinks, APageIsRelinkedOnceAllItsTargetsAreSettled) {
  int a = LinkTo("http://a.test/a.htm", page);
  int b = LinkTo("http://a.test/b.htm", page);
  int other = AddPage("http://a.test/other.htm", root);
  doc.AddLinkDependency(static_cast<DWORD>(other), static_cast<DWORD>(b));
  ASSERT_EQ(doc.LinkDependencies.GetSize(), 3u);

  doc.UpdateLinkForm(a, 0);  // came out with another form than the saved page has
  EXPECT_TRUE(InQueue(doc.RelinkSet, page));
  EXPECT_FALSE(InQueue(doc.RelinkQueue, page)) << "it still waits for b";
  doc.UpdateLinkForm(b, At(b).GetLinkForm());  // b's form did not change
  EXPECT_TRUE(InQueue(doc.RelinkQueue, page));
  EXPECT_FALSE(InQueue(doc.RelinkSet, page));
  EXPECT_FALSE(InQueue(doc.RelinkQueue, other)) << "nothing it links to changed";
  EXPECT_TRUE(doc.LinkDependencies.IsEmpty());
  EXPECT_TRUE(doc.LinkDependents.IsEmpty());

  doc.AddLinkDependency(static_cast<DWORD>(page), static_cast<DWORD>(a));
  EXPECT_FALSE(InQueue(doc.RelinkQueue, page)) << "a new dependency takes it off the queue";
}

TEST_F(FoundLinks, ARelinkedPageIsNotQueuedAgainUnlessForced) {
  int a = LinkTo("http://a.test/a.htm", page);
  At(page).SetFlag(UrlFlag::Relinked);
  doc.UpdateLinkForm(a, 0);
  EXPECT_FALSE(InQueue(doc.RelinkQueue, page));
  EXPECT_FALSE(InQueue(doc.RelinkSet, page));
}

TEST_F(FoundLinks, DependenciesAreKeptOnlyWhenALinkCanChange) {
  struct Case {
    const char* name;
    BYTE rewrite, browserNames, shortNames, unretrieved;
    bool kept;
  } cases[] = {
      {"rewriting off", 0, 1, 0, 0, false},
      {"browser file names", 1, 1, 0, 2, true},
      {"short names", 1, 0, 1, 2, true},
      {"message pages for files not retrieved", 1, 0, 0, 0, true},
      {"local places whatever happens", 1, 0, 0, 2, false},
  };
  for (const Case& c : cases) {
    doc.LinkDependencies.RemoveAll();
    doc.Properties.LocalizeLinks = c.rewrite;
    doc.Properties.BrowserFileNames = c.browserNames;
    doc.Properties.ShortNameLinks = c.shortNames;
    doc.Properties.UnretrievedLinks = c.unretrieved;
    doc.AddLinkDependency(static_cast<DWORD>(page), static_cast<DWORD>(root));
    EXPECT_EQ(doc.LinkDependencies.GetSize(), c.kept ? 1u : 0u) << c.name;
  }
  doc.Properties.LocalizeLinks = 0;
  doc.RelinkSet.FindSorted(static_cast<DWORD>(page), TRUE);
  doc.UpdateLinkForm(root, 0);
  EXPECT_TRUE(InQueue(doc.RelinkSet, page)) << "with rewriting off nothing moves";
  EXPECT_EQ(At(root).GetCachedLinkForm(), 0);
}

TEST_F(FoundLinks, SettlingATargetTouchesOnlyItsOwnPairs) {
  // Many pages waiting for two targets; the index by target stays in step
  // with the list, also after the list was emptied from outside.
  int a = Add("http://a.test/a.zip", LinkKind::Link, page);
  int b = Add("http://a.test/b.zip", LinkKind::Link, page);
  std::vector<int> pages;
  for (int i = 0; i < 50; ++i) {
    pages.push_back(AddPage(("http://a.test/p" + std::to_string(i) + ".htm").c_str(), root));
    doc.AddLinkDependency(static_cast<DWORD>(pages.back()), static_cast<DWORD>(i % 2 ? a : b));
  }
  doc.AddLinkDependency(static_cast<DWORD>(pages[0]), static_cast<DWORD>(a));
  doc.UpdateLinkForm(a, 0);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(InQueue(doc.RelinkQueue, pages[static_cast<size_t>(i)]), i % 2 == 1) << i;
  EXPECT_FALSE(InQueue(doc.RelinkQueue, pages[0])) << "page 0 still waits for b";
  EXPECT_TRUE(InQueue(doc.RelinkSet, pages[0]));
  EXPECT_EQ(doc.LinkDependencies.GetSize(), 25u);
  EXPECT_EQ(doc.LinkDependents.GetSize(), 25u);

  doc.LinkDependencies.RemoveAll();  // a new run
  doc.RelinkQueue.RemoveAll();
  doc.RelinkSet.RemoveAll();
  doc.UpdateLinkForm(b, 0);
  EXPECT_TRUE(doc.RelinkQueue.IsEmpty()) << "the index does not outlive the list";
  doc.AddLinkDependency(static_cast<DWORD>(pages[1]), static_cast<DWORD>(b));
  doc.UpdateLinkForm(b, 0);
  EXPECT_TRUE(InQueue(doc.RelinkQueue, pages[1]));
}

class ScanDone : public FoundLinks {
 protected:
  std::unique_ptr<CPageScanner> Scanner(LONG entry, const char* text, BOOL save = TRUE,
                                        BOOL markers = FALSE) {
    CByteString t = text;
    CNotifyTarget notify;
    notify.Set(WM_SCAN_LINK, frame.GetHandle());
    return std::make_unique<CPageScanner>(
        t, notify, At(entry).GetUrlParts(), entry,
        CScanOptions{.Rewrite = TRUE, .UseMarkers = markers, .SaveWhenDone = save}, "text/html");
  }
};

TEST_F(ScanDone, APageBeingScannedWaitsForItsOwnScanBeforeItIsRelinked) {
  doc.AssignLocalNameVariant(page);
  int a = LinkTo("http://a.test/a.htm", page);
  auto scan = Scanner(page, "<html>fresh");
  ++doc.PendingScans;
  BeginFreshPageScan(doc, scan.get());
  doc.UpdateLinkForm(a, 0);
  EXPECT_FALSE(InQueue(doc.RelinkQueue, page)) << "a relink now would work from the old copy";
  EXPECT_TRUE(InQueue(doc.RelinkAfterScan, page));
  EXPECT_TRUE(doc.OnPageScanDone(scan.get()));
  EXPECT_EQ(SavedText(page), "<html>fresh");
  EXPECT_TRUE(InQueue(doc.RelinkQueue, page)) << "relinked from the copy just saved";
  EXPECT_EQ(doc.PendingScans, 0);
}

TEST_F(ScanDone, APageAlreadyQueuedForRelinkingWaitsWhileItIsScannedAgain) {
  doc.RelinkQueue.FindSorted(static_cast<DWORD>(page), TRUE);
  auto scan = Scanner(page, "<html>");
  ++doc.PendingScans;
  BeginFreshPageScan(doc, scan.get());
  EXPECT_FALSE(InQueue(doc.RelinkQueue, page));
  doc.OnPageScanDone(scan.get());
  EXPECT_TRUE(InQueue(doc.RelinkQueue, page));
}

TEST_F(ScanDone, AScanDoneWithoutAPendingScanStillSavesItsPage) {
  doc.AssignLocalNameVariant(page);
  auto scan = Scanner(page, "<html>only copy");
  EXPECT_FALSE(doc.OnPageScanDone(scan.get()));
  EXPECT_EQ(doc.PendingScans, 0);
  EXPECT_EQ(SavedText(page), "<html>only copy");
}

TEST_F(ScanDone, ScansAreCountedAndOnlyTheirValidPagesSaved) {
  doc.AssignLocalNameVariant(page);
  doc.PendingScans = 3;
  auto gone = Scanner(page, "<html>x");
  gone->Entry = 999;
  EXPECT_FALSE(doc.OnPageScanDone(gone.get())) << "the database was rebuilt meanwhile";
  auto notSaved = Scanner(page, "<html>y", FALSE);
  EXPECT_TRUE(doc.OnPageScanDone(notSaved.get()));
  EXPECT_EQ(SavedText(page), "");
  auto relinked = Scanner(page, "<html>z", TRUE, TRUE);
  EXPECT_TRUE(doc.OnPageScanDone(relinked.get()));
  EXPECT_EQ(SavedText(page), "<html>z");
  EXPECT_EQ(doc.RunSaved, 0u) << "a relinked copy is not counted as saved";
  EXPECT_EQ(doc.PendingScans, 0);
}

}  // namespace
