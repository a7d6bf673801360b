#include "gui/qtaboutbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "dialogs/aboutbox.h"
#include "gui/qtcontrols.h"
#include "gui/qtmodal.h"
#include "gui/qttext.h"

CQtAboutWindow::CQtAboutWindow(CAboutBox& box, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_Box(box) {
  const CDibImage& bitmap = box.GetBitmap();
  if (bitmap.Width > 0) {
    // The colours are already resolved through the bitmap's palette; a
    // true-colour screen needs no palette of its own.
    m_Picture = QImage(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                       bitmap.Width * 4, QImage::Format_RGB32)
                    .copy();
  }
  // The box holds no controls; these only carry the logic's EndDialog.
  auto* holder = new QWidget(this);
  holder->hide();
  m_Controls = std::make_unique<CQtControls>(box.GetTemplate(), &box, holder, this, false);
  // The box is its picture; without one it keeps the template's size.
  if (!m_Picture.isNull()) {
    setFixedSize(m_Picture.size());
  } else {
    CDialogUnits units = DialogUnitsOf(font());
    setFixedSize(units.X(box.GetTemplate().Width), units.Y(box.GetTemplate().Height));
  }
}

CQtAboutWindow::~CQtAboutWindow() = default;

void CQtAboutWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_Picture.isNull())
    painter.fillRect(rect(), palette().window());
  else
    painter.drawImage(0, 0, m_Picture);
  painter.setPen(QColor(QRgb(CAboutBox::kVersionColour)));
  painter.setFont(font());
  // The position is the text's top-left corner, as the line is placed.
  painter.drawText(QPoint(CAboutBox::kVersionX, CAboutBox::kVersionY + painter.fontMetrics().ascent()),
                   ToQt(m_Box.GetVersionText()));
}

void CQtAboutWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_Box.OnLButtonUp();
  QDialog::mouseReleaseEvent(event);
}

int RunAboutBox(CAboutBox& box) {
  QWidget* owner = DialogOwner();
  CQtAboutWindow window(box, owner);
  box.Attach(window.Controls());
  box.RunInitDialog();
  // Centred over the main window, else over the screen.
  const QRect over = owner != nullptr ? owner->window()->frameGeometry()
                                      : (window.screen() ? window.screen()->availableGeometry() : QRect());
  if (over.isValid()) window.move(over.center() - QPoint(window.width() / 2, window.height() / 2));
  int result = box.IsEnded() ? box.GetResult() : RunModal(window);
  box.Attach(nullptr);
  return result;
}
