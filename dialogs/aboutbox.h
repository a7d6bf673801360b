// The About box and the Technical Support box.
//
// The About box has no controls: the window paints the program's picture (a
// packed device-independent bitmap in resources/, read here into rows of
// colours) at its top-left corner and the version text over it in white, and
// closes when the left mouse button is released anywhere in it. The reading
// is here, without widgets, so it is tested on bitmaps of every header kind
// and depth; the window only draws what it gives.
//
// The Technical Support box shows the version text and opens the support web
// page and a mail to the support address with the desktop's registered
// handlers; when there is none it says so and stays open. The addresses are
// settings of the build (resources/support.h).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "platform/types.h"

// A bitmap as the window draws it: Pixels holds Width * Height colours
// 0xRRGGBB, the top row first; Palette the colour table's colours in the
// same form (empty when the bitmap has none).
struct CDibImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
  std::vector<std::uint32_t> Palette;
  WORD PaletteVersion = 0x300;
  bool operator==(const CDibImage&) const = default;
};

// The number of colours in the table after the header: the 40-byte header's
// used-colour count when it is not 0, else 2, 16 or 256 for 1, 4 or 8 bits
// per pixel and 0 for any other depth. A header of any other size is the
// older 12-byte one (no used-colour count).
DWORD DibColorCount(DWORD headerSize, DWORD usedColors, WORD bitCount);

// Reads a packed bitmap (header, colour table, bits; rows bottom-up unless a
// 40-byte header gives a negative height). Takes uncompressed 1, 4, 8, 16
// (5-5-5), 24 and 32 bits per pixel; nothing for a truncated, compressed or
// oversized bitmap, or a pixel index outside the colour table.
std::optional<CDibImage> ReadPackedDib(std::span<const BYTE> bytes);

class CAboutBox : public CDialog {
 public:
  static constexpr int kVersionX = 240;  // pixels, client position of the version text
  static constexpr int kVersionY = 70;
  static constexpr std::uint32_t kVersionColour = 0xFFFFFF;

  CAboutBox();
  int DoModal() override;

  // The program's picture; empty (0 x 0) when its bitmap cannot be read.
  const CDibImage& GetBitmap() const { return m_Bitmap; }
  std::string GetVersionText() const;
  // A release of the left mouse button: the box closes with OK.
  void OnLButtonUp() { OnOK(); }

 private:
  CDibImage m_Bitmap;
};

// Opens an address (a web page, "mailto:...") with the application the
// desktop registers for its scheme (x-scheme-handler/<scheme>). False when
// there is none or it cannot be started.
BOOL OpenWithSchemeHandler(const std::string& address);

class CSupportDlg : public CDialog {
 public:
  CSupportDlg();
  int DoModal() override;

  BOOL OnInitDialog() override;
  void OnWebPage();
  void OnMail();

 protected:
  BOOL OnNotify(int id, Notify code) override;
};
