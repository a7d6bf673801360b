// The About box and the Technical Support box drawn in the window (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialogs/aboutbox.h"
#include "gui/qtaboutbox.h"
#include "gui/qtcontrols.h"
#include "gui/qttext.h"
#include "gui/screenshots_testlib.h"
#include "resources/support.h"
#include "tests/support/tempdir.h"

TEST(AboutBoxQt, PaintsThePictureWithTheVersionAndAReleaseClosesIt) {
  CAboutBox box;
  ASSERT_GT(box.GetBitmap().Width, 0);
  int result = -1;
  QWidget* seen = nullptr;
  QImage shot;
  QTimer::singleShot(0, [&] {
    seen = QApplication::activeModalWidget();
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->size(), QSize(box.GetBitmap().Width, box.GetBitmap().Height));
    EXPECT_TRUE(seen->windowFlags() & Qt::FramelessWindowHint);
    shot = seen->grab().toImage();
    SaveScreenshot(*seen, QStringLiteral("about-box"));
    // A pixel of the picture away from the version line is the bitmap's own.
    const std::uint32_t corner = box.GetBitmap().Pixels[0];
    EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, corner);
    QTest::mouseClick(seen, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  });
  result = RunAboutBox(box);
  EXPECT_EQ(result, IDOK);
  ASSERT_FALSE(shot.isNull());
  // The version line is white, to the right of and below (240, 70).
  bool white = false;
  for (int y = CAboutBox::kVersionY; y < CAboutBox::kVersionY + 20 && !white; ++y)
    for (int x = CAboutBox::kVersionX; x < CAboutBox::kVersionX + 100 && !white; ++x)
      white = (shot.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_TRUE(white) << "no white version text at (240, 70)";
}

TEST(SupportBoxQt, ShowsTheVersionAndTheAddressesAsButtons) {
  CScopedUserDirs dirs;  // a desktop with no browser and no mail program
  CSupportDlg box;
  CQtDialog window(box, nullptr);
  box.Attach(&window.Controls());
  box.RunInitDialog();
  window.show();
  QApplication::processEvents();
  auto* web = qobject_cast<QPushButton*>(window.Controls().Widget(IDC_SUPPORT_WEB));
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(FromQt(web->text()), GetSupportWebAddress());
  SaveScreenshot(window, QStringLiteral("support-box"));
  // No browser: the message box says so and the support box stays open.
  QTimer::singleShot(0, [] {
    QWidget* message = QApplication::activeModalWidget();
    ASSERT_NE(message, nullptr);
    QTest::keyClick(message, Qt::Key_Return);
  });
  QTest::mouseClick(web, Qt::LeftButton);
  EXPECT_FALSE(box.IsEnded());
  EXPECT_TRUE(window.isVisible());
  box.Attach(nullptr);
}
