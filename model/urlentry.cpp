/*
 * Turns the numbers held in one URL record into texts, addresses, kinds and links to other
 * entries. Texts and neighbouring entries are resolved through the global g_pUrlDatabase; without
 * a database the texts read as empty and the pointers as null. A record does not store its own
 * number: it is worked out from its place in the table, so a copy outside the table has none. Kind
 * tests combine the link's kind, the file extension and the content type, and boundary tests add
 * the starting address found by walking up the parents. GetStartAddress and IsRedirectLoop can
 * also write to records while answering.
 */
#include "model/urlentry.h"

#include <strings.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "foundation/stringpool.h"
#include "model/doccontext.h"
#include "model/startaddress.h"
#include "model/urldatabase.h"

CDocContext* g_pDocContext = nullptr;

const CByteString& CDocContext::GetProjectFolder() const {
  static const CByteString none;
  return none;
}

namespace {

BOOL KindIn(::LinkKind kind, std::initializer_list<::LinkKind> kinds) {
  for (::LinkKind k : kinds)
    if (k == kind) return TRUE;
  return FALSE;
}

BOOL EqualsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0 ? TRUE : FALSE; }

// Whether the extension as written is the given lower-case one, ignoring case.
BOOL IsExtension(std::string_view ext, std::string_view lower) {
  if (ext.size() != lower.size()) return FALSE;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    const char c = ext[i];
    // Only A to Z are folded, by adding 32 ('C', 67, becomes 'c', 99), whatever the locale. The
    // second text is taken as it stands, so a capital in it never matches.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower[i]) return FALSE;
  }
  return TRUE;
}

// What the kind tests read from a content type, by the type's number: the
// types are few and asked about for every entry a walk passes. A number
// names the same text while the pools keep their numbers, so the answers
// are kept per database and pool generation; a number outside the pool (an
// empty text for now) is not kept.
enum : BYTE { kTypeKnown = 1, kTypeScript = 2, kTypeCss = 4 };
// Returns the bits for the entry's content type. kTypeKnown is set in every answer, so a type that
// is neither script nor CSS is still told apart from a zero slot, which means not asked yet.
BYTE TypeTraits(const CUrlEntry& e) {
  struct CMemo {
    const CUrlDatabase* Database = nullptr;
    std::uint64_t Generation = 0;
    std::vector<BYTE> Traits;  // by MIME number
  };
  thread_local CMemo memo;
  const CUrlDatabase* database = CUrlEntry::GetDatabase();
  const std::uint64_t generation = CStringPool::GetGeneration();
  // The same number can name another text in another database or after the pools were emptied, so
  // either change throws the answers away. The memo belongs to one thread and needs no lock.
  if (memo.Database != database || memo.Generation != generation) {
    memo.Database = database;
    memo.Generation = generation;
    memo.Traits.clear();
  }
  const UINT number = e.MimeNo;
  if (number < memo.Traits.size() && memo.Traits[number] != 0) return memo.Traits[number];
  const char* type = e.GetMimeType();
  BYTE traits = kTypeKnown;
  if (StrIStr(type, "javascript") || StrIStr(type, "json")) traits |= kTypeScript;
  if (EqualsNoCase(type, "text/css")) traits |= kTypeCss;
  const CStringPool* pool = CUrlEntry::GetMimePool();
  if (pool && number < pool->GetSize()) {
    // Slots skipped by the growth are zero: if number 4 is asked first, 0 to 3 stay open and are
    // worked out when needed.
    if (memo.Traits.size() <= number) memo.Traits.resize(number + 1, 0);
    memo.Traits[number] = traits;
  }
  return traits;
}

}  // namespace

// ---- construction and identity

void CUrlEntry::Clear() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  // 0 is a valid entry number, so having no target needs -1. Parent is left at 0, which also names
  // an entry, until Init sets the real one.
  Target = -1;
}

void CUrlEntry::Init(BYTE scheme, WORD hostNo, DWORD pathNo, DWORD fileNo, WORD port, ::LinkKind kind,
                     LONG parent) {
  Clear();
  Scheme = scheme;
  HostNo = hostNo;
  PathNo = pathNo;
  FileNo = fileNo;
  Port = port;
  LinkKind = kind;
  Parent = parent;
}

