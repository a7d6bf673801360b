// Scans and rewrites arbitrary bytes as a page, a style sheet, a script or a
// playlist, answering every link with a replacement (local, remote or an
// AREA list), then relinks the result from its markers. The scanner must
// neither crash nor hang, and the text may grow only by what its links add.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/notifytarget.h"
#include "foundation/url.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"

namespace {

unsigned g_Links = 0;
unsigned g_Style = 0;

const char* const kAnswers[] = {
    "",  // leave the link alone
    "local/file.htm",
    "http://remote/x",
    "it's \"quoted\"",
    "javascript:w='a'",
    "../up/*/star.gif",
};

LRESULT Answer(WPARAM wParam, LPARAM) {
  auto* link = reinterpret_cast<CFoundLink*>(wParam);
  ++g_Links;
  if (link->Kind == LinkKind::ServerMap) {
    link->NewText = "<AREA SHAPE=RECT COORDS=0,0,1,1 HREF=\"a\" ncpabs=\"http://h/a\">";
    return 1;
  }
  const char* text = kAnswers[(g_Links + g_Style) % (sizeof kAnswers / sizeof kAnswers[0])];
  if (!*text) return 0;
  link->NewText = text;
  return 1;
}

struct Mode {
  const char* base;
  const char* type;
};
const Mode kModes[] = {
    {"http://h/d/page.htm", "text/html"}, {"http://h/s.css", "text/css"}, {"http://h/a.js", ""},
    {"http://h/l.m3u", ""},              {"http://h/r.ram", ""},         {"ftp://h/x/", "text/html"},
};

std::size_t Run(CByteString& text, const Mode& mode, BOOL useMarkers, BOOL scripts) {
  CNotifyTarget target;
  target.SetCallback(&Answer);
  const CUrlParts base(mode.base, g_DefaultUrl);
  g_Links = 0;
  CPageScanner scanner(text, target, base, 1, TRUE, useMarkers, TRUE, mode.type);
  scanner.ScanScripts = scripts ? 1 : 0;
  scanner.Scan();
  text = std::move(scanner.Text);
  return g_Links;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BYTE control = data[0];
  const Mode& mode = kModes[(control & 7) % (sizeof kModes / sizeof kModes[0])];
  const BOOL scripts = (control & 8) ? FALSE : TRUE;
  g_Style = control >> 4;
  CByteString text(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

  const std::size_t before = text.GetSize();
  const std::size_t links = Run(text, mode, FALSE, scripts);
  // Each link adds at most its replacement, quotes, a marker with its
  // (escaped) address and a client-side map.
  const std::size_t bound = 3 * before + links * (3 * before + 512) + 64;
  if (text.GetSize() > bound) std::abort();

  const std::size_t once = text.GetSize();
  const std::size_t relinks = Run(text, mode, TRUE, scripts);
  if (text.GetSize() > 3 * once + relinks * (3 * once + 512) + 64) std::abort();
  return 0;
}
