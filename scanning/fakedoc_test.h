// A stand-in for the document's found-link handler: a message target on the
// test thread's loop that records every WM_SCAN_LINK and WM_SCAN_DONE and
// answers links from a table of replacement texts.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/notifytarget.h"
#include "foundation/url.h"
#include "model/linkkind.h"
#include "platform/messages.h"
#include "resources/ids.h"
#include "resources/workermessages.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"

struct FoundReport {
  std::string url;
  LinkKind kind;
  bool relinkOnly = false;
  bool scriptLink = false;
  LONG appletLink = -1;
  bool inScript = false;
  bool operator==(const FoundReport& o) const { return url == o.url && kind == o.kind; }
};

inline std::ostream& operator<<(std::ostream& os, const FoundReport& r) {
  return os << "{" << r.url << ", " << static_cast<int>(r.kind) << (r.relinkOnly ? ", relink" : "") << "}";
}

inline std::string Str(const CByteString& s) {
  return s.IsEmpty() ? std::string() : std::string(s.PtrAt(0), s.GetSize());
}

// A text and the links a scan of it reports.
struct LinkCase {
  const char* name;
  const char* text;
  std::vector<FoundReport> found;
};

// A test name made of a case's description.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    std::string n;
    for (const char* p = info.param.name; *p; ++p)
      n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
  }
};

class CFakeDocument : public CMessageTarget {
 public:
  explicit CFakeDocument(CMessageLoop& loop) : CMessageTarget(loop) {}
  ~CFakeDocument() override { Close(); }

  // Absolute address -> replacement text; an address not listed is left alone.
  std::map<std::string, std::string> answers;
  // Entry numbers the handler gives the links it is asked about, by address.
  std::map<std::string, LONG> entries;
  // How links found in script text are held, by address; not listed: not held.
  std::map<std::string, ScriptHold> holds;
  // Changes a link's record as the document may (its user name dropped),
  // given the link and the number of its report.
  std::function<void(CFoundLink&, size_t)> edit;
  // The AREA list for server-side maps (kind 11); empty: none.
  std::string mapAnswer;
  std::vector<FoundReport> links;
  // Whether links of a script may come several in one message, and how
  // many each such message brought.
  bool takesBatches = false;
  std::vector<std::uint32_t> batchSizes;
  std::vector<std::string> doneTexts;
  int done = 0;

  CNotifyTarget Target() const {
    CNotifyTarget t;
    t.Set(WM_SCAN_LINK, GetHandle());
    return t;
  }
  // A plain callback instead of the window: the scanner cannot hold links
  // back for a later message, so each is answered as it is found.
  CNotifyTarget CallbackTarget() {
    s_CallbackDoc = this;
    CNotifyTarget t;
    t.SetCallback([](WPARAM w, LPARAM l) { return s_CallbackDoc->WindowProc(WM_SCAN_LINK, w, l); });
    return t;
  }

 protected:
  static inline CFakeDocument* s_CallbackDoc = nullptr;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SCAN_LINKS && takesBatches) {
      const CScanLinksMsg found = CScanLinksMsg::Unpack(wParam, lParam);
      batchSizes.push_back(found.Batch->Count);
      for (std::uint32_t i = 0; i < found.Batch->Count; ++i) {
        const auto [w, l] = CScanLinkMsg{found.Batch->Links[i], found.Page}.Pack();
        found.Batch->Answers[i] = WindowProc(WM_SCAN_LINK, w, l) ? 1 : 0;
      }
      return 1;
    }
    if (message == WM_SCAN_LINK) {
      const CScanLinkMsg found = CScanLinkMsg::Unpack(wParam, lParam);
      CFoundLink* link = found.Link;
      EXPECT_NE(found.Page, nullptr);
      FoundReport r{Str(link->Url.GetUrl()), link->Kind,       link->RelinkOnly != 0,
                    link->ScriptReport != 0, link->AppletLink, link->InScript != 0};
      links.push_back(r);
      if (edit) edit(*link, links.size() - 1);
      auto h = holds.find(r.url);
      if (link->InScript && h != holds.end()) link->Hold = h->second;
      auto e = entries.find(r.url);
      if (e != entries.end()) link->AppletLink = e->second;
      if (link->Kind == LinkKind::ServerMap) {
        if (mapAnswer.empty()) return 0;
        link->NewText = mapAnswer.c_str();
        return 1;
      }
      auto a = answers.find(r.url);
      if (a == answers.end()) return 0;
      link->NewText = a->second.c_str();
      return 1;
    }
    if (message == WM_SCAN_DONE) {
      CPageScanner* scanner = CScanDoneMsg::Unpack(wParam, lParam).Scanner;
      doneTexts.push_back(Str(scanner->Text));
      ++done;
    }
    return 0;
  }
};

// Scans a text in place on the test thread, as a relink on the user
// interface thread does.
struct ScanOptions {
  const char* base = "http://h/";
  BOOL rewrite = TRUE;
  BOOL useMarkers = FALSE;
  BOOL scanScripts = TRUE;
  const char* contentType = "text/html";
  bool callback = false;   // report through a callback, not the window
  bool quickLooks = true;  // off: the plain way, every word tried everywhere
};

class ScanFixture : public ::testing::Test {
 protected:
  CMessageLoop loop;
  CFakeDocument doc{loop};

  std::string Scan(const std::string& text, const ScanOptions& o = ScanOptions()) {
    CByteString t(text.data(), static_cast<int>(text.size()));
    // An empty base is the program's empty address, as inline relinks use.
    const CUrlParts base = *o.base ? CUrlParts(o.base, g_DefaultUrl) : g_DefaultUrl;
    CPageScanner scanner(t, o.callback ? doc.CallbackTarget() : doc.Target(), base, 7,
                         CScanOptions{.Rewrite = o.rewrite, .UseMarkers = o.useMarkers}, o.contentType);
    scanner.ScanScripts = o.scanScripts ? 1 : 0;
    scanner.SetQuickLooks(o.quickLooks);
    scanner.Scan();
    return Str(scanner.Text);
  }
  std::vector<FoundReport> Links(const std::string& text, const ScanOptions& o = ScanOptions()) {
    doc.links.clear();
    Scan(text, o);
    return doc.links;
  }
};
