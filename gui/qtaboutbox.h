// The About box in the window: the program's picture painted at the top-left
// corner in its own size, the version line over it in white, no caption; a
// release of the left mouse button closes it.
#pragma once

#include <QDialog>
#include <QImage>
#include <memory>

class CAboutBox;
class CQtControls;

class CQtAboutWindow : public QDialog {
 public:
  CQtAboutWindow(CAboutBox& box, QWidget* parent);
  ~CQtAboutWindow() override;
  CQtControls* Controls() { return m_Controls.get(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CAboutBox& m_Box;
  QImage m_Picture;
  std::unique_ptr<CQtControls> m_Controls;
};

// Runs the box modally over its owner: IDOK.
int RunAboutBox(CAboutBox& box);
