// Property sheets and wizards rendered in a window: the pages' logic is the
// headless one; the window adds tabs or Back/Next/Finish.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "dialogs/propertysheet.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/screenshots_testlib.h"

namespace {

constexpr int kValue = 100;

// Builds the template at the first call for an id and returns the same one afterwards, ignoring a
// later caption; the tests therefore give each page its own id. References stay valid as pages are
// added, because a map does not move its elements.
const CDialogTemplate& PageTemplate(unsigned int id, const char* caption) {
  using K = ControlKind;
  static std::map<unsigned int, CDialogTemplate> pages;
  auto [it, fresh] = pages.try_emplace(id);
  if (fresh) {
    it->second = CDialogTemplate{.Id = id,
                                 .Caption = caption,
                                 .Width = 200,
                                 .Height = 80,
                                 .Sections = {{.GroupCaption = "Limits",
                                               .Rows = {{.Controls = {{0, K::Label, "&Threads:"},
                                                                      {kValue, K::DigitsEdit, "", 0, 0, 30},
                                                                      {0, K::Label, "at most 10"}}}}}}};
  }
  return it->second;
}

// A page with one number, accepted from 1 to 10. The value passes between field and member in
// DoDataExchange, so a number out of range is refused when the page is left or confirmed.
class CValuePage : public CPropertyPage {
 public:
  CValuePage(unsigned int id, const char* caption, DWORD buttons)
      : CPropertyPage(PageTemplate(id, caption)), m_Buttons(buttons) {}
  DWORD m_nValue = 1;
  DWORD m_Buttons;
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, kValue, m_nValue);
    DDV_MinMaxDWord(pDX, m_nValue, 1, 10);
  }
  BOOL OnSetActive() override {
    // The buttons belong to a wizard; in a tabbed sheet m_Buttons is not looked at.
    if (GetSheet()->IsWizard()) GetSheet()->SetWizardButtons(m_Buttons);
    return TRUE;
  }
};

QDialog* Modal() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

// Finds a visible button by its exact text, '&' included. A hidden one counts as missing, which
// the wizard test uses to check that Finish is not offered yet.
QPushButton* Button(QDialog* d, const QString& text) {
  for (QPushButton* b : d->findChildren<QPushButton*>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

TEST(QtSheet, TabsKeepARefusingPageAndOkConfirmsTheShownPages) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CValuePage a(9401, "Exploration", 0), b(9402, "Netiquette", 0);
  CPropertySheet sheet("Project Properties");
  sheet.AddPage(&a);
  sheet.AddPage(&b);
  // Queued before RunSheet, which blocks until the sheet closes; the steps run inside its pump.
  QTimer::singleShot(0, [&] {
    QDialog* d = Modal();
    ASSERT_NE(d, nullptr);
    auto* tabs = d->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Netiquette"));
    auto* edit = tabs->widget(0)->findChild<QLineEdit*>();
    edit->setText(QStringLiteral("12"));
    // Changing the tab opens the range prompt and waits in it, so the Escape that answers it must
    // be queued first.
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    tabs->setCurrentIndex(1);  // refused, with the range prompt
    EXPECT_EQ(tabs->currentIndex(), 0);
    edit->setText(QStringLiteral("7"));
    tabs->setCurrentIndex(1);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    SaveScreenshot(*d, QStringLiteral("property-sheet"));
    QPushButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ASSERT_NE(ok, nullptr);
    ok->click();
  });
  EXPECT_EQ(CQtDialogRunner().RunSheet(sheet), IDOK);
  EXPECT_EQ(a.m_nValue, 7u);
  // The second page was shown but not edited, so OK stores its initial 1 again.
  EXPECT_EQ(b.m_nValue, 1u);
}

TEST(QtSheet, WizardButtonsFollowThePages) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  // Step 1 allows Next alone and step 2 Back and Finish, so the checks below can tell whose
  // buttons are in force.
  CValuePage one(9501, "New Project Wizard - Step 1 of 2", PSWIZB_NEXT);
  CValuePage two(9502, "New Project Wizard - Step 2 of 2", PSWIZB_BACK | PSWIZB_FINISH);
  CPropertySheet wizard("Wizard");
  wizard.SetWizardMode();
  wizard.AddPage(&one);
  wizard.AddPage(&two);
  QTimer::singleShot(0, [&] {
    QDialog* d = Modal();
    ASSERT_NE(d, nullptr);
    QPushButton* back = Button(d, QStringLiteral("< &Back"));
    QPushButton* next = Button(d, QStringLiteral("&Next >"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(Button(d, QStringLiteral("Finish")), nullptr);
    next->click();
    // The title is the page's caption, not the "Wizard" given to the sheet.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("New Project Wizard - Step 2 of 2"));
    EXPECT_TRUE(back->isEnabled());
    SaveScreenshot(*d, QStringLiteral("wizard-step-2"));
    Button(d, QStringLiteral("Finish"))->click();
  });
  EXPECT_EQ(CQtDialogRunner().RunSheet(wizard), ID_WIZFINISH);
}

}  // namespace
