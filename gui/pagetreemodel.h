// The page tree as a Qt item model over the headless tree's items
// (shell/pagetree.h): one row per starting address, its text asked of the
// project when drawn (the title, else the address).
#pragma once

#include <QAbstractItemModel>

#include "shell/pagetree.h"

class QAbstractItemView;

class CPageTreeModel : public QAbstractItemModel, public CPageTreeUi {
  Q_OBJECT
 public:
  explicit CPageTreeModel(CPageTree& tree, QObject* parent = nullptr);
  ~CPageTreeModel() override;

  // The view whose focus the tree reports and whose selection follows it.
  void SetView(QAbstractItemView* view);
  CPageTree& Tree() { return m_Tree; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 1 : 1;
  }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The index of the entry's item, invalid when it has none.
  QModelIndex IndexOf(LONG entry) const;
  LONG EntryOf(const QModelIndex& index) const;

  // ---- CPageTreeUi
  void OnResetBegin() override { beginResetModel(); }
  void OnResetEnd() override;
  void OnItemChanged(LONG entry) override;
  void OnSelectionChanged(LONG entry) override;
  BOOL HasFocus() const override;

 private:
  CPageTree& m_Tree;
  QAbstractItemView* m_View = nullptr;
  bool m_Selecting = false;
};
