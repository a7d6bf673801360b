/*
 * Decides whether an address is to be retrieved, giving 0 or the code of the reason against it.
 * CUrlEntry::GetRetrievalReason runs its rules in a fixed order and returns at the first that
 * settles the matter: exclusions, a status already final, switches for the kind of link, then link
 * depth, inclusions and boundary. BoundaryReason comes last and compares the entry with its page
 * and with the boundary crossing. The pattern and size tests read the current document through
 * g_pDoc and refuse nothing without one.
 */
#include "engine/decision.h"

#include <strings.h>
#include <cstring>

#include "engine/robots.h"
#include "foundation/url.h"
#include "model/properties.h"
#include "model/startaddress.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "model/wildcard.h"
#include "model/zeldoc.h"

namespace {

// The entry whose redirect reached X (X itself when X was not reached by
// one), so the boundary tests look through a redirect to its page.
const CUrlEntry* ThroughRedirect(const CUrlEntry& x) {
  // Gives null when x was reached by no redirect or is its own parent, so callers must test the
  // result.
  if (!x.IsRedirectTarget()) return nullptr;
  const CUrlEntry* parent = x.GetParent();
  return parent != &x ? parent : nullptr;
}

BOOL PathBegins(const char* path, const char* prefix) { return StrStartsWith(path, prefix); }

// Every page the entry was found through lies on a local drive.
BOOL FoundOnLocalPagesOnly(const CUrlEntry& e) {
  bool stopped = false;
  WalkParents(
      &e, [](const CUrlEntry& x) { return !x.IsLocalFile(); }, stopped);
  return stopped ? FALSE : TRUE;
}

// A plain cast would turn 70000 into 4464 and let a very deep entry pass a depth limit; here it
// becomes 65535.
WORD Saturate(std::uint64_t n) { return n > 0xFFFF ? WORD{0xFFFF} : static_cast<WORD>(n); }

// The boundary test of the starting address's mode, by the scheme of the
// page the entry was found on.
WORD BoundaryReason(const CUrlEntry& e, const CUrlEntry& p, const CUrlEntry& q, const CStartAddress& r,
                    BYTE mode) {
  enum { kWeb, kFtp, kLocal } column;
  switch (p.Scheme) {
    case UrlScheme::Http:
    case UrlScheme::Https:
      column = kWeb;
      break;
    case UrlScheme::Ftp:
      column = kFtp;
      break;
    case UrlScheme::LocalDrive:
      column = kLocal;
      break;
    default:
      return Reason::UnknownError;
  }
  auto pass = [](BOOL ok, WORD refused) -> WORD { return ok ? WORD{Reason::Retrieve} : refused; };
  // Can refuse only past a crossing: with ExternalDepth 1, a link two steps beyond it gets 708.
  // The climb in GetLinkDepth is made only in modes 3 and 7.
  auto beyondExternalDepth = [&]() { return q.LeavesBoundary() && e.GetLinkDepth() > r.ExternalDepth; };
  const BOOL qRoot = q.IsRoot();
  switch (mode) {
    case 0:
      if (column == kWeb) return pass(e.IsSameServer(q) && e.IsUnderPath(q, FALSE), Reason::OutsideBoundary);
      if (column == kFtp) return pass(e.IsSameServer(q) && e.IsUnderPath(q, TRUE), Reason::OutsideBoundary);
      // Port tells the drives apart. The path is compared as a prefix without regard to case, so
      // c:/D/E/x.htm lies under c:/d/.
      return pass(e.Scheme == q.Scheme && e.Port == q.Port &&
                      strncasecmp(e.GetPath(), q.GetPath(), std::strlen(q.GetPath())) == 0,
                  Reason::OutsideBoundary);
    case 1:
      if (column == kWeb) return pass(e.IsSameServer(q), Reason::OutsideBoundary);
      if (column == kFtp) return pass(e.IsSameServer(q) && e.IsUnderPath(q, FALSE), Reason::OutsideBoundary);
      return pass(e.Scheme == q.Scheme && e.Port == q.Port, Reason::OutsideBoundary);
    case 2:
      // With qRoot nothing has left the boundary yet, so the first step out may go anywhere. Past
      // a crossing the entry must stay under the path of its page: from /x/p.htm, /x/y/x.htm
      // passes and /z/x.htm gets 710.
      if (column == kWeb)
        return pass((e.IsSameServer(p) && e.IsUnderPath(p, FALSE)) || qRoot, Reason::OutsideBoundaryBeyond);
      if (column == kFtp) return pass(e.IsSameServer(p), Reason::OutsideBoundaryBeyond);
      return Reason::Retrieve;
    case 3:
      if (beyondExternalDepth()) return Reason::TooFarOutside;
      if (column == kWeb) return pass(e.IsSameServer(p) || qRoot, Reason::BeyondExternalServer);
      if (column == kFtp) return pass(e.IsSameServer(p), Reason::OutsideBoundaryBeyond);
      return Reason::Retrieve;
    case 4:
      if (column == kFtp) return pass(e.IsSameServer(p), Reason::OutsideBoundaryBeyond);
      // GetRootDepth counts across crossings, so this limits the whole way from the starting
      // address and not just the part beyond a crossing.
      return pass(e.GetRootDepth() <= r.Depth, Reason::TooDeep);
    case 5:
      if (column == kLocal) return pass(e.Scheme == q.Scheme, Reason::OutsideBoundary);
      return pass(e.IsSameDomain(q), Reason::OutsideBoundary);
    case 6:
      if (column == kWeb) return pass(e.IsSameDomain(q) || qRoot, Reason::OutsideBoundaryBeyond);
      if (column == kFtp) return pass(e.IsSameDomain(q), Reason::OutsideBoundaryBeyond);
      return Reason::Retrieve;
    case 7:
      if (beyondExternalDepth()) return Reason::TooFarOutside;
      if (column == kWeb) return pass(e.IsSameDomain(q) || qRoot, Reason::BeyondExternalServer);
      // Stricter than mode 6, which takes the whole domain: from ftp.a.com, img.a.com passes there
      // and gets 710 here.
      if (column == kFtp) return pass(e.HostNo == q.HostNo, Reason::OutsideBoundaryBeyond);
      return Reason::Retrieve;
    case 8:
      // An address that matches the inclusions was accepted before.
      return Reason::OutsideBoundary;
    default:
      return Reason::UnknownError;
  }
}

}  // namespace

