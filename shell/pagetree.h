// The page tree's items and rules, without a widget: one item per starting
// address of the open project (the document inserts only top-level items),
// each holding the entry number of the address's root entry and its image;
// the text is asked for when it is drawn (PageTreeItemText: the title, else
// the address). Selecting an item refills the file list with its files.
//
// Images: 0 closed, 1 open, 2 closed and disabled, 3 open and disabled.
// User-interface thread only.
#pragma once

#include <vector>

#include "model/docviews.h"
#include "platform/types.h"

// What the widget over the tree is told and what it answers.
class CPageTreeUi {
 public:
  virtual ~CPageTreeUi() = default;
  // The items changed in number or order: everything is shown again.
  virtual void OnResetBegin() {}
  virtual void OnResetEnd() {}
  // The entry's item shows another image or text.
  virtual void OnItemChanged(LONG /*entry*/) {}
  // The selection moved to the entry's item (-1: none).
  virtual void OnSelectionChanged(LONG /*entry*/) {}
  virtual BOOL HasFocus() const { return FALSE; }
};

class CPageTree : public CPageTreeView {
 public:
  struct CItem {
    LONG Entry;
    LONG Parent;  // -1: top level
    int BaseImage;
    BOOL Expanded;
  };

  // Not owned; null: no widget.
  void SetUi(CPageTreeUi* ui) { m_Ui = ui; }
  // The list that a selection refills (not owned; null: none).
  void SetFileList(CFileListView* list) { m_FileList = list; }

  // ---- CPageTreeView
  void DeleteAllItems() override;
  BOOL InsertItem(LONG entry, LONG parent, int image, BOOL sorted) override;
  BOOL DeleteItem(LONG entry) override;
  BOOL SetItemImage(LONG entry, int baseImage) override;
  LONG GetSelectedIndex() const override { return m_Selected; }
  BOOL SelectFirstItem() override;
  BOOL HasFocus() const override { return m_Ui ? m_Ui->HasFocus() : FALSE; }
  void SortTopLevelItems() override;
  void Repaint() override;

  // Selects the entry's item and refills the file list; FALSE when it has
  // none (the selection stays).
  BOOL Select(LONG entry);
  // The item was expanded or collapsed; when it is the selected one its
  // image follows and the file list is refilled.
  void SetExpanded(LONG entry, BOOL expanded);
  // The image the item shows now; -1 when the entry has no item.
  int GetItemImage(LONG entry) const;

  // The position of the entry's item in the depth-first order of Items(),
  // -1 when it has none.
  int FindItem(LONG entry) const;
  const std::vector<CItem>& Items() const { return m_Items; }
  // The entries of the parent's children (-1: the top level), in order.
  std::vector<LONG> Children(LONG parent) const;

  // A right click on the entry's item (-1: on empty space): the item is
  // selected first; TRUE when the page menu is to be shown (the document's
  // selection is not empty and lies within the URL table).
  BOOL OnContextMenu(LONG clicked);

 private:
  void RefillFileList();

  // Items in depth-first order: each child follows its parent's earlier
  // children and precedes the parent's next sibling.
  std::vector<CItem> m_Items;
  LONG m_Selected = -1;
  CPageTreeUi* m_Ui = nullptr;
  CFileListView* m_FileList = nullptr;
};