int CUrlEntry::GetIndex() const {
  const CUrlTable* table = GetUrlTable();
  // A copy of a record gives -1 here, and what rests on the number, such as GetSessionStatus, then
  // has no answer for it.
  return table ? table->IndexOf(this) : -1;
}

CUrlDatabase* CUrlEntry::GetDatabase() { return g_pUrlDatabase; }
CUrlTable* CUrlEntry::GetUrlTable() { return g_pUrlDatabase ? &g_pUrlDatabase->UrlTable : nullptr; }
CVector<CStartAddress>* CUrlEntry::GetStartAddresses() {
  return g_pUrlDatabase ? &g_pUrlDatabase->StartAddresses : nullptr;
}
CStringPool* CUrlEntry::GetHostPool() { return g_pUrlDatabase ? &g_pUrlDatabase->HostPool : nullptr; }
CStringPool* CUrlEntry::GetPathPool() { return g_pUrlDatabase ? &g_pUrlDatabase->PathPool : nullptr; }
CStringPool* CUrlEntry::GetFilePool() { return g_pUrlDatabase ? &g_pUrlDatabase->FilePool : nullptr; }
CStringPool* CUrlEntry::GetMimePool() { return g_pUrlDatabase ? &g_pUrlDatabase->MimePool : nullptr; }
CByteString* CUrlEntry::GetTextStore() { return g_pUrlDatabase ? &g_pUrlDatabase->TextStore : nullptr; }
CVector<DWORD>* CUrlEntry::GetServerAddresses() {
  return g_pUrlDatabase ? &g_pUrlDatabase->ServerAddresses : nullptr;
}
CVector<CByteString>* CUrlEntry::GetRobotsLists() {
  return g_pUrlDatabase ? &g_pUrlDatabase->RobotsTexts : nullptr;
}
CProjectProperties* CUrlEntry::GetProperties() {
  return g_pDocContext ? g_pDocContext->GetProperties() : nullptr;
}

// ---- texts

const char* CUrlEntry::PoolText(const CStringPool* pool, DWORD number) const {
  // A number beyond the pool, as a damaged record may hold, reads as empty text.
  if (!pool || number >= pool->GetSize()) return "";
  return pool->GetAt(number);
}

const char* CUrlEntry::GetHost() const { return PoolText(GetHostPool(), HostNo); }
const char* CUrlEntry::GetPath() const { return PoolText(GetPathPool(), PathNo); }
const char* CUrlEntry::GetFileName() const { return PoolText(GetFilePool(), FileNo); }
const char* CUrlEntry::GetMimeType() const { return PoolText(GetMimePool(), MimeNo); }

CByteString CUrlEntry::GetHostOrDrive() const {
  if (Scheme != UrlScheme::LocalDrive) return CByteString(GetHost());
  // For a local drive the Port field holds the drive: 0 is a, 2 is c, and 26 or more gives '?'.
  const char drive[] = {Port < 26 ? static_cast<char>('a' + Port) : '?', 0};
  return CByteString(drive);
}

CByteString CUrlEntry::GetPathAndFile() const {
  const char* path = GetPath();
  const char* file = GetFileName();
  const size_t pathLength = std::strlen(path), fileLength = std::strlen(file);
  CByteString out;
  if (!out.Reserve(static_cast<UINT>(pathLength + fileLength + 1))) throw std::bad_alloc();
  out.AppendBytes(path, static_cast<UINT>(pathLength));
  out.AppendBytes(file, static_cast<UINT>(fileLength));
  return out;
}

CByteString CUrlEntry::GetDomain() const {
  const char* host = GetHost();
  const char* last = std::strrchr(host, '.');
  if (!last) return CByteString(host);
  for (const char* p = last; p > host;) {
    --p;
    if (*p == '.') return CByteString(p + 1);
  }
  return CByteString(host);
}

const char* CUrlEntry::GetText() const {
  CByteString* store = GetTextStore();
  // Target counts items in the text store here, while for a redirect the same field is an entry
  // number, so the entry's kind must be known before either reading is used.
  if (!store || Target < 0) return "";
  char* item = store->GetMultiItem(static_cast<UINT>(Target));
  // GetMultiItem gives the terminated end when there are fewer items.
  return item;
}