BOOL CUrlEntry::IsNotHtmlPage() const {
  // A known type outranks scheme and extension: x.jpg with MimeNo 1 is a page, while with MimeNo 0
  // its extension makes it a file.
  if (MimeNo == 1) return FALSE;
  if (Scheme != UrlScheme::Http && Scheme != UrlScheme::Https) return TRUE;
  if (IsPagePart() || MimeNo != 0) return TRUE;
  return IsNonPageExtension(GetExtension().GetText());
}

BOOL CUrlEntry::IsFileNameExcluded() const {
  return g_pDoc && MatchesAny(g_pDoc->ExcludedNamePatterns, GetFileName());
}

BOOL CUrlEntry::IsLocalNameExcluded() {
  if (!g_pDoc || g_pDoc->ExcludedNamePatterns.IsEmpty()) return FALSE;
  CByteString name;
  return MatchesAny(g_pDoc->ExcludedNamePatterns, GetLocalFileName(name).GetText());
}

BOOL CUrlEntry::IsUrlExcluded() const {
  if (!g_pDoc || g_pDoc->ExcludedAddressPatterns.IsEmpty()) return FALSE;
  return MatchesAny(g_pDoc->ExcludedAddressPatterns, GetUrl().GetText());
}

BOOL CUrlEntry::IsRobotsExcluded() const {
  const CByteString* exclusions = GetRobotsExclusions();
  // Most servers exclude nothing: the path is made only to be compared.
  if (!exclusions || exclusions->IsEmpty()) return FALSE;
  return IsPathRobotsExcluded(exclusions, GetPathAndFile().GetText());
}

BOOL CUrlEntry::IsUnderPath(const CUrlEntry& other, BOOL exact) const {
  const CUrlEntry* page = ThroughRedirect(other);
  if (PathNo == other.PathNo || (page && PathNo == page->PathNo)) return TRUE;
  if (exact) return FALSE;
  return PathBegins(GetPath(), other.GetPath()) || (page && PathBegins(GetPath(), page->GetPath()));
}

// Counts steps up to the starting address or the nearest crossing, which itself has depth 0. Steps
// into frames, out of redirects or scripts, and a refresh from the starting page are free: start,
// 1.htm, its frame f.htm, then 2.htm gives 2.
WORD CUrlEntry::GetLinkDepth() const {
  std::uint64_t count = 0;
  const CUrlEntry* e = this;
  CChainGuard guard(GetIndex());
  while (!e->IsRoot() && !e->LeavesBoundary()) {
    const CUrlEntry* p = e->GetParent();
    if (p == e || !guard.Visit(e->Parent)) break;
    BOOL free = e->IsFrame() || p->IsRedirect() || (e->IsMetaRefresh() && p->IsRoot()) || p->IsScript();
    if (!free) ++count;
    e = p;
  }
  return Saturate(count);
}

