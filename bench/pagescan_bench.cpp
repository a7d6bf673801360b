// The page scanner over ordinary HTML: scanning alone, scanning with every
// link rewritten and marked, and relinking the rewritten page from its
// markers. Pages of 100 KB, 1 MB and 10 MB; time should grow about linearly
// with the size (bytes per second stays about the same). And real pages:
// the Python documentation's largest pages and its search index.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/notifytarget.h"
#include "foundation/url.h"
#include "platform/messages.h"
#include "resources/ids.h"
#include "resources/workermessages.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"
#include "scanning/scanpatterns.h"
#include "tests/support/function_target.h"

namespace {

// Markup, links, a little script and style, and mostly prose, in a fixed
// pseudo-random order.
const std::string& OrdinaryPage(std::size_t size) {
  static std::map<std::size_t, std::string> pages;
  std::string& page = pages[size];
  if (!page.empty()) return page;
  static const char* const pieces[] = {
      "<p class=\"intro\">Offline copies keep their links working after the pages were saved, "
      "and the reader can follow them without a connection.</p>\n",
      "<li><a href=\"docs/chapter12.htm\" title='Next chapter'>Chapter 12</a> and "
      "<a href=../index.htm>the contents</a></li>\n",
      "<td><img src=\"img/logo.gif\" width=\"88\" height=\"31\" alt=\"logo\"></td><td>Price 12.50</td>\n",
      "<script type=\"text/javascript\">\n  var menu = 'main';\n  if (menu) document.title = 'Home';\n"
      "  img.src = 'images/b.gif';\n</script>\n",
      "<div style=\"background:url(tile.png)\">Some text in a box, with <b>bold</b> and <i>italic</i> "
      "words.</div>\n",
      "<!-- navigation bar: kept for older browsers -->\n<table><tr><td class=nav>Home</td></tr></table>\n",
      "Plain prose without links takes up most of a typical page, sentence after sentence, "
      "paragraph after paragraph.\n",
      "<h2>Section</h2><p>More words about the subject of the page and what it offers.</p>\n",
  };
  std::uint32_t seed = 2024;
  page.reserve(size + 300);
  page = "<html><head><title>Ordinary page</title><link rel=stylesheet href=site.css></head><body>\n";
  while (page.size() < size) {
    seed = seed * 1103515245u + 12345u;
    page += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
  }
  page.resize(size);
  return page;
}

// The handler: every link gets a local replacement (the page's own link
// texts are about as long).
std::int64_t g_LinksAnswered = 0;
LRESULT AnswerEveryLink(WPARAM wParam, LPARAM lParam) {
  CFoundLink* link = CScanLinkMsg::Unpack(wParam, lParam).Link;
  ++g_LinksAnswered;
  if (link->Kind == LinkKind::ServerMap) return 0;
  link->NewText = "local/copy.htm";
  return 1;
}
LRESULT AnswerNothing(WPARAM, LPARAM) { return 0; }

void RunScan(benchmark::State& state, NotifyCallback answer, BOOL rewrite, BOOL relink) {
  InitScanPatterns();
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const CUrlParts base("http://www.example.test/dir/page.htm", g_DefaultUrl);
  CNotifyTarget target;
  target.SetCallback(answer);
  CByteString input(OrdinaryPage(size).c_str());
  if (relink) {
    // The saved copy, with its markers.
    CByteString first(input);
    CNotifyTarget rewriting;
    rewriting.SetCallback(&AnswerEveryLink);
    CPageScanner scanner(first, rewriting, base, 1, CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE},
                         "text/html");
    scanner.Scan();
    input = std::move(scanner.Text);
  }
  for (auto _ : state) {
    // A retrieved page reaches its scan without a copy: the benchmark's own
    // copy of it is not timed.
    state.PauseTiming();
    CByteString text(input);
    state.ResumeTiming();
    CPageScanner scanner(text, target, base, 1,
                         CScanOptions{.Rewrite = rewrite, .UseMarkers = relink, .SaveWhenDone = TRUE},
                         "text/html");
    scanner.Scan();
    benchmark::DoNotOptimize(scanner.Text.GetSize());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.GetSize()));
}

void BM_PageScanOnly(benchmark::State& state) { RunScan(state, &AnswerNothing, FALSE, FALSE); }
void BM_PageScanRewrite(benchmark::State& state) { RunScan(state, &AnswerEveryLink, TRUE, FALSE); }
void BM_PageRelink(benchmark::State& state) { RunScan(state, &AnswerEveryLink, TRUE, TRUE); }

