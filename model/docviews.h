// What the project document needs of the two views that show its entries
// (the page tree of starting addresses and the file list) and of the
// application around it. The window implements the views; the headless ones
// here keep their rows in memory for tests and unattended runs. A view the
// document has not been given does not exist (nothing is shown).
//
// User-interface thread only.
#pragma once

#include <vector>

#include "foundation/bytestring.h"
#include "foundation/vector.h"
#include "platform/types.h"

class CZelDoc;
class CUrlEntry;

class CPageTreeView {
 public:
  virtual ~CPageTreeView() = default;
  virtual void DeleteAllItems() = 0;
  // An item for the entry, under the parent's item or at the top level
  // (parent -1), sorted or last; FALSE when the parent has no item.
  virtual BOOL InsertItem(LONG entry, LONG parent, int image, BOOL sorted) = 0;
  // TRUE also when the entry has no item.
  virtual BOOL DeleteItem(LONG entry) = 0;
  // FALSE when the entry has no item.
  virtual BOOL SetItemImage(LONG entry, int baseImage) = 0;
  // The entry number of the selected item, -1 when none is selected.
  virtual LONG GetSelectedIndex() const = 0;
  // Selects the first item; FALSE when the tree is empty.
  virtual BOOL SelectFirstItem() = 0;
  virtual BOOL HasFocus() const = 0;
  // Whether the file list shows only the selected item's own files.
  virtual BOOL ShowOwnFilesOnly() const { return FALSE; }
  // The top-level items in the order of their texts (PageTreeItemText).
  virtual void SortTopLevelItems() {}
  // Every item's text and image shown again from the project.
  virtual void Repaint() {}
};

// The text of an entry's tree item: its starting address's title, else its
// address.
CByteString PageTreeItemText(LONG entry);

class CFileListView {
 public:
  virtual ~CFileListView() = default;
  virtual void DeleteAllRows() = 0;
  // Redraws the entry's row, or appends one with the image.
  virtual BOOL AddOrRedrawUrl(LONG entry, int image) = 0;
  virtual BOOL RemoveUrl(LONG entry) = 0;
  virtual BOOL HasFocus() const = 0;
  // The entry numbers of the selected rows, top to bottom.
  virtual void GetSelectedEntries(std::vector<LONG>& entries) const = 0;
  // Refills the list with the files of the entry: its own only, or also
  // those under it; with onlyNew just the ones marked new.
  virtual void Populate(LONG /*entry*/, BOOL /*ownFilesOnly*/, BOOL /*onlyNew*/) {}
};

struct CHeadlessTreeItem {
  LONG Entry;
  LONG Parent;
  int Image;
};

class CHeadlessPageTree : public CPageTreeView {
 public:
  void DeleteAllItems() override;
  BOOL InsertItem(LONG entry, LONG parent, int image, BOOL sorted) override;
  BOOL DeleteItem(LONG entry) override;
  BOOL SetItemImage(LONG entry, int baseImage) override;
  LONG GetSelectedIndex() const override { return m_Selected; }
  BOOL SelectFirstItem() override;
  BOOL HasFocus() const override { return m_Focus; }
  void SortTopLevelItems() override;
  void Repaint() override { ++m_Repaints; }

  void SetFocus(BOOL focus) { m_Focus = focus; }
  int GetRepaintCount() const { return m_Repaints; }
  // Selects the entry's item; FALSE when it has none.
  BOOL Select(LONG entry);
  const std::vector<CHeadlessTreeItem>& Items() const { return m_Items; }
  int Find(LONG entry) const;

 private:
  std::vector<CHeadlessTreeItem> m_Items;
  LONG m_Selected = -1;
  BOOL m_Focus = FALSE;
  int m_Repaints = 0;
};

struct CHeadlessListRow {
  LONG Entry;
  int Image;
  BOOL Selected;
};

class CHeadlessFileList : public CFileListView {
 public:
  void DeleteAllRows() override { m_Rows.clear(); }
  BOOL AddOrRedrawUrl(LONG entry, int image) override;
  BOOL RemoveUrl(LONG entry) override;
  BOOL HasFocus() const override { return m_Focus; }
  void GetSelectedEntries(std::vector<LONG>& entries) const override;
  // Recorded only; the rows stay as they are.
  void Populate(LONG entry, BOOL ownFilesOnly, BOOL onlyNew) override {
    m_Populated = {entry, ownFilesOnly, onlyNew};
    ++m_Populates;
  }

  struct CPopulateCall {
    LONG Entry = -1;
    BOOL OwnFilesOnly = FALSE;
    BOOL OnlyNew = FALSE;
  };
  const CPopulateCall& GetLastPopulate() const { return m_Populated; }
  int GetPopulateCount() const { return m_Populates; }

  void SetFocus(BOOL focus) { m_Focus = focus; }
  // Selects the entry's row (FALSE when it has none).
  BOOL Select(LONG entry, BOOL selected = TRUE);
  const std::vector<CHeadlessListRow>& Rows() const { return m_Rows; }
  int Find(LONG entry) const;
  int GetRedrawCount() const { return m_Redraws; }

 private:
  std::vector<CHeadlessListRow> m_Rows;
  BOOL m_Focus = FALSE;
  int m_Redraws = 0;
  CPopulateCall m_Populated;
  int m_Populates = 0;
};

// The run switches of the command line that a loaded project's own run
// settings give way to. "Used up" switches are cleared when applied.
struct CRunSwitches {
  BOOL Start = FALSE;          // r
  BOOL Update = FALSE;         // u
  BOOL ClearAndStart = FALSE;  // c (used up by Start, not here)
  BOOL NoStart = FALSE;        // n
  BOOL HasTimeLimit = FALSE;   // t
  DWORD TimeLimit = 0;         // minutes of t
  BOOL Exit = FALSE;           // e
};

// What the document asks of the application around it. Every call has a
// default that does nothing, so a test or a tool needs none.
class CDocumentHost {
 public:
  virtual ~CDocumentHost() = default;
  // The project opened last (the settings value the file dialogs start from).
  virtual void SetLastProject(const char*) {}
  virtual void AddToRecentFileList(const char*) {}
  // The command line's run switches, null when there are none.
  virtual CRunSwitches* GetRunSwitches() { return nullptr; }
  // The main window's status panes back to their starting texts.
  virtual void ResetStatusBar() {}
  // A project could not be loaded while the program is to exit after its
  // run: the end of the run, so that an unattended program still ends.
  virtual void EndRunAfterFailedLoad(CZelDoc&) {}
  // The CRC-32 of the entry's lower-cased relative local path (0: none), for
  // files whose set of local-name checksums must be rebuilt.
  virtual DWORD LocalNameCrc(const CUrlEntry&) { return 0; }
};
