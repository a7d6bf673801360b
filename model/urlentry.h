// The record of one address a project has met. Entries live in the URL
// table of the current URL database; an entry's number is its position
// there and never changes. The record is 48 byte-packed bytes written raw
// into project files, so its layout is a file format. Members that need a
// text, another entry or a starting address reach them through the current
// database (g_pUrlDatabase) and the current document (g_pDocContext); an
// entry holds no pointer.
//
// The fields are read and written in place: the record is packed, so the
// compiler accesses every field byte-wise where it must, and refuses to bind
// a reference to one. Time stamps are CPackedStamp values for the same reason.
//
// Walks along Parent (and along redirect targets) stop at a root, at a
// parent outside the table, at a self-parent and at a cycle, so a damaged
// file can neither crash them nor keep them going.
//
// User-interface thread only.
#pragma once

#include <string_view>

#include <cstddef>
#include <type_traits>

#include "foundation/bytestring.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "model/linkkind.h"
#include "model/packedtime.h"
#include "platform/types.h"

class CUrlDatabase;
class CUrlTable;
class CStringPool;
class CStartAddress;
class CProjectProperties;
struct CPatternItem;
class CFoundLink;

// Flag bits of CUrlEntry::Flags.
namespace UrlFlag {
enum : DWORD {
  NoKeywords = 0x1,
  Disabled = 0x2,
  InPageTree = 0x4,
  New = 0x8,
  Queued = 0x10,
  SizeRefused = 0x20,
  Forced = 0x40,
  NamesOnly = 0x80,
  Reserved8 = 0x100,
  LinkForm = 0x1E00,     // 4-bit number, bits 9-12
  RetryCount = 0x1E000,  // 4-bit number, bits 13-16
  RobotsExcluded = 0x20000,
  KeepDateCheck = 0x40000,
  Deleted = 0x80000,
  HiddenFromTree = 0x100000,
  Relinked = 0x200000,
  PostRequest = 0x400000,
  Changed = 0x800000,
};
inline constexpr int LinkFormShift = 9;
inline constexpr int RetryCountShift = 13;
}  // namespace UrlFlag

// The 16-bit status word: 0 untried, 200-599 the answer's status, 700-732
// the program's own reasons, 799 a placeholder that counts as absent,
// 800-815 fetch results.
namespace UrlStatus {
enum : WORD {
  Untried = 0,
  RedirectLoop = 729,
  Placeholder = 799,
};
constexpr bool IsLoaded(WORD s) { return s >= 200 && s <= 299; }
constexpr bool IsRedirect(WORD s) { return s == 301 || s == 302 || s == 303 || s == 307; }
constexpr bool HasResponse(WORD s) { return (s >= 200 && s <= 599) || s == 724; }
constexpr bool IsError(WORD s) { return s >= 400; }
}  // namespace UrlStatus

#pragma pack(push, 1)
class CUrlEntry {
 public:
  // ---- the record (offsets in bytes)
  BYTE Scheme;             //  0 UrlScheme
  WORD HostNo;             //  1 host pool number, never above 0xFFFE
  DWORD PathNo;            //  3 path pool number
  DWORD FileNo;            //  7 file-name pool number (0 empty, 1 "index.htm")
  WORD Port;               // 11 port; the drive number for local-drive entries
  ::LinkKind LinkKind;     // 13 kind of the link that first added the entry
  LONG Parent;             // 14 entry through which it was found, -1 for a root
  LONG NameVariant;        // 18 local-name variant, 0 = not assigned yet
  WORD Status;             // 22 UrlStatus
  WORD MimeNo;             // 24 MIME pool number, 0 unknown
  DWORD Size;              // 26 bytes, 0 unknown
  CPackedStamp Retrieved;  // 30 last retrieval or check, 0 never
  WORD ChildCount;         // 34 entries added with this one as parent
  LONG Target;             // 36 redirect target entry, or image-map text item; -1 none
  CPackedStamp Modified;   // 40 the server's modification date, 0 unknown
  DWORD Flags;             // 44 UrlFlag bits; bits 24-31 always 0

  // A cleared record (Target -1).
  CUrlEntry() { Clear(); }

  // ---- construction and identity
  void Clear();
  void Init(BYTE scheme, WORD hostNo, DWORD pathNo, DWORD fileNo, WORD port, ::LinkKind kind, LONG parent);
  // The entry number in the current table, -1 when the record lies elsewhere.
  int GetIndex() const;

  // ---- the current database and document (null when there is none)
  static CUrlDatabase* GetDatabase();
  static CUrlTable* GetUrlTable();
  static CVector<CStartAddress>* GetStartAddresses();
  static CStringPool* GetHostPool();
  static CStringPool* GetPathPool();
  static CStringPool* GetFilePool();
  static CStringPool* GetMimePool();
  static CByteString* GetTextStore();
  static CVector<DWORD>* GetServerAddresses();
  static CVector<CByteString>* GetRobotsLists();
  static CProjectProperties* GetProperties();

