// The netcrane program with its window, driven from inside by Qt's test
// functions for the end-to-end tests: the program's own start-up and exit
// status, plus one scripted user named by the first argument.
//
//   window_driver close-during-run ARGS...  closes the window once the run
//       has saved a file: answers No to the question (prints "asked: TEXT"),
//       checks that the window and the run go on ("kept running"), then
//       closes again and answers Yes, and Yes (or OK) to any box after it.
//   window_driver open-file NAME ARGS...    selects the page tree's first
//       starting address and the file list's row NAME, opens it (Enter),
//       then closes; a box shown instead is said ("box: TEXT") and
//       answered No.
//   window_driver wizard ADDRESS PROJECT ARGS...  walks the New Project
//       Wizard (ARGS give -w) with the keyboard for a browsable copy of
//       ADDRESS (gui/wizardwalk_testlib.h), saves it as PROJECT, says
//       "saved" and closes the window, unless -s among ARGS closes it.
//   window_driver wizard-run ADDRESS PROJECT ARGS...  the same walk, then
//       Start from the toolbar: says the most Thread Bar slots busy at once,
//       how many sizes the file list had during the run and the report box
//       ("report: TEXT", answered OK), then what the views show ("tree:" and
//       "file:" lines) and closes, answering Yes to saving changes.
//   window_driver show-views ARGS...  (ARGS open a project) says what the
//       views show, as above, and closes.
//   window_driver cancel-wizard ARGS...  presses Escape in the wizard (ARGS
//       give -w) and closes the window, unless -s among ARGS closes it.
//   window_driver sheet-then-update THREADS ARGS...  changes the project's
//       properties in the sheet (the thread count; only the Text and PDF
//       file types), runs the project again and closes.
//   window_driver set-layout X Y W H SPLIT COLUMN WIDTH ARGS...  once the
//       window is on the screen: moves and resizes it to X,Y W x H, shows
//       the files in detail, drags the splitter to SPLIT pixels and column
//       COLUMN to WIDTH; says "set" once the screen has it, then closes.
//   window_driver report-layout ARGS...  once the window is on the screen
//       and keeps still: says "geometry X Y W H", "splitter N" and
//       "columns W0 W1 W2 W3 W4", then closes.
//   window_driver picture PATH ROWS ARGS...  during the run ARGS start:
//       sizes the window to 900 x 560 with the files in detail, waits until
//       the file list has ROWS rows and two slots of the Thread Bar are at
//       work, widens the columns to their texts, saves a picture of the window as PATH (PNG; says "picture"),
//       then closes it and answers Yes to the question.
//
// What the user saw goes to standard output, one line each.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/filelistmodel.h"
#include "gui/mainwindow.h"
#include "gui/windowprogram.h"
#include "gui/wizardwalk_testlib.h"
#include "resources/ids.h"

namespace {

CMainWindow* Window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<CMainWindow*>(w)) return window;
  return nullptr;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Answers the next message box with the button, saying its text. With
// andTheRest, every box after it is answered too: Yes where it has one, else
// its default button.
void AnswerNextBox(QMessageBox::StandardButton button, bool andTheRest = false) {
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [poll, button, andTheRest, answered = false]() mutable {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QAbstractButton* press = box->button(answered ? QMessageBox::Yes : button);
    if (!press && answered) press = static_cast<QAbstractButton*>(box->defaultButton());
    if (!press) return;
    if (!andTheRest) {
      poll->stop();
      poll->deleteLater();
    }
    Say("asked: " + box->text().toStdString());
    answered = true;
    press->click();
  });
  poll->start(20);
}

// From now on every message box is said ("box: TEXT") and given the answer
// (by default the safe one, No), else its default button.
void SayAndDismissBoxes(QMessageBox::StandardButton answer = QMessageBox::No) {
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    QAbstractButton* press = box->button(answer);
    if (!press) press = static_cast<QAbstractButton*>(box->defaultButton());
    if (!press) return;
    Say("box: " + box->text().toStdString());
    press->click();
  });
  poll->start(20);
}

// Calls the step every 50 ms until it returns true.
void Every50ms(std::function<bool()> step) {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (step()) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(50);
}

// The row of the file list whose name (first column) is the text; -1 when none.
int RowNamed(CMainWindow& window, const QString& name) {
  CFileListModel* model = window.FileListModel();
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->index(row, 0).data().toString() == name) return row;
  return -1;
}

void CloseDuringRun(const std::string& savedFile) {
  int phase = 0;
  Every50ms([phase, savedFile]() mutable {
    CMainWindow* window = Window();
    if (!window) return false;
    if (phase == 0) {
      // Busy: a file of the run is on disk and the Thread Bar shows a slot at work.
      FILE* f = std::fopen(savedFile.c_str(), "rb");
      if (!f) return false;
      std::fclose(f);
      phase = 1;
      AnswerNextBox(QMessageBox::No);
      window->close();
      Say(window->isVisible() ? "kept running" : "closed");
      return false;
    }
    AnswerNextBox(QMessageBox::Yes, true);
    window->close();
    return true;
  });
}

