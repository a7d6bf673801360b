// The dialog renderer: a dialog template (resources/) built into Qt widgets,
// implementing the control interface (dialogs/dialog.h) that the dialog's
// logic drives. The logic decides; the renderer only shows what it sets and
// hands the widgets' notifications (text changed, clicked, picked) back.
//
// Layout: each section is a group box or a plain block; each row a line of
// its controls, left to right. Rows that begin with a label naming the
// field after it ("&URL:", "A&ccount:") put the labels in a column of their
// own so the fields line up. The button row is a QDialogButtonBox, which
// orders OK and Cancel as the desktop does. Mnemonics: a label with an '&'
// is the buddy of its field; buttons take their '&' as Qt does; a label
// without a buddy shows its caption as Windows statics do ('&&' as '&').
// The template's size in dialog units, converted with the font's average
// character width and height, is the least the dialog takes; where its
// controls need more with the desktop's font, they get it. Check boxes
// marked kWrap wrap their caption onto further lines. Fonts, colours and
// style are the desktop's.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <string>

#include "dialogs/dialog.h"
#include "dialogs/propertysheet.h"

class QAbstractButton;
class QButtonGroup;
class QDialogButtonBox;
class QLabel;

// Pixels of a size in dialog units for a font.
struct CDialogUnits {
  int BaseX = 0;  // the font's average character width
  int BaseY = 0;  // its height
  int X(int units) const { return (units * BaseX + 2) / 4; }
  int Y(int units) const { return (units * BaseY + 4) / 8; }
};
CDialogUnits DialogUnitsOf(const QFont& font);

// The controls of one template, built into a container widget.
class CQtControls : public CDialogControls {
 public:
  // Builds into `container` (which gets the layout). `logic` (may be null)
  // receives the notifications; `dialog` (may be null) is ended by
  // EndDialog. withButtons: the template's button row is built too.
  CQtControls(const CDialogTemplate& dialogTemplate, CDialog* logic, QWidget* container, QDialog* dialog,
              bool withButtons = true);

  QWidget* Widget(int id) const;
  QWidget* Container() const { return m_Container; }
  const CDialogTemplate& Template() const { return m_Template; }
  QDialogButtonBox* ButtonBox() const { return m_ButtonBox; }

  BOOL HasControl(int id) const override { return m_Widgets.count(id) != 0; }
  std::string GetText(int id) const override;
  void SetText(int id, std::string_view text) override;
  BOOL IsEnabled(int id) const override;
  void Enable(int id, BOOL enable) override;
  BOOL IsVisible(int id) const override;
  void Show(int id, BOOL show) override;
  int GetCheck(int id) const override;
  void SetCheck(int id, int check) override;
  void SetReadOnly(int id, BOOL readOnly) override;
  BOOL IsReadOnly(int id) const override;
  void SetFocus(int id) override;
  int GetFocus() const override;
  std::string GetCaption() const override;
  void SetCaption(std::string_view caption) override;
  void InsertColumn(int id, int column, std::string_view title, int widthPixels, ColumnAlign align) override;
  int InsertItem(int id, int row, std::string_view text) override;
  void SetItemText(int id, int row, int column, std::string_view text) override;
  std::string GetItemText(int id, int row, int column) const override;
  void DeleteItem(int id, int row) override;
  void DeleteAllItems(int id) override;
  int GetItemCount(int id) const override;
  int GetSelection(int id) const override;
  void SetSelection(int id, int index) override;
  int AddString(int id, std::string_view text) override;
  void ResetContent(int id) override;
  unsigned int TrackPopupMenu(int anchorId, unsigned int menuId) override;
  NoticeAnswer ShowMessage(std::string_view text, NoticeButtons buttons, NoticeIcon icon) override;
  void EndDialog(int result) override;

 private:
  struct CEntry {
    const CControlTemplate* Template = nullptr;  // null for a group box
    QWidget* Widget = nullptr;
    // What is enabled and shown with the control, when more than the
    // control: a wrapping check box's box and caption together.
    QWidget* Outer = nullptr;
    QLabel* WrapLabel = nullptr;  // a wrapping check box's caption
    std::string Raw;              // captions as the logic set them, with their '&'
    bool HasBuddy = false;
  };
  void Build(bool withButtons);
  QWidget* Make(const CControlTemplate& t, CEntry& entry);
  void ShowCaption(CEntry& entry);
  CEntry* Find(int id);
  const CEntry* Find(int id) const;
  void Notify(int id, Notify code);

  const CDialogTemplate& m_Template;
  CDialog* m_Logic;
  QPointer<QWidget> m_Container;
  QPointer<QDialog> m_Dialog;
  QDialogButtonBox* m_ButtonBox = nullptr;
  std::map<int, CEntry> m_Widgets;
  std::map<int, QButtonGroup*> m_Groups;  // by the group's first radio button
  CDialogUnits m_Units;
};

// A modal dialog rendered from its logic's template.
class CQtDialog : public QDialog {
 public:
  CQtDialog(CDialog& logic, QWidget* parent);
  CQtControls& Controls() { return m_Controls; }

 protected:
  // Escape and the window's close button are the Cancel button.
  void reject() override;

 private:
  CDialog& m_Logic;
  CQtControls m_Controls;
};

// Runs dialogs and sheets in the window, modally over the owner.
class CQtDialogRunner : public CDialogRunner {
 public:
  int RunDialog(CDialog& dialog) override;
  int RunSheet(CPropertySheet& sheet) override;
};

// The widget modal windows are owned by: the active modal window, else the
// program's main window when it is shown, else none.
QWidget* DialogOwner();
// The program's main window: the one set here, else the main window the
// UI services name (platform/ui/window.h) when it is a widget.
void SetMainWidget(QWidget* widget);
QWidget* GetMainWidget();
