/*
 * Plays the keyboard's part in the wizard's modal window, at most one page per call of Step. Walk
 * finds the active modal widget, reads the step number from its title and compares it with m_Stage
 * before running that page's method. The page method sends keys to the focused widget, checks what
 * the window then shows and moves m_Stage on. A fault sets m_Failed, and later calls send no more
 * keys. Widgets are looked up afresh in each call, so no pointer to a page outlives it.
 */
#include "gui/wizardwalk_testlib.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <vector>

namespace {

// In the order the buttons stand on the page, top to bottom, so that QuickChoice indexes both this
// table and the result of Radios.
const char* const kQuickCaptions[] = {"Just text", "Text and graphics", "Text, graphics, and sound",
                                      "Everything"};

std::string Str(const QString& s) { return s.toStdString(); }

// The keys go where the focus is, as a keyboard's do.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Without a focused widget the key goes to the modal window itself; with neither it is dropped,
  // and only the caller's check afterwards can tell.
  QWidget* target = QApplication::focusWidget();
  if (target == nullptr) target = QApplication::activeModalWidget();
  if (target != nullptr) QTest::keyClick(target, key, modifiers);
}

// A button's mnemonic presses it the way a click shown on the screen does:
// the click comes a moment later.
void Mnemonic(Qt::Key key) {
  Key(key, Qt::AltModifier);
  // The wait runs the event loop, which delivers the delayed click but may also fire the timer
  // that calls Step; m_Busy turns that nested call away.
  QTest::qWait(250);
}

void Type(const std::string& text) {
  if (QWidget* target = QApplication::focusWidget()) QTest::keyClicks(target, QString::fromStdString(text));
}

QWidget* CurrentPage(QWidget& sheet) {
  auto* stack = sheet.findChild<QStackedWidget*>();
  return stack != nullptr ? stack->currentWidget() : nullptr;
}

// The page's title line: its first label of text.
std::string Heading(QWidget& sheet) {
  if (QWidget* page = CurrentPage(sheet))
    for (QLabel* label : page->findChildren<QLabel*>())
      if (label->pixmap().isNull()) return Str(label->text());
  return {};
}

// The page's shown radio buttons, top to bottom.
std::vector<QRadioButton*> Radios(QWidget& sheet) {
  std::vector<QRadioButton*> shown;
  if (QWidget* page = CurrentPage(sheet))
    for (QRadioButton* r : page->findChildren<QRadioButton*>())
      if (r->isVisible()) shown.push_back(r);
  // Sorted by screen position, since y() alone is relative to each button's own parent. Page3
  // relies on this order to choose between Up and Down.
  std::sort(shown.begin(), shown.end(), [](QRadioButton* a, QRadioButton* b) {
    return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
  });
  return shown;
}

std::string Checked(QWidget& sheet) {
  for (QRadioButton* r : Radios(sheet))
    if (r->isChecked()) return Str(r->text());
  return {};
}

int StepOf(const QWidget& window) {
  const QString title = window.windowTitle();
  const QString prefix = QStringLiteral("New Project Wizard - Step ");
  if (!title.startsWith(prefix)) return 0;
  // Takes the one character after the prefix: "New Project Wizard - Step 3 of 4" gives 3. A
  // character that is no digit gives 0, the same as a foreign window.
  return title.mid(prefix.size(), 1).toInt();
}

}  // namespace

void CWizardWalker::Fault(const std::string& what) {
  // Only marks the walk as failed; the page method that called it may still send its remaining
  // keys. Walk stops at its next call.
  m_Failed = true;
  if (m_Walk.Say) m_Walk.Say("fault: " + what);
}

bool CWizardWalker::Step() {
  // A step waits for the window to answer, and the timer may come again meanwhile.
  if (m_Busy) return false;
  m_Busy = true;
  const bool done = Walk();
  m_Busy = false;
  return done;
}

