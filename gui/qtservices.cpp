/*
 * Carries the program's requests to Qt widgets and hands the answers back as plain values and
 * UTF-8 bytes. Services() copies the set in force and points the copy at this object's own
 * members, so the object must outlive the copy. Clipboard writes are held between Open and Close
 * and go out as one block. The project's questions reach the file dialog through the service in
 * force, not through a member, so a replaced service also answers them.
 */
#include "gui/qtservices.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <algorithm>
#include <limits>

#include "gui/qtmodal.h"
#include "gui/qttext.h"
#include "platform/ui/mainframe.h"
#include "resources/dialogs.h"

// ---- progress boxes -------------------------------------------------------

namespace {

// A dialog that reports a wish to cancel and never acts on it: Escape and the Cancel button call
// m_Events and leave the box on screen. Destroying the object takes it down.
class CQtProgressBox : public QDialog, public CProgressBoxView {
 public:
  CQtProgressBox(QWidget* owner, CProgressBoxEvents& events)
      : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
        m_Events(events),
        m_Controls(ProgressBoxTemplate(), nullptr, this, nullptr) {
    setWindowTitle(QApplication::applicationDisplayName());
    setModal(false);
    if (auto* cancel = qobject_cast<QPushButton*>(m_Controls.Widget(IDCANCEL)))
      connect(cancel, &QPushButton::clicked, this, [this] { m_Events.OnCancelPressed(); });
  }
  ~CQtProgressBox() override = default;

  void SetMessage(std::string_view text) override { m_Controls.SetText(IDC_PROGRESS_MESSAGE, text); }
  void SetBarVisible(BOOL visible) override { m_Controls.Show(IDC_PROGRESS_BAR, visible); }
  void SetPercentVisible(BOOL visible) override { m_Controls.Show(IDC_PROGRESS_PERCENT, visible); }
  void SetBar(LONG low, LONG high, LONG position) override {
    auto* bar = static_cast<QProgressBar*>(m_Controls.Widget(IDC_PROGRESS_BAR));
    auto clamp = [](LONG v) {
      return static_cast<int>(
          std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // The range goes in before the value because QProgressBar ignores a value outside its current
    // range: moving from 0..100 to 0..200 with position 150, the reverse order would lose the 150.
    // A high below low is raised to it, so 10..5 becomes 10..10.
    bar->setRange(clamp(low), std::max(clamp(low), clamp(high)));
    bar->setValue(clamp(position));
  }
  void SetPercentText(std::string_view text) override { m_Controls.SetText(IDC_PROGRESS_PERCENT, text); }
  void Show() override {
    // The size must be final before the centring below reads rect().
    adjustSize();
    if (QWidget* owner = parentWidget()) {
      QRect frame = owner->window()->frameGeometry();
      // Half the box is taken off the owner's centre: an owner frame at (100, 100) of 400 x 300
      // has its centre at (299, 249), a box of 200 x 100 has (99, 49), so the box goes to (200,
      // 200).
      move(frame.center() - rect().center());
    }
    show();
    raise();
  }

 protected:
  // Escape is Cancel; Enter does nothing; the box stays until its owner
  // closes it.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      m_Events.OnCancelPressed();
      return;
    }
    // QDialog's own handler would click the default button on these keys, so they stop here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(event);
  }
  // QDialog hides itself through reject, and a close request from the window system arrives in
  // closeEvent; both are blocked, or the box could vanish while the work goes on.
  void reject() override {}
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  // Not owned; it must live as long as the box can take a click or a key.
  CProgressBoxEvents& m_Events;
  CQtControls m_Controls;
};

}  // namespace

// The owner given only decides whether there is a parent at all; the parent itself is the main
// widget, whichever window was named.
std::unique_ptr<CProgressBoxView> CQtProgressBoxes::CreateBox(CUiWindow* owner, CProgressBoxEvents& events) {
  QWidget* widget = owner != nullptr ? GetMainWidget() : nullptr;
  return std::make_unique<CQtProgressBox>(widget, events);
}

// ---- status line ----------------------------------------------------------

void CQtStatusLine::SetText(std::string_view text) {
  // The text is kept even without a label, so GetText answers either way. The label pointer turns
  // null when Qt deletes the label, and a label set later stays as it is until the next call.
  m_Text = text;
  if (m_Label) m_Label->setText(ToQt(text));
}

