// The Starting Address Properties dialog rendered from its template, played
// through the widgets as a user would (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "dialogs/startaddressdlg.h"
#include "gui/qtcontrols.h"
#include "gui/qtloop.h"
#include "gui/qtmodal.h"
#include "gui/qttext.h"
#include "gui/screenshots_testlib.h"

namespace {

// A missing control, or one of another class, records a failure with its id and comes back as
// null; the test itself is not stopped here.
template <class W>
W* Get(CQtDialog& window, int id) {
  auto* w = qobject_cast<W*>(window.Controls().Widget(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// Casts the control to each class that has a text in turn; a missing control or one of another
// kind gives an empty string.
std::string Shown(CQtDialog& window, int id) {
  QWidget* w = window.Controls().Widget(id);
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return FromQt(b->text());
  if (auto* l = qobject_cast<QLabel*>(w)) return FromQt(l->text());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return FromQt(e->text());
  return {};
}

// Opens the dialog as the runner does, without its modal pump.
struct COpened {
  // The controls are attached before RunInitDialog, so the logic has them when it initialises. The
  // logic is held by reference and must outlive this object, which is why each test declares it
  // first.
  explicit COpened(CStartAddressDlg& d) : Logic(d), Window(d, nullptr) {
    d.Attach(&Window.Controls());
    d.RunInitDialog();
    Window.show();
    QApplication::processEvents();
  }
  // The body runs before the members are destroyed, so the logic lets go of the controls while
  // Window still exists.
  ~COpened() { Logic.Attach(nullptr); }
  CStartAddressDlg& Logic;
  CQtDialog Window;
};

TEST(StartAddressQt, TypingChangesTheCaptionsAndOkHandsBackTheAddress) {
  CStartAddressDlg d;
  // Set before the dialog opens; the drive case below leaves it alone and gets a read-only
  // address.
  d.m_bAddressEditable = 1;
  COpened open(d);
  CQtDialog& w = open.Window;
  auto* address = Get<QLineEdit>(w, IDC_START_URL);
  EXPECT_FALSE(address->isReadOnly());
  EXPECT_FALSE(Get<QPushButton>(w, IDOK)->isEnabled());  // no server yet
  address->setFocus();
  QTest::keyClicks(address, "www.example.test/docs/a&b/");
  // A single & in a Qt caption marks a mnemonic, so the directory /docs/a&b/ must appear as a&&b
  // to be drawn with one &.
  EXPECT_EQ(Shown(w, IDC_START_BOUNDARY0), "but only URLs in the /docs/a&&b/ subdirectory");
  EXPECT_EQ(Shown(w, IDC_START_BOUNDARY1), "but only URLs on www.example.test");
  EXPECT_EQ(Shown(w, IDC_START_EXTERNAL_LABEL), "links away from any page not on www.example.test");
  EXPECT_EQ(Shown(w, IDC_START_DEPTH_LABEL), "links away from this URL on www.example.test,");
  EXPECT_TRUE(Get<QPushButton>(w, IDOK)->isEnabled());
  SaveScreenshot(w, QStringLiteral("start-address-http"));

  Get<QRadioButton>(w, IDC_START_BOUNDARY3)->click();
  auto* external = Get<QLineEdit>(w, IDC_START_EXTERNAL_DEPTH);
  EXPECT_TRUE(external->isEnabled());
  external->setFocus();
  // With the old text selected, the first key replaces it, so the result is exactly "2" whatever
  // stood there.
  external->selectAll();
  QTest::keyClicks(external, "2x");  // the field takes digits only
  EXPECT_EQ(external->text(), QStringLiteral("2"));

  QTest::mouseClick(Get<QPushButton>(w, IDOK), Qt::LeftButton);
  EXPECT_EQ(d.GetResult(), IDOK);
  EXPECT_FALSE(w.isVisible());
  EXPECT_STREQ(d.m_strAddress.GetText(), "http://www.example.test/docs/a&b/");
  EXPECT_EQ(d.m_nBoundary, 3);
  EXPECT_EQ(d.m_nExternalDepth, 2);
}

TEST(StartAddressQt, LocalDriveAndRefusedSchemePictures) {
  {
    // The inner scope closes this dialog before the next one opens.
    CStartAddressDlg d;
    d.m_strAddress = "c:\\site\\docs\\index.htm";
    d.m_strTitle = "Local copy";
    COpened open(d);
    EXPECT_TRUE(Get<QLineEdit>(open.Window, IDC_START_URL)->isReadOnly());
    EXPECT_EQ(Shown(open.Window, IDC_START_BOUNDARY1), "but only URLs on drive c:");
    EXPECT_EQ(Shown(open.Window, IDC_START_BOUNDARY0), "but only URLs in the \\site\\docs\\ subdirectory");
    SaveScreenshot(open.Window, QStringLiteral("start-address-drive"));
  }
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  COpened open(d);
  auto* address = Get<QLineEdit>(open.Window, IDC_START_URL);
  // The refusal is a message box over the dialog: picture it, then close it.
  bool seen = false;
  // Queued before setText, because the message box runs its own event loop and setText does not
  // return until the box is closed. The timer fires inside that loop, while the captured locals
  // are still alive.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    // Without a box, seen stays false and the check after setText fails.
    if (box == nullptr) return;
    // qt_msgbox_label is the object name Qt gives the text label of a QMessageBox.
    seen = FromQt(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text()) == kProtocolRefusedText;
    SaveScreenshot(*box, QStringLiteral("start-address-refused-message"));
    QTest::keyClick(box, Qt::Key_Escape);
  });
  address->setText(QStringLiteral("gopher://gopher.test/1/"));
  EXPECT_TRUE(seen);
  EXPECT_TRUE(address->text().isEmpty());
  EXPECT_FALSE(Get<QPushButton>(open.Window, IDOK)->isEnabled());
  SaveScreenshot(open.Window, QStringLiteral("start-address-refused"));
}

TEST(StartAddressQt, RendererKeepsTheTemplatesPromises) {
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  COpened open(d);
  CQtDialog& w = open.Window;
  // The size in dialog units is the least the dialog takes.
  CDialogUnits u = DialogUnitsOf(w.font());
  // The template's 306 by 267 dialog units are turned into pixels with the window's own font, so
  // the check holds for whatever font the platform picks.
  EXPECT_GE(w.width(), u.X(306));
  EXPECT_GE(w.height(), u.Y(267));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Starting Address Properties"));
  EXPECT_EQ(Get<QLineEdit>(w, IDC_PASSWORD)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Get<QLineEdit>(w, IDC_START_TITLE)->maxLength(), 128);
  EXPECT_EQ(Get<QLineEdit>(w, IDC_ACCOUNT)->maxLength(), 30);
  // Mnemonics reach their fields.
  QList<QLabel*> labels = w.findChildren<QLabel*>();
  int buddies = 0;
  for (QLabel* label : labels) {
    const std::pair<const char*, int> expected[] = {
        {"&URL:", IDC_START_URL}, {"Pass&word:", IDC_PASSWORD}, {"&Explore up to", IDC_START_DEPTH}};
    for (const auto& [caption, id] : expected) {
      if (label->text() == QString::fromUtf8(caption)) {
        // The buddy is the widget that takes the focus when the label's mnemonic is pressed.
        EXPECT_EQ(label->buddy(), w.Controls().Widget(id)) << caption;
      }
    }
    if (label->buddy() != nullptr) ++buddies;
  }
  // The three captions listed above and two more labels.
  EXPECT_EQ(buddies, 5);
  // Tab goes from the title to the depth, as the template orders it.
  Get<QLineEdit>(w, IDC_START_TITLE)->setFocus();
  // The key goes to whichever widget holds the focus, as a real key press would.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), w.Controls().Widget(IDC_START_DEPTH));
  // Escape is Cancel.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_EQ(d.GetResult(), IDCANCEL);
}

// The runner's way: a modal nested pump that ends with the logic's result.
TEST(StartAddressQt, RunnerShowsTheDialogModallyAndReturnsItsResult) {
  CMessageLoop loop(std::make_unique<CQtLoopDriver>());
  CQtDialogRunner runner;
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  // Queued first, since RunStartAddressDialog blocks until the dialog ends; the nested pump then
  // runs this while the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    auto edits = window->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.isEmpty());
    // The runner keeps its window to itself, so the address field is found as the first line edit
    // among the children rather than by control id.
    QTest::keyClicks(edits.front(), "ftp://files.test/pub/");
    QTest::keyClick(edits.front(), Qt::Key_Return);  // Enter presses OK
  });
  EXPECT_EQ(runner.RunStartAddressDialog(d), IDOK);
  EXPECT_STREQ(d.m_strAddress.GetText(), "ftp://files.test/pub/");
  EXPECT_FALSE(d.IsWindowOpen());
}

}  // namespace
