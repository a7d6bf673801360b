// The page walk's quick looks against the plain way: a page scanned and
// rewritten with them and without them (every word compared at every place,
// every script pattern tried at every offset) must report the same links,
// in the same order, with the same kinds and flags, and give the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scanfuzz.h"
#include "scanning/scanpatterns.h"

namespace {

std::string g_Reports;

LRESULT Record(WPARAM wParam, LPARAM lParam) {
  const CFoundLink* link = CScanLinkMsg::Unpack(wParam, lParam).Link;
  g_Reports += std::to_string(static_cast<int>(link->Kind));
  g_Reports += ' ';
  g_Reports += link->Url.GetUrl().GetText();
  g_Reports += link->InScript ? " s" : " -";
  g_Reports += link->ScriptReport ? "r\n" : "-\n";
  return scanfuzz::Answer(wParam, lParam);
}

std::string Scan(const char* data, std::size_t size, bool quickLooks, BOOL useMarkers, BOOL scripts) {
  static const CUrlParts base("http://h/d/page.htm", g_DefaultUrl);
  CNotifyTarget target;
  target.SetCallback(&Record);
  CByteString text(data, static_cast<int>(size));
  g_Reports.clear();
  scanfuzz::g_Links = 0;
  CPageScanner scanner(text, target, base, 1,
                       CScanOptions{.Rewrite = TRUE, .UseMarkers = useMarkers, .SaveWhenDone = TRUE},
                       "text/html");
  scanner.ScanScripts = scripts ? 1 : 0;
  scanner.SetQuickLooks(quickLooks);
  scanner.Scan();
  std::string out(scanner.Text.GetSize() ? scanner.Text.PtrAt(0) : "", scanner.Text.GetSize());
  return out + '\0' + g_Reports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The plain way tries every script pattern at every offset: keep inputs small.
  if (size == 0 || size > 8192) return 0;
  InitScanPatterns();
  const BYTE control = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const BOOL useMarkers = (control & 1) ? TRUE : FALSE;
  const BOOL scripts = (control & 2) ? FALSE : TRUE;
  scanfuzz::g_Style = control >> 4;
  if (Scan(text, size - 1, true, useMarkers, scripts) != Scan(text, size - 1, false, useMarkers, scripts))
    __builtin_trap();
  return 0;
}
