/*
 * Keeps the tree as one flat vector in depth-first order, with parents named by entry number, so
 * an item and everything below it form one unbroken run. Each change edits that vector and tells
 * the widget, if there is one: changes of number or order go between OnResetBegin and OnResetEnd,
 * changes of image go item by item. Selecting an item also refills the file list, using the
 * document's show-only-new setting.
 */
#include "shell/pagetree.h"

#include <algorithm>
#include <cstring>

#include "model/urldatabase.h"
#include "model/zeldoc.h"

namespace {

// An item may carry an entry number the URL table does not have, so code that indexes the table
// asks here first. No open database counts as not in the table.
BOOL IsInTable(LONG entry) {
  return g_pUrlDatabase && entry >= 0 && static_cast<UINT>(entry) < g_pUrlDatabase->UrlTable.GetSize();
}

BOOL IsDisabledEntry(LONG entry) {
  return IsInTable(entry) && g_pUrlDatabase->UrlTable[static_cast<UINT>(entry)].HasFlag(UrlFlag::Disabled);
}

}  // namespace

// The widget learns of the lost selection from the reset alone, as OnSelectionChanged is not
// called. The file list keeps its rows; ClearDatabase empties it separately.
void CPageTree::DeleteAllItems() {
  if (m_Ui) m_Ui->OnResetBegin();
  m_Items.clear();
  m_Selected = -1;
  if (m_Ui) m_Ui->OnResetEnd();
}

int CPageTree::FindItem(LONG entry) const {
  for (std::size_t i = 0; i < m_Items.size(); ++i)
    if (m_Items[i].Entry == entry) return static_cast<int>(i);
  return -1;
}

std::vector<LONG> CPageTree::Children(LONG parent) const {
  std::vector<LONG> out;
  for (const CItem& item : m_Items)
    if (item.Parent == parent) out.push_back(item.Entry);
  return out;
}

// A parent without an item gives FALSE before anything has changed. With items A, A1 (under A) and
// B, a new child of A starts at position 1, passes A1 because it is below A, stops at B and is
// inserted at 2.
BOOL CPageTree::InsertItem(LONG entry, LONG parent, int image, BOOL sorted) {
  std::size_t at = m_Items.size();
  if (parent != -1) {
    int p = FindItem(parent);
    if (p < 0) return FALSE;
    // After the parent's last descendant.
    at = static_cast<std::size_t>(p) + 1;
    // Climbs from the item through its parents until it meets the wanted one or the top level, so
    // grandchildren count as below too.
    auto isBelow = [&](std::size_t i) {
      for (LONG up = m_Items[i].Parent; up != -1;) {
        if (up == parent) return true;
        int u = FindItem(up);
        up = u < 0 ? -1 : m_Items[static_cast<std::size_t>(u)].Parent;
      }
      return false;
    };
    while (at < m_Items.size() && isBelow(at)) ++at;
  }
  if (sorted) {
    // Before the first sibling whose text sorts after this one's.
    CByteString text = PageTreeItemText(entry);
    // Siblings all lie before the place found above, so the search ends there. Only a strictly
    // greater text stops it: an item with an equal text goes after the ones already present, and
    // without a greater one the item goes last.
    for (std::size_t i = 0; i < at; ++i)
      if (m_Items[i].Parent == parent &&
          std::strcmp(PageTreeItemText(m_Items[i].Entry).GetText(), text.GetText()) > 0) {
        at = i;
        break;
      }
  }
  if (m_Ui) m_Ui->OnResetBegin();
  m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(at), CItem{entry, parent, image, FALSE});
  if (m_Ui) m_Ui->OnResetEnd();
  return TRUE;
}

BOOL CPageTree::DeleteItem(LONG entry) {
  int i = FindItem(entry);
  if (i < 0) return TRUE;
  if (m_Ui) m_Ui->OnResetBegin();
  // The item goes with everything below it.
  std::vector<LONG> gone{entry};
  std::vector<CItem> kept;
  // One pass is enough because a parent always comes before its children: by the time a child is
  // reached, its parent's number is already in the list of removed entries.
  for (const CItem& item : m_Items) {
    if (item.Entry == entry || std::find(gone.begin(), gone.end(), item.Parent) != gone.end()) {
      gone.push_back(item.Entry);
      continue;
    }
    kept.push_back(item);
  }
  m_Items.swap(kept);
  BOOL lostSelection = std::find(gone.begin(), gone.end(), m_Selected) != gone.end();
  if (lostSelection) m_Selected = -1;
  if (m_Ui) m_Ui->OnResetEnd();
  // Told only after the reset has ended, when the vector and the selection agree again.
  if (lostSelection && m_Ui) m_Ui->OnSelectionChanged(-1);
  return TRUE;
}

