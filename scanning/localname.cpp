#include "scanning/localname.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "foundation/crc32.h"
#include "model/doccontext.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "scanning/localpath.h"

namespace {

const CProjectProperties* Properties() { return CUrlEntry::GetProperties(); }

BOOL Replicate() {
  const CProjectProperties* p = Properties();
  return p && p->ReplicateDirectories;
}

BOOL ForcedExtensions() {
  const CProjectProperties* p = Properties();
  return p && p->BrowserFileNames;
}

CUrlEntry* EntryAt(LONG number) {
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || number < 0 || static_cast<UINT>(number) >= table->GetSize()) return nullptr;
  return table->GetAt(static_cast<UINT>(number));
}

// The extension of a decoded name: the text after its last '.' when no
// separator follows that '.', lower-cased; empty when there is none.
CByteString NameExtension(const CByteString& name) {
  int dot = name.FindLastChar('.');
  if (dot < 0 || name.FindLastOf("/\\") > dot) return CByteString();
  CByteString ext = name.Mid(static_cast<UINT>(dot) + 1);
  ext.MakeLower();
  return ext;
}

BOOL ExtensionIn(const CByteString& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext.Equals(e)) return TRUE;
  return FALSE;
}

// The extension a browser needs for the entry's content, or null.
const char* ForcedExtension(const CUrlEntry& e, const CByteString& ext) {
  struct Row {
    BOOL (CUrlEntry::*Test)() const;
    std::initializer_list<const char*> Known;
    const char* Appended;
  };
  static const Row kRows[] = {
      {&CUrlEntry::IsHtml, {"htm", "html", "svg"}, ".htm"},
      {&CUrlEntry::IsScript, {"js"}, ".js"},
      {&CUrlEntry::IsGif, {"gif"}, ".gif"},
      {&CUrlEntry::IsJpeg, {"jpg", "jpeg"}, ".jpg"},
      {&CUrlEntry::IsPng, {"png"}, ".png"},
      {&CUrlEntry::IsBmp, {"bmp"}, ".bmp"},
      {&CUrlEntry::IsPdf, {"pdf"}, ".pdf"},
      {&CUrlEntry::IsMsWord, {"doc", "dot"}, ".doc"},
      {&CUrlEntry::IsXml, {"xml"}, ".xml"},
      {&CUrlEntry::IsAvi, {"avi"}, ".avi"},
      {&CUrlEntry::IsQuickTime, {"mov"}, ".mov"},
      {&CUrlEntry::IsMpeg, {"mpg", "mpeg"}, ".mpg"},
      {&CUrlEntry::IsMp3, {"mp3"}, ".mp3"},
      {&CUrlEntry::IsZip, {"zip"}, ".zip"},
      {&CUrlEntry::IsCss, {"css"}, ".css"},
  };
  for (const Row& row : kRows)
    if ((e.*row.Test)() && !ExtensionIn(ext, row.Known)) return row.Appended;
  return nullptr;
}

constexpr std::array<bool, 256> kNameMappedBytes = MappedByteTable("/\\:*?\"<>|#");

BOOL IsNameByteMapped(unsigned char c) { return kNameMappedBytes[c] ? TRUE : FALSE; }

