/*
 * Checks the visible controls of a laid-out window by geometry. LayoutFaults first gathers the
 * controls and compares the room each caption needs with what it has, then tests each control
 * against the window's edges and against the controls after it. The window must already be shown,
 * since hidden widgets are skipped.
 */
#include "gui/layoutcheck_testlib.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace {

bool IsControl(QWidget* w) {
  return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
         qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
         qobject_cast<QComboBox*>(w);
}

std::string Name(QWidget* w) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
  // A control without a caption is named by its class, such as "QLineEdit".
  if (text.isEmpty()) text = QString::fromLatin1(w->metaObject()->className());
  return "\"" + text.left(40).toStdString() + "\"";
}

}  // namespace

std::vector<std::string> LayoutFaults(QWidget& window) {
  std::vector<std::string> faults;
  std::vector<QWidget*> controls;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || !IsControl(w)) continue;
    // The parts of a control (a combo box's field, a list's header) are its own.
    bool part = false;
    // Looks at each ancestor below the window, as a part may sit several plain widgets deep inside
    // its control.
    for (QWidget* p = w->parentWidget(); p != nullptr && p != &window; p = p->parentWidget())
      part = part || IsControl(p);
    if (part) continue;
    controls.push_back(w);
    const QSize hint = w->sizeHint();
    // Labels that show a picture have no caption to measure. One pixel of slack is allowed in each
    // size test.
    if (auto* label = qobject_cast<QLabel*>(w); label != nullptr && label->pixmap().isNull()) {
      if (label->wordWrap()) {
        if (label->heightForWidth(label->width()) > label->height() + 1)
          faults.push_back(Name(w) + " wraps to more lines than it has room for");
      } else if (hint.width() > w->width() + 1) {
        faults.push_back(Name(w) + " is cut off");
      }
    } else if (qobject_cast<QAbstractButton*>(w) != nullptr && hint.width() > w->width() + 1) {
      faults.push_back(Name(w) + " is cut off");
    }
  }
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const QRect a(controls[i]->mapTo(&window, QPoint()), controls[i]->size());
    if (!window.rect().contains(a)) faults.push_back(Name(controls[i]) + " runs outside the window");
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QRect b(controls[j]->mapTo(&window, QPoint()), controls[j]->size());
      // Both rectangles shrink by a pixel on each side, so controls that share up to two pixels
      // pass: one over columns 0 to 99 and one from 98 become 1 to 98 and from 99. Starting at 97
      // they overlap.
      if (a.adjusted(1, 1, -1, -1).intersects(b.adjusted(1, 1, -1, -1)))
        faults.push_back(Name(controls[i]) + " overlaps " + Name(controls[j]));
    }
  }
  return faults;
}
