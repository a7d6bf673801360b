/*
 * Turns a dialog template into live Qt widgets and lets dialog logic work on them by control id.
 * Building walks the template's sections and rows, creates a widget for each control and records
 * those with an id in a map; the access methods look up that map, and widget signals travel back
 * to the logic as notifications. The dialog runner builds a window, attaches its controls to the
 * logic, runs the logic's initialisation and only then enters the modal loop, which is skipped if
 * the logic has already ended. Property sheets work the same way with one set of controls for each
 * page, built when the sheet asks for it.
 */
#include "gui/qtcontrols.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "dialogs/aboutbox.h"
#include "gui/icons.h"
#include "gui/qtaboutbox.h"
#include "gui/qtmodal.h"
#include "gui/qtpresenter.h"
#include "gui/qttext.h"
#include "platform/ui/window.h"
#include "resources/menus.h"

namespace {

// A QPointer turns null by itself when the widget is destroyed, so the functions below need no
// call to unset it.
QPointer<QWidget> g_MainWidget;

// Decides which controls can be a label's field and which enter the tab order; the kinds ruled out
// here only display something.
bool IsFocusable(ControlKind kind) {
  return kind != ControlKind::Label && kind != ControlKind::GroupBox && kind != ControlKind::Progress &&
         kind != ControlKind::Icon;
}

// Reports the Delete key of a list view.
class CDeleteKeyFilter : public QObject {
 public:
  CDeleteKeyFilter(QObject* parent, std::function<void()> onDelete)
      : QObject(parent), m_OnDelete(std::move(onDelete)) {}
  // The key is consumed here, so the list itself does not see Delete; every other event passes
  // through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      m_OnDelete();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> m_OnDelete;
};

// A click on a wrapping check box's caption is a click on its box.
class CClickForwarder : public QObject {
 public:
  CClickForwarder(QObject* parent, QAbstractButton* button) : QObject(parent), m_Button(button) {}
  // The release goes through click(), which emits clicked, so the logic hears of it just as if the
  // box had been hit. With the box disabled the event passes on untouched.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_Button->isEnabled()) {
      m_Button->setFocus(Qt::MouseFocusReason);
      m_Button->click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QAbstractButton* m_Button;
};

// What is enabled and shown for an entry.
QWidget* FrameOf(QWidget* widget, QWidget* outer) { return outer != nullptr ? outer : widget; }

void Warn(const CDialogTemplate& t, int id) {
  // A logic naming a control its template lacks is caught by the headless
  // tests; in the window it is ignored.
  std::fprintf(stderr, "netcrane: dialog %u has no control %d\n", t.Id, id);
}

}  // namespace

// The horizontal unit is the average letter width, rounded: the 52 letters' width divided by 26 is
// twice the average, and adding one before halving rounds up. With a width of 338, 338 / 26 = 13
// and (13 + 1) / 2 = 7, for an average of 6.5. Both units are at least 1, so sizes scaled by them
// do not collapse to nothing.
CDialogUnits DialogUnitsOf(const QFont& font) {
  QFontMetrics fm(font);
  int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {std::max(1, (width / 26 + 1) / 2), std::max(1, fm.height())};
}

void SetMainWidget(QWidget* widget) { g_MainWidget = widget; }

// The widget set through SetMainWidget wins; otherwise the cast yields null when the program's
// main window is no widget or there is none.
QWidget* GetMainWidget() {
  if (g_MainWidget) return g_MainWidget.data();
  // The main window installed as the program's is a widget too.
  return dynamic_cast<QWidget*>(GetMainUiWindow());
}

// An open modal dialog comes first, so a dialog started from another one lies over it. A hidden
// main window is not used as owner; null then makes the new window a top-level one without a
// parent.
QWidget* DialogOwner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (g_MainWidget && g_MainWidget->isVisible()) return g_MainWidget.data();
  return nullptr;
}

// ---- building -------------------------------------------------------------

CQtControls::CQtControls(const CDialogTemplate& dialogTemplate, CDialog* logic, QWidget* container,
                         QDialog* dialog, bool withButtons)
    : m_Template(dialogTemplate), m_Logic(logic), m_Container(container), m_Dialog(dialog) {
  // Must be measured before Build, since Build and Make convert every template size with it.
  m_Units = DialogUnitsOf(container->font());
  Build(withButtons);
}

