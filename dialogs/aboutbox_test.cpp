#include "dialogs/aboutbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "dialogs/headlesscontrols.h"
#include "foundation/services.h"
#include "resources/bitmaps.h"
#include "resources/ids.h"
#include "resources/support.h"
#include "tests/support/tempdir.h"

namespace {

using Bytes = std::vector<BYTE>;

void Put(Bytes& b, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A bitmap of the given header kind, depth and palette; rows are given top
// first and written bottom-up (or top-down for a negative height).
Bytes Dib(bool info, int width, int height, int bits, const std::vector<std::uint32_t>& palette,
          const std::vector<Bytes>& rowsTopFirst, DWORD used = 0, DWORD compression = 0) {
  Bytes b;
  if (info) {
    Put(b, 40, 4);
    Put(b, static_cast<std::uint32_t>(width), 4);
    Put(b, static_cast<std::uint32_t>(height), 4);
    Put(b, 1, 2);
    Put(b, static_cast<std::uint32_t>(bits), 2);
    Put(b, compression, 4);
    Put(b, 0, 4);
    Put(b, 0, 4);
    Put(b, 0, 4);
    Put(b, used, 4);
    Put(b, 0, 4);
  } else {
    Put(b, 12, 4);
    Put(b, static_cast<std::uint32_t>(width), 2);
    Put(b, static_cast<std::uint32_t>(height), 2);
    Put(b, 1, 2);
    Put(b, static_cast<std::uint32_t>(bits), 2);
  }
  for (std::uint32_t c : palette) {
    b.push_back(static_cast<BYTE>(c));
    b.push_back(static_cast<BYTE>(c >> 8));
    b.push_back(static_cast<BYTE>(c >> 16));
    if (info) b.push_back(0);
  }
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const bool topDown = height < 0;
  for (std::size_t i = 0; i < rowsTopFirst.size(); ++i) {
    Bytes row = rowsTopFirst[topDown ? i : rowsTopFirst.size() - 1 - i];
    row.resize(stride, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

}  // namespace

// Each header kind and depth gives the same picture: 3 x 2 pixels, red green
// blue over white blue red.
TEST(PackedDib, EveryHeaderKindAndDepth) {
  const std::vector<std::uint32_t> want = {kRed, kGreen, kBlue, kWhite, kBlue, kRed};
  std::vector<std::uint32_t> four(16, 0);
  four[1] = kRed, four[2] = kGreen, four[3] = kBlue, four[4] = kWhite;
  std::vector<std::uint32_t> eight(256, 0);
  eight[10] = kRed, eight[20] = kGreen, eight[30] = kBlue, eight[40] = kWhite;
  struct Case {
    const char* name;
    Bytes bitmap;
    std::size_t paletteSize;
  } cases[] = {
      {"4-bit, info header", Dib(true, 3, 2, 4, four, {{0x12, 0x30}, {0x43, 0x10}}), 16},
      {"8-bit, info header", Dib(true, 3, 2, 8, eight, {{10, 20, 30}, {40, 30, 10}}), 256},
      {"8-bit, core header", Dib(false, 3, 2, 8, eight, {{10, 20, 30}, {40, 30, 10}}), 256},
      {"8-bit, top-down", Dib(true, 3, -2, 8, eight, {{10, 20, 30}, {40, 30, 10}}), 256},
      {"8-bit, 5 used colours",
       Dib(true, 3, 2, 8, {0, kRed, kGreen, kBlue, kWhite}, {{1, 2, 3}, {4, 3, 1}}, 5), 5},
      {"24-bit",
       Dib(true, 3, 2, 24, {}, {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 255, 0, 0, 0, 0, 255}}),
       0},
      {"32-bit",
       Dib(true, 3, 2, 32, {},
           {{0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 255, 0, 0, 0, 0, 0, 255, 0}}),
       0},
      {"16-bit 5-5-5",
       Dib(true, 3, 2, 16, {}, {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00}, {0xFF, 0x7F, 0x1F, 0x00, 0x00, 0x7C}}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<CDibImage> image = ReadPackedDib(c.bitmap);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width, 3);
    EXPECT_EQ(image->Height, 2);
    EXPECT_EQ(image->Pixels, want);
    EXPECT_EQ(image->Palette.size(), c.paletteSize);
  }
  // 1 bit per pixel: two colours, eight pixels a byte, the first the top bit.
  std::optional<CDibImage> mono = ReadPackedDib(Dib(true, 10, 1, 1, {0, kWhite}, {{0xA0, 0x40}}));
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->Pixels, (std::vector<std::uint32_t>{kWhite, 0, kWhite, 0, 0, 0, 0, 0, 0, kWhite}));
}

TEST(PackedDib, ColourCounts) {
  struct Case {
    DWORD header, used;
    WORD bits;
    DWORD colours;
  } cases[] = {{40, 0, 1, 2},  {40, 0, 4, 16},  {40, 0, 8, 256}, {40, 0, 24, 0},  {40, 7, 8, 7},
               {40, 3, 24, 3}, {12, 7, 8, 256}, {12, 0, 4, 16},  {64, 5, 8, 256}, {12, 0, 16, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(DibColorCount(c.header, c.used, c.bits), c.colours)
        << c.header << " " << c.used << " " << c.bits;
}

// A bad bitmap is refused, never read past its end.
TEST(PackedDib, RefusesBrokenBitmaps) {
  std::vector<std::uint32_t> two = {0, kWhite};
  Bytes good = Dib(true, 4, 4, 8, std::vector<std::uint32_t>(256, 0), {{1}, {2}, {3}, {4}});
  ASSERT_TRUE(ReadPackedDib(good));
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes huge = Dib(true, 100000, 100000, 8, std::vector<std::uint32_t>(256, 0), {});
  struct Case {
    const char* name;
    Bytes bitmap;
  } cases[] = {
      {"empty", {}},
      {"short header", Bytes(good.begin(), good.begin() + 20)},
      {"truncated bits", truncated},
      {"compressed", Dib(true, 2, 1, 8, std::vector<std::uint32_t>(256, 0), {{0, 0}}, 0, 1)},
      {"zero width", Dib(true, 0, 1, 8, std::vector<std::uint32_t>(256, 0), {{0}})},
      {"odd depth", Dib(true, 2, 1, 7, {}, {{0, 0}})},
      {"too large", huge},
      {"index past the used colours", Dib(true, 2, 1, 1, {kWhite}, {{0xC0}}, 1)},
  };
  for (const Case& c : cases) EXPECT_FALSE(ReadPackedDib(c.bitmap)) << c.name;
}

TEST(AboutBox, ShowsTheProgramsPictureAndClosesOnARelease) {
  std::optional<CDibImage> picture = ReadPackedDib(AboutBitmapBytes());
  ASSERT_TRUE(picture);
  // The version line is painted over it at (240, 70): the picture reaches there.
  EXPECT_GT(picture->Width, CAboutBox::kVersionX + 100);
  EXPECT_GT(picture->Height, CAboutBox::kVersionY + 20);
  EXPECT_EQ(picture->Palette.size(), 256u);

  CAboutBox box;
  EXPECT_EQ(box.GetBitmap(), *picture);
  EXPECT_EQ(box.GetVersionText(), GetVersionString().GetText());
  CHeadlessDialog session(box);
  EXPECT_FALSE(box.IsEnded());
  box.OnLButtonUp();
  EXPECT_TRUE(box.IsEnded());
  EXPECT_EQ(box.GetResult(), IDOK);
}

namespace {

// A desktop whose only application is a recorder registered for the schemes.
struct SupportDesktop {
  CScopedUserDirs dirs;
  std::string log = dirs.Temp().Path() + "/args.txt";

  void RegisterRecorder(const char* schemes) {
    const std::string script = dirs.Temp().Path() + "/recorder.sh";
    WriteFileText(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log + "'\n");
    ::chmod(script.c_str(), 0755);
    WriteFileText(dirs.Dirs().DataHome + "/applications/recorder.desktop",
                  "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                      " %u\nMimeType=" + schemes + "\n");
  }

  std::string Recorded() {
    for (int i = 0; i < 500; ++i) {
      std::string text = ReadFileText(log);
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

}  // namespace

TEST(SupportBox, OpensTheBuildsAddressesWithTheDesktopsHandlers) {
  SupportDesktop desktop;
  desktop.RegisterRecorder("x-scheme-handler/https;x-scheme-handler/mailto;");
  CSupportDlg box;
  CHeadlessDialog session(box);
  EXPECT_EQ(session->GetText(IDC_SUPPORT_VERSION), GetVersionString().GetText());
  EXPECT_EQ(session->GetText(IDC_SUPPORT_WEB), GetSupportWebAddress());
  EXPECT_EQ(session->GetText(IDC_SUPPORT_MAIL), GetSupportMailAddress());
  EXPECT_EQ(session->GetCaption(), "Technical Support");

  ASSERT_TRUE(session->Click(IDC_SUPPORT_WEB));
  EXPECT_EQ(desktop.Recorded(), std::string(GetSupportWebAddress()) + "\n");
  ::unlink(desktop.log.c_str());
  ASSERT_TRUE(session->Click(IDC_SUPPORT_MAIL));
  EXPECT_EQ(desktop.Recorded(), std::string("mailto:") + GetSupportMailAddress() + "\n");
  EXPECT_TRUE(session->Messages().empty());
  EXPECT_FALSE(box.IsEnded());
}

TEST(SupportBox, SaysSoWhenNoBrowserOrMailProgramIsRegistered) {
  SupportDesktop desktop;
  CSupportDlg box;
  CHeadlessDialog session(box);
  ASSERT_TRUE(session->Click(IDC_SUPPORT_WEB));
  ASSERT_TRUE(session->Click(IDC_SUPPORT_MAIL));
  ASSERT_EQ(session->Messages().size(), 2u);
  EXPECT_EQ(
      session->Messages()[0].Text,
      std::string("Netcrane QIV cannot find your browser, or cannot open it at this time.  Try opening it "
                  "directly from the Start menu, and then enter this address--\n\n") +
          GetSupportWebAddress());
  EXPECT_EQ(session->Messages()[1].Text,
            std::string("Netcrane QIV cannot find your mail program, or cannot open it to send mail at this "
                        "time.  Try opening it directly from the Start menu, and then mail us at ") +
                GetSupportMailAddress() + ".");
  EXPECT_FALSE(box.IsEnded());
  ASSERT_TRUE(session->Click(IDOK));
  EXPECT_TRUE(box.IsEnded());
}
