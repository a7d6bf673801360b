#include "shell/addresscmds.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dialogs/dialogrunner.h"
#include "dialogs/startaddressdlg.h"
#include "foundation/notices.h"
#include "foundation/url.h"
#include "model/zeldoc.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/filedialog.h"
#include "shell/commandhost.h"

BYTE g_QuietAdd = 0;

// ---- import fields --------------------------------------------------------------------

CTabFields::CTabFields(const CByteString& line) : m_Line(line) {
  const UINT size = m_Line.GetSize();
  UINT from = 0;
  for (UINT& tab : m_Tabs) {
    const int found = from <= size ? m_Line.FindChar('\t', from) : -1;
    tab = found >= 0 ? static_cast<UINT>(found) : size;
    from = found >= 0 ? tab + 1 : size + 1;
  }
}

CByteString CTabFields::GetField(int index) const {
  const UINT size = m_Line.GetSize();
  if (index < 0 || index >= kFields) return CByteString();
  const UINT begin = index == 0 ? 0 : m_Tabs[index - 1] + 1;
  const UINT end = index == kFields - 1 ? size : m_Tabs[index];
  if (begin > size || begin >= end) return CByteString();
  return m_Line.Mid(begin, end - begin);
}

int ParseClampedField(const CByteString& text, int low, int high) {
  const char* p = text.GetText();
  while (*p == ' ' || *p == '\t') ++p;
  BOOL negative = FALSE;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > high)
      value = static_cast<long long>(high) + 1;  // saturated; the digits that follow change nothing
  }
  if (negative) value = -value;
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

namespace {

// ---- small helpers ----------------------------------------------------------------------

constexpr const char* kWhiteSpace = " \t\r\n\f\v";
constexpr WORD kRecordDepthMax = 0xFFFF;

WORD ClampDepth(int depth) {
  if (depth < 0) return 0;
  return depth > kRecordDepthMax ? kRecordDepthMax : static_cast<WORD>(depth);
}

BYTE ClampMode(int mode) { return static_cast<BYTE>(mode < 0 ? 0 : mode > 8 ? 8 : mode); }

// The position of the starting address whose record names the entry, -1
// when none does. (The owner an entry's own walk finds may be a stand-in:
// an orphan root is attached to the first starting address.)
LONG FindStartOf(const CUrlDatabase& db, LONG entry) {
  for (UINT i = 0; i < db.StartAddresses.GetSize(); ++i)
    if (db.StartAddresses[i].Entry == static_cast<DWORD>(entry)) return static_cast<LONG>(i);
  return -1;
}

// The pattern set of a starting-address position, made when missing.
CPatternSet* PatternSetAt(CUrlDatabase& db, LONG position) {
  for (CPatternSet& set : db.PatternSets)
    if (set.Id == position) return &set;
  const int added = db.PatternSets.Append(CPatternSet(position));
  return added < 0 ? nullptr : db.PatternSets.GetAt(static_cast<UINT>(added));
}

// The scheme a text names as it is (with "http://" for one without any).
BYTE SchemeOf(const char* text) {
  CUrlParts url;
  url.Parse(text, g_DefaultUrl, TRUE);
  return url.Scheme;
}

BOOL IsRefusedScheme(BYTE scheme) {
  return scheme == UrlScheme::News || scheme == UrlScheme::Mailto || scheme == UrlScheme::Gopher;
}

void NoticeUnlessQuiet(const char* text) {
  if (!g_QuietAdd) ShowNotice(CByteString(text));
}

// Closes the clipboard on every path.
class CClipboardScope {
 public:
  CClipboardScope() : m_Clipboard(GetClipboard()), m_Open(m_Clipboard.Open()) {}
  ~CClipboardScope() {
    if (m_Open) m_Clipboard.Close();
  }
  CClipboardScope(const CClipboardScope&) = delete;
  CClipboardScope& operator=(const CClipboardScope&) = delete;
  BOOL IsOpen() const { return m_Open; }
  CClipboardService& Get() { return m_Clipboard; }

 private:
  CClipboardService& m_Clipboard;
  BOOL m_Open;
};

// Reads one line of at most kImportLineLimit bytes; the rest of a longer
// line is dropped, and the line end (LF, or CR LF) is not kept. FALSE at the
// end of the file or on a read failure.
BOOL ReadImportLine(std::FILE* file, CByteString& line) {
  line.RemoveAll();
  int c = std::getc(file);
  if (c == EOF) return FALSE;
  for (; c != EOF && c != '\n'; c = std::getc(file))
    if (line.GetSize() < kImportLineLimit) line.AppendChar(static_cast<char>(c));
  if (line.EndsWithChar('\r')) line.Truncate(line.GetSize() - 1);
  return TRUE;
}

}  // namespace

