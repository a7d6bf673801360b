/*
 * Keeps a page's file category slots and the rows of its list view in step: row n of the list
 * shows slot n, and the handlers work on both together. Fill has to run first, since it creates
 * the columns, closes gaps and sets the count that the other handlers rely on. After that, adding
 * writes at index count, while editing and deleting start from the selected row. Text enters a
 * slot through SetSlotText, which bounds it, and reaches the screen through ShowRow, which splits
 * it at the tab.
 */
#include "dialogs/categorylist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/editfiletypedlg.h"
#include "resources/ids.h"

namespace {

struct CBuiltIn {
  unsigned int Command;
  const char* Text;
};

// Each text must fit a slot's 63 characters or SetSlotText would cut its last pattern; the
// longest, Video, takes 60.
constexpr CBuiltIn kBuiltIns[] = {
    {ID_CATEGORY_GRAPHICS, "Graphics\t*.jpg;*.jpeg;*.jpe;*.gif;*.xbm;*.png;*.bmp"},
    {ID_CATEGORY_TEXT, "Text\t*.htm;*.html;*.txt;*.shtm;*.shtml;*.asp"},
    {ID_CATEGORY_EXECUTABLE, "Executable\t*.exe;*.com"},
    {ID_CATEGORY_ARCHIVE, "Archive\t*.zip;*.arj;*.arc;*.lzh;*.rar;*.gz;*.z;*.tar"},
    {ID_CATEGORY_AUDIO, "Audio\t*.mp3;*.wav;*.mid;*.au;*.aif;*.ra;*.ram;*.wma"},
    {ID_CATEGORY_VIDEO, "Video\t*.avi;*.mov;*.mpg;*.mpe;*.mpeg;*.mp4;*.asf;*.asx;*.wmv"},
    {ID_CATEGORY_ANIMATION, "Animation\t*.swf"},
    {ID_CATEGORY_PDF, "PDF\t*.pdf"},
    {ID_CATEGORY_DOCUMENTS, "Documents\t*.pdf;*.doc;*.ppt;*.xls"},
};

constexpr const char* kBlanks = " \t\r\n";

std::string Stripped(std::string_view text) {
  // Text of blanks alone gives an empty string. For "  Pics " the first kept index is 2 and the
  // last is 5, so 5 - 2 + 1 = 4 characters remain.
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

std::string SizeText(DWORD kb) { return kb == 0 ? std::string() : std::to_string(kb); }

// A decimal number as typed; text that is not one counts as 0.
DWORD SizeOf(const CByteString& text) {
  const std::string s = Stripped(std::string_view(text.GetText(), text.GetSize()));
  // The digit check comes first because strtoull alone would take a sign or stop at trailing text:
  // "12k" and "-5" both give 0 here.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
  // Too large a number is held at the DWORD maximum instead of wrapping; strtoull itself saturates
  // on overflow, so very long digit strings end here too.
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(v);
}

// Copies at most 63 characters and the NUL.
void SetSlotText(char (&slot)[kFileTypeWidth], std::string_view text) {
  const std::size_t n = std::min<std::size_t>(text.size(), kFileTypeWidth - 1);
  std::memcpy(slot, text.data(), n);
  // Clears at least one byte, which is the NUL, and wipes what a longer earlier text left behind.
  std::memset(slot + n, 0, kFileTypeWidth - n);
}

std::string_view SlotText(const char (&slot)[kFileTypeWidth]) {
  // The bounded length keeps the read inside the slot even when its text has no NUL.
  return {slot, ::strnlen(slot, kFileTypeWidth)};
}

}  // namespace

const char* CCategoryList::BuiltInText(unsigned int command) {
  for (const CBuiltIn& b : kBuiltIns)
    if (b.Command == command) return b.Text;
  return nullptr;
}

void CCategoryList::ShowRow(int slot) {
  const std::string_view text = SlotText(m_Slots.Types[slot]);
  const std::size_t tab = text.find('\t');
  CDialogControls& c = Controls();
  c.SetItemText(m_ListId, slot, 0, text.substr(0, tab));
  // Without the npos test, tab + 1 would wrap to 0 and a text without a tab would appear in both
  // columns.
  c.SetItemText(m_ListId, slot, 1, tab == std::string_view::npos ? std::string_view() : text.substr(tab + 1));
  c.SetItemText(m_ListId, slot, 2, SizeText(m_Slots.MinKB[slot]));
  c.SetItemText(m_ListId, slot, 3, SizeText(m_Slots.MaxKB[slot]));
}

void CCategoryList::Fill() {
  CDialogControls& c = Controls();
  c.InsertColumn(m_ListId, 0, "Category", 80, ColumnAlign::Left);
  c.InsertColumn(m_ListId, 1, "File Patterns", 190, ColumnAlign::Left);
  c.InsertColumn(m_ListId, 2, "Min", 40, ColumnAlign::Right);
  c.InsertColumn(m_ListId, 3, "Max", 40, ColumnAlign::Right);
  c.DeleteAllItems(m_ListId);
  // Rows go to the slots with a text, in order; a gap left by a damaged
  // project closes up here.
  int rows = 0;
  // rows never exceeds i, so a move only goes down into a slot already passed. With texts in slots
  // 0 and 2, slot 2 moves to 1 and the count becomes 2.
  for (int i = 0; i < kFileTypeCount; ++i) {
    if (m_Slots.Types[i][0] == 0) continue;
    if (i != rows) {
      SetSlotText(m_Slots.Types[rows], SlotText(m_Slots.Types[i]));
      m_Slots.MinKB[rows] = m_Slots.MinKB[i];
      m_Slots.MaxKB[rows] = m_Slots.MaxKB[i];
      SetSlotText(m_Slots.Types[i], "");
      m_Slots.MinKB[i] = m_Slots.MaxKB[i] = 0;
    }
    c.InsertItem(m_ListId, rows, "");
    ShowRow(rows);
    ++rows;
  }
  *m_Slots.Count = rows;
}

BOOL CCategoryList::IsFull() {
  if (*m_Slots.Count < kFileTypeCount) return FALSE;
  m_Page.MessageBox(kCategoriesFullText, NoticeButtons::Ok, NoticeIcon::Exclamation);
  return TRUE;
}

void CCategoryList::OnAdd() {
  // A dismissed menu yields 0 and nothing is added.
  if (const unsigned int command = Controls().TrackPopupMenu(m_AddId, IDR_CATEGORY_MENU))
    OnCategoryCommand(command);
}

void CCategoryList::OnCategoryCommand(unsigned int command) {
  if (command == ID_CATEGORY_USERDEFINED) {
    if (IsFull()) return;
    // The slot just past the used ones is passed, but the count stays as it is until the dialog
    // returns OK.
    EditSlot(*m_Slots.Count, TRUE);
    return;
  }
  const char* text = BuiltInText(command);
  // The command is looked up before the full check, so an unknown command shows no message.
  if (text == nullptr || IsFull()) return;
  const int slot = (*m_Slots.Count)++;
  SetSlotText(m_Slots.Types[slot], text);
  m_Slots.MinKB[slot] = m_Slots.MaxKB[slot] = 0;
  Controls().InsertItem(m_ListId, slot, "");
  ShowRow(slot);
}

void CCategoryList::OnEdit() {
  const int row = Controls().GetSelection(m_ListId);
  if (row < 0 || row >= *m_Slots.Count) return;
  EditSlot(row, FALSE);
}

void CCategoryList::EditSlot(int slot, BOOL add) {
  CEditFileTypeDlg dialog;
  if (!add) {
    const std::string_view text = SlotText(m_Slots.Types[slot]);
    const std::size_t tab = text.find('\t');
    dialog.m_strDescription = CByteString(Stripped(text.substr(0, tab)).c_str());
    if (tab != std::string_view::npos)
      dialog.m_strPatterns = CByteString(Stripped(text.substr(tab + 1)).c_str());
    // A size of 0 opens as "0" here, although the list leaves its cell blank.
    dialog.m_strMinimum = CByteString(std::to_string(m_Slots.MinKB[slot]).c_str());
    dialog.m_strMaximum = CByteString(std::to_string(m_Slots.MaxKB[slot]).c_str());
  }
  if (dialog.DoModal() != IDOK) return;
  const std::string name =
      Stripped(std::string_view(dialog.m_strDescription.GetText(), dialog.m_strDescription.GetSize()));
  const std::string patterns =
      Stripped(std::string_view(dialog.m_strPatterns.GetText(), dialog.m_strPatterns.GetSize()));
  // The joined text is cut at 63 characters without a message, so the end of the patterns is what
  // gets lost.
  SetSlotText(m_Slots.Types[slot], name + "\t" + patterns);
  m_Slots.MinKB[slot] = SizeOf(dialog.m_strMinimum);
  m_Slots.MaxKB[slot] = SizeOf(dialog.m_strMaximum);
  if (add) {
    // The row has to exist before ShowRow can set its cells.
    Controls().InsertItem(m_ListId, slot, "");
    ++*m_Slots.Count;
  }
  ShowRow(slot);
}

void CCategoryList::OnDelete() {
  const int row = Controls().GetSelection(m_ListId);
  const int count = *m_Slots.Count;
  if (row < 0 || row >= count) return;
  Controls().DeleteItem(m_ListId, row);
  // Shifts all the slots, not just the used ones; the last step copies the final slot down, which
  // is why that slot is cleared afterwards.
  for (int i = row; i + 1 < kFileTypeCount; ++i) {
    SetSlotText(m_Slots.Types[i], SlotText(m_Slots.Types[i + 1]));
    m_Slots.MinKB[i] = m_Slots.MinKB[i + 1];
    m_Slots.MaxKB[i] = m_Slots.MaxKB[i + 1];
  }
  SetSlotText(m_Slots.Types[kFileTypeCount - 1], "");
  m_Slots.MinKB[kFileTypeCount - 1] = m_Slots.MaxKB[kFileTypeCount - 1] = 0;
  *m_Slots.Count = count - 1;
}
