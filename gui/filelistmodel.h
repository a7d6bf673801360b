// The file list as a Qt item model over the headless list's rows
// (shell/filelist.h): the model holds no texts; each cell is asked of the
// list when a view draws it. The list's batched changes become the model's
// signals; a batch is shown at most every kFlushMs, so a run of thousands
// of files a second redraws the list four times a second.
#pragma once

#include <QAbstractTableModel>
#include <QTimer>

#include "shell/filelist.h"

class QWidget;

class CFileListModel : public QAbstractTableModel, public CFileListUi {
  Q_OBJECT
 public:
  static constexpr int kFlushMs = 250;

  explicit CFileListModel(CFileList& list, QObject* parent = nullptr);
  ~CFileListModel() override;

  // The view whose focus and selection the list reports (not owned).
  void SetView(class QAbstractItemView* view) { m_View = view; }
  CFileList& List() { return m_List; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::LinkAction; }

  // ---- CFileListUi
  void OnResetBegin() override { beginResetModel(); }
  void OnResetEnd() override { endResetModel(); }
  void OnInsertBegin(int first, int last) override { beginInsertRows(QModelIndex(), first, last); }
  void OnInsertEnd() override { endInsertRows(); }
  void OnRemoveBegin(int row) override { beginRemoveRows(QModelIndex(), row, row); }
  void OnRemoveEnd() override { endRemoveRows(); }
  void OnRowsChanged(int first, int last) override;
  void OnReorderBegin() override;
  void OnReorderEnd(const std::vector<int>& newRow) override;
  void OnChangesPending() override;
  BOOL HasFocus() const override;
  void GetSelectedRows(std::vector<int>& rows) const override;
  void SelectAllRows() override;
  void ScrollToRow(int row) override;
  CUiWindow* GetWindow() override { return nullptr; }

  // How many batches were shown (benchmarks and tests).
  int FlushCount() const { return m_Flushes; }

 private:
  CFileList& m_List;
  class QAbstractItemView* m_View = nullptr;
  QTimer m_FlushTimer;
  int m_Flushes = 0;
};

// The local paths of the entries that exist as files, as the text/uri-list
// lines a drag offers; empty when none exists.
QByteArray UriListOfExistingFiles(const std::vector<LONG>& entries);