void OpenFile(const QString& name) {
  Every50ms([name] {
    CMainWindow* window = Window();
    if (!window) return false;
    window->UpdateCommandUi();
    const int row = RowNamed(*window, name);
    if (row < 0) {
      // The file list shows the starting address selected in the page tree.
      QTreeView* tree = window->PageTreeView();
      QModelIndex first = tree->model()->index(0, 0);
      if (tree->model()->rowCount(first) > 0) first = tree->model()->index(0, 0, first);
      if (first.isValid() && tree->currentIndex() != first) tree->setCurrentIndex(first);
      return false;
    }
    QTreeView* view = window->DetailView();
    view->setCurrentIndex(view->model()->index(row, 0));
    // A box instead of the application says why it was not started.
    SayAndDismissBoxes();
    window->RunCommand(ID_FILE_OPENFILE);
    Say("opened " + name.toStdString());
    QTimer::singleShot(500, window, [window] { window->close(); });
    return true;
  });
}

// Selects the page tree's first starting address, so the file list shows its files.
void SelectFirstStart(CMainWindow& window) {
  QTreeView* tree = window.PageTreeView();
  QModelIndex first = tree->model()->index(0, 0);
  if (tree->model()->rowCount(first) > 0) first = tree->model()->index(0, 0, first);
  if (first.isValid() && tree->currentIndex() != first) tree->setCurrentIndex(first);
}

void SayTree(QAbstractItemModel& model, const QModelIndex& parent, const std::string& indent) {
  if (model.canFetchMore(parent)) model.fetchMore(parent);
  for (int row = 0; row < model.rowCount(parent); ++row) {
    const QModelIndex item = model.index(row, 0, parent);
    Say("tree: " + indent + item.data().toString().toStdString());
    SayTree(model, item, indent + "  ");
  }
}

// What the views show, once the file list has stopped changing: "tree:"
// lines (nested by indent) and "file:" lines (the list's names in order).
void SayViewsWhenSettled(CMainWindow* window, std::function<void()> then) {
  Every50ms([window, then, last = -1, still = 0]() mutable {
    SelectFirstStart(*window);
    const int rows = window->FileListModel()->rowCount();
    still = rows == last && rows > 0 ? still + 1 : 0;
    last = rows;
    if (still < 6) return false;
    SayTree(*window->PageTreeView()->model(), QModelIndex(), "");
    CFileListModel* list = window->FileListModel();
    for (int row = 0; row < list->rowCount(); ++row)
      Say("file: " + list->index(row, 0).data().toString().toStdString());
    then();
    return true;
  });
}

// Starts the project from the toolbar and watches the run: the most Thread
// Bar slots busy at once and how many sizes the file list had while it ran;
// the report box is said and answered; then the views, and the window
// closes (the changes saved when asked).
void RunAndWatch(CMainWindow* window) {
  window->UpdateCommandUi();
  window->Action(ID_PROJECT_START)->trigger();
  Every50ms([window, busiest = 0, sizes = std::vector<int>()]() mutable {
    int busy = 0;
    for (int slot = 0; slot < kThreadSlots; ++slot)
      busy += window->SlotButton(slot)->property("jobImage").toInt() != 0 ? 1 : 0;
    busiest = std::max(busiest, busy);
    SelectFirstStart(*window);
    const int rows = window->FileListModel()->rowCount();
    if (busy > 0 && (sizes.empty() || sizes.back() != rows)) sizes.push_back(rows);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    Say("busy slots at most: " + std::to_string(busiest));
    Say("file list sizes while running: " + std::to_string(sizes.size()));
    Say("report: " + box->text().toStdString());
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
    SayViewsWhenSettled(window, [window] {
      AnswerNextBox(QMessageBox::Yes, true);
      window->close();
    });
    return true;
  });
}

void WalkWizard(const CWizardWalk& walk, const std::function<void(CMainWindow*)>& then) {
  auto walker = std::make_shared<CWizardWalker>(walk);
  Every50ms([walker, walk, then, walked = false]() mutable {
    CMainWindow* window = Window();
    if (!window) return false;
    if (walker->Failed()) {
      // What is left open is cancelled, so the program ends.
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        modal->reject();
        return false;
      }
      window->close();
      return true;
    }
    if (!walked) {
      walked = walker->Step();
      return false;
    }
    FILE* f = std::fopen(walk.SaveAs.c_str(), "rb");
    if (QApplication::activeModalWidget() != nullptr || !f) {
      if (f) std::fclose(f);
      return false;
    }
    std::fclose(f);
    Say("saved");
    then(window);
    return true;
  });
}