// ---- adding ---------------------------------------------------------------------------------

LONG CZelDoc::AddStartingAddress(CStartAddressDlg& d) {
  LastAddedStart = -1;
  if (Running) return -1;
  CByteString text = d.m_strAddress;
  text.Trim(kWhiteSpace);
  // The same schemes are refused by every route, before the text is
  // rewritten (the rewriting would read "mailto:a@b" as an account).
  if (IsRefusedScheme(SchemeOf(text.GetText()))) {
    NoticeUnlessQuiet(kProtocolRefusedText);
    return -1;
  }
  d.NormalizeAddress(text);
  CUrlParts url;
  const BOOL parsed = url.Parse(text.GetText(), g_DefaultUrl, TRUE);
  if (parsed && !url.IsEmpty() && !CStartAddressDlg::IsRetrievableScheme(url.Scheme)) {
    NoticeUnlessQuiet(kProtocolRefusedText);
    return -1;
  }
  // A network address needs a server ("http://" alone names none).
  const BOOL usable = parsed && (url.Scheme == UrlScheme::LocalDrive || !url.Host.IsEmpty());
  BOOL added = FALSE;
  const int entry = usable ? Database.AddUrl(url, LinkKind::Link, -1, added) : -1;
  if (entry < 0) {
    NoticeUnlessQuiet(kInvalidAddressText);
    return -1;
  }

  SetModifiedFlag();
  const CStartAddress record(0, ClampMode(d.m_nBoundary), d.m_strAccount.GetText(), d.m_strPassword.GetText(),
                             d.m_strTitle.GetText(), ClampDepth(d.m_nDepth), ClampDepth(d.m_nExternalDepth),
                             static_cast<DWORD>(entry));
  auto append = [&] {
    const int position = Database.StartAddresses.Append(record);
    LastAddedStart = position;
  };
  CUrlEntry& e = Database.UrlTable[static_cast<UINT>(entry)];
  constexpr DWORD kShownAgain = UrlFlag::HiddenFromTree | UrlFlag::Disabled | UrlFlag::Deleted;
  if (added) {
    append();
    AddToPageTree(entry, FALSE);
  } else if (e.IsRoot()) {
    // A record that names the entry is overwritten, deleted or not, so one
    // address never has two starting addresses.
    const LONG owner = FindStartOf(Database, entry);
    if (owner < 0) {
      append();
    } else {
      Database.StartAddresses[static_cast<UINT>(owner)] = record;
      LastAddedStart = owner;
    }
    if (m_pPageTree) m_pPageTree->Repaint();
    e.ClearFlag(kShownAgain);
    AddToPageTree(entry, FALSE);
  } else {
    append();
    e.Parent = -1;
    e.ClearFlag(kShownAgain);
    RemoveFromPageTree(entry);
    AddToPageTree(entry, FALSE);
    NoticeUnlessQuiet(kPromotedAddressText);
  }
  if (LastAddedStart < 0) return -1;
  if (CPatternSet* set = PatternSetAt(Database, LastAddedStart)) {
    set->SetTexts(d.m_strInclusions.GetText(), d.m_strAliases.GetText());
    set->Compile();
  }
  return LastAddedStart;
}

LONG CZelDoc::AddStartingAddressUrl(const char* url) {
  CStartAddressDlg d;
  d.m_nBoundary = static_cast<int>(LastStartMode);
  d.m_nDepth = static_cast<int>(LastStartDepth);
  d.m_nExternalDepth = static_cast<int>(LastStartExternalDepth);
  // The last-used account and password were typed for another server; an
  // address that arrives unseen gets none, so they are never sent there.
  d.m_strAddress = url ? url : "";
  CQuietAdd quiet;
  return AddStartingAddress(d);
}

// ---- the dialog commands ------------------------------------------------------------------

namespace {

void FillFromLastUsed(const CZelDoc& doc, CStartAddressDlg& d) {
  d.m_nBoundary = CStartAddressDlg::IndexFromMode(static_cast<int>(doc.LastStartMode));
  d.m_nDepth = static_cast<int>(doc.LastStartDepth);
  d.m_nExternalDepth = static_cast<int>(doc.LastStartExternalDepth);
  d.m_strAccount = doc.LastStartAccount;
  d.m_strPassword = doc.LastStartPassword;
}

// After OK: the radio index becomes the stored mode, and the values become
// the last-used ones.
void StoreLastUsed(CZelDoc& doc, CStartAddressDlg& d) {
  d.m_nBoundary = CStartAddressDlg::ModeFromIndex(d.m_nBoundary);
  doc.LastStartMode = static_cast<DWORD>(ClampMode(d.m_nBoundary));
  doc.LastStartDepth = ClampDepth(d.m_nDepth);
  doc.LastStartExternalDepth = ClampDepth(d.m_nExternalDepth);
  doc.LastStartAccount = d.m_strAccount;
  doc.LastStartPassword = d.m_strPassword;
}

}  // namespace