QWidget* CQtControls::Make(const CControlTemplate& t, CEntry& entry) {
  using K = ControlKind;
  const int id = t.Id;
  QWidget* w = nullptr;
  switch (t.Kind) {
    case K::Edit:
    case K::PasswordEdit:
    case K::DigitsEdit:
    case K::ReadOnlyEdit: {
      auto* edit = new QLineEdit(ToQt(t.Caption));
      // A limit of zero leaves Qt's own maximum length in force.
      if (t.Limit > 0) edit->setMaxLength(t.Limit);
      if (t.Kind == K::PasswordEdit) edit->setEchoMode(QLineEdit::Password);
      if (t.Kind == K::DigitsEdit) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setAlignment(Qt::AlignRight);
      }
      if (t.Kind == K::ReadOnlyEdit || (t.Style & kReadOnly)) edit->setReadOnly(true);
      // Runs after the digits case, so a centred digits field ends up centred and not
      // right-aligned.
      if (t.Style & kCentre) edit->setAlignment(Qt::AlignCenter);
      if (t.Style & kBorderless) {
        // A read-only field that reads as a label: no frame, the window's
        // background, not a tab stop.
        edit->setFrame(false);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
      }
      // Connected after the caption is in place, so the template's initial text raises no Changed.
      // Later changes do, whether typed or made through SetText, because textChanged does not tell
      // them apart.
      QObject::connect(edit, &QLineEdit::textChanged, [this, id] { Notify(id, Notify::Changed); });
      w = edit;
      break;
    }
    case K::MultiLineEdit: {
      auto* edit = new QPlainTextEdit(ToQt(t.Caption));
      // Tab leaves the field, as in the rest of the dialog, instead of inserting a tab character.
      edit->setTabChangesFocus(true);
      QObject::connect(edit, &QPlainTextEdit::textChanged, [this, id] { Notify(id, Notify::Changed); });
      w = edit;
      break;
    }
    case K::Label: {
      // The text is left empty here: whether its '&' marks are kept or stripped depends on the
      // label having a field, which Build finds out later.
      auto* label = new QLabel;
      if (t.Style & kWrap) label->setWordWrap(true);
      if (t.Style & kTitleFont) {
        // The label has no parent yet and so no inherited font; the container's is taken as the
        // base, with a fixed size of 10 points.
        QFont title = m_Container->font();
        title.setBold(true);
        title.setPointSize(10);
        label->setFont(title);
      }
      Qt::Alignment a = Qt::AlignVCenter | Qt::AlignLeft;
      if (t.Style & kCentre) a = Qt::AlignCenter;
      if (t.Style & kRight) a = Qt::AlignVCenter | Qt::AlignRight;
      label->setAlignment(a);
      w = label;
      break;
    }
    case K::CheckBox: {
      auto* box = new QCheckBox;
      // clicked comes from the user or from click(), not from setChecked, so SetCheck does not
      // notify the logic.
      QObject::connect(box, &QAbstractButton::clicked, [this, id] { Notify(id, Notify::Clicked); });
      w = box;
      if (!(t.Style & kWrap)) {
        box->setText(CaptionToQt(t.Caption));
        break;
      }
      // Qt's check box keeps its caption on one line: the caption is a
      // wrapping label beside the box, its mnemonic and clicks the box's.
      auto* label = new QLabel(CaptionToQt(t.Caption));
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setBuddy(box);
      // The box as tall as the caption's first line, so they line up.
      box->setMinimumHeight(label->fontMetrics().height());
      // The label owns the filter, so both go together.
      label->installEventFilter(new CClickForwarder(label, box));
      auto* outer = new QWidget;
      auto* line = new QHBoxLayout(outer);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(box, 0, Qt::AlignTop);
      line->addWidget(label, 1);
      // The map's widget stays the real box, so GetCheck and SetCheck find a button, while
      // enabling and showing work on the outer widget and take the caption along.
      entry.Widget = box;
      entry.Outer = outer;
      entry.WrapLabel = label;
      w = outer;
      break;
    }
    case K::RadioButton: {
      auto* radio = new QRadioButton(CaptionToQt(t.Caption));
      // Qt would make all radio buttons under one parent exclude each other. Exclusion is left to
      // a button group for each of the template's radio groups, so that several groups can share a
      // container.
      radio->setAutoExclusive(false);
      int first = m_Template.RadioGroupOf(id);
      QButtonGroup*& group = m_Groups[first];
      // The first radio button of a group creates it; the container owns it, and later members
      // find it in the map.
      if (group == nullptr) group = new QButtonGroup(m_Container);
      group->addButton(radio);
      QObject::connect(radio, &QAbstractButton::clicked, [this, id] { Notify(id, Notify::Clicked); });
      w = radio;
      break;
    }
    case K::PushButton:
    case K::DefaultButton: {
      auto* button = new QPushButton(CaptionToQt(t.Caption));
      // In a QDialog a push button is auto-default, and the focused one would then take Enter away
      // from the template's default button.
      button->setAutoDefault(false);
      if (t.Kind == K::DefaultButton) button->setDefault(true);
      QObject::connect(button, &QAbstractButton::clicked, [this, id] { Notify(id, Notify::Clicked); });
      w = button;
      break;
    }
    case K::ListView: {
      auto* list = new QTreeWidget;
      list->setRootIsDecorated(false);
      list->setUniformRowHeights(true);
      list->setAllColumnsShowFocus(true);
      // A new tree widget starts with one column; the logic adds its own through InsertColumn,
      // counting from zero.
      list->setColumnCount(0);
      list->setSelectionMode((t.Style & kSingleSelection) ? QAbstractItemView::SingleSelection
                                                          : QAbstractItemView::ExtendedSelection);
      if (t.Style & kNoSortHeader) list->header()->setSectionsClickable(false);
      // Unlike the combo box's signal, this one also fires when code changes the selection, so
      // SetSelection on a list can bring the logic a SelChanged.
      QObject::connect(list, &QTreeWidget::itemSelectionChanged,
                       [this, id] { Notify(id, Notify::SelChanged); });
      QObject::connect(list, &QTreeWidget::itemDoubleClicked,
                       [this, id] { Notify(id, Notify::DoubleClicked); });
      list->installEventFilter(new CDeleteKeyFilter(list, [this, id] { Notify(id, Notify::DeleteKey); }));
      w = list;
      break;
    }
    case K::ComboList: {
      auto* combo = new QComboBox;
      // activated comes only from a choice by the user, so filling the combo or calling
      // SetSelection stays silent.
      QObject::connect(combo, &QComboBox::activated, [this, id] { Notify(id, Notify::SelChanged); });
      w = combo;
      break;
    }
    case K::Progress: {
      auto* bar = new QProgressBar;
      bar->setTextVisible(false);
      w = bar;
      break;
    }
    case K::Icon: {
      auto* icon = new QLabel;
      // For an icon the caption is a picture's name, not text: this one stands for the style's
      // message box picture, any other is looked up among the program's icons.
      if (std::strcmp(t.Caption, "information") == 0) {
        int size = m_Container->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(
            m_Container->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
      } else {
        // One of the program's pictures, as large as a line of text.
        const int size = m_Container->style()->pixelMetric(QStyle::PM_SmallIconSize);
        icon->setPixmap(ThemedIcon(t.Caption).pixmap(size, size));
        icon->setAlignment(Qt::AlignCenter);
      }
      w = icon;
      break;
    }
    case K::GroupBox:
      w = new QGroupBox(CaptionToQt(t.Caption));
      break;
  }
  // Only the wrapping check box has filled this in already; for the other kinds the control and
  // the layout's widget are the same.
  if (entry.Widget == nullptr) entry.Widget = w;
  // The width is fixed but the height only a minimum, so larger fonts and wrapped text can still
  // grow. A zero leaves the size to Qt. These sizes and the two styles below apply to the outer
  // widget where there is one.
  if (t.Width > 0) w->setFixedWidth(m_Units.X(t.Width));
  if (t.Height > 0) w->setMinimumHeight(m_Units.Y(t.Height));
  if (t.Style & kDisabled) w->setEnabled(false);
  if (t.Style & kHidden) w->hide();
  return w;
}