// Real pages: the Python documentation of Debian's python3.11-doc, its
// largest pages and its search index (a 3.6 MB script), each scanned as the
// first scan of a retrieved page (every link answered and rewritten) and
// relinked from that copy.
const char* const kPythonDocs = "/usr/share/doc/python3.11/html/";
const char* const kRealPages[] = {"contents.html", "genindex-all.html", "library/os.html",
                                  "library/stdtypes.html", "searchindex.js"};

// held: the links are held back and sent in batches to a window of this
// thread, and each scanner is made, released and deleted as a scan thread
// does, so that what the link records cost from one scan to the next counts.
void RunRealPage(benchmark::State& state, BOOL relink, bool held) {
  InitScanPatterns();
  const char* name = kRealPages[state.range(0)];
  CByteString input;
  if (!input.LoadFile((std::string(kPythonDocs) + name).c_str()) || input.IsEmpty()) {
    state.SkipWithError("the Python documentation (python3.11-doc) is not installed");
    return;
  }
  state.SetLabel(name);
  const CUrlParts base((std::string("http://docs.example.test/") + name).c_str(), g_DefaultUrl);
  const char* type = std::string(name).ends_with(".js") ? "application/javascript" : "text/html";
  CNotifyTarget callback;
  callback.SetCallback(&AnswerEveryLink);
  if (relink) {
    CPageScanner first(input, callback, base, 1, CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE}, type);
    first.Scan();
    input = std::move(first.Text);
  }
  CMessageLoop loop;
  CFunctionTarget window(loop, [](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_SCAN_LINKS) return AnswerEveryLink(wParam, lParam);
    const CScanLinksMsg found = CScanLinksMsg::Unpack(wParam, lParam);
    for (std::uint32_t i = 0; i < found.Batch->Count; ++i) {
      const auto [w, l] = CScanLinkMsg{found.Batch->Links[i], found.Page}.Pack();
      found.Batch->Answers[i] = AnswerEveryLink(w, l) ? 1 : 0;
    }
    return 1;
  });
  CNotifyTarget windowTarget;
  windowTarget.Set(WM_SCAN_LINK, window.GetHandle());
  const CNotifyTarget& target = held ? windowTarget : callback;
  const CScanOptions options{.Rewrite = TRUE, .UseMarkers = relink, .SaveWhenDone = TRUE};
  g_LinksAnswered = 0;
  for (auto _ : state) {
    CByteString text(input);
    auto scanner = std::make_unique<CPageScanner>(text, target, base, 1, options, type);
    scanner->Scan();
    benchmark::DoNotOptimize(scanner->Text.GetSize());
    if (held) scanner->ReleaseScanState();
  }
  // Links a scan reports, to turn a count of instructions into one a link.
  state.counters["links"] = static_cast<double>(g_LinksAnswered) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.GetSize()));
}

void BM_RealPageScan(benchmark::State& state) { RunRealPage(state, FALSE, false); }
void BM_RealPageRelink(benchmark::State& state) { RunRealPage(state, TRUE, false); }
void BM_RealPageScanHeld(benchmark::State& state) { RunRealPage(state, FALSE, true); }
void BM_RealPageRelinkHeld(benchmark::State& state) { RunRealPage(state, TRUE, true); }

// Every page of the Python documentation (its HTML, about 50 MB), each
// scanned once as a retrieved page: the mix a mirror run walks.
void BM_RealSiteScan(benchmark::State& state) {
  InitScanPatterns();
  std::vector<std::pair<std::string, CByteString>> pages;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kPythonDocs, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    CByteString text;
    if (text.LoadFile(entry.path().c_str())) pages.emplace_back(entry.path().string(), std::move(text));
  }
  if (pages.empty()) {
    state.SkipWithError("the Python documentation (python3.11-doc) is not installed");
    return;
  }
  std::sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::int64_t bytes = 0;
  for (const auto& page : pages) bytes += page.second.GetSize();
  CNotifyTarget target;
  target.SetCallback(&AnswerEveryLink);
  for (auto _ : state) {
    for (const auto& [path, input] : pages) {
      const CUrlParts base(("http://docs.example.test/" + path.substr(std::strlen(kPythonDocs))).c_str(),
                           g_DefaultUrl);
      CByteString text(input);
      CPageScanner scanner(text, target, base, 1, CScanOptions{.Rewrite = TRUE, .SaveWhenDone = TRUE},
                           "text/html");
      scanner.Scan();
      benchmark::DoNotOptimize(scanner.Text.GetSize());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

BENCHMARK(BM_RealPageScan)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealPageRelink)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealPageScanHeld)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealPageRelinkHeld)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealSiteScan)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PageScanOnly)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageScanRewrite)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRelink)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