// ---- tray -----------------------------------------------------------------

CQtTray::CQtTray() = default;
// Defined here because deleting the map's icons needs the complete QSystemTrayIcon, which the
// header only declares.
CQtTray::~CQtTray() = default;

// Icons already in the tray keep their picture; the new one is used from the next AddIcon on.
void CQtTray::SetIcon(const QIcon& icon) { m_Icon = std::make_unique<QIcon>(icon); }

BOOL CQtTray::AddIcon(CUiWindow* window, UINT iconId, UINT callbackMessage, std::string_view tip) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return FALSE;
  QIcon icon = m_Icon ? *m_Icon : QApplication::windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  auto tray = std::make_unique<QSystemTrayIcon>(icon);
  // The tip keeps its first 127 characters, as the system's field does.
  QString text = ToQt(tip);
  if (text.size() > 127) text.truncate(127);
  tray->setToolTip(text);
  QObject::connect(tray.get(), &QSystemTrayIcon::activated,
                   [iconId, callbackMessage](QSystemTrayIcon::ActivationReason why) {
                     // Reasons other than a double click and the context request, a middle click
                     // among them, count as a left click.
                     LPARAM mouse = why == QSystemTrayIcon::DoubleClick ? WM_LBUTTONDBLCLK
                                    : why == QSystemTrayIcon::Context   ? WM_RBUTTONUP
                                                                        : WM_LBUTTONUP;
                     // The target is looked up at the click, not when the icon is added. Posting
                     // lets the signal finish before the message is handled.
                     PostMessage(GetMainFrameTarget(), callbackMessage, iconId, mouse);
                   });
  tray->show();
  // The same window and id again replaces the earlier icon, whose destruction removes it from the
  // tray.
  m_Icons[{window, iconId}] = std::move(tray);
  return TRUE;
}

BOOL CQtTray::DeleteIcon(CUiWindow* window, UINT iconId) { return m_Icons.erase({window, iconId}) != 0; }

BOOL CQtTray::HideIntoTray(QWidget& window, CUiWindow* uiWindow, UINT iconId, UINT callbackMessage,
                           std::string_view tip) {
  if (!AddIcon(uiWindow, iconId, callbackMessage, tip)) return FALSE;
  window.hide();
  return TRUE;
}

// ---- clipboard ------------------------------------------------------------

namespace {

const QString kStartAddressType = QStringLiteral("application/x-netcrane-start-address");

}  // namespace

BOOL CQtClipboard::Open() {
  // Sessions do not nest: a second Open fails and leaves what the first has placed.
  if (m_Open) return FALSE;
  m_Open = TRUE;
  m_Changed = FALSE;
  m_Placed.clear();
  return TRUE;
}

void CQtClipboard::Close() {
  if (!m_Open) return;
  m_Open = FALSE;
  // A session that only read must not replace what the desktop holds.
  if (!m_Changed) return;
  auto* data = new QMimeData;
  for (const auto& [format, bytes] : m_Placed) {
    if (format == kClipboardText)
      data->setText(ToQt(bytes));
    else if (format == kClipboardStartAddress)
      data->setData(kStartAddressType, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  }
  // The clipboard takes ownership of data and drops its former content in every format. After
  // Empty alone, data has no formats and the desktop's clipboard ends up cleared.
  QGuiApplication::clipboard()->setMimeData(data);
}

BOOL CQtClipboard::Empty() {
  if (!m_Open) return FALSE;
  m_Placed.clear();
  m_Changed = TRUE;
  return TRUE;
}

BOOL CQtClipboard::SetData(UINT format, std::string_view bytes) {
  if (!m_Open || (format != kClipboardText && format != kClipboardStartAddress)) return FALSE;
  m_Placed[format] = bytes;
  m_Changed = TRUE;
  return TRUE;
}

BOOL CQtClipboard::GetData(UINT format, std::string& bytes) const {
  // Once the session has changed something, its own data is the whole truth: a format not placed
  // is missing, even if the desktop still holds it. Otherwise the desktop is read, and that needs
  // no Open.
  if (m_Open && m_Changed) {
    auto it = m_Placed.find(format);
    if (it == m_Placed.end()) return FALSE;
    bytes = it->second;
    return TRUE;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr) return FALSE;
  if (format == kClipboardText && data->hasText()) {
    bytes = FromQt(data->text());
    return TRUE;
  }
  if (format == kClipboardStartAddress && data->hasFormat(kStartAddressType)) {
    QByteArray raw = data->data(kStartAddressType);
    bytes.assign(raw.constData(), static_cast<std::size_t>(raw.size()));
    return TRUE;
  }
  return FALSE;
}

BOOL CQtClipboard::HasFormat(UINT format) const {
  std::string ignored;
  return GetData(format, ignored);
}

// ---- file dialogs ---------------------------------------------------------

QStringList QtNameFilters(const std::string& filter) {
  QStringList parts = ToQt(filter).split(QLatin1Char('|'));
  QStringList out;
  // Parts go in pairs of caption and patterns. "Pages|*.htm;*.html||" splits into four parts, and
  // the empty caption at index 2 ends the list.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString caption = parts[i];
    QString patterns = parts[i + 1];
    if (caption.isEmpty()) break;
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // "*.*" means every file, also one without a dot.
    QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& p : list)
      if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
    // Qt reads the patterns from the parentheses of the caption; the
    // caption's own are replaced by the real ones.
    int open = caption.lastIndexOf(QLatin1Char('('));
    QString name = (open > 0 ? caption.left(open) : caption).trimmed();
    out << QStringLiteral("%1 (%2)").arg(name, list.join(QLatin1Char(' ')));
  }
  return out;
}

