// What the scanner fuzz targets share: a handler that answers links with
// every kind of replacement, and one scan of a text with it.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "foundation/notifytarget.h"
#include "foundation/url.h"
#include "resources/workermessages.h"
#include "scanning/foundlink.h"
#include "scanning/pagescanner.h"

namespace scanfuzz {

inline unsigned g_Links = 0;
inline unsigned g_Style = 0;

inline LRESULT Answer(WPARAM wParam, LPARAM lParam) {
  static const char* const kAnswers[] = {
      "",  // leave the link alone
      "local/file.htm",
      "http://remote/x",
      "it's \"quoted\"",
      "javascript:w='a'",
      "../up/*/star.gif",
  };
  CFoundLink* link = CScanLinkMsg::Unpack(wParam, lParam).Link;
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

// Scans the text as the base and content type say, rewriting; gives the
// number of links reported.
inline std::size_t Run(CByteString& text, const char* base, const char* type, BOOL useMarkers, BOOL scripts) {
  CNotifyTarget target;
  target.SetCallback(&Answer);
  const CUrlParts url(base, g_DefaultUrl);
  g_Links = 0;
  CPageScanner scanner(text, target, url, 1,
                       CScanOptions{.Rewrite = TRUE, .UseMarkers = useMarkers, .SaveWhenDone = TRUE}, type);
  scanner.ScanScripts = scripts ? 1 : 0;
  scanner.Scan();
  text = std::move(scanner.Text);
  return g_Links;
}

// Scans, checks that the text grew only by what its links can add, then
// relinks the result from its markers and checks again.
inline void ScanTwice(const char* data, std::size_t size, const char* base, const char* type, BOOL scripts) {
  CByteString text(data, static_cast<int>(size));
  for (BOOL relink : {FALSE, TRUE}) {
    const std::size_t before = text.GetSize();
    const std::size_t links = Run(text, base, type, relink, scripts);
    // Each link adds at most its replacement, quotes, a marker with its
    // escaped address and a client-side map.
    if (text.GetSize() > 3 * before + links * (3 * before + 512) + 64) std::abort();
  }
}

}  // namespace scanfuzz
