#include "dialogs/aboutbox.h"

#include <cstring>

#include "foundation/services.h"
#include "platform/desktopapps.h"
#include "resources/bitmaps.h"
#include "resources/ids.h"
#include "resources/support.h"

namespace {

constexpr DWORD kInfoHeaderSize = 40;
constexpr DWORD kCoreHeaderSize = 12;
// Larger pictures are no About box's: refuse them before sizing anything.
constexpr std::int64_t kMaxPixels = 16 * 1024 * 1024;

std::uint32_t ReadLE(std::span<const BYTE> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

std::uint32_t Rgb(BYTE r, BYTE g, BYTE b) { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }

}  // namespace

DWORD DibColorCount(DWORD headerSize, DWORD usedColors, WORD bitCount) {
  if (headerSize == kInfoHeaderSize && usedColors != 0) return usedColors;
  switch (bitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

std::optional<CDibImage> ReadPackedDib(std::span<const BYTE> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const DWORD headerSize = ReadLE(bytes, 0, 4);
  const bool info = headerSize == kInfoHeaderSize;
  const std::size_t headerBytes = info ? kInfoHeaderSize : kCoreHeaderSize;
  if (bytes.size() < headerBytes) return std::nullopt;
  std::int64_t width, height;
  WORD bitCount;
  DWORD usedColors = 0;
  bool topDown = false;
  if (info) {
    width = static_cast<std::int32_t>(ReadLE(bytes, 4, 4));
    height = static_cast<std::int32_t>(ReadLE(bytes, 8, 4));
    bitCount = static_cast<WORD>(ReadLE(bytes, 14, 2));
    if (ReadLE(bytes, 16, 4) != 0) return std::nullopt;  // compressed
    usedColors = ReadLE(bytes, 32, 4);
    if (height < 0) {
      topDown = true;
      height = -height;
    }
  } else {
    width = ReadLE(bytes, 4, 2);
    height = ReadLE(bytes, 6, 2);
    bitCount = static_cast<WORD>(ReadLE(bytes, 10, 2));
  }
  if (width <= 0 || height <= 0 || width * height > kMaxPixels) return std::nullopt;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
    return std::nullopt;

  const std::int64_t colours = DibColorCount(headerSize, usedColors, bitCount);
  const std::int64_t entry = info ? 4 : 3;
  const std::int64_t tableEnd = static_cast<std::int64_t>(headerBytes) + colours * entry;
  const std::int64_t stride = ((width * bitCount + 31) / 32) * 4;
  if (tableEnd + stride * height > static_cast<std::int64_t>(bytes.size())) return std::nullopt;

  CDibImage image;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  for (std::int64_t i = 0; i < colours; ++i) {
    std::size_t at = headerBytes + static_cast<std::size_t>(i * entry);
    image.Palette.push_back(Rgb(bytes[at + 2], bytes[at + 1], bytes[at]));
  }
  image.Pixels.resize(static_cast<std::size_t>(width * height));
  for (std::int64_t y = 0; y < height; ++y) {
    // Rows are stored from the bottom up unless the height said otherwise.
    const std::int64_t row = topDown ? y : height - 1 - y;
    const std::size_t base = static_cast<std::size_t>(tableEnd + row * stride);
    std::uint32_t* out = &image.Pixels[static_cast<std::size_t>(y * width)];
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t colour;
      if (bitCount <= 8) {
        const std::size_t bit = static_cast<std::size_t>(x * bitCount);
        const BYTE byte = bytes[base + bit / 8];
        const unsigned shift = 8 - bitCount - bit % 8;
        const unsigned index = (byte >> shift) & ((1u << bitCount) - 1);
        if (index >= image.Palette.size()) return std::nullopt;
        colour = image.Palette[index];
      } else if (bitCount == 16) {
        const std::uint32_t v = ReadLE(bytes, base + static_cast<std::size_t>(x * 2), 2);
        auto five = [](std::uint32_t c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
        colour = Rgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
      } else {
        const std::size_t at = base + static_cast<std::size_t>(x * (bitCount / 8));
        colour = Rgb(bytes[at + 2], bytes[at + 1], bytes[at]);
      }
      out[x] = colour;
    }
  }
  return image;
}

CAboutBox::CAboutBox() : CDialog(IDD_ABOUT) {
  if (std::optional<CDibImage> image = ReadPackedDib(AboutBitmapBytes())) m_Bitmap = std::move(*image);
}

int CAboutBox::DoModal() { return GetDialogRunner().RunDialog(*this); }

std::string CAboutBox::GetVersionText() const { return GetVersionString().GetText(); }

BOOL OpenWithSchemeHandler(const std::string& address) {
  std::size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0) return FALSE;
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const CDesktopApp& app : FindApplicationsForType("x-scheme-handler/" + scheme)) {
    std::vector<std::string> argv;
    if (BuildExecArgv(app, address, true, argv) && LaunchDetached(argv, {}) == 0) return TRUE;
  }
  return FALSE;
}

CSupportDlg::CSupportDlg() : CDialog(IDD_SUPPORT) {}

int CSupportDlg::DoModal() { return GetDialogRunner().RunDialog(*this); }

BOOL CSupportDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_SUPPORT_VERSION, GetVersionString().GetText());
  // The buttons' captions are the addresses; '&' would be read as a mnemonic.
  auto caption = [](std::string text) {
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 2))
      text.insert(at, 1, '&');
    return text;
  };
  SetDlgItemText(IDC_SUPPORT_WEB, caption(GetSupportWebAddress()));
  SetDlgItemText(IDC_SUPPORT_MAIL, caption(GetSupportMailAddress()));
  SetDlgItemText(IDC_SUPPORT_POSTAL, GetSupportPostalAddress());
  return TRUE;
}

void CSupportDlg::OnWebPage() {
  if (OpenWithSchemeHandler(GetSupportWebAddress())) return;
  MessageBox(
      std::string("Netcrane QIV cannot find your browser, or cannot open it at this time.  Try opening it "
                  "directly from the Start menu, and then enter this address--\n\n") +
      GetSupportWebAddress());
}

void CSupportDlg::OnMail() {
  if (OpenWithSchemeHandler(std::string("mailto:") + GetSupportMailAddress())) return;
  MessageBox(
      std::string("Netcrane QIV cannot find your mail program, or cannot open it to send mail at this time.  "
                  "Try opening it directly from the Start menu, and then mail us at ") +
      GetSupportMailAddress() + ".");
}

BOOL CSupportDlg::OnNotify(int id, Notify code) {
  static const CNotifyEntry<CSupportDlg> kMap[] = {
      {Notify::Clicked, IDC_SUPPORT_WEB, &CSupportDlg::OnWebPage},
      {Notify::Clicked, IDC_SUPPORT_MAIL, &CSupportDlg::OnMail},
  };
  return DispatchNotify(this, kMap, id, code) || CDialog::OnNotify(id, code);
}
