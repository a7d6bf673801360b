// The user-interface thread's answer to each link a page scan finds: the
// address recorded or found, judged, and the text that replaces the link.
// The site is shaped like a documentation site: pages in a few folders that
// link to their neighbours, to pages of other folders, to shared style,
// script and picture files, to addresses that were not retrieved (other
// servers, missing files) and, from script text, to guessed addresses.
// Every target is known before the timing starts, as it is for most links
// of a crawl; each answer starts with an empty text, as a fresh link record
// does. Nothing is saved or contacted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/url.h"
#include "model/startaddress.h"
#include "model/zeldoc.h"
#include "scanning/foundlink.h"

namespace {

constexpr const char* kSite = "http://127.0.0.1:8000";
constexpr const char* kFolders[] = {"/", "/library/", "/reference/", "/c-api/", "/tutorial/", "/howto/"};
constexpr int kPagesPerFolder = 60;
constexpr int kLinksPerPage = 240;

std::string PageUrl(int folder, int n) {
  return std::string(kSite) + kFolders[folder] + "page" + std::to_string(n) + ".html";
}

struct CSite {
  CZelDoc doc;
  std::vector<LONG> pages;
  // Per page: its links, each made anew for every pass.
  std::vector<std::vector<std::pair<std::string, bool>>> links;  // address, found in script text

  CSite() {
    doc.SetPathName("/tmp/netcrane-bench-links/site.ncx", FALSE);
    doc.Properties.LocalizeLinks = 1;
    doc.Properties.ReplicateDirectories = 1;
    BOOL added = FALSE;
    const std::string start = std::string(kSite) + "/index.html";
    const LONG root = doc.Database.AddUrl(CUrlParts(start.c_str(), g_DefaultUrl), LinkKind::Link, -1, added);
    doc.Database.StartAddresses.Append(CStartAddress(0, 1, "", "", "", 1000, 0, static_cast<DWORD>(root)));
    Loaded(root, 1);
    doc.AddToPageTree(root, FALSE);
    const WORD css = static_cast<WORD>(doc.Database.MimePool.Add("text/css"));
    const WORD js = static_cast<WORD>(doc.Database.MimePool.Add("application/javascript"));
    const WORD png = static_cast<WORD>(doc.Database.MimePool.Add("image/png"));
    for (int f = 0; f < static_cast<int>(std::size(kFolders)); ++f)
      for (int n = 0; n < kPagesPerFolder; ++n)
        pages.push_back(Known(PageUrl(f, n), LinkKind::Link, root, 200, 1));
    std::vector<std::string> statics, missing, external, guessed;
    for (int n = 0; n < 12; ++n) {
      statics.push_back(std::string(kSite) + "/_static/style" + std::to_string(n) + ".css");
      Known(statics.back(), LinkKind::LinkHref, root, 200, css);
      statics.push_back(std::string(kSite) + "/_static/code" + std::to_string(n) + ".js");
      Known(statics.back(), LinkKind::ScriptSrc, root, 200, js);
      statics.push_back(std::string(kSite) + "/_static/picture" + std::to_string(n) + ".png");
      Known(statics.back(), LinkKind::Image, root, 200, png);
    }
    for (int n = 0; n < 40; ++n) {
      missing.push_back(std::string(kSite) + "/library/gone" + std::to_string(n) + ".html");
      Known(missing.back(), LinkKind::Link, root, 404, 0);
      external.push_back("https://site" + std::to_string(n % 9) + ".example/docs/topic" + std::to_string(n) +
                         ".html?q='a'&b=\"c\"");
      Known(external.back(), LinkKind::Link, root, 709, 0);
      guessed.push_back(std::string(kSite) + "/_static/div.body" + std::to_string(n));
      Known(guessed.back(), LinkKind::Link, root, 404, 0);
    }
    // A page's links: mostly its own folder's pages and those of other
    // folders, then shared files, missing and outside addresses, guesses.
    const size_t per = kPagesPerFolder;
    for (size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::pair<std::string, bool>> list;
      const size_t folder = p / per;
      for (int k = 0; k < kLinksPerPage; ++k) {
        const int mix = k % 20;
        const size_t pick = (p * 7 + static_cast<size_t>(k) * 13) % 997;
        if (mix < 9)
          list.push_back({PageUrl(static_cast<int>(folder), static_cast<int>(pick % per)), false});
        else if (mix < 14)
          list.push_back(
              {PageUrl(static_cast<int>(pick % std::size(kFolders)), static_cast<int>(pick % per)), false});
        else if (mix < 16)
          list.push_back({statics[pick % statics.size()], false});
        else if (mix < 18)
          list.push_back({external[pick % external.size()], false});
        else if (mix < 19)
          list.push_back({missing[pick % missing.size()], false});
        else
          list.push_back({guessed[pick % guessed.size()], true});
      }
      links.push_back(std::move(list));
    }
  }

  void Loaded(LONG n, WORD mime) {
    CUrlEntry& e = doc.Database.UrlTable[static_cast<UINT>(n)];
    e.Status = 200;
    e.MimeNo = mime;
  }
  LONG Known(const std::string& url, LinkKind kind, LONG parent, WORD status, WORD mime) {
    BOOL added = FALSE;
    const LONG n = doc.Database.AddUrl(CUrlParts(url.c_str(), g_DefaultUrl), kind, parent, added);
    CUrlEntry& e = doc.Database.UrlTable[static_cast<UINT>(n)];
    e.Status = status;
    e.MimeNo = mime;
    return n;
  }
};

// One pass answers every link of one page (kLinksPerPage), page after page.
void Answer(benchmark::State& state, BYTE relinkOnly) {
  static std::unique_ptr<CSite> site;
  if (!site) site = std::make_unique<CSite>();
  CZelDoc& doc = site->doc;
  size_t page = 0;
  std::vector<std::unique_ptr<CFoundLink>> links;
  for (auto _ : state) {
    state.PauseTiming();
    const LONG from = site->pages[page];
    links.clear();
    const CUrlParts base = doc.Database.UrlTable[static_cast<UINT>(from)].GetUrlParts();
    for (const auto& [url, inScript] : site->links[page]) {
      auto link = std::make_unique<CFoundLink>(url.c_str(), base, LinkKind::Link, relinkOnly);
      link->InScript = inScript ? 1 : 0;
      link->ScriptReport = link->InScript;
      links.push_back(std::move(link));
    }
    page = (page + 1) % site->pages.size();
    state.ResumeTiming();
    for (auto& link : links) benchmark::DoNotOptimize(doc.ProcessFoundLink(*link, from));
  }
  state.SetItemsProcessed(state.iterations() * kLinksPerPage);
}

void BM_FoundLinkAnswers(benchmark::State& state) { Answer(state, 0); }
void BM_RelinkAnswers(benchmark::State& state) { Answer(state, 1); }
BENCHMARK(BM_FoundLinkAnswers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelinkAnswers)->Unit(benchmark::kMicrosecond);

}  // namespace