  // ---- texts (a number outside its pool gives an empty text)
  const char* GetHost() const;
  const char* GetPath() const;
  const char* GetFileName() const;
  const char* GetMimeType() const;
  CByteString GetHostOrDrive() const;
  CByteString GetPathAndFile() const;
  CByteString GetDomain() const;
  // The text-store item at Target; empty for -1 or an item that is not there.
  const char* GetText() const;
  const char* GetStatusText() const;
  CByteString GetSizeText() const;
  CByteString GetDateText() const;
  CUrlParts GetUrlParts() const;
  CUrlParts GetFinalUrlParts() const;
  // The absolute address text.
  CByteString GetUrl() const;
  // The same appended to `out`.
  void AppendUrl(CByteString& out) const;
  // The owning starting address's account and password, only for an entry
  // on that address's own scheme, host and port; else empty.
  const char* GetAccount() const;
  const char* GetPassword() const;
  DWORD GetCachedAddress() const;
  // The robots.txt exclusions of the entry's server, null when none.
  const CByteString* GetRobotsExclusions() const;
  WORD GetSessionStatus() const;
  // The file name's extension (before any query), lower-cased.
  CByteString GetExtension() const;
  // The file name's extension as written (up to its query), a view of the
  // pool's text; and whether it is the given lower-case one, ignoring case.
  std::string_view GetExtensionText() const;
  BOOL HasExtension(const char* lower) const;

  // ---- link-kind tests
  BOOL IsKind(::LinkKind k) const { return LinkKind == k; }
  BOOL IsFrame() const { return IsKind(LinkKind::Frame); }
  BOOL IsFormAction() const { return IsKind(LinkKind::FormGet); }
  BOOL IsRedirectTarget() const { return IsKind(LinkKind::RedirectTarget); }
  BOOL IsMetaRefresh() const { return IsKind(LinkKind::MetaRefresh); }
  BOOL IsCodebase() const { return IsKind(LinkKind::CodeBase); }
  BOOL IsServerMap() const { return IsKind(LinkKind::ServerMap); }
  BOOL IsBackground() const { return IsKind(LinkKind::Background); }
  BOOL IsJavaClass() const;
  BOOL IsObject() const { return IsKind(LinkKind::ObjectData); }
  BOOL IsArchive() const { return IsKind(LinkKind::Archive); }
  BOOL IsResource() const;
  BOOL IsAppletResource() const { return IsKind(LinkKind::AppletResource); }
  // A style-sheet link (kind 26 or 30) while the content type is unknown;
  // whatever the kind, a file named .css or of type text/css.
  BOOL IsStyleSheet() const;
  BOOL IsCss() const { return IsStyleSheet(); }
  BOOL IsScript() const;
  BOOL IsScriptOrStyle() const { return IsScript() || IsStyleSheet(); }
  BOOL IsEmbedded() const;
  BOOL IsPagePart() const;
  BOOL IsHtml() const;
  BOOL IsPlaylistFile() const;
  BOOL IsRelinkable() const;
  BOOL IsLocalFile() const { return Scheme == UrlScheme::LocalDrive; }

  // ---- content-type tests
  BOOL IsJpeg() const { return MimeNo == 3; }
  BOOL IsGif() const { return MimeNo == 4; }
  BOOL IsPng() const;
  BOOL IsBmp() const;
  BOOL IsPdf() const;
  BOOL IsMsWord() const;
  BOOL IsXml() const;
  BOOL IsAvi() const;
  BOOL IsQuickTime() const;
  BOOL IsMpeg() const;
  BOOL IsMp3() const;
  BOOL IsZip() const;
  BOOL IsMimeType(const char* type) const;

  // ---- status tests
  BOOL HasStatus() const { return Status != UrlStatus::Placeholder; }
  BOOL IsLoaded() const { return UrlStatus::IsLoaded(Status); }
  BOOL IsRedirect() const { return UrlStatus::IsRedirect(Status); }
  BOOL HasResponse() const { return UrlStatus::HasResponse(Status); }
  BOOL IsError() const { return UrlStatus::IsError(Status); }
  BOOL HasLocalFile() const { return NameVariant != 0 && IsLoaded(); }

  // ---- flags
  BOOL HasFlag(DWORD mask) const { return (Flags & mask) != 0; }
  void SetFlag(DWORD mask) { Flags |= mask; }
  void ClearFlag(DWORD mask) { Flags &= ~mask; }
  int GetCachedLinkForm() const {
    return static_cast<int>((Flags & UrlFlag::LinkForm) >> UrlFlag::LinkFormShift);
  }
  void SetLinkForm(int form);
  int GetRetryCount() const {
    return static_cast<int>((Flags & UrlFlag::RetryCount) >> UrlFlag::RetryCountShift);
  }
  // Counted modulo 16.
  void SetRetryCount(int count);

