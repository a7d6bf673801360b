// The New Project Wizard drawn in a window (offscreen): every step of the
// kinds that show different controls, each left as a picture under
// build/<config>/screenshots/ and checked for captions that do not fit and
// controls that overlap; the title line in its bold font and the picture
// beside every step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <cstring>
#include <string>

#include "dialogs/startaddressdlg.h"
#include "dialogs/wizard.h"
#include "gui/layoutcheck_testlib.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/screenshots_testlib.h"

namespace {

class CCountingProject : public CWizardProject {
 public:
  CProjectProperties Props;
  int Added = 0;
  CProjectProperties& Properties() override { return Props; }
  LONG AddStartingAddress(CStartAddressDlg&) override { return Added++; }
};

QDialog* Modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

QWidget* Page(QDialog& d) { return d.findChild<QStackedWidget*>()->currentWidget(); }

QPushButton* Button(QDialog& d, const QString& text) {
  for (QPushButton* b : d.findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

template <class W>
W* Shown(QWidget& page) {
  for (W* w : page.findChildren<W*>())
    if (w->isVisible()) return w;
  return nullptr;
}

// The page's title line (its first label) and the picture beside it.
void ExpectTitleAndPicture(QDialog& d, const char* step) {
  QWidget* page = Page(d);
  QLabel* title = nullptr;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (title == nullptr && label->pixmap().isNull()) title = label;
  ASSERT_NE(title, nullptr) << step;
  EXPECT_TRUE(title->font().bold()) << step;
  EXPECT_GT(title->font().pointSizeF(), d.font().pointSizeF() - 0.5) << step;
  bool picture = false;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->isVisible() && !label->pixmap().isNull() && label->width() >= 60 && label->height() >= 120)
      picture = label->geometry().right() < title->mapTo(page, QPoint()).x();
  EXPECT_TRUE(picture) << step << ": no picture on the left of the step";
}

// Shows and checks the step, and leaves its picture.
void Look(QDialog& d, int kind, int step) {
  const std::string name = "wizard-kind" + std::to_string(kind) + "-step" + std::to_string(step);
  SaveScreenshot(d, QString::fromStdString(name));
  EXPECT_EQ(d.windowTitle().toStdString(), "New Project Wizard - Step " + std::to_string(step) + " of 4");
  ExpectTitleAndPicture(d, name.c_str());
  for (const std::string& fault : LayoutFaults(d)) ADD_FAILURE() << name << ": " << fault;
}

// Walks the kind from step 1 to step 4 with the mouse, looking at each step.
void Walk(QDialog& d, int kind) {
  const QString next = QStringLiteral("&Next >");
  Look(d, kind, 1);
  std::vector<QRadioButton*> kinds;
  for (QRadioButton* r : Page(d)->findChildren<QRadioButton*>()) kinds.push_back(r);
  ASSERT_EQ(kinds.size(), 6u);
  kinds[static_cast<std::size_t>(kind)]->click();
  Button(d, next)->click();

  Look(d, kind, 2);
  if (kind == kWizKnownFiles) {
    Shown<QPlainTextEdit>(*Page(d))->setPlainText(
        QStringLiteral("http://127.0.0.1:9/a.zip\nhttp://127.0.0.1:9/b.zip"));
  } else {
    Shown<QLineEdit>(*Page(d))->setText(QStringLiteral("http://127.0.0.1:9/docs/"));
  }
  Button(d, next)->click();

  if (kind != kWizKnownFiles) {
    Look(d, kind, 3);
    if (kind == kWizKeywords) Shown<QLineEdit>(*Page(d))->setText(QStringLiteral("offline; mirror"));
    Button(d, next)->click();
  }
  Look(d, kind, 4);
  Button(d, QStringLiteral("Finish"))->click();
}

// Each kind whose steps show other controls: the browsable copy (quick
// choices), the file search (the category list), exploring (the note), the
// known files (the address list) and the keywords (their field).
TEST(WizardQt, EveryStepIsDrawnWholeWithItsTitleAndPicture) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  for (int kind : {kWizBrowsableCopy, kWizFileSearch, kWizExplore, kWizKnownFiles, kWizKeywords}) {
    SCOPED_TRACE(kind);
    CCountingProject project;
    CWizSheet sheet(project);
    sheet.m_Page2.m_nDepth = 3;
    // The file search's list shows one category, as after Add.
    std::strcpy(sheet.m_Page3.m_FileTypes[0], "Graphics\t*.jpg;*.jpeg;*.jpe;*.gif;*.xbm;*.png;*.bmp");
    sheet.m_Page3.m_nFileTypeCount = 1;
    QTimer::singleShot(0, [&] {
      QDialog* d = Modal();
      ASSERT_NE(d, nullptr);
      Walk(*d, kind);
      if (QDialog* left = Modal(); left != nullptr && left == d) left->reject();
    });
    EXPECT_EQ(CQtDialogRunner().RunSheet(sheet), ID_WIZFINISH);
    EXPECT_EQ(project.Added, kind == kWizKnownFiles ? 2 : 1);
  }
}

// The check itself: a caption squeezed into too little room and two
// controls on one spot are found; a laid-out row is not.
TEST(LayoutCheck, FindsCutCaptionsAndOverlaps) {
  QWidget window;
  auto* cut = new QLabel(QStringLiteral("A caption far longer than its room"), &window);
  cut->setGeometry(0, 0, 40, 20);
  auto* a = new QPushButton(QStringLiteral("One"), &window);
  auto* b = new QPushButton(QStringLiteral("Two"), &window);
  a->setGeometry(0, 40, 120, 30);
  b->setGeometry(60, 50, 120, 30);
  window.resize(300, 200);
  window.show();
  const std::vector<std::string> faults = LayoutFaults(window);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_NE(faults[0].find("is cut off"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("overlaps"), std::string::npos) << faults[1];
  b->move(0, 80);
  cut->resize(cut->sizeHint());
  EXPECT_TRUE(LayoutFaults(window).empty());
}

}  // namespace
