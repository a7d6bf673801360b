// The URL database with a million distinct addresses of a realistic crawl:
// eight hosts, nested folders, the names every site repeats, numbered pages
// and images, and query pages. Adding them all to a fresh database, then
// finding each again. The counters give the time per add or find and the
// heap bytes per entry with its share of the pools and the index. Also the
// parse of typical link texts against a page's address. The host names are
// texts only: nothing is resolved or contacted.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/url.h"
#include "model/urldatabase.h"

namespace {

constexpr std::size_t kAddresses = 1000000;

struct CCrawl {
  std::vector<CUrlParts> urls;
  std::vector<LONG> parents;  // an earlier address: the page it was found on
};

// The same addresses on every run, in the order a crawl would meet them.
const CCrawl& Crawl() {
  static CCrawl crawl;
  if (!crawl.urls.empty()) return crawl;
  static const char* const folders[] = {"docs",      "news",     "images",  "archive", "2019",  "2020",
                                        "2021",      "products", "support", "en",      "de",    "static",
                                        "media",     "blog",     "assets",  "about",   "team",  "events",
                                        "downloads", "css",      "js",      "help",    "forum", "shop"};
  static const char* const common[] = {"index.html",   "default.htm", "style.css", "logo.gif",   "about.html",
                                       "contact.html", "print.css",   "menu.js",   "banner.jpg", "",
                                       "favicon.ico",  "sitemap.xml"};
  std::mt19937 rng(2024);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // Folders per host: up to four levels deep.
  std::vector<std::vector<std::string>> paths(8);
  for (auto& hostPaths : paths) {
    std::unordered_set<std::string> seen;
    while (hostPaths.size() < 3000) {
      std::string path = "/";
      std::size_t depth = 1 + pick(4);
      for (std::size_t d = 0; d < depth; ++d) path += std::string(folders[pick(std::size(folders))]) + "/";
      if (seen.insert(path).second) hostPaths.push_back(path);
    }
  }
  std::unordered_set<std::string> seen;
  crawl.urls.reserve(kAddresses);
  crawl.parents.reserve(kAddresses);
  char file[64], host[64];
  while (crawl.urls.size() < kAddresses) {
    // Most links stay on the first hosts, as a crawl from one site does.
    std::size_t h = std::min<std::size_t>(pick(8), pick(8));
    std::snprintf(host, sizeof host, "www.site%zu.test", h);
    const std::string& path = paths[h][pick(paths[h].size())];
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        std::snprintf(file, sizeof file, "%s", common[pick(std::size(common))]);
        break;
      case 3:
      case 4:
      case 5:
        std::snprintf(file, sizeof file, "page-%zu.html", pick(20000));
        break;
      case 6:
      case 7:
        std::snprintf(file, sizeof file, "img%05zu.jpg", pick(50000));
        break;
      default:
        std::snprintf(file, sizeof file, "view.php?id=%zu&lang=en", pick(400000));
        break;
    }
    std::string text = std::string(host) + path + file;
    if (!seen.insert(text).second) continue;
    crawl.urls.emplace_back(UrlScheme::Http, 80, host, path.c_str(), file);
    crawl.parents.push_back(crawl.urls.size() == 1 ? -1 : static_cast<LONG>(pick(crawl.urls.size() - 1)));
  }
  return crawl;
}

std::size_t HeapInUse() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void FillDatabase(CUrlDatabase& db, const CCrawl& crawl) {
  for (std::size_t i = 0; i < crawl.urls.size(); ++i) {
    BOOL added = FALSE;
    int n = db.AddUrl(crawl.urls[i], LinkKind::Link, crawl.parents[i], added);
    if (n < 0 || !added) std::abort();
  }
}

void ReportSizes(benchmark::State& state, const CUrlDatabase& db, std::size_t heap) {
  const double n = static_cast<double>(db.UrlTable.GetSize());
  state.counters["entries"] = n;
  state.counters["bytes_per_entry"] = static_cast<double>(heap) / n;
  state.counters["table_bytes_per_entry"] = static_cast<double>(db.UrlTable.GetMemoryBytes()) / n;
  state.counters["file_texts"] = db.FilePool.GetSize();
  state.counters["path_texts"] = db.PathPool.GetSize();
}