// Creates all controls in template order first and settles what depends on more than one of them
// afterwards: which field a label names, which captions keep their marks, the tab order and the
// least size. A label comes before its field, so its buddy cannot be set when the label is made.
void CQtControls::Build(bool withButtons) {
  // The rows go top to bottom in `top`; `outer` holds it only to carry the
  // least height.
  auto* outer = new QHBoxLayout(m_Container);
  if (m_Template.Picture != nullptr) {
    // The picture in a sunken frame, its own size, at the top left.
    auto* picture = new QLabel;
    picture->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    const QIcon icon = OwnIcon(m_Template.Picture);
    // The first size the icon offers is used, or 120 by 230 if it offers none.
    const QSize size = icon.availableSizes().value(0, QSize(120, 230));
    picture->setPixmap(icon.pixmap(size));
    // The frame is added on both sides so that it does not cover the picture: with a frame 1 wide,
    // 120 by 230 becomes 122 by 232.
    picture->setFixedSize(size + QSize(2 * picture->frameWidth(), 2 * picture->frameWidth()));
    outer->addWidget(picture, 0, Qt::AlignTop);
    outer->addSpacing(m_Units.X(4));
  }
  auto* top = new QVBoxLayout;
  outer->addLayout(top);
  std::vector<std::pair<QLabel*, QWidget*>> buddies;  // label, its field
  QLabel* pendingBuddy = nullptr;                     // a label that ends its row names the next row's field

  // Makes the control; what goes into the layout (the control, or what
  // holds it) is returned, the control itself is `made`.
  QWidget* made = nullptr;
  auto add = [&](const CControlTemplate& t) -> QWidget* {
    CEntry e;
    // Points into the template, which must therefore stay in place for as long as the entries are
    // used.
    e.Template = &t;
    e.Raw = t.Caption;
    QWidget* w = Make(t, e);
    made = e.Widget;
    // Controls without an id are laid out but not recorded, so the access methods cannot reach
    // them. With a repeated id a warning is printed and the later control takes the map entry,
    // although both remain in the layout.
    if (t.Id != 0) {
      if (m_Widgets.count(t.Id) != 0) Warn(m_Template, t.Id);
      m_Widgets[t.Id] = e;
    }
    // Labels are not focusable, so a waiting label passes over them and over other display-only
    // controls until a field appears, even in a later section.
    if (pendingBuddy != nullptr && IsFocusable(t.Kind)) {
      buddies.emplace_back(pendingBuddy, made);
      pendingBuddy = nullptr;
    }
    return w;
  };

  for (const CSectionTemplate& section : m_Template.Sections) {
    QGridLayout* grid = nullptr;
    QWidget* box = nullptr;
    // all_of is true for an empty list, so the emptiness test keeps a section without rows from
    // counting as a button section.
    bool buttonSection =
        !section.Rows.empty() && std::all_of(section.Rows.begin(), section.Rows.end(),
                                             [](const CRowTemplate& r) { return r.Buttons; });
    if (buttonSection && !withButtons) continue;
    if (section.GroupCaption != nullptr) {
      auto* group = new QGroupBox(CaptionToQt(section.GroupCaption));
      grid = new QGridLayout(group);
      box = group;
      top->addWidget(group);
      if (section.GroupId != 0) {
        // This entry has no Template; ShowCaption recognises a section's group box by that.
        CEntry& e = m_Widgets[section.GroupId];
        e.Widget = group;
        e.Raw = section.GroupCaption;
      }
    } else if (!buttonSection) {
      grid = new QGridLayout;
      top->addLayout(grid);
    }
    int gridRow = 0;
    for (const CRowTemplate& row : section.Rows) {
      if (row.Buttons) {
        // Catches button rows in sections that also hold other rows; sections made only of button
        // rows were skipped above.
        if (!withButtons) continue;
        top->addStretch(1);
        m_ButtonBox = new QDialogButtonBox;
        for (const CControlTemplate& t : row.Controls) {
          // The cast relies on button rows containing nothing but push buttons.
          auto* button = static_cast<QPushButton*>(add(t));
          // The roles only let Qt arrange the buttons in the desktop's usual order. A press still
          // reaches the logic through the clicked connection from Make.
          QDialogButtonBox::ButtonRole role = QDialogButtonBox::ActionRole;
          if (t.Id == IDOK) role = QDialogButtonBox::AcceptRole;
          if (t.Id == IDCANCEL) role = QDialogButtonBox::RejectRole;
          m_ButtonBox->addButton(button, role);
        }
        top->addWidget(m_ButtonBox);
        continue;
      }
      auto* line = new QHBoxLayout;
      if (row.Indent > 0) line->addSpacing(m_Units.X(row.Indent));
      std::size_t from = 0;
      // A row that begins with a label naming its field: the label goes in
      // the first column, so the fields of such rows line up.
      const auto& controls = row.Controls;
      // All of these must hold: for example "&Name:" without an id, followed by an edit field in a
      // row that is not indented. The label then takes column 0 and the rest column 1, while other
      // rows span both columns.
      bool form = controls.size() > 1 && controls[0].Kind == ControlKind::Label && controls[0].Id == 0 &&
                  MnemonicOf(controls[0].Caption) != 0 && IsFocusable(controls[1].Kind) && row.Indent == 0;
      if (form) {
        auto* label = static_cast<QLabel*>(add(controls[0]));
        label->setText(CaptionToQt(controls[0].Caption));
        // The field is still unknown; the loop below fills it in with the first focusable control
        // of the row.
        buddies.emplace_back(label, nullptr);
        grid->addWidget(label, gridRow, 0);
        from = 1;
      }
      bool stretches = false;
      for (std::size_t i = from; i < controls.size(); ++i) {
        const CControlTemplate& t = controls[i];
        QWidget* w = add(t);
        // Only the latest label can receive the field. In a row "&From", "&To", edit, the edit
        // goes to "&To"; "&From" keeps a null field and loses its mark in the pass after the
        // sections.
        if (!buddies.empty() && buddies.back().second == nullptr && IsFocusable(t.Kind))
          buddies.back().second = made;
        int stretch = 0;
        // Lists and combo lists take up the row's spare width, as do edits without a width of
        // their own and anything styled to stretch.
        if ((t.Style & kStretch) || (IsEditKind(t.Kind) && t.Width == 0) || t.Kind == ControlKind::ListView ||
            t.Kind == ControlKind::ComboList) {
          stretch = 1;
          stretches = true;
        }
        if (t.Kind == ControlKind::Label && t.Id == 0) {
          auto* label = static_cast<QLabel*>(w);
          if (MnemonicOf(t.Caption) != 0) {
            label->setText(CaptionToQt(t.Caption));
            if (i + 1 < controls.size())
              buddies.emplace_back(label, nullptr);
            else
              pendingBuddy = label;
          } else {
            label->setText(ToQt(StripMnemonic(t.Caption)));
          }
        }
        line->addWidget(w, stretch);
      }
      // With nothing to take the spare width, an empty stretch at the end keeps the controls at
      // the left in their own sizes.
      if (!stretches) line->addStretch(1);
      if (form)
        grid->addLayout(line, gridRow, 1);
      else
        grid->addLayout(line, gridRow, 0, 1, 2);
      ++gridRow;
    }
    // Extra width goes to the fields, so the label column stays only as wide as its labels need.
    if (grid != nullptr) grid->setColumnStretch(1, 1);
    (void)box;
  }
  // Without a button row (a sheet's page) the rows keep to the top.
  if (m_ButtonBox == nullptr) top->addStretch(1);
  for (auto& [label, field] : buddies) {
    // A mark that leads nowhere would be drawn as a plain '&', so it is removed.
    if (field == nullptr) {
      label->setText(ToQt(StripMnemonic(FromQt(label->text()))));
      continue;
    }
    label->setBuddy(field);
  }
  // Must follow the buddy pass, because ShowCaption chooses the text by HasBuddy.
  for (auto& [id, entry] : m_Widgets) {
    if (entry.Template != nullptr && entry.Template->Kind == ControlKind::Label) {
      entry.HasBuddy = static_cast<QLabel*>(entry.Widget)->buddy() != nullptr;
      ShowCaption(entry);
    }
  }
  // Tab order as the template gives it.
  QWidget* previous = nullptr;
  for (const CControlTemplate* t : m_Template.ControlsInTabOrder()) {
    if (!IsFocusable(t->Kind) || t->Id == 0) continue;
    // Widget is used instead of Find since a button row that was left out is no error here and
    // should not be warned about.
    QWidget* w = Widget(t->Id);
    if (w == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  // The template's size is the least the dialog takes; struts rather than
  // a minimum size, which would win over what the controls need.
  if (m_Template.Width > 0 && m_Template.Height > 0) {
    // The layouts add their margins around the struts, so these are taken off first: 300 pixels
    // wide with margins of 9 on each side gives a strut of 282. The strut in the vertical layout
    // holds the width, the one in the horizontal layout the height.
    const QMargins margins = outer->contentsMargins();
    top->addStrut(m_Units.X(m_Template.Width) - margins.left() - margins.right());
    outer->addStrut(m_Units.Y(m_Template.Height) - margins.top() - margins.bottom());
  }
}

// Puts Raw on the widget in the form Qt expects. Raw itself keeps the text as the template or the
// logic gave it, and GetText returns that, not the converted caption. Kinds that fall to the
// default have no caption to refresh.
void CQtControls::ShowCaption(CEntry& e) {
  if (e.Template == nullptr) {
    if (auto* group = qobject_cast<QGroupBox*>(e.Widget)) group->setTitle(CaptionToQt(e.Raw));
    return;
  }
  switch (e.Template->Kind) {
    case ControlKind::Label:
      // Windows statics read '&' as a mnemonic mark; without a buddy Qt
      // would show the marks, so they are taken out.
      static_cast<QLabel*>(e.Widget)->setText(e.HasBuddy ? CaptionToQt(e.Raw) : ToQt(StripMnemonic(e.Raw)));
      break;
    case ControlKind::CheckBox:
      if (e.WrapLabel != nullptr) {
        e.WrapLabel->setText(CaptionToQt(e.Raw));
        break;
      }
      [[fallthrough]];
    case ControlKind::RadioButton:
    case ControlKind::PushButton:
    case ControlKind::DefaultButton:
      static_cast<QAbstractButton*>(e.Widget)->setText(CaptionToQt(e.Raw));
      break;
    default:
      break;
  }
}

// ---- access -------------------------------------------------------------

CQtControls::CEntry* CQtControls::Find(int id) {
  auto it = m_Widgets.find(id);
  if (it == m_Widgets.end()) {
    Warn(m_Template, id);
    return nullptr;
  }
  return &it->second;
}

// Casting const away is harmless, as the other Find changes nothing, and both then share the
// lookup and the warning.
const CQtControls::CEntry* CQtControls::Find(int id) const {
  return const_cast<CQtControls*>(this)->Find(id);
}

// The quiet lookup: null for an unknown id, without a warning.
QWidget* CQtControls::Widget(int id) const {
  auto it = m_Widgets.find(id);
  return it == m_Widgets.end() ? nullptr : it->second.Widget;
}

void CQtControls::Notify(int id, ::Notify code) {
  // The logic is null for pages built only to be measured.
  if (m_Logic != nullptr) m_Logic->RaiseNotify(id, code);
}

// Edits and combo lists are read from the widget, where the user may have changed them; everything
// else comes from Raw. An unknown id gives an empty string.
std::string CQtControls::GetText(int id) const {
  const CEntry* e = Find(id);
  if (e == nullptr) return {};
  if (auto* edit = qobject_cast<QLineEdit*>(e->Widget)) return FromQt(edit->text());
  if (auto* edit = qobject_cast<QPlainTextEdit*>(e->Widget)) return FromQt(edit->toPlainText());
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) return FromQt(combo->currentText());
  return e->Raw;
}

void CQtControls::SetText(int id, std::string_view text) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  QString q = ToQt(text);
  if (auto* edit = qobject_cast<QLineEdit*>(e->Widget)) {
    // Equal text is left alone, so the cursor does not move and no Changed is raised. A logic that
    // writes the same text back from its Changed handler thus does not call itself again.
    if (edit->text() != q) {
      edit->setText(q);
      // setText leaves the cursor at the end; moving it back shows the beginning of a text longer
      // than the field.
      edit->setCursorPosition(0);
    }
    return;
  }
  if (auto* edit = qobject_cast<QPlainTextEdit*>(e->Widget)) {
    if (edit->toPlainText() != q) edit->setPlainText(q);
    return;
  }
  e->Raw = text;
  ShowCaption(*e);
}

