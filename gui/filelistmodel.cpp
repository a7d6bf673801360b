/*
 * Adapts the headless file list to Qt's model and view classes. Views ask data() for a cell and
 * get it from m_List on the spot, while changes run the other way: the list calls the On...
 * methods, which pass them on as Qt's model signals. Pending changes wait for one timer shot,
 * which has the list flush them as a batch. Questions about focus and selection are answered from
 * the view last set, and dragged rows leave as file URLs.
 */
#include "gui/filelistmodel.h"

#include <sys/stat.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QUrl>

#include "foundation/files.h"
#include "gui/icons.h"
#include "gui/qttext.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"

CFileListModel::CFileListModel(CFileList& list, QObject* parent) : QAbstractTableModel(parent), m_List(list) {
  m_FlushTimer.setSingleShot(true);
  m_FlushTimer.setInterval(kFlushMs);
  connect(&m_FlushTimer, &QTimer::timeout, this, [this] {
    ++m_Flushes;
    m_List.Flush();
  });
  m_List.SetUi(this);
}

// The list holds a pointer to this model from SetUi on, so the list must outlive the model, and
// the pointer is cleared before the model goes.
CFileListModel::~CFileListModel() { m_List.SetUi(nullptr); }

int CFileListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : m_List.RowCount();
}

int CFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kFileListColumns;
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return ToQt(m_List.CellText(index.row(), index.column()).GetText());
    case Qt::DecorationRole:
      if (index.column() == 0) return FileKindIcon(m_List.RowImage(index.row()));
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (kFileListColumnTable[static_cast<std::size_t>(index.column())].RightAligned
                                      ? Qt::AlignRight
                                      : Qt::AlignLeft));
    default:
      return {};
  }
}

QVariant CFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kFileListColumns) return {};
  if (role == Qt::DisplayRole) return ToQt(kFileListColumnTable[static_cast<std::size_t>(section)].Title);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(kFileListColumnTable[static_cast<std::size_t>(section)].RightAligned
                                   ? Qt::AlignRight
                                   : Qt::AlignLeft);
  return {};
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void CFileListModel::sort(int column, Qt::SortOrder) {
  // The list keeps its own direction per column: the first click ascends.
  m_List.SortByColumn(column);
}

void CFileListModel::OnRowsChanged(int first, int last) {
  emit dataChanged(index(first, 0), index(last, kFileListColumns - 1));
}

void CFileListModel::OnReorderBegin() { emit layoutAboutToBeChanged(); }

// newRow is indexed by the old row and holds the new one: with {2, 0, 1} an index on row 0 moves
// to row 2. Without this step selections and the current row would stay on the old numbers and
// mark other files. Rows outside the vector keep their number.
void CFileListModel::OnReorderEnd(const std::vector<int>& newRow) {
  const QModelIndexList old = persistentIndexList();
  QModelIndexList moved;
  for (const QModelIndex& i : old) {
    int r = i.row() >= 0 && static_cast<std::size_t>(i.row()) < newRow.size()
                ? newRow[static_cast<std::size_t>(i.row())]
                : i.row();
    moved.append(index(r, i.column()));
  }
  changePersistentIndexList(old, moved);
  emit layoutChanged();
}

// A running timer is left alone: restarting it at each change would put the flush off for as long
// as changes keep coming.
void CFileListModel::OnChangesPending() {
  if (!m_FlushTimer.isActive()) m_FlushTimer.start();
}

BOOL CFileListModel::HasFocus() const { return m_View && m_View->hasFocus() ? TRUE : FALSE; }

void CFileListModel::GetSelectedRows(std::vector<int>& rows) const {
  rows.clear();
  if (!m_View || !m_View->selectionModel()) return;
  for (const QModelIndex& i : m_View->selectionModel()->selectedRows()) rows.push_back(i.row());
  // The selection model gives rows in no set order; the list receives them ascending.
  std::sort(rows.begin(), rows.end());
}

void CFileListModel::SelectAllRows() {
  if (m_View) m_View->selectAll();
}

void CFileListModel::ScrollToRow(int row) {
  if (m_View) m_View->scrollTo(index(row, 0));
}

QStringList CFileListModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

QMimeData* CFileListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<LONG> entries;
  // A selected row brings one index per column; taking column 0 alone lists each file once.
  for (const QModelIndex& i : indexes)
    if (i.column() == 0) entries.push_back(m_List.RowEntry(i.row()));
  QByteArray uris = UriListOfExistingFiles(entries);
  // No file of the selection is on disk: nothing to drag.
  if (uris.isEmpty()) return nullptr;
  auto* mime = new QMimeData;
  mime->setData(QStringLiteral("text/uri-list"), uris);
  return mime;
}

QByteArray UriListOfExistingFiles(const std::vector<LONG>& entries) {
  QByteArray out;
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table) return out;
  for (LONG n : entries) {
    if (n < 0 || static_cast<UINT>(n) >= table->GetSize()) continue;
    CByteString local;
    (*table)[static_cast<UINT>(n)].GetLocalPath(local);
    if (local.IsEmpty()) continue;
    const std::string path = DiskPath(local.GetText());
    struct stat st;
    // stat follows links, so a link to a regular file counts, while folders and missing files are
    // left out.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out += QUrl::fromLocalFile(ToQt(path.c_str())).toEncoded() + "\r\n";
  }
  return out;
}