// The local file name of the entry under the given variant (0 counts as
// the plain name). The name is decoded here, once.
CByteString FileNameFor(const CUrlEntry& e, LONG variant) {
  CByteString name(e.GetFileName());
  if (name.IsEmpty())
    name = e.Scheme == UrlScheme::Http || e.Scheme == UrlScheme::Https ? "index.htm" : "index.txt";
  name.Unescape("%");
  BOOL forced = ForcedExtensions();
  CByteString ext;
  if (variant > 1 || variant < 0 || forced) ext = NameExtension(name);
  if (variant < 0) {
    char number[32];
    std::snprintf(number, sizeof number, "%06lld", -static_cast<long long>(variant));
    name = "fi";
    name.AppendText(number);
    name.AppendChar('.');
    name.AppendString(ext);
  } else {
    for (UINT i = 0; i < name.GetSize(); ++i)
      if (IsNameByteMapped(static_cast<unsigned char>(name[i]))) name[i] = '-';
    if (variant > 1) {
      int dot = name.FindLastChar('.');
      if (dot >= 0) name.Truncate(static_cast<UINT>(dot));
      char number[16];
      std::snprintf(number, sizeof number, "-%ld", static_cast<long>(variant - 1));
      name.AppendText(number);
      if (!ext.IsEmpty()) {
        name.AppendChar('.');
        name.AppendString(ext);
      }
    }
  }
  if (forced)
    if (const char* appended = ForcedExtension(e, ext)) name.AppendText(appended);
  return name;
}

// The folder part: host (or drive letter) and path, not yet cleaned.
CByteString FolderOf(const CUrlEntry& e) {
  if (!Replicate()) return CByteString();
  CByteString folder = e.GetHostOrDrive();
  folder.AppendText(e.GetPath());
  return folder;
}

BOOL HasFixedName(const CUrlEntry& e) {
  return e.IsJavaClass() || e.IsArchive() || e.IsResource() || e.IsCodebase();
}

// The relative path of a kind whose name the applet fixes, from the raw
// address texts; decoded once by the cleaning.
CByteString FixedRelPath(const CUrlEntry& e) {
  CByteString path = FolderOf(e);
  if (e.IsCodebase()) return CleanPathText(path, TRUE);
  if (e.IsAppletResource()) {
    const CUrlEntry* applet = EntryAt(e.Target);
    const char* appletPath = applet ? applet->GetPath() : "";
    CByteString own = e.GetPathAndFile();
    size_t cut = std::strlen(appletPath);
    if (!applet || applet->LinkKind != LinkKind::JavaClass || applet->HostNo != e.HostNo || cut == 0 ||
        !own.StartsWith(appletPath)) {
      // Not below its applet: the bare name, cleaned like every other path
      // (its query may hold separators and dot parts).
      CByteString bare(e.GetFileName());
      return CleanPathText(bare, TRUE);
    }
    // The remainder below the applet's folder, from the '/' that ends it.
    path.AppendText(own.GetText() + cut - 1);
    return CleanPathText(path, TRUE);
  }
  if (e.IsJavaClass()) {
    CByteString file(e.GetFileName());
    file.ReplaceChar('.', '/');
    int last = file.FindLastChar('/');
    if (last >= 0) file[static_cast<UINT>(last)] = '.';
    path.AppendString(file);
    return CleanPathText(path, TRUE);
  }
  path.AppendText(e.GetFileName());
  return CleanPathText(path, TRUE);
}

// The entry's relative path under the given variant, without following
// redirects.
CByteString OwnRelPath(const CUrlEntry& e, LONG variant) {
  if (HasFixedName(e)) return FixedRelPath(e);
  CByteString folder = FolderOf(e);
  CleanPathText(folder, TRUE);
  folder.AppendString(FileNameFor(e, variant));
  return CleanPathText(folder, FALSE);
}

// FALSE for a redirect loop.
BOOL RelPath(CUrlEntry& e, CByteString& out) {
  CUrlEntry* target = GetRedirectEnd(e);
  if (!target) {
    out = kBadRedirectPath;
    return FALSE;
  }
  if (!HasFixedName(*target) && target->NameVariant == 0) AssignLocalNameVariant(*target);
  out = OwnRelPath(*target, target->NameVariant);
  return TRUE;
}

BOOL AddNameCrc(const CByteString& relativePath) {
  CUrlDatabase* db = CUrlEntry::GetDatabase();
  return db ? db->AddNameCrc(GetLocalNameCrc(relativePath)) : TRUE;
}

}  // namespace