BOOL CQtControls::IsEnabled(int id) const {
  const CEntry* e = Find(id);
  // Reads the control's own state rather than isEnabled(), which would also be false whenever a
  // parent is disabled.
  return e != nullptr && !FrameOf(e->Widget, e->Outer)->testAttribute(Qt::WA_ForceDisabled);
}

void CQtControls::Enable(int id, BOOL enable) {
  if (CEntry* e = Find(id)) FrameOf(e->Widget, e->Outer)->setEnabled(enable != FALSE);
}

BOOL CQtControls::IsVisible(int id) const {
  const CEntry* e = Find(id);
  // isHidden() tells whether the control itself was hidden. isVisible() would be false for every
  // control until the window is on screen, for instance while the logic initialises.
  return e != nullptr && !FrameOf(e->Widget, e->Outer)->isHidden();
}

void CQtControls::Show(int id, BOOL show) {
  if (CEntry* e = Find(id)) FrameOf(e->Widget, e->Outer)->setVisible(show != FALSE);
}

int CQtControls::GetCheck(int id) const {
  const CEntry* e = Find(id);
  auto* button = e != nullptr ? qobject_cast<QAbstractButton*>(e->Widget) : nullptr;
  // Unknown ids and controls that are not buttons count as unchecked.
  return button != nullptr && button->isChecked() ? 1 : 0;
}