void CancelWizard(bool closeAfter) {
  Every50ms([closeAfter, cancelled = false]() mutable {
    CMainWindow* window = Window();
    QWidget* modal = QApplication::activeModalWidget();
    if (!window) return false;
    if (!cancelled) {
      if (!modal || !modal->windowTitle().startsWith(QStringLiteral("New Project Wizard"))) return false;
      QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
      cancelled = true;
      Say("cancelled");
      return false;
    }
    if (modal) return false;
    if (closeAfter) window->close();
    return true;
  });
}

// The control of the kind with the caption; a sheet without it ends the
// driver with status 70 ("missing: CAPTION").
template <class W>
W* Named(QWidget& in, const QString& caption) {
  for (W* w : in.findChildren<W*>())
    if (w->text() == caption) return w;
  Say("missing: " + caption.toStdString());
  std::exit(70);
}

// Project properties...: the thread count typed on Exploration, File
// Retrieval set to only the Text and PDF categories of its Add menu, OK
// ("sheet OK"); then Project > Start ("running"), and once the run is over
// the window closes. Every box is answered Yes, else its default button.
void SheetThenUpdate(const QString& threads) {
  SayAndDismissBoxes(QMessageBox::Yes);
  int step = 0;
  Every50ms([step, threads]() mutable {
    CMainWindow* window = Window();
    if (!window) return false;
    QWidget* modal = QApplication::activeModalWidget();
    auto* tabs = modal ? modal->findChild<QTabWidget*>() : nullptr;
    const UINT categories[] = {32778, 32855};  // Text, PDF
    if (step == 0) {
      // The sheet is modal: it opens from a timer of its own.
      QTimer::singleShot(0, window, [window] { window->Action(ID_PROJECT_PROPERTIES)->trigger(); });
      step = 1;
    } else if (step == 1 && tabs) {
      tabs->setCurrentIndex(3);  // Exploration
      QWidget* field = Named<QLabel>(*tabs->currentWidget(), "&Launch up to")->buddy();
      field->setFocus();
      qobject_cast<QLineEdit*>(field)->setText(threads);
      tabs->setCurrentIndex(1);  // File Retrieval
      Named<QRadioButton>(*tabs->currentWidget(),
                          "Retrieve &only files of the types and sizes (in kilobytes) listed below:")
          ->click();
      step = 2;
    } else if ((step == 2 || step == 3) && tabs) {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) {
        // The Add menu is modal too.
        QPushButton* add = Named<QPushButton>(*tabs->currentWidget(), "&Add...");
        QTimer::singleShot(0, add, [add] { add->click(); });
        return false;
      }
      for (QAction* a : menu->actions())
        if (a->data().toUInt() == categories[step - 2]) menu->setActiveAction(a);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(menu, &enter);
      ++step;
    } else if (step == 4 && tabs && !QApplication::activePopupWidget()) {
      if (tabs->currentWidget()->findChild<QTreeWidget*>()->topLevelItemCount() < 2) return false;
      modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      Say("sheet OK");
      step = 5;
    } else if (step == 5 && !modal) {
      window->RunCommand(ID_PROJECT_START);
      window->UpdateCommandUi();
      Say(window->Action(ID_PROJECT_STOP)->isEnabled() ? "running" : "not running");
      step = 6;
    } else if (step == 6 && !modal) {
      window->UpdateCommandUi();
      if (window->Action(ID_PROJECT_STOP)->isEnabled()) return false;
      window->close();
      return true;
    }
    return false;
  });
}

// TRUE once the window is mapped and drawn on the screen.
bool OnScreen(CMainWindow& window) {
  return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
}

struct CLayout {
  QRect Geometry;
  int Splitter = 0;
  int Column = 0;
  int Width = 0;
};

void SetLayout(const CLayout& wanted) {
  Every50ms([wanted, phase = 0, ticks = 0]() mutable {
    CMainWindow* window = Window();
    if (!window || !OnScreen(*window)) return false;
    ++ticks;
    if (phase == 0) {
      // A display without a window manager places the window where it asks.
      window->setGeometry(wanted.Geometry);
      phase = 1;
      return false;
    }
    if (phase == 1) {
      if (window->geometry() != wanted.Geometry) return false;
      window->RunCommand(ID_VIEW_DETAIL);
      window->Splitter()->setSizes({wanted.Splitter, wanted.Geometry.width() - wanted.Splitter});
      window->DetailView()->header()->resizeSection(wanted.Column, wanted.Width);
      phase = 2;
      ticks = 0;
      return false;
    }
    // The server has had a few rounds to answer; the layout still holds.
    if (ticks < 6) return false;
    if (window->geometry() != wanted.Geometry || window->Splitter()->sizes().value(0) != wanted.Splitter)
      return false;
    Say("set");
    window->close();
    return true;
  });
}

