/*
 * Keeps starting addresses as fixed 112-byte records and links each to the current database by
 * number, not by pointer. The entry number leads to the URL table, and the record's position among
 * the starting addresses is the id of its pattern set. Storing passes through GetStoredImage and
 * loading through SetFromStoredImage, so both ways share one form. A pattern set treats its texts
 * as the source: copying, SetTexts and loading rebuild the lists, but code that assigns a text
 * directly must call Compile itself.
 */
#include "model/startaddress.h"

#include <cstring>

#include "model/urldatabase.h"
#include "model/urlentry.h"

// ---- CStartAddress

CStartAddress::CStartAddress(BYTE reserved, BYTE mode, const char* account, const char* password,
                             const char* title, WORD depth, WORD externalDepth, DWORD entry) {
  // Zeroes LastRun and Reserved2 as well, which no argument sets.
  Clear();
  Reserved = reserved;
  Mode = mode;
  SetAccount(account);
  SetPassword(password);
  SetTitle(title);
  Depth = depth;
  ExternalDepth = externalDepth;
  Entry = entry;
}

void CStartAddress::Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Clears all 32 bytes first, so no tail of a longer earlier text stays in the record. Copying at
// most 31 characters then leaves the last byte NUL: 40 characters become 31 and a NUL. Null
// empties the field. The text must not lie in the field itself, which is wiped before the copy.
void CStartAddress::CopyText(char (&field)[TextWidth], const char* text) {
  std::memset(field, 0, TextWidth);
  if (text) std::strncpy(field, text, TextWidth - 1);
}

// The search for the NUL stops at the field's end; without one, all 32 bytes are the text.
CByteString CStartAddress::FieldText(const char (&field)[TextWidth]) {
  const void* nul = std::memchr(field, 0, TextWidth);
  int n = nul ? static_cast<int>(static_cast<const char*>(nul) - field) : TextWidth;
  return CByteString(static_cast<const char*>(field), n);
}

BYTE CStartAddress::GetBoundaryMode() const {
  if (Mode != 0) return Mode;
  const CUrlEntry* entry = GetUrlEntry();
  return entry && std::strcmp(entry->GetPath(), "/") == 0 ? 1 : 0;
}

CUrlEntry* CStartAddress::GetUrlEntry() const {
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || Entry >= table->GetSize()) return nullptr;
  return table->GetAt(Entry);
}

// Compares addresses, not contents, so a copy of a listed record gives -1.
int CStartAddress::GetPosition() const {
  const CVector<CStartAddress>* starts = CUrlEntry::GetStartAddresses();
  if (!starts) return -1;
  for (UINT i = 0; i < starts->GetSize(); ++i)
    if (starts->GetAt(i) == this) return static_cast<int>(i);
  return -1;
}

// Searches by id because sets are appended in the order they are first asked for: if position 1
// asks first, its set is at index 0. Any change to the order of the starting addresses must
// renumber the ids too.
CPatternSet* CStartAddress::GetPatternSet() const {
  int position = GetPosition();
  if (position < 0) return nullptr;
  CVector<CPatternSet>& sets = g_pUrlDatabase->PatternSets;
  for (CPatternSet& set : sets)
    if (set.Id == position) return &set;
  int added = sets.Append(CPatternSet(position));
  return added < 0 ? nullptr : sets.GetAt(static_cast<UINT>(added));
}

// This and the three getters below can append an empty set to the database, although they are
// const.
const CVector<CPatternItem>* CStartAddress::GetInclusions() const {
  const CPatternSet* set = GetPatternSet();
  return set ? &set->Inclusions : nullptr;
}

const CVector<CPatternItem>* CStartAddress::GetAliases() const {
  const CPatternSet* set = GetPatternSet();
  return set ? &set->Aliases : nullptr;
}

const CByteString* CStartAddress::GetInclusionsText() const {
  const CPatternSet* set = GetPatternSet();
  return set ? &set->InclusionsText : nullptr;
}

const CByteString* CStartAddress::GetAliasesText() const {
  const CPatternSet* set = GetPatternSet();
  return set ? &set->AliasesText : nullptr;
}

void CStartAddress::GetStoredImage(BYTE (&image)[StoredSize]) const {
  std::memcpy(image, this, StoredSize);
  std::memset(image + offsetof(CStartAddress, Password), 0, TextWidth);
}

void CStartAddress::SetFromStoredImage(const BYTE (&image)[StoredSize]) {
  std::memcpy(static_cast<void*>(this), image, StoredSize);
  // A damaged file may fill a text to its last byte: the texts are read as
  // NUL-terminated, so each keeps its 32nd byte NUL.
  Account[TextWidth - 1] = 0;
  Password[TextWidth - 1] = 0;
  Title[TextWidth - 1] = 0;
}

BOOL CStartAddress::Store(CArchive& ar) const {
  BYTE image[StoredSize];
  GetStoredImage(image);
  ar.Write(image, StoredSize);
  return TRUE;
}

BOOL CStartAddress::Load(CArchive& ar) {
  // Read into a local image first, so a short read cannot leave the record half overwritten.
  BYTE image[StoredSize];
  if (ar.Read(image, StoredSize) != StoredSize) return FALSE;
  SetFromStoredImage(image);
  return TRUE;
}

// ---- CPatternSet

CPatternSet& CPatternSet::operator=(const CPatternSet& other) {
  if (this == &other) return *this;
  Id = other.Id;
  InclusionsText = other.InclusionsText;
  AliasesText = other.AliasesText;
  // The lists are built from the copied texts, not copied from the other set.
  Compile();
  return *this;
}

int CPatternSet::Compile(CByteString* rejected) {
  // The caller's list may already hold items, so only the growth counts: 2 before and 3 after
  // gives 1.
  UINT before = rejected ? rejected->CountItems() : 0;
  CByteString local;
  CByteString* report = rejected ? rejected : &local;
  CompileWildcardList(Inclusions, InclusionsText.GetText(), report);
  CompileWildcardList(Aliases, AliasesText.GetText(), report);
  return static_cast<int>(report->CountItems() - before);
}

void CPatternSet::SetTexts(const char* inclusions, const char* aliases) {
  InclusionsText = inclusions ? inclusions : "";
  AliasesText = aliases ? aliases : "";
  Compile();
}

void CPatternSet::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(Id);
    StoreCountedText(ar, InclusionsText);
    StoreCountedText(ar, AliasesText);
    return;
  }
  LONG id = 0;
  ar >> id;
  Id = id;
  LoadCountedText(ar, InclusionsText);
  LoadCountedText(ar, AliasesText);
  // The archive holds only the texts, so the lists must be rebuilt here.
  Compile();
}