void CQtControls::SetCheck(int id, int check) {
  CEntry* e = Find(id);
  auto* button = e != nullptr ? qobject_cast<QAbstractButton*>(e->Widget) : nullptr;
  if (button == nullptr) return;
  // Check boxes and radio buttons are checkable already; a push button would ignore setChecked
  // without this.
  button->setCheckable(true);
  QButtonGroup* group = button->group();
  // An exclusive group never lets its checked button go by itself.
  if (group != nullptr && !check && button->isChecked()) {
    // Exclusion is lifted just for this one change, which leaves the group with nothing chosen,
    // and then restored so that the user's next choice excludes the others again.
    group->setExclusive(false);
    button->setChecked(false);
    group->setExclusive(true);
    return;
  }
  button->setChecked(check != 0);
}

// Only the two edit widgets have this state; for other controls the call does nothing.
void CQtControls::SetReadOnly(int id, BOOL readOnly) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  if (auto* edit = qobject_cast<QLineEdit*>(e->Widget)) edit->setReadOnly(readOnly != FALSE);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(e->Widget)) edit->setReadOnly(readOnly != FALSE);
}

BOOL CQtControls::IsReadOnly(int id) const {
  const CEntry* e = Find(id);
  if (e == nullptr) return FALSE;
  if (auto* edit = qobject_cast<QLineEdit*>(e->Widget)) return edit->isReadOnly();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(e->Widget)) return edit->isReadOnly();
  return FALSE;
}

void CQtControls::SetFocus(int id) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  e->Widget->setFocus(Qt::OtherFocusReason);
  // Selecting the text lets typing replace it at once.
  if (auto* edit = qobject_cast<QLineEdit*>(e->Widget)) edit->selectAll();
}

int CQtControls::GetFocus() const {
  // Asks for the container's focus child, not the application's focus widget, so the answer still
  // holds while another window is active. Zero means no focus, or focus on something not recorded
  // in the map.
  QWidget* focus = m_Container ? m_Container->focusWidget() : nullptr;
  for (const auto& [id, e] : m_Widgets)
    if (e.Widget == focus) return id;
  return 0;
}

std::string CQtControls::GetCaption() const {
  // The title is that of the enclosing window, so a sheet's page reads and sets the sheet's title.
  return m_Container ? FromQt(m_Container->window()->windowTitle()) : std::string();
}

void CQtControls::SetCaption(std::string_view caption) {
  if (m_Container) m_Container->window()->setWindowTitle(ToQt(caption));
}

namespace {

QTreeWidget* ListOf(QWidget* w) { return qobject_cast<QTreeWidget*>(w); }

}  // namespace