// The numbers 0..n-1 in a fixed random order.
std::vector<std::size_t> Shuffled(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  return order;
}

// Nanoseconds per item of an iteration over n items.
benchmark::Counter NanosecondsPer(std::size_t n) {
  return benchmark::Counter(static_cast<double>(n) * 1e-9,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AddMillion(benchmark::State& state) {
  const CCrawl& crawl = Crawl();
  for (auto _ : state) {
    std::size_t before = HeapInUse();
    auto* db = new CUrlDatabase;
    g_pUrlDatabase = db;
    FillDatabase(*db, crawl);
    state.PauseTiming();
    ReportSizes(state, *db, HeapInUse() - before);
    g_pUrlDatabase = nullptr;
    delete db;
    state.ResumeTiming();
  }
  state.counters["ns_per_add"] = NanosecondsPer(crawl.urls.size());
}
BENCHMARK(BM_AddMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_FindMillion(benchmark::State& state) {
  const CCrawl& crawl = Crawl();
  CUrlDatabase db;
  g_pUrlDatabase = &db;
  FillDatabase(db, crawl);
  const std::vector<std::size_t> order = Shuffled(crawl.urls.size());
  for (auto _ : state) {
    for (std::size_t i : order) {
      int n = db.FindUrl(crawl.urls[i]);
      if (n != static_cast<int>(i)) std::abort();
      benchmark::DoNotOptimize(n);
    }
  }
  state.counters["ns_per_find"] = NanosecondsPer(crawl.urls.size());
  g_pUrlDatabase = nullptr;
}
BENCHMARK(BM_FindMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// The table's own share of a find: the key records looked up by number,
// without the texts' pools.
void BM_TableFindMillion(benchmark::State& state) {
  const CCrawl& crawl = Crawl();
  CUrlDatabase db;
  g_pUrlDatabase = &db;
  FillDatabase(db, crawl);
  std::vector<CUrlEntry> keys(db.UrlTable.begin(), db.UrlTable.end());
  const std::vector<std::size_t> order = Shuffled(keys.size());
  const CUrlTable& table = db.UrlTable;
  for (auto _ : state) {
    for (std::size_t i : order) {
      int n = table.Find(keys[i]);
      if (n != static_cast<int>(i)) std::abort();
      benchmark::DoNotOptimize(n);
    }
  }
  state.counters["ns_per_find"] = NanosecondsPer(keys.size());
  g_pUrlDatabase = nullptr;
}
BENCHMARK(BM_TableFindMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// Link texts as pages hold them, parsed against a page's address: absolute
// addresses (some with a user name and password), paths from the root,
// relative paths with dot segments, queries. The cost of one parse.
void BM_ParseLinks(benchmark::State& state) {
  static const char* const links[] = {
      "http://www.site0.test/docs/2020/index.html",
      "https://Www.Site1.TEST:8443/products/en/page-1234.html?lang=en&id=77",
      "http://user:secret@www.site2.test/archive/",
      "/static/css/style.css",
      "../images/banner.jpg",
      "./about.html",
      "page-17.html#section-3",
      "sub/dir/../other/img00042.jpg",
      "?page=2",
      "//cdn.site3.test/js/menu.js",
      "  http://www.site0.test/blog/2021/events/  ",
      "view.php?id=12345&lang=en",
  };
  const CUrlParts base("http://www.site0.test/docs/2020/news/index.html", g_DefaultUrl);
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const char* link : links) {
      CUrlParts url(link, base);
      benchmark::DoNotOptimize(url.Host.GetSize() + url.File.GetSize());
    }
    parsed += std::size(links);
  }
  state.counters["ns_per_parse"] = benchmark::Counter(
      static_cast<double>(parsed) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseLinks);

// One checksum per new local name, in no order: the cost of an addition as
// the set grows.
void BM_AddNameCrcs(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::mt19937 random(11);
  std::vector<DWORD> crcs(count);
  for (DWORD& crc : crcs) crc = static_cast<DWORD>(random());
  for (auto _ : state) {
    CUrlDatabase db;
    for (DWORD crc : crcs) benchmark::DoNotOptimize(db.AddNameCrc(crc));
  }
  state.counters["ns_per_add"] = NanosecondsPer(count);
}
BENCHMARK(BM_AddNameCrcs)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
