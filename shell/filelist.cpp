/*
 * Keeps the file list's rows and reports their changes to an attached widget. Appended rows wait
 * behind m_Shown and redraws widen one dirty range until Flush reports both and moves m_Shown up.
 * Lookups by entry use an index that is rebuilt on the next search after rows were renumbered.
 * Populate fills the list from the URL table and SortByColumn reorders it. RowEntry and RowImage
 * see only rows below m_Shown, while FindRow sees pending ones too.
 */
#include "shell/filelist.h"

#include <algorithm>
#include <numeric>

#include "foundation/progress.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "shell/settings.h"

// The position in this table is the column number used by the switches below and by the settings
// key from ColumnName. Moving a line would put a title over another column's data and width.
const std::array<CFileListColumn, kFileListColumns> kFileListColumnTable = {{
    {"Filename", FALSE, 100},
    {"Type", FALSE, 70},
    {"Size", TRUE, 50},
    {"Date", TRUE, 70},
    {"Url", FALSE, 200},
}};

namespace {

constexpr const char* kPopulateText = "Populating file list...";

// The sign is tested before the cast, as -1 would become a huge index. Null also covers an entry
// number past the end of a table that has shrunk.
CUrlEntry* EntryAt(LONG n) {
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || n < 0 || static_cast<UINT>(n) >= table->GetSize()) return nullptr;
  return &(*table)[static_cast<UINT>(n)];
}

// Lowers only A to Z, so the locale plays no part. "C.gif" sorts after "b.zip"; unfolded, the
// capital would come first.
std::string FoldedText(const char* text) {
  std::string s(text ? text : "");
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Gives both the cell text and the sort key of the text columns. Columns 2 and 3 come back empty,
// as the callers handle size and date themselves.
CByteString ColumnKey(int column, CUrlEntry& e) {
  CByteString out;
  switch (column) {
    case 0:
      return e.GetLocalFileName(out);
    case 1:
      return CByteString(e.GetMimeType());
    case 4:
      return e.GetUrl();
    default:
      return out;
  }
}

std::string ColumnName(int column) { return "Col" + std::to_string(column); }

}  // namespace

CFileList::CFileList() {
  for (int c = 0; c < kFileListColumns; ++c) m_Widths[c] = kFileListColumnTable[c].DefaultWidth;
}

CFileList::~CFileList() = default;

void CFileList::DeleteAllRows() {
  if (m_Ui) m_Ui->OnResetBegin();
  m_Rows.clear();
  m_Shown = 0;
  m_DirtyFirst = m_DirtyLast = -1;
  m_PendingTold = FALSE;
  // An empty index is right for an empty list, so it counts as valid and later appends can extend
  // it without a rebuild.
  m_Index.clear();
  m_IndexValid = TRUE;
  if (m_Ui) m_Ui->OnResetEnd();
}

void CFileList::RebuildIndex() const {
  if (m_IndexValid) return;
  m_Index.clear();
  m_Index.reserve(m_Rows.size());
  // The first row of an entry wins, as a search from the top would find it.
  for (std::size_t i = m_Rows.size(); i-- > 0;) m_Index[m_Rows[i].Entry] = static_cast<int>(i);
  m_IndexValid = TRUE;
}

int CFileList::FindRow(LONG entry) const {
  RebuildIndex();
  auto it = m_Index.find(entry);
  return it == m_Index.end() ? -1 : it->second;
}

void CFileList::AnnouncePending() {
  if (m_PendingTold) return;
  m_PendingTold = TRUE;
  if (m_Ui) m_Ui->OnChangesPending();
}

// Widens one range instead of keeping a set: after rows 2 and 9 it covers 2 to 9, and the rows
// between are redrawn too. It stays below m_Shown, so the widget hears of no row it was not given.
void CFileList::MarkDirty(int row) {
  if (static_cast<std::size_t>(row) >= m_Shown) return;  // shown with its batch anyway
  m_DirtyFirst = m_DirtyFirst < 0 ? row : std::min(m_DirtyFirst, row);
  m_DirtyLast = std::max(m_DirtyLast, row);
  AnnouncePending();
}

void CFileList::InsertRow(LONG entry, int image, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= m_Rows.size()) {
    // Extending a valid index here spares a rebuild per append. An entry that already has a row
    // keeps its first one; an invalid index is left for FindRow.
    if (m_IndexValid && m_Index.find(entry) == m_Index.end())
      m_Index[entry] = static_cast<int>(m_Rows.size());
    m_Rows.push_back({entry, image});
    AnnouncePending();
    return;
  }
  // Inside the list: rows move, so the widget learns it at once.
  Flush();
  if (m_Ui) m_Ui->OnResetBegin();
  m_Rows.insert(m_Rows.begin() + position, CRow{entry, image});
  m_Shown = m_Rows.size();
  m_IndexValid = FALSE;
  if (m_Ui) m_Ui->OnResetEnd();
}