const char* CUrlEntry::GetStatusText() const {
  if (Status == 0) return "Untried";
  if (Status >= 200 && Status <= 299) return "Loaded";
  if (Status >= 300 && Status <= 399) return "Redirected";
  return "Explored";
}

CByteString CUrlEntry::GetSizeText() const {
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(Size));
  return CByteString(number);
}

CByteString CUrlEntry::GetDateText() const {
  if (Retrieved.IsZero()) return CByteString();
  return Retrieved.Get().Format("%m/%d/%Y");
}

std::string_view CUrlEntry::GetExtensionText() const {
  const char* name = GetFileName();
  // The query is cut off first, so that view.cgi?f=x.css has the extension cgi and not css.
  const char* query = std::strchr(name, '?');
  const std::string_view file(name, query ? static_cast<std::size_t>(query - name) : std::strlen(name));
  // The last '.' with no separator after it (the last '\\', else the last '/').
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {};
  // Only the text after the '.' is searched for separators: a '\\' there
  // is the last one, and a '/' there counts only when no '\\' comes before.
  const std::string_view ext = file.substr(dot + 1);
  if (ext.find('\\') != std::string_view::npos) return {};
  // In a.b/c the '/' follows the dot, so there is no extension. In d\a.b/c the earlier '\' is the
  // separator that counts, and the extension is b/c.
  if (ext.find('/') != std::string_view::npos && file.substr(0, dot).find('\\') == std::string_view::npos)
    return {};
  return ext;
}

BOOL CUrlEntry::HasExtension(const char* lower) const { return IsExtension(GetExtensionText(), lower); }

CByteString CUrlEntry::GetExtension() const {
  const std::string_view ext = GetExtensionText();
  CByteString lower(ext.data(), static_cast<int>(ext.size()));
  lower.MakeLower();
  return lower;
}

CUrlParts CUrlEntry::GetUrlParts() const {
  CUrlParts parts(Scheme, Port, GetHost(), GetPath(), GetFileName());
  // Traced for the file pkg.sub.Main.class: all dots become '/', the last one turns back into '.',
  // giving pkg/sub/Main.class. Then pkg/sub/ moves to the end of the path and Main.class remains
  // as the file. A name without packages comes out unchanged.
  if (IsJavaClass()) {
    // A dotted class name: each package becomes a folder under the path.
    CByteString& file = parts.File;
    file.ReplaceChar('.', '/');
    int last = file.FindLastChar('/');
    if (last >= 0) {
      file[static_cast<UINT>(last)] = '.';
      int folder = file.FindLastChar('/');
      if (folder >= 0) {
        parts.Path.AppendBytes(file.PtrAt(0), static_cast<UINT>(folder) + 1);
        file.RemoveAt(0, static_cast<UINT>(folder) + 1);
      }
    }
  }
  return parts;
}

CUrlParts CUrlEntry::GetFinalUrlParts() const {
  if (!IsRedirect()) return GetUrlParts();
  // The cast is needed because IsRedirectLoop records a found loop in Status. It also answers TRUE
  // for a target that does not exist, so in the loop below EntryAt cannot give null.
  if (const_cast<CUrlEntry*>(this)->IsRedirectLoop())
    return CUrlParts(UrlScheme::Http, 80, "bad_redirect", "/", "");
  // Not a loop: the chain ends at an entry that is not a redirect.
  const CUrlEntry* e = this;
  while (e->IsRedirect()) e = EntryAt(e->Target);
  return e->GetUrlParts();
}

CByteString CUrlEntry::GetUrl() const {
  CByteString out;
  AppendUrl(out);
  return out;
}

void CUrlEntry::AppendUrl(CByteString& out) const {
  if (IsJavaClass()) {
    out.AppendString(GetUrlParts().GetUrl());
    return;
  }
  // Printed from the pools' texts, without an address value in between.
  const std::string_view host(GetHost()), path(GetPath()), file(GetFileName());
  if (!out.Grow(static_cast<UINT>(host.size() + path.size() + file.size() + 24))) throw std::bad_alloc();
  CUrlParts::AppendUrl(out, Scheme, Port, host, path, file);
}