CUrlEntry* GetRedirectEnd(CUrlEntry& e) {
  if (!e.IsRedirect()) return &e;
  if (e.IsRedirectLoop()) return nullptr;
  CUrlEntry* current = &e;
  // Not a loop: the chain ends inside the table; the guard only bounds a
  // table changed under the walk.
  CChainGuard guard(e.GetIndex());
  while (current && current->IsRedirect()) {
    LONG next = current->Target;
    if (!guard.Visit(next)) return nullptr;
    current = EntryAt(next);
  }
  return current;
}

DWORD GetLocalNameCrc(const CByteString& relativePath) {
  CByteString lower(relativePath);
  lower.MakeLower();
  return Crc32Update(lower.GetText(), lower.GetSize(), 0xFFFFFFFFu);
}

DWORD GetLocalNameCrc(const CUrlEntry& entry) {
  CByteString path;
  // Entries live in the table, never in constant storage.
  return GetLocalNameCrc(const_cast<CUrlEntry&>(entry).GetLocalRelPath(path));
}

LONG AssignLocalNameVariant(CUrlEntry& e) {
  if (!e.HasStatus()) return 0;
  if (e.NameVariant != 0) return e.NameVariant;
  CByteString path;
  if (HasFixedName(e) || e.IsRedirect()) {
    // The variant changes nothing in these paths; the path is marked used
    // all the same.
    if (RelPath(e, path)) AddNameCrc(path);
    e.NameVariant = 1;
    return 1;
  }
  CProjectProperties* properties = CUrlEntry::GetProperties();
  CUrlDatabase* db = CUrlEntry::GetDatabase();
  std::int64_t budget =
      kLocalPathBudget - static_cast<std::int64_t>(g_pDocContext ? g_pDocContext->GetProjectPathLength() : 0);
  // Every tried path is either new or already in the set, so a free one
  // turns up within one more try than the set has members; the bound only
  // matters should checksums of different paths coincide.
  std::uint64_t tries = (db ? db->NameCrcs.GetSize() : 0) + 2;
  LONG chosen = 0;
  for (std::uint64_t n = 1; n <= tries && n < std::uint64_t{std::numeric_limits<LONG>::max()}; ++n) {
    LONG variant = static_cast<LONG>(n);
    path = OwnRelPath(e, variant);
    if (static_cast<std::int64_t>(path.GetSize()) > budget) break;
    if (AddNameCrc(path)) {
      chosen = variant;
      break;
    }
  }
  if (chosen == 0) {
    // Too long, or no free name: a generated short name.
    LONG counter = properties ? properties->ShortNameCounter : 0;
    if (counter > std::numeric_limits<LONG>::min() + 1) --counter;
    if (properties) properties->ShortNameCounter = counter;
    chosen = counter < 0 ? counter : -1;
    AddNameCrc(OwnRelPath(e, chosen));
  }
  e.NameVariant = chosen;
  return chosen;
}

CByteString& CUrlEntry::GetLocalFileName(CByteString& out) {
  out.RemoveAll();
  if (IsCodebase()) return out;
  if (NameVariant == 0) AssignLocalNameVariant(*this);
  out = FileNameFor(*this, NameVariant);
  return out;
}

CByteString& CUrlEntry::GetLocalRelPath(CByteString& out) {
  RelPath(*this, out);
  return out;
}

CByteString& CUrlEntry::GetLocalPath(CByteString& out) {
  CByteString relative;
  BOOL ok = RelPath(*this, relative);
  out.RemoveAll();
  if (!ok || !g_pDocContext) return out;
  const CByteString& folder = g_pDocContext->GetProjectFolder();
  if (folder.IsEmpty()) return out;
  if (!out.Reserve(folder.GetSize() + relative.GetSize() + 1)) throw std::bad_alloc();
  out.AppendString(folder);
  out.AppendString(relative);
  if (!IsInsideFolder(out.GetText(), folder.GetText(), relative.IsEmpty())) out.RemoveAll();
  return out;
}

CByteString& CUrlEntry::CleanLocalPath(CByteString& path) { return CleanPathText(path, TRUE); }