// The image counts only for a new row; an existing row is redrawn with the image it has, which
// SetUrlImage can change.
BOOL CFileList::AddOrRedrawUrl(LONG entry, int image) {
  int row = FindRow(entry);
  if (row >= 0)
    MarkDirty(row);
  else
    InsertRow(entry, image);
  return TRUE;
}

BOOL CFileList::SetUrlImage(LONG entry, int image) {
  int row = FindRow(entry);
  if (row < 0) return FALSE;
  m_Rows[static_cast<std::size_t>(row)].Image = image;
  MarkDirty(row);
  return TRUE;
}

BOOL CFileList::RemoveUrl(LONG entry) {
  int row = FindRow(entry);
  if (row < 0) return TRUE;
  // The row may still be pending, and the widget must know it before it can remove it. Flush
  // renumbers nothing, so the row found above stays right.
  Flush();
  if (m_Ui) m_Ui->OnRemoveBegin(row);
  m_Rows.erase(m_Rows.begin() + row);
  m_Shown = m_Rows.size();
  m_IndexValid = FALSE;
  if (m_Ui) m_Ui->OnRemoveEnd();
  return TRUE;
}

void CFileList::Flush() {
  // Cleared before the callbacks, so a change made from within one of them can ask for a flush of
  // its own.
  m_PendingTold = FALSE;
  if (m_DirtyFirst >= 0) {
    int first = m_DirtyFirst, last = m_DirtyLast;
    m_DirtyFirst = m_DirtyLast = -1;
    if (m_Ui) m_Ui->OnRowsChanged(first, last);
  }
  if (m_Shown < m_Rows.size()) {
    int first = static_cast<int>(m_Shown), last = static_cast<int>(m_Rows.size()) - 1;
    if (m_Ui) m_Ui->OnInsertBegin(first, last);
    // Moved between the two calls, so RowCount gives the old count in OnInsertBegin and the new
    // one in OnInsertEnd.
    m_Shown = m_Rows.size();
    if (m_Ui) m_Ui->OnInsertEnd();
  }
}

BOOL CFileList::HasFocus() const { return m_Ui ? m_Ui->HasFocus() : FALSE; }

void CFileList::GetSelectedEntries(std::vector<LONG>& entries) const {
  entries.clear();
  if (!m_Ui) return;
  std::vector<int> rows;
  m_Ui->GetSelectedRows(rows);
  for (int r : rows)
    if (r >= 0 && static_cast<std::size_t>(r) < m_Shown)
      entries.push_back(m_Rows[static_cast<std::size_t>(r)].Entry);
}

void CFileList::SelectAll() {
  Flush();
  if (m_Ui) m_Ui->SelectAllRows();
}

LONG CFileList::RowEntry(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < m_Shown ? m_Rows[static_cast<std::size_t>(row)].Entry
                                                             : -1;
}

int CFileList::RowImage(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < m_Shown ? m_Rows[static_cast<std::size_t>(row)].Image
                                                             : 0;
}

CByteString CFileList::CellText(int row, int column) const {
  CUrlEntry* e = EntryAt(RowEntry(row));
  if (!e || column < 0 || column >= kFileListColumns) return CByteString();
  switch (column) {
    case 2:
      return e->GetSizeText();
    case 3:
      return e->GetDateText();
    default:
      return ColumnKey(column, *e);
  }
}

// The old rows go first, even when the start lies outside the table. New ones are gathered in
// local vectors and handed over in a single reset, so a cancelled walk ends the same way as a full
// one.
void CFileList::Populate(LONG s, BOOL ownFilesOnly, BOOL onlyNew) {
  DeleteAllRows();
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || s < 0 || static_cast<UINT>(s) >= table->GetSize()) return;
  const LONG size = static_cast<LONG>(table->GetSize());
  CProjectProperties* properties = CUrlEntry::GetProperties();
  const BOOL hasKeywords = properties && !properties->GetKeywords().IsEmpty();

  std::vector<CRow> pages, others;
  pages.reserve(static_cast<std::size_t>(std::min(kPopulateLimit, size - s)));

  CProgressDlg box(kPopulateText, TRUE, FALSE, kPopulateBoxDelayMs);
  box.Create(m_Ui ? m_Ui->GetWindow() : nullptr);
  box.SetRange(0, size - s);
  box.SetStep(kPopulatePollEvery);

  LONG left = std::min(kPopulateLimit, size - s);
  for (LONG n = s; left > 0; ++n, --left) {
    // Counts by what is left: with 300 entries the box is polled at 256 and 128 left, after 44 and
    // 172 entries. Fewer than 128 entries give no poll.
    if (left % kPopulatePollEvery == 0) {
      if (box.CheckCancel()) break;
      box.StepIt();
    }
    const CUrlEntry& e = (*table)[static_cast<UINT>(n)];
    if (!e.IsLoaded() || e.HasFlag(UrlFlag::Deleted)) continue;
    if (onlyNew && !e.HasFlag(UrlFlag::New)) continue;
    if (e.IsServerMap()) continue;
    if (hasKeywords && e.HasFlag(UrlFlag::NoKeywords)) continue;
    // The starting entry needs no test for belonging to itself, but the filters above can still
    // leave it out.
    if (n != s && !(ownFilesOnly ? e.BelongsTo(s) : e.IsUnder(s))) continue;
    if (e.IsHtml())
      pages.push_back({n, e.GetFileKind(n != s)});
    else
      others.push_back({n, e.GetFileKind(n != s)});
  }
  box.DestroyWindow();

  if (m_Ui) m_Ui->OnResetBegin();
  m_Rows = std::move(pages);
  m_Rows.reserve(m_Rows.size() + others.size());
  m_Rows.insert(m_Rows.end(), others.begin(), others.end());
  m_Shown = m_Rows.size();
  m_IndexValid = FALSE;
  if (m_Ui) m_Ui->OnResetEnd();
}