// Unlike GetLinkDepth this climbs past crossings and leaves only frames and redirects free, so a
// link in a script of the first page below the start counts 3 here and 2 there.
WORD CUrlEntry::GetRootDepth() const {
  std::uint64_t count = 0;
  const CUrlEntry* e = this;
  CChainGuard guard(GetIndex());
  while (!e->IsRoot()) {
    const CUrlEntry* p = e->GetParent();
    if (p == e || !guard.Visit(e->Parent)) break;
    if (!e->IsFrame() && !p->IsRedirect()) ++count;
    e = p;
  }
  return Saturate(count);
}

WORD CUrlEntry::CheckSizeLimits() {
  DWORD minimum = 0, maximum = 0;
  int number = GetIndex();
  if (!g_pDoc || number < 0) return 0;
  return g_pDoc->CheckSizeLimits(number, minimum, maximum);
}

WORD CUrlEntry::GetRetrievalReason(const CProjectProperties& properties, BOOL answered) {
  if (IsCodebase()) return Reason::CodeBase;
  if (IsFileNameExcluded()) return Reason::ExcludedName;
  const BOOL root = IsRoot();
  if (!root && IsUrlExcluded()) return Reason::ExcludedAddress;
  const WORD s = Status;
  // A final status is kept, and a starting address returns whatever status it has. Other codes,
  // such as an earlier 709, are judged afresh, so changed properties take effect.
  if ((s >= 200 && s <= 599) || s == Reason::ExploredOnly || s == Reason::UnknownError || root) return s;
  if (s == Reason::RobotsExcluded && properties.ObeyRobots) return Reason::RobotsExcluded;
  if (Scheme != UrlScheme::Http && Scheme != UrlScheme::Ftp && Scheme != UrlScheme::LocalDrive &&
      Scheme != UrlScheme::Https)
    return Reason::UnsupportedScheme;
  // A page from a server must not make the program read local files.
  if (IsLocalFile() && !FoundOnLocalPagesOnly(*this)) return Reason::OutsideBoundary;
  if (!IsServerMap() && !IsJavaClass() && !IsObject()) {
    // Size refuses files only: with a limit of 1 KB, a 2048-byte big.gif gets 716 while big.htm
    // goes on to the later rules.
    WORD r = CheckSizeLimits();
    if (r != 0 && IsNotHtmlPage()) return r;
  }
  if (!IsPagePart() && !IsFrame() && properties.ObeyRobots && IsRobotsExcluded())
    return Reason::RobotsExcluded;
  if (IsFrame() && !properties.ExploreFrames) return Reason::FramesOff;
  if (IsFormAction() && !properties.ExploreForms) return Reason::FormsOff;
  const BOOL keywords = properties.Keywords[0] != 0;
  if (keywords && HasFlag(UrlFlag::NoKeywords)) return Reason::NoKeywords;
  CUrlEntry* p = GetParent();
  if (keywords && p->HasFlag(UrlFlag::NoKeywords) && !answered && IsNotHtmlPage())
    return Reason::LinkedFromNoKeywords;
  // From here through the server maps the kind and its switch decide alone, so an image on another
  // server is taken without a depth or boundary test. A rule that must also hold for parts of
  // pages has to stand above this line.
  if (IsJavaClass()) return properties.RetrieveJava ? Reason::Retrieve : Reason::JavaOff;
  if (IsScriptOrStyle()) return Reason::Retrieve;
  if (IsEmbedded() || IsObject() || IsArchive() || IsResource())
    return properties.RetrieveEmbedded ? Reason::Retrieve : Reason::EmbeddedOff;
  if (IsBackground()) return properties.RetrieveBackgrounds ? Reason::Retrieve : Reason::BackgroundsOff;
  if (IsServerMap()) return properties.ExploreServerMaps ? Reason::Retrieve : Reason::ServerMapsOff;
  // The target of a redirecting starting address is always in bounds.
  if (p->IsRedirect() && p->IsRoot() && (p->Target == GetIndex() || p->Target == -1)) return Reason::Retrieve;
  const CUrlEntry* q = GetBoundaryCrossing();
  const CStartAddress* r = GetStartAddress();
  if (!q || !r) return Reason::UnknownError;
  // Depth applies while the crossing is the starting address or was reached by a redirect. It is
  // tested before the inclusions, so a matching address that is too deep still gets 707.
  if ((q->IsRoot() || q->GetParent()->IsRedirect()) && GetLinkDepth() > r->Depth) return Reason::TooDeep;
  if (MatchesInclusions(*r)) return Reason::Retrieve;
  return BoundaryReason(*this, *p, *q, *r, r->GetBoundaryMode());
}
