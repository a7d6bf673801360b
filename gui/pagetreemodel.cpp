/*
 * Serves the headless tree to Qt views without a copy of its items: a row is a position among a
 * parent's children, and the index carries the entry number as its internal id. Changes in the
 * tree arrive through the CPageTreeUi calls and become model signals or a new current index in the
 * view. A user's choice goes the other way, from the view's selection model to the tree's Select.
 */
#include "gui/pagetreemodel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

#include "gui/icons.h"
#include "gui/qttext.h"

CPageTreeModel::CPageTreeModel(CPageTree& tree, QObject* parent) : QAbstractItemModel(parent), m_Tree(tree) {
  m_Tree.SetUi(this);
}

CPageTreeModel::~CPageTreeModel() { m_Tree.SetUi(nullptr); }

void CPageTreeModel::SetView(QAbstractItemView* view) {
  m_View = view;
  // The view must already have its model here: setting one gives it a new selection model, and
  // this connection would stay with the old one.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            // While OnSelectionChanged moves the current index, m_Selecting keeps that move from
            // going back to the tree as a user's choice.
            if (m_Selecting || !current.isValid()) return;
            LONG entry = EntryOf(current);
            if (entry != m_Tree.GetSelectedIndex()) m_Tree.Select(entry);
          });
}

QModelIndex CPageTreeModel::index(int row, int column, const QModelIndex& parent) const {
  LONG parentEntry = parent.isValid() ? EntryOf(parent) : -1;
  std::vector<LONG> children = m_Tree.Children(parentEntry);
  if (row < 0 || column != 0 || static_cast<std::size_t>(row) >= children.size()) return {};
  // The internal id is the item's entry number (entries are not negative).
  return createIndex(row, column, static_cast<quintptr>(children[static_cast<std::size_t>(row)]));
}

QModelIndex CPageTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  int at = m_Tree.FindItem(EntryOf(child));
  if (at < 0) return {};
  LONG parentEntry = m_Tree.Items()[static_cast<std::size_t>(at)].Parent;
  return parentEntry < 0 ? QModelIndex() : IndexOf(parentEntry);
}

int CPageTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(m_Tree.Children(parent.isValid() ? EntryOf(parent) : -1).size());
}

LONG CPageTreeModel::EntryOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<LONG>(index.internalId()) : -1;
}

// The row is found by searching the siblings: with children 4, 9 and 12, entry 9 gives row 1 and
// internal id 9. The cost grows with the number of siblings.
QModelIndex CPageTreeModel::IndexOf(LONG entry) const {
  int at = m_Tree.FindItem(entry);
  if (at < 0) return {};
  LONG parentEntry = m_Tree.Items()[static_cast<std::size_t>(at)].Parent;
  std::vector<LONG> siblings = m_Tree.Children(parentEntry);
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i] == entry) return createIndex(static_cast<int>(i), 0, static_cast<quintptr>(entry));
  return {};
}

QVariant CPageTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  LONG entry = EntryOf(index);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return ToQt(PageTreeItemText(entry).GetText());
    case Qt::DecorationRole:
      return PageTreeIcon(m_Tree.GetItemImage(entry));
    default:
      return {};
  }
}

Qt::ItemFlags CPageTreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void CPageTreeModel::OnResetEnd() {
  endResetModel();
  // A reset makes the views drop their selection, so the tree's own is put back, and only after
  // endResetModel, when indexes are valid again.
  OnSelectionChanged(m_Tree.GetSelectedIndex());
}

void CPageTreeModel::OnItemChanged(LONG entry) {
  QModelIndex i = IndexOf(entry);
  if (i.isValid()) emit dataChanged(i, i);
}

void CPageTreeModel::OnSelectionChanged(LONG entry) {
  if (!m_View || !m_View->selectionModel()) return;
  m_Selecting = true;
  QModelIndex i = IndexOf(entry);
  if (i.isValid())
    m_View->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
  else
    m_View->selectionModel()->clearSelection();
  m_Selecting = false;
}

BOOL CPageTreeModel::HasFocus() const { return m_View && m_View->hasFocus() ? TRUE : FALSE; }
