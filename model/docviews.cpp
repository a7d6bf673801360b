/*
 * Keeps the rows of the page tree and the file list in plain vectors, so the views work without a
 * window. Both find a row by a linear search for its entry number, and the tree stores parent and
 * selection as entry numbers too, so moving rows does not disturb them. Item texts are not stored
 * but looked up in the global URL database when needed.
 */
#include "model/docviews.h"

#include <algorithm>
#include <cstring>

#include "model/urldatabase.h"

// ---- headless page tree

void CHeadlessPageTree::DeleteAllItems() {
  m_Items.clear();
  m_Selected = -1;
}

int CHeadlessPageTree::Find(LONG entry) const {
  for (size_t i = 0; i < m_Items.size(); ++i)
    if (m_Items[i].Entry == entry) return static_cast<int>(i);
  return -1;
}

BOOL CHeadlessPageTree::InsertItem(LONG entry, LONG parent, int image, BOOL sorted) {
  // A parent must be inserted before its children; -1 stands for the top level and needs no item.
  if (parent != -1 && Find(parent) < 0) return FALSE;
  CHeadlessTreeItem item{entry, parent, image};
  if (sorted) {
    // Order is by entry number over the whole flat list, whatever the parent: 3 put into 2, 5 goes
    // before 5. With no greater entry, the item goes last.
    auto at = std::find_if(m_Items.begin(), m_Items.end(),
                           [&](const CHeadlessTreeItem& i) { return i.Entry > entry; });
    m_Items.insert(at, item);
  } else {
    m_Items.push_back(item);
  }
  return TRUE;
}

BOOL CHeadlessPageTree::DeleteItem(LONG entry) {
  int i = Find(entry);
  if (i < 0) return TRUE;
  m_Items.erase(m_Items.begin() + i);
  // Clears the selection so that it does not name an item that is gone.
  if (m_Selected == entry) m_Selected = -1;
  return TRUE;
}

BOOL CHeadlessPageTree::SetItemImage(LONG entry, int baseImage) {
  int i = Find(entry);
  if (i < 0) return FALSE;
  m_Items[static_cast<size_t>(i)].Image = baseImage;
  return TRUE;
}

BOOL CHeadlessPageTree::SelectFirstItem() {
  if (m_Items.empty()) return FALSE;
  m_Selected = m_Items.front().Entry;
  return TRUE;
}

BOOL CHeadlessPageTree::Select(LONG entry) {
  if (Find(entry) < 0) return FALSE;
  m_Selected = entry;
  return TRUE;
}

void CHeadlessPageTree::SortTopLevelItems() {
  std::vector<CHeadlessTreeItem> top, below;
  // Only top-level items are sorted; the others follow them in their former order. The comparison
  // is by bytes, so "Zoo" comes before "apple".
  for (const CHeadlessTreeItem& item : m_Items) (item.Parent == -1 ? top : below).push_back(item);
  std::stable_sort(top.begin(), top.end(), [](const CHeadlessTreeItem& a, const CHeadlessTreeItem& b) {
    return std::strcmp(PageTreeItemText(a.Entry).GetText(), PageTreeItemText(b.Entry).GetText()) < 0;
  });
  top.insert(top.end(), below.begin(), below.end());
  m_Items.swap(top);
}

CByteString PageTreeItemText(LONG entry) {
  CUrlDatabase* db = g_pUrlDatabase;
  // Without a database, or for a number outside the table such as -1, the text is empty.
  if (!db || entry < 0 || static_cast<UINT>(entry) >= db->UrlTable.GetSize()) return CByteString();
  // A starting address with an empty title is passed over, so its item shows the URL.
  for (const CStartAddress& start : db->StartAddresses)
    if (start.Entry == static_cast<DWORD>(entry) && start.Title[0]) return start.GetTitleText();
  return db->UrlTable[static_cast<UINT>(entry)].GetUrl();
}

// ---- headless file list

int CHeadlessFileList::Find(LONG entry) const {
  for (size_t i = 0; i < m_Rows.size(); ++i)
    if (m_Rows[i].Entry == entry) return static_cast<int>(i);
  return -1;
}

BOOL CHeadlessFileList::AddOrRedrawUrl(LONG entry, int image) {
  // An existing row keeps its old image and is only counted as redrawn; the image passed in is
  // used for a new row.
  if (Find(entry) >= 0)
    ++m_Redraws;
  else
    m_Rows.push_back({entry, image, FALSE});
  return TRUE;
}

BOOL CHeadlessFileList::RemoveUrl(LONG entry) {
  int i = Find(entry);
  // A missing row still counts as success here, whereas Select gives FALSE for it.
  if (i >= 0) m_Rows.erase(m_Rows.begin() + i);
  return TRUE;
}

void CHeadlessFileList::GetSelectedEntries(std::vector<LONG>& entries) const {
  entries.clear();
  for (const CHeadlessListRow& r : m_Rows)
    if (r.Selected) entries.push_back(r.Entry);
}

BOOL CHeadlessFileList::Select(LONG entry, BOOL selected) {
  int i = Find(entry);
  if (i < 0) return FALSE;
  // Other rows keep their state, so several can be selected at once, unlike in the tree.
  m_Rows[static_cast<size_t>(i)].Selected = selected;
  return TRUE;
}