// Null means that no credentials apply, and GetAccount and GetPassword then answer with an empty
// text. The same host under another scheme or port gets null as well.
const CStartAddress* CUrlEntry::CredentialOwner() const {
  const CStartAddress* start = GetStartAddress();
  if (!start) return nullptr;
  const CUrlEntry* own = start->GetUrlEntry();
  if (!own) return nullptr;
  // Credentials go only to the starting address's own server.
  if (own->Scheme != Scheme || own->HostNo != HostNo || own->Port != Port) return nullptr;
  return start;
}

const char* CUrlEntry::GetAccount() const {
  const CStartAddress* start = CredentialOwner();
  return start ? start->Account : "";
}

const char* CUrlEntry::GetPassword() const {
  const CStartAddress* start = CredentialOwner();
  return start ? start->Password : "";
}

DWORD CUrlEntry::GetCachedAddress() const {
  return g_pUrlDatabase ? g_pUrlDatabase->GetServerAddress(HostNo) : 0;
}

const CByteString* CUrlEntry::GetRobotsExclusions() const {
  return g_pUrlDatabase ? g_pUrlDatabase->GetRobotsText(HostNo) : nullptr;
}

WORD CUrlEntry::GetSessionStatus() const {
  int index = GetIndex();
  if (!g_pDocContext || index < 0) return 0;
  return g_pDocContext->GetSessionStatus(static_cast<UINT>(index));
}

// ---- kind tests

BOOL CUrlEntry::IsJavaClass() const {
  // Standing alone, LinkKind is the entry's field; before '::' the same word names the enum,
  // because only types and namespaces are looked up there.
  return KindIn(LinkKind, {LinkKind::JavaClass, LinkKind::AppCode, LinkKind::AppletClass});
}

BOOL CUrlEntry::IsResource() const {
  return KindIn(LinkKind, {LinkKind::Resource, LinkKind::CodeBaseResource, LinkKind::AppletResource});
}

BOOL CUrlEntry::IsStyleSheet() const {
  // The kind of link counts only while the content type is unknown. After that the extension or
  // the type itself must say it is CSS.
  if (KindIn(LinkKind, {LinkKind::LinkHref, LinkKind::StyleImport}) && MimeNo == 0) return TRUE;
  if (HasExtension("css")) return TRUE;
  return (TypeTraits(*this) & kTypeCss) != 0 ? TRUE : FALSE;
}

BOOL CUrlEntry::IsScript() const {
  if (IsKind(LinkKind::ScriptSrc)) return TRUE;
  return (TypeTraits(*this) & kTypeScript) != 0 ? TRUE : FALSE;
}

BOOL CUrlEntry::IsEmbedded() const {
  if (KindIn(LinkKind,
             {LinkKind::Image, LinkKind::LowSrc, LinkKind::DynSrc, LinkKind::StyleUrl, LinkKind::ScriptSrc}))
    return TRUE;
  return IsStyleSheet();
}

BOOL CUrlEntry::IsPagePart() const {
  return IsEmbedded() || IsBackground() || IsJavaClass() || IsObject() || IsServerMap();
}

// MIME number 1 is text/html by the database's seeding. An image or script link answered with
// text/html is still a page part, not a page.
BOOL CUrlEntry::IsHtml() const { return MimeNo == 1 && !IsPagePart(); }

BOOL CUrlEntry::IsPlaylistFile() const {
  const std::string_view ext = GetExtensionText();
  return IsExtension(ext, "m3u") || IsExtension(ext, "ram") || IsExtension(ext, "rpm") ||
         IsExtension(ext, "rm");
}

BOOL CUrlEntry::IsRelinkable() const { return IsHtml() || IsStyleSheet() || IsPlaylistFile() || IsScript(); }

// ---- content-type tests