BOOL CPageTree::SetItemImage(LONG entry, int baseImage) {
  int i = FindItem(entry);
  if (i < 0) return FALSE;
  m_Items[static_cast<std::size_t>(i)].BaseImage = baseImage;
  if (m_Ui) m_Ui->OnItemChanged(entry);
  return TRUE;
}

int CPageTree::GetItemImage(LONG entry) const {
  int i = FindItem(entry);
  if (i < 0) return -1;
  const CItem& item = m_Items[static_cast<std::size_t>(i)];
  // The stored image is the closed one, 0 or 2, and the open one follows it: a disabled, expanded
  // item gives 2 + 1 = 3.
  return item.BaseImage + (item.Expanded ? 1 : 0);
}

BOOL CPageTree::SelectFirstItem() {
  if (m_Items.empty()) return FALSE;
  return Select(m_Items.front().Entry);
}

BOOL CPageTree::Select(LONG entry) {
  if (FindItem(entry) < 0) return FALSE;
  // Set before the two calls below, since RefillFileList reads it.
  m_Selected = entry;
  if (m_Ui) m_Ui->OnSelectionChanged(entry);
  RefillFileList();
  return TRUE;
}

void CPageTree::RefillFileList() {
  // Items have no children, so the list shows the selected address's own
  // files and every file under it: what a run lists as it retrieves them.
  if (m_FileList && m_Selected >= 0)
    m_FileList->Populate(m_Selected, ShowOwnFilesOnly(), g_pDoc ? g_pDoc->ShowOnlyNew : 0);
}

void CPageTree::SetExpanded(LONG entry, BOOL expanded) {
  int i = FindItem(entry);
  if (i < 0) return;
  CItem& item = m_Items[static_cast<std::size_t>(i)];
  // Remembered for every item, selected or not, so GetItemImage stays right; the widget and the
  // file list are told only about the selected one.
  item.Expanded = expanded ? TRUE : FALSE;
  if (entry != m_Selected || !IsInTable(entry)) return;
  item.BaseImage = IsDisabledEntry(entry) ? 2 : 0;
  if (m_Ui) m_Ui->OnItemChanged(entry);
  RefillFileList();
}

void CPageTree::SortTopLevelItems() {
  if (m_Ui) m_Ui->OnResetBegin();
  // Each top-level item moves with the items below it.
  std::vector<std::vector<CItem>> groups;
  for (const CItem& item : m_Items) {
    // The second condition opens a group for the very first item whatever its parent, so back()
    // below always has a group to work on.
    if (item.Parent == -1 || groups.empty()) groups.emplace_back();
    groups.back().push_back(item);
  }
  std::vector<CByteString> texts;
  // Texts are fetched once per group, not at each comparison. Groups are then ordered by index,
  // and the stable sort leaves equal texts in their present order.
  for (const auto& g : groups) texts.push_back(PageTreeItemText(g.front().Entry));
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::strcmp(texts[a].GetText(), texts[b].GetText()) < 0;
  });
  m_Items.clear();
  for (std::size_t g : order) m_Items.insert(m_Items.end(), groups[g].begin(), groups[g].end());
  if (m_Ui) m_Ui->OnResetEnd();
}

void CPageTree::Repaint() {
  if (!m_Ui) return;
  for (const CItem& item : m_Items) m_Ui->OnItemChanged(item.Entry);
}

BOOL CPageTree::OnContextMenu(LONG clicked) {
  // The selection must move before CollectSelection runs, so that the menu acts on the clicked
  // item. A click on empty space (-1) leaves the selection as it is.
  if (clicked >= 0 && clicked != m_Selected) Select(clicked);
  if (!g_pDoc || !g_pDoc->CollectSelection(FALSE)) return FALSE;
  return IsInTable(g_pDoc->SelectedTreeEntry);
}