// The position is clamped to the existing columns. The width is scaled by the font's horizontal
// unit, taking 6 as the base: a width of 100 stays 100 with a unit of 6 and becomes 700 / 6 = 116
// with 7.
void CQtControls::InsertColumn(int id, int column, std::string_view title, int widthPixels,
                               ColumnAlign align) {
  CEntry* e = Find(id);
  QTreeWidget* list = e ? ListOf(e->Widget) : nullptr;
  if (list == nullptr) return;
  int count = list->columnCount();
  QTreeWidgetItem* header = list->headerItem();
  QStringList titles;
  // setHeaderLabels replaces all titles, so the present ones are collected and the new one
  // inserted among them.
  for (int i = 0; i < count; ++i) titles << header->text(i);
  column = std::clamp(column, 0, count);
  titles.insert(column, ToQt(title));
  list->setColumnCount(count + 1);
  list->setHeaderLabels(titles);
  Qt::Alignment a = align == ColumnAlign::Right    ? Qt::AlignRight | Qt::AlignVCenter
                    : align == ColumnAlign::Centre ? Qt::AlignCenter
                                                   : Qt::AlignLeft | Qt::AlignVCenter;
  list->headerItem()->setTextAlignment(column, a);
  // Qt aligns each cell on its own, so the column's alignment is kept on the list under a name
  // such as "align2" for SetItemText to apply to the cells it fills.
  list->setProperty(("align" + std::to_string(column)).c_str(), static_cast<int>(a));
  // Widths in the program's pixels at 96 dots per inch, scaled with the font.
  list->setColumnWidth(column, widthPixels * m_Units.BaseX / 6);
}

// Works for combo lists and list views alike. The row is clamped, so one past the end appends, and
// the row actually used is returned; -1 means there was no such control or it holds no items.
int CQtControls::InsertItem(int id, int row, std::string_view text) {
  CEntry* e = Find(id);
  if (e == nullptr) return -1;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) {
    row = std::clamp(row, 0, combo->count());
    combo->insertItem(row, ToQt(text));
    return row;
  }
  QTreeWidget* list = ListOf(e->Widget);
  if (list == nullptr) return -1;
  row = std::clamp(row, 0, list->topLevelItemCount());
  auto* item = new QTreeWidgetItem;
  item->setText(0, ToQt(text));
  list->insertTopLevelItem(row, item);
  return row;
}

void CQtControls::SetItemText(int id, int row, int column, std::string_view text) {
  CEntry* e = Find(id);
  QTreeWidget* list = e ? ListOf(e->Widget) : nullptr;
  // Rows are not created here: InsertItem must have made the row first, otherwise the text is
  // dropped.
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return;
  QTreeWidgetItem* item = list->topLevelItem(row);
  item->setText(column, ToQt(text));
  QVariant a = list->property(("align" + std::to_string(column)).c_str());
  if (a.isValid()) item->setTextAlignment(column, static_cast<Qt::Alignment>(a.toInt()));
}

// A combo list has no columns, so the column is ignored for it; a row out of range gives an empty
// string.
std::string CQtControls::GetItemText(int id, int row, int column) const {
  const CEntry* e = Find(id);
  if (e == nullptr) return {};
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget))
    return row >= 0 && row < combo->count() ? FromQt(combo->itemText(row)) : std::string();
  QTreeWidget* list = ListOf(e->Widget);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) return {};
  return FromQt(list->topLevelItem(row)->text(column));
}

void CQtControls::DeleteItem(int id, int row) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) {
    combo->removeItem(row);
    return;
  }
  QTreeWidget* list = ListOf(e->Widget);
  // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
  if (list != nullptr && row >= 0 && row < list->topLevelItemCount()) delete list->takeTopLevelItem(row);
}

void CQtControls::DeleteAllItems(int id) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) combo->clear();
  if (QTreeWidget* list = ListOf(e->Widget)) list->clear();
}

int CQtControls::GetItemCount(int id) const {
  const CEntry* e = Find(id);
  if (e == nullptr) return 0;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) return combo->count();
  QTreeWidget* list = ListOf(e->Widget);
  return list != nullptr ? list->topLevelItemCount() : 0;
}

// Returns -1 when nothing is selected. A list with several selected rows reports only one, the
// first that Qt lists, which need not be the topmost.
int CQtControls::GetSelection(int id) const {
  const CEntry* e = Find(id);
  if (e == nullptr) return -1;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) return combo->currentIndex();
  QTreeWidget* list = ListOf(e->Widget);
  if (list == nullptr) return -1;
  QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

void CQtControls::SetSelection(int id, int index) {
  CEntry* e = Find(id);
  if (e == nullptr) return;
  if (auto* combo = qobject_cast<QComboBox*>(e->Widget)) {
    // An index out of range clears the choice, as it does for a list below.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    return;
  }
  QTreeWidget* list = ListOf(e->Widget);
  if (list == nullptr) return;
  // The old selection goes first, so that exactly the given row is selected, or none for an index
  // out of range.
  list->clearSelection();
  if (index >= 0 && index < list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(index));
}

// The huge row is clamped to the item count by InsertItem, so the text is appended and its index
// returned.
int CQtControls::AddString(int id, std::string_view text) { return InsertItem(id, 1 << 30, text); }

void CQtControls::ResetContent(int id) { DeleteAllItems(id); }

// Shows the first popup of the menu resource below the anchor's lower left corner and waits for
// the choice. The chosen item's id is returned and not sent to the logic, so the caller has to act
// on it. Zero means that the menu was dismissed, or that the menu or its anchor does not exist.
unsigned int CQtControls::TrackPopupMenu(int anchorId, unsigned int menuId) {
  const CMenuResource* resource = FindMenu(menuId);
  QWidget* anchor = Widget(anchorId);
  if (resource == nullptr || resource->Items.empty() || anchor == nullptr) return 0;
  QMenu menu(anchor);
  for (const CMenuItem& item : resource->Items.front().Items) {
    if (item.Kind == MenuItemKind::Separator) {
      menu.addSeparator();
      continue;
    }
    // The text after the tab shows in the menu's shortcut column.
    menu.addAction(ToQt(item.Text))->setData(item.Id);
  }
  QAction* picked = menu.exec(anchor->mapToGlobal(anchor->rect().bottomLeft()));
  return picked == nullptr ? 0 : picked->data().toUInt();
}