BOOL CUrlEntry::IsMimeType(const char* type) const { return EqualsNoCase(GetMimeType(), type); }
BOOL CUrlEntry::IsPng() const { return IsMimeType("image/png"); }
BOOL CUrlEntry::IsBmp() const { return IsMimeType("image/bmp"); }
BOOL CUrlEntry::IsPdf() const { return IsMimeType("application/pdf"); }
BOOL CUrlEntry::IsMsWord() const { return IsMimeType("application/msword"); }
BOOL CUrlEntry::IsXml() const { return IsMimeType("text/xml"); }
BOOL CUrlEntry::IsAvi() const {
  return IsMimeType("video/avi") || IsMimeType("video/msvideo") || IsMimeType("video/x-msvideo");
}
BOOL CUrlEntry::IsQuickTime() const { return IsMimeType("video/quicktime"); }
BOOL CUrlEntry::IsMpeg() const { return IsMimeType("video/mpeg"); }
BOOL CUrlEntry::IsMp3() const { return IsMimeType("audio/mpeg3") || IsMimeType("audio/x-mpeg-3"); }
BOOL CUrlEntry::IsZip() const {
  return IsMimeType("application/zip") || IsMimeType("application/x-zip-compressed");
}

// ---- flags

void CUrlEntry::SetLinkForm(int form) {
  // The old field is cleared first, and the new value is masked after shifting so that one too
  // large cannot spill into neighbouring flags.
  Flags = (Flags & ~DWORD{UrlFlag::LinkForm}) |
          ((static_cast<DWORD>(form) << UrlFlag::LinkFormShift) & UrlFlag::LinkForm);
}

void CUrlEntry::SetRetryCount(int count) {
  Flags = (Flags & ~DWORD{UrlFlag::RetryCount}) |
          ((static_cast<DWORD>(count) << UrlFlag::RetryCountShift) & UrlFlag::RetryCount);
}

// ---- walks

CUrlEntry* CUrlEntry::EntryAt(LONG number) const {
  CUrlTable* table = GetUrlTable();
  if (!table || number < 0 || static_cast<UINT>(number) >= table->GetSize()) return nullptr;
  return table->GetAt(static_cast<UINT>(number));
}

CUrlEntry* CUrlEntry::GetParent() const {
  CUrlEntry* self = const_cast<CUrlEntry*>(this);
  if (IsRoot()) return self;
  CUrlEntry* parent = EntryAt(Parent);
  // Roots and entries with a bad parent number give themselves, never null, so callers recognise
  // the top by comparing the result with the entry.
  return parent ? parent : self;
}

CUrlEntry* CUrlEntry::GetRoot() const {
  bool stopped;
  return WalkParents(
      this, [](const CUrlEntry&) { return false; }, stopped);
}

BOOL CUrlEntry::IsEnabled() const {
  bool stopped;
  WalkParents(
      this, [](const CUrlEntry& e) { return e.HasFlag(UrlFlag::Disabled) != 0; }, stopped);
  return stopped ? FALSE : TRUE;
}

BOOL CUrlEntry::IsUnder(LONG entry) const {
  bool stopped;
  WalkParents(
      this, [entry](const CUrlEntry& e) { return e.Parent == entry; }, stopped);
  return stopped ? TRUE : FALSE;
}

BOOL CUrlEntry::BelongsTo(LONG entry) const {
  BOOL answer = FALSE;
  bool stopped;
  // An image in a style sheet of page P belongs to P: the walk passes the sheet, whose parent is
  // P. A page on the way ends the walk, and it belongs only if it is a frame or redirect directly
  // under the given entry. Reaching a root leaves the answer FALSE.
  WalkParents(
      this,
      [&](const CUrlEntry& e) {
        if (e.IsRoot()) return true;
        if (e.IsHtml()) {
          answer = (e.IsFrame() || e.IsRedirect()) && e.Parent == entry ? TRUE : FALSE;
          return true;
        }
        if (e.Parent == entry) answer = TRUE;
        return answer != FALSE;
      },
      stopped);
  return answer;
}

CStartAddress* CUrlEntry::GetStartAddress() const {
  CVector<CStartAddress>* starts = GetStartAddresses();
  if (!starts || starts->IsEmpty()) return nullptr;
  CUrlEntry* root = GetRoot();
  int number = root->GetIndex();
  for (CStartAddress& start : *starts)
    if (number >= 0 && start.Entry == static_cast<DWORD>(number)) return &start;
  // An orphan: it joins the first starting address.
  CStartAddress* first = starts->GetAt(0);
  // Later walks go on from the old root into that address's entry, so the search above then
  // succeeds. Although const, the method changes the table here; a root without a number is left
  // alone.
  if (number >= 0) root->Parent = static_cast<LONG>(first->Entry);
  return first;
}

