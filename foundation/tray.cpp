#include "foundation/tray.h"

#include <cstring>

#include "platform/ui/tray.h"

CByteString CutTrayTip(const char* tip) {
  const char* text = tip != nullptr ? tip : "";
  std::size_t length = std::strlen(text);
  if (length > kTrayTipMax) {
    length = kTrayTipMax;
    // Step back over the continuation bytes of a character cut in two, then
    // over its lead byte.
    std::size_t start = length;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (start < length) length = start;
  }
  return CByteString(text, static_cast<int>(length));
}

BOOL TrayAddIcon(CUiWindow* window, UINT iconId, const char* tip) {
  CByteString cut = CutTrayTip(tip);
  return GetTrayService().AddIcon(window, iconId, WM_TRAYNOTIFY,
                                  std::string_view(cut.begin(), cut.GetSize()));
}

BOOL TrayDeleteIcon(CUiWindow* window, UINT iconId) { return GetTrayService().DeleteIcon(window, iconId); }