void CFileList::SortByColumn(int column) {
  if (column < 0 || column >= kFileListColumns) return;
  Flush();
  if (m_Rows.empty()) return;
  const BOOL descending = m_Descending[static_cast<std::size_t>(column)];
  const std::size_t n = m_Rows.size();

  // One key per row, computed once, not once per comparison.
  std::vector<std::string> texts;
  std::vector<long long> numbers;
  if (column == 2 || column == 3)
    numbers.resize(n, 0);
  else
    texts.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    CUrlEntry* e = EntryAt(m_Rows[i].Entry);
    // A row whose entry has left the table keeps the key 0 or an empty text.
    if (!e) continue;
    if (column == 2)
      numbers[i] = e->Size;
    else if (column == 3)
      numbers[i] = e->Retrieved.Get().GetTime();
    else
      texts[i] = FoldedText(ColumnKey(column, *e).GetText());
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  // Swapping the operands keeps the comparison strict, which negating its result would not: equal
  // keys must compare false both ways. Rows with equal keys thus keep their present order in
  // either direction.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (descending) std::swap(a, b);
    return numbers.empty() ? texts[static_cast<std::size_t>(a)] < texts[static_cast<std::size_t>(b)]
                           : numbers[static_cast<std::size_t>(a)] < numbers[static_cast<std::size_t>(b)];
  });

  if (m_Ui) m_Ui->OnReorderBegin();
  std::vector<CRow> sorted;
  sorted.reserve(n);
  std::vector<int> newRow(n);
  // order holds the old row for each new place and newRow is its inverse: order {2, 0, 1} gives
  // newRow {1, 2, 0}, so old row 0 is now row 1.
  for (std::size_t i = 0; i < n; ++i) {
    newRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
    sorted.push_back(m_Rows[static_cast<std::size_t>(order[i])]);
  }
  m_Rows.swap(sorted);
  m_IndexValid = FALSE;
  if (m_Ui) m_Ui->OnReorderEnd(newRow);

  m_Descending[static_cast<std::size_t>(column)] = descending ? FALSE : TRUE;
  if (m_LastSelected >= 0 && m_Ui) {
    int row = FindRow(m_LastSelected);
    if (row >= 0) m_Ui->ScrollToRow(row);
  }
}

BOOL CFileList::GetSortDescending(int column) const {
  return column >= 0 && column < kFileListColumns ? m_Descending[static_cast<std::size_t>(column)] : FALSE;
}

// Remembers the entry, not the row number, so a later sort can find it again. A row out of range
// leaves the earlier choice in place.
void CFileList::SetLastSelectedRow(int row) {
  LONG entry = RowEntry(row);
  if (entry >= 0) m_LastSelected = entry;
}

void CFileList::LoadColumnWidths() {
  for (int c = 0; c < kFileListColumns; ++c)
    m_Widths[static_cast<std::size_t>(c)] = GetProfileInt(
        "Settings", ColumnName(c).c_str(), kFileListColumnTable[static_cast<std::size_t>(c)].DefaultWidth);
}

void CFileList::SaveColumnWidths() const {
  for (int c = 0; c < kFileListColumns; ++c)
    WriteProfileInt("Settings", ColumnName(c).c_str(), m_Widths[static_cast<std::size_t>(c)]);
}

int CFileList::GetColumnWidth(int column) const {
  return column >= 0 && column < kFileListColumns ? m_Widths[static_cast<std::size_t>(column)] : 0;
}

void CFileList::SetColumnWidth(int column, int width) {
  if (column >= 0 && column < kFileListColumns) m_Widths[static_cast<std::size_t>(column)] = width;
}