  // ---- walks
  BOOL IsRoot() const { return HasStatus() && Parent == -1; }
  // The parent entry; the entry itself for a root, and where the parent is
  // missing (outside the table) or the entry itself.
  CUrlEntry* GetParent() const;
  // The root reached along GetParent; where a damaged chain has a cycle, the
  // entry at which the cycle was seen.
  CUrlEntry* GetRoot() const;
  BOOL IsEnabled() const;
  BOOL IsUnder(LONG entry) const;
  BOOL BelongsTo(LONG entry) const;
  // The owning starting address; an orphan root is attached to the first
  // starting address. Null when there are no starting addresses.
  CStartAddress* GetStartAddress() const;
  CUrlEntry* GetBoundaryCrossing() const;
  BOOL LeavesBoundary() const;
  BOOL MatchesInclusions(const CStartAddress& start) const;
  BOOL IsSameServer(const CUrlEntry& other) const;
  BOOL IsSameDomain(const CUrlEntry& other) const;
  // Whether following the redirects never reaches an entry that is not a
  // redirect; a chain that comes back marks this entry 729.
  BOOL IsRedirectLoop();
  int GetFileKind(BOOL subPage) const;

  // ---- local names and paths (scanning/localname.cpp)
  // The name the file is saved under; gives the entry its local-name
  // variant first when it has none. Empty for a code base.
  CByteString& GetLocalFileName(CByteString& out);
  // The path below the project folder, '\' between its parts; cleaned so
  // that no part is empty, "." or "..". A redirect gives its final target's
  // path, a redirect loop the text "err:bad_redirect".
  CByteString& GetLocalRelPath(CByteString& out);
  // The project folder followed by the relative path; empty when there is
  // no project folder, for a redirect loop, and for any path that would not
  // lie inside the project folder. A code base gives its folder (a text
  // ending in a separator, or the project folder itself).
  CByteString& GetLocalPath(CByteString& out);
  // Decodes %XX escapes once and cleans the path in place (CleanPathText).
  static CByteString& CleanLocalPath(CByteString& path);

  // ---- link forms and relinked links (scanning/linkform.cpp)
  int GetDefaultLinkForm() const;
  // Computes the link form (1..9) of the entry; not cached.
  int GetLinkForm();
  // The text that replaces a link of the page to this entry; computes and
  // caches the link form when none is cached.
  CByteString& GetRelinkText(CByteString& out, LONG page, const CFoundLink& link);
  // Why the file was not retrieved: a constant sentence.
  const char* GetReasonText() const;

  // ---- the retrieval decision (engine/decision.cpp)
  // 0 (retrieve) or the reason code; `answered` skips reason 719.
  WORD GetRetrievalReason(const CProjectProperties& properties, BOOL answered);
  BOOL IsNotHtmlPage() const;
  BOOL IsFileNameExcluded() const;
  BOOL IsLocalNameExcluded();
  BOOL IsUrlExcluded() const;
  BOOL IsRobotsExcluded() const;
  WORD GetLinkDepth() const;
  WORD GetRootDepth() const;
  WORD CheckSizeLimits();
  BOOL IsUnderPath(const CUrlEntry& other, BOOL exact) const;

 private:
  const char* PoolText(const CStringPool* pool, DWORD number) const;
  CUrlEntry* EntryAt(LONG number) const;
  const CStartAddress* CredentialOwner() const;
};
#pragma pack(pop)

static_assert(sizeof(CUrlEntry) == 48, "URL entries are stored as 48-byte images");
static_assert(alignof(CUrlEntry) == 1);
static_assert(std::is_trivially_copyable_v<CUrlEntry>);

// Detects a chain that comes back on itself (Brent's method): feed it the
// numbers visited in order; Visit gives FALSE once a number repeats. It sees
// a cycle within about twice the chain's length, allocates nothing, and a
// chain without a cycle passes.
class CChainGuard {
 public:
  explicit CChainGuard(LONG start) : m_Mark(start) {}
  BOOL Visit(LONG number) {
    if (number == m_Mark) return FALSE;
    if (++m_Steps == m_Power) {
      m_Mark = number;
      m_Power *= 2;
      m_Steps = 0;
    }
    return TRUE;
  }

 private:
  LONG m_Mark;
  std::uint64_t m_Power = 1;
  std::uint64_t m_Steps = 0;
};

// Visits the entry and then each ancestor in turn until stop(entry) holds
// (stopped is then set) or the chain ends: at a root, at a parent that is
// missing or the entry itself, or where it comes back on itself. Gives the
// entry visited last. Every walk along Parent goes through here.
template <class Stop>
CUrlEntry* WalkParents(const CUrlEntry* start, Stop&& stop, bool& stopped) {
  CUrlEntry* e = const_cast<CUrlEntry*>(start);
  CChainGuard guard(e->GetIndex());
  stopped = false;
  for (;;) {
    if (stop(static_cast<const CUrlEntry&>(*e))) {
      stopped = true;
      return e;
    }
    CUrlEntry* parent = e->GetParent();
    if (parent == e || !guard.Visit(e->Parent)) return e;
    e = parent;
  }
}
