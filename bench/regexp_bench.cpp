// Regular-expression search over large page texts with the kinds of pattern
// the page scanner uses: whole-text searches with Find, and the scanner's
// walk that tries a list of anchored patterns at every offset. Each runs over
// a 1 MB and a 10 MB text; time should grow about linearly with the size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "foundation/regexp.h"

namespace {

// A page-like mix of markup, script, style and prose, the same on every run.
const std::string& PageText(std::size_t size) {
  static std::map<std::size_t, std::string> texts;
  std::string& text = texts[size];
  if (!text.empty()) return text;
  static const char* const pieces[] = {
      "<p class=\"intro\">Offline copies keep their links working after the pages were saved.</p>\n",
      "<a href=\"docs/page12.htm\" title='Next page'>next</a> <img src=\"img/logo.gif\" alt=\"\">\n",
      "<script>\n  window.open('popup.htm', 'w');\n  x.src = 'images/b.gif';\n  var n = a + b;\n</script>\n",
      "<style>\n  body { background: url( \"bg/paper.jpg\" ) } h1 { color: #333 }\n  @import "
      "url(print.css);\n</style>\n",
      "<div style=\"background:url('tile.png')\">value = 'x' and some more plain words here</div>\n",
      "<param name=\"movie\" value=\"intro.swf\"> <td>  12.50  </td><td>item</td>\n",
      "MM_swapImage('i1','','over.gif',1); location.replace(\"../index.htm\"); // done\n",
      "Plain prose without links takes up most of a typical page, sentence after sentence.\n",
  };
  std::uint32_t seed = 12345;
  text.reserve(size + 200);
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t k = (seed >> 16) % (sizeof pieces / sizeof pieces[0]);
    text += pieces[k];
  }
  text.resize(size);
  return text;
}

// Written with the engine's two-character escapes, so no pattern holds an LF byte.
const char* const kSearchPatterns[] = {
    R"re(url[ \t\r\n\f]*([ \t\r\n\f]*"[^"]+")re",
    R"re(url[ \t\r\n\f]*([ \t\r\n\f]*[^"')][^)]*))re",
    R"re(window.open[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re([^+ \r\n\t\f][ \r\n\t\f]*'[^'?\\:*"<>|\r\n\t\f]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?'[ \r\n\t\f]*[^+ \r\n\t\f])re",
    R"re([ \r\n\t\f]*value[ \r\n\t\f]*=[ \r\n\t\f]*['"]?)re",
};

const char* const kStylePatterns[] = {
    R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*"[^"]+")re",
    R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*'[^']+')re",
    R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*[^"')][^)]*))re",
    R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*"[^"]+")re",
    R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*'[^']+')re",
    R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*[^"'][^;]*;)re",
    R"re(url[ \t\r\n\f]*([ \t\r\n\f]*"[^"]+")re",
    R"re(url[ \t\r\n\f]*([ \t\r\n\f]*'[^']+')re",
    R"re(url[ \t\r\n\f]*([ \t\r\n\f]*[^"')][^)]*))re",
};

const char* const kScriptPatterns[] = {
    R"re(window.open[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(location[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[^+]?)re",
    R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[^+]?)re",
    R"re(src[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \t\f]*[/;\r\n])re",
    R"re(location.replace[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(window.navigate[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(newimage[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(MM_openBrWindow[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(popup[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(MM_preloadImages[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re(MM_swapImage[ \r\n\t\f]*([^,)]+,[^,)]+,[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re",
    R"re([^+ \r\n\t\f][ \r\n\t\f]*'[ \r\n\t\f]*http://[^']+'[ \r\n\t\f]*[^+ \r\n\t\f])re",
    R"re([^+ \r\n\t\f][ \r\n\t\f]*'[^'?\\:*"<>|\r\n\t\f]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?'[ \r\n\t\f]*[^+ \r\n\t\f])re",
    R"re([^+ \r\n\t\f][ \r\n\t\f]*'[^'?\\:*"<>|\r\n\t\f]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^'?]*'[ \r\n\t\f]*[^+ \r\n\t\f])re",
};

// Every match of one pattern, each search resuming after the last match.
void BM_RegExpFindAll(benchmark::State& state) {
  const CRegExp re(kSearchPatterns[state.range(0)]);
  const std::string& text = PageText(static_cast<std::size_t>(state.range(1)));
  std::int64_t matches = 0;
  for (auto _ : state) {
    std::size_t from = 0;
    int length = 0;
    int found;
    while ((found = re.FindEx(text.data(), text.size(), &length, from)) >= 0) {
      ++matches;
      from = static_cast<std::size_t>(found) + static_cast<std::size_t>(length > 0 ? length : 1);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RegExpFindAll)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1 << 20, 10 << 20}})
    ->Unit(benchmark::kMillisecond);

// The scanner's walk: at each offset the patterns are tried anchored in
// order; a match moves the walk to its last character.
template <std::size_t N>
void Walk(benchmark::State& state, const char* const (&patterns)[N]) {
  CRegExp compiled[N];
  for (std::size_t i = 0; i < N; ++i) compiled[i].SetPattern(patterns[i]);
  const std::string& text = PageText(static_cast<std::size_t>(state.range(0)));
  std::int64_t matches = 0;
  for (auto _ : state) {
    for (std::size_t o = 0; o < text.size(); ++o) {
      for (const CRegExp& re : compiled) {
        const int last = re.MatchAt(text.data(), text.size(), o);
        if (last >= 0) {
          ++matches;
          o = static_cast<std::size_t>(last);
          break;
        }
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["matches"] =
      benchmark::Counter(static_cast<double>(matches) / static_cast<double>(state.iterations()));
}

void BM_RegExpStyleWalk(benchmark::State& state) { Walk(state, kStylePatterns); }
void BM_RegExpScriptWalk(benchmark::State& state) { Walk(state, kScriptPatterns); }
BENCHMARK(BM_RegExpStyleWalk)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegExpScriptWalk)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