void CZelDoc::OnProjectNewStartingAddress() {
  if (Running) return;
  CStartAddressDlg d;
  d.m_bAddressEditable = 1;
  FillFromLastUsed(*this, d);
  if (d.DoModal() != IDOK) return;
  StoreLastUsed(*this, d);
  AddStartingAddress(d);
}

void CZelDoc::EditStartingAddress() {
  if (!m_pPageTree) return;
  const LONG selected = m_pPageTree->GetSelectedIndex();
  if (selected < 0 || static_cast<UINT>(selected) >= Database.UrlTable.GetSize()) return;
  CUrlEntry* root = Database.UrlTable[static_cast<UINT>(selected)].GetRoot();
  const LONG rootNo = Database.UrlTable.IndexOf(root);
  const LONG position = rootNo < 0 ? -1 : FindStartOf(Database, rootNo);
  if (position < 0) return;
  CStartAddress& start = Database.StartAddresses[static_cast<UINT>(position)];
  CPatternSet* set = PatternSetAt(Database, position);

  CStartAddressDlg d;
  d.m_bAddressEditable = 0;
  d.m_strAddress = root->GetUrl();
  d.m_strTitle = start.GetTitleText();
  d.m_nBoundary = CStartAddressDlg::IndexFromMode(start.Mode);
  d.m_strAccount = start.GetAccountText();
  d.m_strPassword = start.GetPasswordText();
  d.m_nDepth = start.Depth;
  d.m_nExternalDepth = start.ExternalDepth;
  const CByteString oldAliases = set ? set->AliasesText : CByteString();
  if (set) {
    d.m_strInclusions = set->InclusionsText;
    d.m_strAliases = set->AliasesText;
  }
  if (d.DoModal() != IDOK) return;

  d.m_nBoundary = CStartAddressDlg::ModeFromIndex(d.m_nBoundary);
  const CPackedStamp lastRun = start.LastRun;
  start = CStartAddress(0, ClampMode(d.m_nBoundary), d.m_strAccount.GetText(), d.m_strPassword.GetText(),
                        d.m_strTitle.GetText(), ClampDepth(d.m_nDepth), ClampDepth(d.m_nExternalDepth),
                        static_cast<DWORD>(rootNo));
  start.LastRun = lastRun;
  m_pPageTree->Repaint();
  if (set) {
    set->SetTexts(d.m_strInclusions.GetText(), d.m_strAliases.GetText());
    set->Compile();
  }
  if (!d.m_strAliases.Equals(oldAliases.GetText()) &&
      AskUser(kAliasesChangedText, NoticeButtons::YesNo, NoticeIcon::Question, NoticeAnswer::No) ==
          NoticeAnswer::Yes) {
    const BYTE was = ClearWithoutPrompt;
    ClearWithoutPrompt = 1;
    ClearDatabase();
    ClearWithoutPrompt = was;
  }
  SetModifiedFlag();
}

// ---- clipboard -------------------------------------------------------------------------------

void CZelDoc::OnEditPasteStartingAddress() {
  if (Running) return;
  CClipboardService& clipboard = GetClipboard();
  if (!clipboard.HasFormat(kClipboardText)) return;
  std::string text;
  std::string block;
  BOOL hasRecord = FALSE;
  {
    CClipboardScope scope;
    if (!scope.IsOpen() || !clipboard.GetData(kClipboardText, text)) return;
    hasRecord = clipboard.GetData(kClipboardStartAddress, block) && block.size() >= CStartAddress::StoredSize;
  }
  const size_t cut = text.find_first_of(std::string("\r\n\t\0", 4));
  if (cut != std::string::npos) text.resize(cut);
  if (!CStartAddressDlg::IsRetrievableScheme(SchemeOf(text.c_str()))) {
    AskUser(kProtocolRefusedText, NoticeButtons::Ok, NoticeIcon::Exclamation, NoticeAnswer::Ok);
    return;
  }
  CStartAddressDlg d;
  d.m_strAddress = text.c_str();
  if (hasRecord) {
    BYTE image[CStartAddress::StoredSize];
    std::memcpy(image, block.data(), sizeof image);
    CStartAddress record;
    record.SetFromStoredImage(image);
    d.m_strAccount = record.GetAccountText();
    d.m_strPassword = record.GetPasswordText();
    d.m_nBoundary = record.Mode;
    d.m_nDepth = record.Depth;
    d.m_nExternalDepth = record.ExternalDepth;
  } else {
    d.m_nBoundary = static_cast<int>(LastStartMode);
    d.m_nDepth = static_cast<int>(LastStartDepth);
    d.m_nExternalDepth = static_cast<int>(LastStartExternalDepth);
  }
  AddStartingAddress(d);
}