NoticeAnswer CQtControls::ShowMessage(std::string_view text, NoticeButtons buttons, NoticeIcon icon) {
  return ShowQtMessageBox(m_Container ? m_Container->window() : nullptr, text, buttons, icon,
                          SafeAnswerFor(buttons));
}

void CQtControls::EndDialog(int result) {
  // done() closes the window and so ends its modal loop. For a sheet's page the dialog is the
  // whole sheet window; pages built for measuring have none.
  if (m_Dialog) m_Dialog->done(result);
}

// ---- dialogs and sheets ---------------------------------------------------

CQtDialog::CQtDialog(CDialog& logic, QWidget* parent)
    : QDialog(parent), m_Logic(logic), m_Controls(logic.GetTemplate(), &logic, this, this) {
  setWindowTitle(ToQt(logic.GetTemplate().Caption));
  setSizeGripEnabled(false);
}

// Escape and the window's close button arrive here. They become a click on Cancel and the window
// stays open until the logic calls EndDialog. A disabled Cancel blocks them; a dialog without a
// Cancel control still gets the notification.
void CQtDialog::reject() {
  if (m_Controls.HasControl(IDCANCEL) && !m_Controls.IsEnabled(IDCANCEL)) return;
  m_Logic.RaiseNotify(IDCANCEL, Notify::Clicked);
}

int CQtDialogRunner::RunDialog(CDialog& dialog) {
  // The About box is painted, not built from controls.
  if (auto* about = dynamic_cast<CAboutBox*>(&dialog)) return RunAboutBox(*about);
  CQtDialog window(dialog, DialogOwner());
  // The controls must be attached before RunInitDialog, which may already use them. If the logic
  // ends during initialisation, the window is never shown and the stored result is returned.
  // Detaching at the end keeps the logic from holding a pointer to controls that are destroyed on
  // return.
  dialog.Attach(&window.Controls());
  dialog.RunInitDialog();
  int result = dialog.IsEnded() ? dialog.GetResult() : RunModal(window);
  dialog.Attach(nullptr);
  return result;
}

namespace {

// The least size that holds every page of the sheet: each page's template
// built once, unseen, and measured at the widest page's width.
QSize PageRoom(CPropertySheet& sheet) {
  // The controls outlive their widgets (declared first, destroyed last).
  std::vector<std::unique_ptr<CQtControls>> controls;
  std::vector<std::unique_ptr<QWidget>> probes;
  int width = 0;
  for (int i = 0; i < sheet.GetPageCount(); ++i) {
    probes.push_back(std::make_unique<QWidget>());
    // With neither logic nor dialog, building the page notifies nobody and cannot close anything.
    controls.push_back(std::make_unique<CQtControls>(sheet.GetPage(i)->GetTemplate(), nullptr,
                                                     probes.back().get(), nullptr, false));
    // A widget that is never shown is not polished by itself, and its measurements could miss the
    // style's font and sizes.
    probes.back()->ensurePolished();
    width = std::max(width, probes.back()->minimumSizeHint().width());
  }
  // A second pass, because the height of wrapped text depends on the final width: with pages 300
  // and 400 wide, both are measured at 400, where the narrower one may need fewer lines.
  int height = 0;
  for (const auto& probe : probes)
    height = std::max(height, probe->hasHeightForWidth() ? probe->heightForWidth(width)
                                                         : probe->minimumSizeHint().height());
  return {width, height};
}

// A sheet's window: tabs of pages with OK and Cancel, or a wizard's steps
// with Back, Next, Finish and Cancel.
class CQtSheetWindow : public QDialog, public CSheetHost {
 public:
  CQtSheetWindow(CPropertySheet& sheet, QWidget* parent) : QDialog(parent), m_Sheet(sheet) {
    setWindowTitle(ToQt(sheet.GetCaption()));
    auto* top = new QVBoxLayout(this);
    auto* buttons = new QDialogButtonBox;
    // Either the stack and its three buttons are created or the tabs are; the other members stay
    // null, and the methods below tell the two forms apart by that.
    if (sheet.IsWizard()) {
      m_Stack = new QStackedWidget;
      top->addWidget(m_Stack);
      m_Back = buttons->addButton(QStringLiteral("< &Back"), QDialogButtonBox::ActionRole);
      m_Next = buttons->addButton(QStringLiteral("&Next >"), QDialogButtonBox::ActionRole);
      m_Finish = buttons->addButton(QStringLiteral("Finish"), QDialogButtonBox::ActionRole);
      connect(m_Back, &QPushButton::clicked, [this] { m_Sheet.PressBack(); });
      connect(m_Next, &QPushButton::clicked, [this] { m_Sheet.PressNext(); });
      connect(m_Finish, &QPushButton::clicked, [this] { m_Sheet.PressFinish(); });
    } else {
      m_Tabs = new QTabWidget;
      // Every tab in sight: the sheet is as wide as its tab row needs.
      m_Tabs->setUsesScrollButtons(false);
      top->addWidget(m_Tabs);
      QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
      connect(ok, &QPushButton::clicked, [this] { m_Sheet.PressOK(); });
    }
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(cancel, &QPushButton::clicked, [this] { m_Sheet.PressCancel(); });
    top->addWidget(buttons);
    // Pages are built when first shown; each is given the room the largest
    // page needs now, so the sheet does not grow as the pages are visited.
    const QSize room = PageRoom(sheet);
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
      // The holder reserves the room while the page inside it starts empty and becomes the
      // container for CreatePage.
      auto* holder = new QWidget;
      auto* grid = new QGridLayout(holder);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setColumnMinimumWidth(0, room.width());
      grid->setRowMinimumHeight(0, room.height());
      auto* page = new QWidget;
      grid->addWidget(page, 0, 0);
      m_Pages.push_back(page);
      if (m_Tabs != nullptr)
        m_Tabs->addTab(holder, CaptionToQt(sheet.GetPage(i)->GetTitle()));
      else
        m_Stack->addWidget(holder);
    }
    if (m_Tabs != nullptr) {
      // Connected only after the tabs are added, since adding the first one already changes the
      // current index. By the time this runs Qt has switched the tab, so a refusal means switching
      // back.
      connect(m_Tabs, &QTabWidget::currentChanged, [this](int index) {
        if (m_Showing || index == m_Sheet.GetActiveIndex()) return;
        // A page that refuses to be left keeps its tab.
        if (!m_Sheet.SetActivePage(index)) ShowPage(m_Sheet.GetActiveIndex());
      });
    }
  }
  ~CQtSheetWindow() override {
    // The pages must let go of their controls here, as the map holding them is destroyed right
    // after this body.
    for (auto& [index, controls] : m_Controls) m_Sheet.GetPage(index)->Attach(nullptr);
    m_Sheet.Close();
  }