BOOL CUrlEntry::MatchesInclusions(const CStartAddress& start) const {
  const CVector<CPatternItem>* inclusions = start.GetInclusions();
  if (!inclusions || inclusions->IsEmpty()) return FALSE;
  return MatchesAny(*inclusions, GetUrl().GetText());
}

BOOL CUrlEntry::IsSameServer(const CUrlEntry& other) const {
  if (HostNo == other.HostNo) return TRUE;
  // A redirect may lead to another host, so the host it came from counts as well: an entry on
  // a.test matches a target on b.test that was redirected from a.test. The comparison with &other
  // skips a parent that is the entry itself.
  if (other.IsRedirectTarget()) {
    const CUrlEntry* parent = other.GetParent();
    if (parent != &other && HostNo == parent->HostNo) return TRUE;
  }
  return FALSE;
}

BOOL CUrlEntry::IsSameDomain(const CUrlEntry& other) const {
  if (IsSameServer(other)) return TRUE;
  CByteString domain = GetDomain();
  if (domain.Equals(other.GetDomain().GetText())) return TRUE;
  if (other.IsRedirectTarget()) {
    const CUrlEntry* parent = other.GetParent();
    if (parent != &other && domain.Equals(parent->GetDomain().GetText())) return TRUE;
  }
  return FALSE;
}

BOOL CUrlEntry::LeavesBoundary() const {
  if (IsScript() || IsStyleSheet() || IsPlaylistFile()) return FALSE;
  // This comes before GetParent because it may hang an orphan root under the first starting
  // address, and the parent read below must be the new one.
  const CStartAddress* start = GetStartAddress();
  if (start && MatchesInclusions(*start)) return FALSE;
  BYTE mode = start ? start->Mode : 0;
  const CUrlEntry* parent = GetParent();
  // Modes below 5, and entries without a starting address, are held to the parent's server; from 5
  // on the same domain is enough. A root is its own parent and so never leaves.
  return mode < 5 ? !IsSameServer(*parent) : !IsSameDomain(*parent);
}

CUrlEntry* CUrlEntry::GetBoundaryCrossing() const {
  bool stopped;
  // The test asks about the parent of each entry, so this entry's own crossing does not count. If
  // root leads to a, a to b on another server, and b to this entry, the walk stops here and b is
  // returned. Without a crossing the result is where the walk ended.
  CUrlEntry* e = WalkParents(
      this,
      [](const CUrlEntry& x) {
        const CUrlEntry* parent = x.GetParent();
        return parent != &x && parent->LeavesBoundary();
      },
      stopped);
  return stopped ? e->GetParent() : e;
}

BOOL CUrlEntry::IsRedirectLoop() {
  LONG self = GetIndex();
  const CUrlEntry* e = this;
  CChainGuard guard(self);
  while (e->IsRedirect()) {
    LONG next = e->Target;
    const CUrlEntry* target = EntryAt(next);
    // A missing target answers like a loop, since the chain leads nowhere, but Status is left as
    // it was.
    if (!target) return TRUE;
    // Both kinds of circle are caught: 4 to 6 to 4 by coming back to the start, and 5 to 7 to 8 to
    // 7 by the guard, which has already seen 7.
    if (next == self || !guard.Visit(next)) {
      Status = UrlStatus::RedirectLoop;
      return TRUE;
    }
    e = target;
  }
  return FALSE;
}

int CUrlEntry::GetFileKind(BOOL subPage) const {
  if (MimeNo == 1 && subPage) return IsEnabled() ? 10 : 11;
  // Numbers 0 to 4 are the types the database seeds, and each is its own file kind, so image/gif
  // gives 4 without a look at the text.
  if (MimeNo <= 4) return MimeNo;
  const char* type = GetMimeType();
  if (StrIStartsWith(type, "audio")) return 5;
  if (StrIStartsWith(type, "video")) return 6;
  if (StrIStartsWith(type, "application")) return 7;
  const char* slash = std::strchr(type, '/');
  if (slash && (StrIStartsWith(slash + 1, "zip") || StrIStartsWith(slash + 1, "x-zip"))) return 8;
  return 0;
}