void CZelDoc::OnEditCopyUrl() {
  if (!CollectSelection(FALSE)) return;
  CClipboardScope scope;
  if (!scope.IsOpen()) return;
  CClipboardService& clipboard = scope.Get();
  clipboard.Empty();
  CByteString text;
  for (UINT i = 0; i < Selection.GetSize(); ++i) {
    const DWORD n = Selection[i];
    if (n >= Database.UrlTable.GetSize()) continue;
    if (!text.IsEmpty()) text.AppendText("\r\n");
    text.AppendString(Database.UrlTable[n].GetUrl());
  }
  if (!clipboard.SetData(kClipboardText, std::string_view(text.GetText(), text.GetSize()))) return;
  const DWORD first = Selection[0];
  if (first >= Database.UrlTable.GetSize()) return;
  const CUrlEntry* root = Database.UrlTable[first].GetRoot();
  const LONG owner = FindStartOf(Database, Database.UrlTable.IndexOf(root));
  if (owner < 0) return;
  // The stored image: its password field is zeros, so the password never
  // leaves the protected store.
  BYTE image[kClipboardRecordSize] = {};
  BYTE(&record)[CStartAddress::StoredSize] = *reinterpret_cast<BYTE(*)[CStartAddress::StoredSize]>(image);
  Database.StartAddresses[static_cast<UINT>(owner)].GetStoredImage(record);
  clipboard.SetData(kClipboardStartAddress,
                    std::string_view(reinterpret_cast<const char*>(image), sizeof image));
}

// ---- import ----------------------------------------------------------------------------------

int CZelDoc::ImportStartingAddresses(const char* path, CStartAddressDlg& d) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path ? path : "", "rb"), std::fclose);
  if (!file) return -1;
  // Fields left empty take the settings the dialog came with.
  const int mode = d.m_nBoundary;
  const int depth = d.m_nDepth;
  const int externalDepth = d.m_nExternalDepth;
  const CByteString account = d.m_strAccount;
  const CByteString password = d.m_strPassword;
  int lines = 0;
  CByteString line;
  while (ReadImportLine(file.get(), line)) {
    ++lines;
    const CTabFields fields(line);
    d.m_strAddress = fields.GetField(0);
    d.m_strTitle = fields.GetField(1);
    d.m_nBoundary = fields.IsEmpty(2) ? mode : ParseClampedField(fields.GetField(2), 0, 3);
    d.m_nDepth = fields.IsEmpty(3) ? depth : ParseClampedField(fields.GetField(3), 0, kRecordDepthMax);
    d.m_nExternalDepth =
        fields.IsEmpty(4) ? externalDepth : ParseClampedField(fields.GetField(4), 0, kRecordDepthMax);
    d.m_strAccount = fields.IsEmpty(5) ? account : fields.GetField(5);
    d.m_strPassword = fields.IsEmpty(6) ? password : fields.GetField(6);
    CQuietAdd quiet;
    AddStartingAddress(d);
  }
  return lines;
}

void CZelDoc::OnProjectImportStartingAddresses() {
  CFileDialogRequest request;
  request.Open = TRUE;
  request.Title = kImportTitle;
  request.Filter = kImportFilter;
  request.HideReadOnly = TRUE;
  request.OverwritePrompt = TRUE;
  std::string path;
  if (!GetFileDialogs().AskFileName(request, path)) return;
  CStartAddressDlg d;
  d.m_bListMode = 1;
  FillFromLastUsed(*this, d);
  if (d.DoModal() != IDOK) return;
  StoreLastUsed(*this, d);
  ImportStartingAddresses(path.c_str(), d);
}

// ---- enable, disable, sort --------------------------------------------------------------------

void CZelDoc::EnableSelected(BOOL enable) {
  CollectSelection(FALSE);
  // A copy: enabling shows the entry again, which must not change the walk.
  const CVector<DWORD> selected = Selection;
  for (DWORD n : selected) EnableStartingAddress(static_cast<LONG>(n), enable);
}

void CZelDoc::OnProjectSortStartingAddresses() {
  if (m_pPageTree) m_pPageTree->SortTopLevelItems();
}
