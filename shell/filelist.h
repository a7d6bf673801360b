// The file list's rows and rules, without a widget: one row per retrieved
// file of the starting address selected in the page tree, holding only the
// entry number and its image; every cell's text is computed from the URL
// entry when it is asked for (CellText), so the list never copies a text.
//
// The document adds, redraws and removes rows while a run goes on. Those
// changes are batched: appended rows and redrawn rows wait until Flush, which
// tells the widget once for the whole batch (one insert of the new rows at
// the end, one change of the range of redrawn rows), so thousands of files a
// second do not redraw the list per file. The widget asks for the flush when
// told that changes pend (OnChangesPending, once per batch). Everything that
// renumbers rows (populate, sort, removal, emptying) flushes first, so the
// rows the widget knows are always the first RowCount() of the list.
//
// Without a widget nothing has the focus and nothing is selected.
// User-interface thread only.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/bytestring.h"
#include "model/docviews.h"
#include "platform/types.h"

class CUiWindow;

inline constexpr int kFileListColumns = 5;
// The most entries a populate examines.
inline constexpr LONG kPopulateLimit = 100000;
// The progress box is polled every this many entries.
inline constexpr LONG kPopulatePollEvery = 128;
inline constexpr LONG kPopulateBoxDelayMs = 2000;

struct CFileListColumn {
  const char* Title;
  BOOL RightAligned;
  int DefaultWidth;
};
extern const std::array<CFileListColumn, kFileListColumns> kFileListColumnTable;

// What the widget over the list is told and what it answers.
class CFileListUi {
 public:
  virtual ~CFileListUi() = default;
  // Everything changed (populate, emptying): rows 0..RowCount()-1 are new.
  virtual void OnResetBegin() {}
  virtual void OnResetEnd() {}
  // Rows first..last are about to be added at the end; then they are there.
  virtual void OnInsertBegin(int /*first*/, int /*last*/) {}
  virtual void OnInsertEnd() {}
  virtual void OnRemoveBegin(int /*row*/) {}
  virtual void OnRemoveEnd() {}
  // Rows first..last show other texts or images.
  virtual void OnRowsChanged(int /*first*/, int /*last*/) {}
  // The rows were reordered: the row that was at i is now at newRow[i].
  virtual void OnReorderBegin() {}
  virtual void OnReorderEnd(const std::vector<int>& /*newRow*/) {}
  // A batch of changes began; Flush shows it.
  virtual void OnChangesPending() {}
  virtual BOOL HasFocus() const { return FALSE; }
  // The selected rows, top to bottom.
  virtual void GetSelectedRows(std::vector<int>& rows) const { rows.clear(); }
  virtual void SelectAllRows() {}
  virtual void ScrollToRow(int /*row*/) {}
  // The window the populate box is placed over; null: the main window.
  virtual CUiWindow* GetWindow() { return nullptr; }
};

class CFileList : public CFileListView {
 public:
  CFileList();
  ~CFileList() override;
  CFileList(const CFileList&) = delete;
  CFileList& operator=(const CFileList&) = delete;

  // Not owned; null: no widget.
  void SetUi(CFileListUi* ui) { m_Ui = ui; }

  // ---- CFileListView
  void DeleteAllRows() override;
  BOOL AddOrRedrawUrl(LONG entry, int image) override;
  BOOL RemoveUrl(LONG entry) override;
  BOOL HasFocus() const override;
  void GetSelectedEntries(std::vector<LONG>& entries) const override;
  // The walk described at kPopulateLimit: loaded, not deleted, new when
  // onlyNew, not a server-side map, without the no-keywords mark when the
  // project has keywords, and the entry itself or below it (ownFilesOnly:
  // belonging to it). Pages first, in entry order, then the other files.
  // Cancel in its progress box keeps the rows made so far.
  void Populate(LONG entry, BOOL ownFilesOnly, BOOL onlyNew) override;

  // FALSE when the entry has no row.
  BOOL SetUrlImage(LONG entry, int image);
  // The row of the entry, -1 when it has none (shown or pending).
  int FindRow(LONG entry) const;
  // A row at the position (-1: the end); shown at the next flush when it
  // is added at the end, at once otherwise.
  void InsertRow(LONG entry, int image, int position = -1);
  void SelectAll();

  // Shows the pending changes (see above).
  void Flush();
  BOOL HasPendingChanges() const { return m_Shown != m_Rows.size() || m_DirtyFirst >= 0; }

  // ---- what the widget draws: the rows shown so far
  int RowCount() const { return static_cast<int>(m_Shown); }
  LONG RowEntry(int row) const;
  int RowImage(int row) const;
  // The cell's text from the entry; empty for a row or column out of range
  // or an entry the table no longer holds.
  CByteString CellText(int row, int column) const;

  // ---- sorting
  // Sorts by the column, ascending while its direction flag is 0, then
  // inverts the flag; the last selected entry's row is scrolled into view.
  // Nothing for a column out of range or an empty list.
  void SortByColumn(int column);
  BOOL GetSortDescending(int column) const;
  // The widget reports the row the user selected last.
  void SetLastSelectedRow(int row);
  LONG GetLastSelectedEntry() const { return m_LastSelected; }

  // ---- column widths ("Col0".."Col4" of section Settings)
  void LoadColumnWidths();
  void SaveColumnWidths() const;
  int GetColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);

 private:
  struct CRow {
    LONG Entry;
    int Image;
  };
  void MarkDirty(int row);
  void AnnouncePending();
  void RebuildIndex() const;

  std::vector<CRow> m_Rows;
  std::size_t m_Shown = 0;  // the first m_Shown rows are known to the widget
  int m_DirtyFirst = -1, m_DirtyLast = -1;
  BOOL m_PendingTold = FALSE;
  // Entry number to row; rebuilt after a change that renumbers rows.
  mutable std::unordered_map<LONG, int> m_Index;
  mutable BOOL m_IndexValid = TRUE;
  std::array<BOOL, kFileListColumns> m_Descending{};
  std::array<int, kFileListColumns> m_Widths{};
  LONG m_LastSelected = -1;
  CFileListUi* m_Ui = nullptr;
};