bool CWizardWalker::Walk() {
  if (m_Stage == 0) m_Stage = 1;
  // After a fault this stays false unless the save dialog was answered, so a caller must ask
  // Failed() too or it would wait forever.
  if (m_Stage > 5 || m_Failed) return m_Stage > 5;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) return false;
  if (!modal->isActiveWindow()) {
    modal->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, and the keys
    // depend on it.
    QApplication::setActiveWindow(modal);
  }
  if (auto* files = qobject_cast<QFileDialog*>(modal)) {
    // The dialog is still answered after this fault, so Step can return true while Failed() is
    // true as well.
    if (m_Stage != 5) Fault("a file dialog before the wizard finished");
    return SaveDialog(*files);
  }
  const int step = StepOf(*modal);
  if (step == 0) return false;  // not the wizard (yet)
  if (step != m_Stage) {
    Fault("step " + std::to_string(step) + " shown where step " + std::to_string(m_Stage) + " was due");
    return false;
  }
  if (m_Walk.Say) m_Walk.Say("step: " + Str(modal->windowTitle()) + " | " + Heading(*modal));
  switch (step) {
    case 1:
      return Page1(*modal);
    case 2:
      return Page2(*modal);
    case 3:
      return Page3(*modal);
    default:
      return Page4(*modal);
  }
}

bool CWizardWalker::Page1(QWidget& sheet) {
  Mnemonic(Qt::Key_D);
  if (Checked(sheet) != "&Duplicate a website, including directory structure")
    Fault("Alt+D did not pick the second kind: " + Checked(sheet));
  Key(Qt::Key_Up);
  if (Checked(sheet) != "&Create a browsable copy of a website on my hard drive")
    Fault("the arrow did not go back to the first kind: " + Checked(sheet));
  Key(Qt::Key_Return);
  m_Stage = 2;
  return false;
}

bool CWizardWalker::Page2(QWidget& sheet) {
  auto* address = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (address == nullptr || !CurrentPage(sheet)->isAncestorOf(address)) {
    Fault("step 2 does not give the address field the focus");
    return false;
  }
  Type(m_Walk.Address);
  Key(Qt::Key_Tab);
  auto* depth = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // The selection matters because typing replaces it: "5" over a selected 3 leaves 5, while
  // without the selection both digits would stay.
  if (depth == nullptr || depth->text() != QStringLiteral("3") || !depth->hasSelectedText())
    Fault("Tab does not lead to the depth field with its preset 3 selected");
  Type(m_Walk.Depth);
  Key(Qt::Key_Return);
  m_Stage = 3;
  return false;
}

bool CWizardWalker::Page3(QWidget& sheet) {
  const std::vector<QRadioButton*> radios = Radios(sheet);
  if (radios.size() != 4 || Checked(sheet) != "Everything") {
    Fault("step 3 does not show the four quick choices with Everything chosen");
    return false;
  }
  // Tab round to the quick choice, then the arrows to the wanted one.
  for (int i = 0; i < 16 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++i) Key(Qt::Key_Tab);
  const std::string wanted = kQuickCaptions[std::clamp(m_Walk.QuickChoice, 0, 3)];
  // From "Everything" (index 3) to choice 1, Up is pressed at 3 and again at 2, then the caption
  // matches. The limit of four ends the loop if the arrows have no effect.
  for (int i = 0; i < 4 && Checked(sheet) != wanted; ++i) {
    auto at = std::find(radios.begin(), radios.end(), QApplication::focusWidget());
    if (at == radios.end()) break;
    const long index = at - radios.begin();
    Key(index > m_Walk.QuickChoice ? Qt::Key_Up : Qt::Key_Down);
  }
  if (Checked(sheet) != wanted) Fault("the arrows did not reach \"" + wanted + "\": " + Checked(sheet));
  Key(Qt::Key_Return);
  m_Stage = 4;
  return false;
}

bool CWizardWalker::Page4(QWidget& sheet) {
  // The first visit goes Back and returns with m_Stage still 4, so the next call lands here again
  // and takes the path to Finish.
  if (!m_WentBack) {
    m_WentBack = true;
    Mnemonic(Qt::Key_B);
    if (StepOf(sheet) != 3) {
      Fault("Alt+B on step 4 did not go back to step 3");
      return false;
    }
    Key(Qt::Key_Return);
    if (StepOf(sheet) != 4) Fault("Enter on step 3 after Back did not lead to step 4 again");
    return false;
  }
  Key(Qt::Key_Return);
  m_Stage = 5;
  return false;
}

bool CWizardWalker::SaveDialog(QWidget& dialog) {
  auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (name == nullptr) {
    Fault("the save dialog does not give its name field the focus");
    return false;
  }
  if (m_Walk.Say)
    m_Walk.Say("save dialog: " + Str(dialog.windowTitle()) + " | proposed " + Str(name->text()));
  // Selects the proposed name so that the typed path replaces it.
  Key(Qt::Key_A, Qt::ControlModifier);
  Type(m_Walk.SaveAs);
  Key(Qt::Key_Return);
  m_Stage = 6;
  return true;
}