  // Builds the page's controls into the empty widget reserved for that index. The window keeps
  // ownership; the returned pointer stays valid until the window is destroyed or the same index is
  // created again.
  CDialogControls* CreatePage(CPropertyPage& page, int index) override {
    auto controls = std::make_unique<CQtControls>(page.GetTemplate(), &page,
                                                  m_Pages[static_cast<std::size_t>(index)], this, false);
    CDialogControls* raw = controls.get();
    m_Controls[index] = std::move(controls);
    return raw;
  }
  void ShowPage(int index) override {
    // Setting the current tab emits currentChanged; the flag keeps that handler from asking the
    // sheet to change pages again.
    m_Showing = true;
    if (m_Tabs != nullptr) m_Tabs->setCurrentIndex(index);
    if (m_Stack != nullptr) {
      m_Stack->setCurrentIndex(index);
      setWindowTitle(ToQt(m_Sheet.GetPage(index)->GetTitle()));
      FocusInto(m_Stack->currentWidget());
    }
    m_Showing = false;
  }
  void SetWizardButtons(DWORD flags) override {
    // Only a wizard has these buttons, so one null test covers all three.
    if (m_Back == nullptr) return;
    m_Back->setEnabled(flags & PSWIZB_BACK);
    // Next and Finish take turns in the same place. With PSWIZB_BACK and PSWIZB_NEXT, Finish is
    // hidden; with PSWIZB_BACK and PSWIZB_DISABLEDFINISH, Next is hidden and Finish shows greyed.
    m_Next->setVisible(!(flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)));
    m_Next->setEnabled(flags & PSWIZB_NEXT);
    m_Finish->setVisible(flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH));
    m_Finish->setEnabled(flags & PSWIZB_FINISH);
    (flags & PSWIZB_FINISH ? m_Finish : m_Next)->setDefault(true);
  }
  void EndSheet(int result) override { done(result); }

  // A step that did not take the focus itself gets it on its first control,
  // else on the default button, so keys never act on a hidden page or on
  // the button that was pressed; in a radio group the focus is on the
  // chosen button, so the arrows choose from there.
  void FocusInto(QWidget* page) {
    if (page == nullptr) return;
    QWidget* focus = focusWidget();
    // Focus already on a visible control of this page is kept, so a page may choose its own first
    // control.
    QWidget* target =
        focus != nullptr && page->isAncestorOf(focus) && focus->isVisibleTo(page) ? focus : nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // page, and controls outside the page are passed over.
    for (QWidget* w = page->nextInFocusChain(); target == nullptr && w != nullptr && w != page;
         w = w->nextInFocusChain()) {
      if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
          w->isVisibleTo(page))
        target = w;
    }
    // Check boxes belong to no group and are left as they are.
    if (auto* radio = qobject_cast<QAbstractButton*>(target); radio != nullptr && radio->group() != nullptr)
      if (QAbstractButton* chosen = radio->group()->checkedButton();
          chosen != nullptr && chosen->isVisibleTo(page))
        target = chosen;
    if (target == nullptr) target = m_Finish->isVisible() ? m_Finish : m_Next;
    if (target != focus) target->setFocus(Qt::TabFocusReason);
  }

 protected:
  // Escape and the close button count as Cancel; the window itself closes only when the sheet
  // calls EndSheet.
  void reject() override { m_Sheet.PressCancel(); }

 private:
  CPropertySheet& m_Sheet;
  QTabWidget* m_Tabs = nullptr;
  QStackedWidget* m_Stack = nullptr;
  QPushButton* m_Back = nullptr;
  QPushButton* m_Next = nullptr;
  QPushButton* m_Finish = nullptr;
  // Indexed by page number and filled in the constructor, before the sheet can ask for a page.
  std::vector<QWidget*> m_Pages;
  // Holds only the pages created so far, which are the ones the destructor detaches.
  std::map<int, std::unique_ptr<CQtControls>> m_Controls;
  bool m_Showing = false;
};

}  // namespace

int CQtDialogRunner::RunSheet(CPropertySheet& sheet) {
  CQtSheetWindow window(sheet, DialogOwner());
  // The window has to be complete first, because opening the sheet may create and show a page in
  // it. A sheet that ends while opening returns its result without the window being run. Either
  // way the result is taken before the window's destructor closes the sheet.
  sheet.Open(&window);
  if (sheet.IsEnded()) return sheet.GetResult();
  return RunModal(window);
}