BOOL CQtFileDialogs::AskFileName(const CFileDialogRequest& request, std::string& path) {
  QFileDialog dialog(DialogOwner(), ToQt(request.Title));
  dialog.setAcceptMode(request.Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QStringList filters = QtNameFilters(request.Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.DefaultExtension.empty()) dialog.setDefaultSuffix(ToQt(request.DefaultExtension));
  if (!request.InitialName.empty()) dialog.selectFile(ToQt(request.InitialName));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
  if (RunModal(dialog) != QDialog::Accepted) return FALSE;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return FALSE;
  path = FromQt(chosen.front());
  return TRUE;
}

// ---- the project's questions ----------------------------------------------

BOOL CQtDocumentUi::PromptSaveName(const CByteString& proposed, CByteString& chosen) {
  if (m_Unattended) return m_Headless.PromptSaveName(proposed, chosen);
  CFileDialogRequest request;
  request.Open = FALSE;
  request.Title = "Save As";
  request.Filter = "Netcrane QIV Project (*.ncx)|*.ncx||";
  request.DefaultExtension = "ncx";
  request.InitialName = std::string(proposed.GetText(), proposed.GetSize());
  request.HideReadOnly = TRUE;
  request.OverwritePrompt = TRUE;
  std::string path;
  // An empty path counts as a cancel, and chosen is then left untouched.
  if (!GetFileDialogs().AskFileName(request, path) || path.empty()) return FALSE;
  chosen = CByteString(path.c_str());
  return TRUE;
}

NoticeAnswer CQtDocumentUi::AskSaveChanges(const CByteString& title) {
  if (m_Unattended) return m_Headless.AskSaveChanges(title);
  const std::string text = "Save changes to " + std::string(title.GetText(), title.GetSize()) + "?";
  return ShowQtMessageBox(DialogOwner(), text, NoticeButtons::YesNoCancel, NoticeIcon::Exclamation,
                          NoticeAnswer::Cancel);
}

void CQtDocumentUi::ReportFileError(const CByteString& text) {
  if (m_Unattended) return m_Headless.ReportFileError(text);
  ShowQtMessageBox(DialogOwner(), std::string_view(text.GetText(), text.GetSize()), NoticeButtons::Ok,
                   NoticeIcon::Exclamation, NoticeAnswer::Ok);
}

// ---- the set --------------------------------------------------------------

CUiServices CQtUiServices::Services() {
  // Starting from the set in force keeps the entries that are not replaced below.
  CUiServices s = GetUiServices();
  s.Presenter = &Presenter;
  s.Dialogs = &Dialogs;
  s.ProgressBoxes = &ProgressBoxes;
  s.StatusLine = &StatusLine;
  s.Tray = &Tray;
  s.Clipboard = &Clipboard;
  s.FileDialogs = &FileDialogs;
  s.DocumentUi = &DocumentUi;
  return s;
}