void ReportLayout() {
  Every50ms([last = QRect(), still = 0]() mutable {
    CMainWindow* window = Window();
    if (!window || !OnScreen(*window)) return false;
    const QRect now = window->geometry();
    still = now == last ? still + 1 : 0;
    last = now;
    if (still < 6) return false;
    Say("geometry " + std::to_string(now.x()) + " " + std::to_string(now.y()) + " " +
        std::to_string(now.width()) + " " + std::to_string(now.height()));
    Say("splitter " + std::to_string(window->Splitter()->sizes().value(0)));
    std::string columns = "columns";
    for (int c = 0; c < kFileListColumns; ++c)
      columns += " " + std::to_string(window->DetailView()->header()->sectionSize(c));
    Say(columns);
    window->close();
    return true;
  });
}

void TakePicture(const QString& path, int rows) {
  Every50ms([path, rows, phase = 0, ticks = 0]() mutable {
    CMainWindow* window = Window();
    if (!window || !OnScreen(*window)) return false;
    if (phase == 0) {
      window->setGeometry(60, 40, 900, 560);
      window->RunCommand(ID_VIEW_DETAIL);
      phase = 1;
      return false;
    }
    int busy = 0;
    for (int slot = 0; slot < kThreadSlots; ++slot)
      if (window->SlotButton(slot)->property("jobImage").toInt() != 0) ++busy;
    if (phase == 1) {
      if (window->FileListModel()->rowCount() < rows || busy < 2) return false;
      // Columns as wide as their texts, as a user would drag them.
      for (int c = 0; c + 1 < kFileListColumns; ++c) window->DetailView()->resizeColumnToContents(c);
      // The texts and the Thread Bar are drawn a moment after they change.
      phase = 2;
      ticks = 0;
      return false;
    }
    if (++ticks < 8) return false;
    if (!window->grab().save(path, "PNG")) {
      Say("no picture");
      return true;
    }
    Say("picture");
    AnswerNextBox(QMessageBox::Yes, true);
    window->close();
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  const std::string script = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  std::function<void()> drive;
  if (script == "close-during-run" && !args.empty()) {
    const std::string saved = args.front();
    args.erase(args.begin());
    drive = [saved] { CloseDuringRun(saved); };
  } else if (script == "open-file" && !args.empty()) {
    const QString name = QString::fromStdString(args.front());
    args.erase(args.begin());
    drive = [name] { OpenFile(name); };
  } else if ((script == "wizard" || script == "wizard-run") && args.size() >= 2) {
    CWizardWalk walk;
    walk.Address = args[0];
    walk.SaveAs = args[1];
    walk.Say = Say;
    args.erase(args.begin(), args.begin() + 2);
    const bool closeAfter = std::find(args.begin(), args.end(), "-s") == args.end();
    drive = [walk, closeAfter, run = script == "wizard-run"] {
      WalkWizard(walk, [closeAfter, run](CMainWindow* window) {
        if (run)
          RunAndWatch(window);
        else if (closeAfter)
          window->close();
      });
    };
  } else if (script == "show-views") {
    drive = [] {
      Every50ms([] {
        CMainWindow* window = Window();
        if (!window) return false;
        SayViewsWhenSettled(window, [window] { window->close(); });
        return true;
      });
    };
  } else if (script == "cancel-wizard") {
    const bool closeAfter = std::find(args.begin(), args.end(), "-s") == args.end();
    drive = [closeAfter] { CancelWizard(closeAfter); };
  } else if (script == "sheet-then-update" && !args.empty()) {
    const QString threads = QString::fromStdString(args.front());
    args.erase(args.begin());
    drive = [threads] { SheetThenUpdate(threads); };
  } else if (script == "set-layout" && args.size() >= 7) {
    CLayout wanted;
    int n[7];
    for (int i = 0; i < 7; ++i) n[i] = std::atoi(args[static_cast<std::size_t>(i)].c_str());
    wanted.Geometry = QRect(n[0], n[1], n[2], n[3]);
    wanted.Splitter = n[4];
    wanted.Column = n[5];
    wanted.Width = n[6];
    args.erase(args.begin(), args.begin() + 7);
    drive = [wanted] { SetLayout(wanted); };
  } else if (script == "picture" && args.size() >= 2) {
    const QString path = QString::fromStdString(args[0]);
    const int rows = std::atoi(args[1].c_str());
    args.erase(args.begin(), args.begin() + 2);
    drive = [path, rows] { TakePicture(path, rows); };
  } else if (script == "report-layout") {
    drive = [] { ReportLayout(); };
  } else {
    return 64;
  }
  return RunWithWindow(argc, argv, args, drive);
}
