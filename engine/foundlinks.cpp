// Found-link intake, the end of page scans and the link dependencies.
#include "engine/foundlinks.h"

#include <cstdint>
#include <cstring>

#include "engine/decision.h"
#include "engine/settledcopies.h"
#include "foundation/notices.h"
#include "model/zeldoc.h"
#include "platform/codepage.h"
#include "scanning/foundlink.h"
#include "scanning/linkform.h"
#include "scanning/localname.h"
#include "scanning/pagescanner.h"

namespace {

CUrlEntry* EntryAt(CZelDoc& doc, LONG entry) {
  if (entry < 0 || static_cast<UINT>(entry) >= doc.Database.UrlTable.GetSize()) return nullptr;
  return doc.Database.UrlTable.GetAt(static_cast<UINT>(entry));
}

// A text of a UTF-8 page whose characters all fit one byte each is written
// in the ANSI code page, so that an address reached from pages of either
// kind is one entry.
void ToAnsiWhenNarrow(CByteString& text) {
  // ASCII reads the same in both (most addresses): no conversion to make.
  // Looked for eight bytes at a time.
  const char* bytes = text.GetText();
  const UINT size = text.GetSize();
  std::uint64_t high = 0;
  if (size >= 8) {
    // The last word overlaps the one before rather than a byte at a time.
    std::uint64_t word;
    for (UINT i = 0; i + 8 < size; i += 8) {
      std::memcpy(&word, bytes + i, 8);
      high |= word;
    }
    std::memcpy(&word, bytes + size - 8, 8);
    high |= word;
  } else if (size >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, bytes, 4);
    std::memcpy(&b, bytes + size - 4, 4);
    high = a | b;
  } else {
    for (UINT i = 0; i < size; ++i) high |= static_cast<unsigned char>(bytes[i]);
  }
  if ((high & 0x8080808080808080u) == 0) return;
  CByteString wide = text;
  if (!wide.ToWide(CP_UTF8) || !wide.IsWide()) return;
  if (wide.WideToCodePage(CP_ACP)) text = std::move(wide);
}

// The link text of the entry for the page; TRUE when there is one.
BOOL AnswerWithRelinkText(CUrlEntry& target, LONG page, CFoundLink& link) {
  target.GetRelinkText(link.NewText, page, link);
  return link.NewText.IsEmpty() ? FALSE : TRUE;
}

// Every change goes through AddLinkDependency and UpdateLinkForm, so the
// index by target has the size of the list unless the list was emptied as a
// whole (a new run, a new project): it is made again then.
void SyncLinkDependents(CZelDoc& doc) {
  if (doc.LinkDependents.GetSize() == doc.LinkDependencies.GetSize()) return;
  doc.LinkDependents.RemoveAll();
  doc.LinkDependencies.ForEach(
      [&](const CIdPair& pair) { doc.LinkDependents.Insert(CIdPair(pair.second, pair.first)); });
}

// Only then can the text of a page's link change with the target's outcome.
BOOL LinkTextFollowsOutcome(const CProjectProperties& p) {
  return p.LocalizeLinks && (p.BrowserFileNames || p.ShortNameLinks || p.UnretrievedLinks != 2);
}

// A relink writes the link of a target still to be retrieved as it stands
// now. The page then waits for the target as a page just scanned does, and
// counts as not yet relinked in this run, so that it is relinked once the
// target is settled: from the relink queue, or by the end-of-run pass.
void AwaitTargetOfRelink(CZelDoc& doc, LONG page, LONG target) {
  CUrlEntry* from = EntryAt(doc, page);
  CUrlEntry* e = EntryAt(doc, target);
  if (!from || !e || !LinkTextFollowsOutcome(doc.Properties)) return;
  // A redirect waits for the end of its chain.
  CUrlEntry* awaited = e->HasFlag(UrlFlag::Queued) ? e : GetRedirectEnd(*e);
  if (!awaited || !awaited->HasFlag(UrlFlag::Queued)) return;
  from->ClearFlag(UrlFlag::Relinked);
  RecordLinkDependency(doc, static_cast<DWORD>(page), static_cast<DWORD>(awaited->GetIndex()));
  // Whatever form the target comes out with: the page's text for it is
  // the provisional one (or, in a script, only its marker).
  doc.RelinkSet.FindSorted(static_cast<DWORD>(page), TRUE);
}

BOOL AnswerWithAddress(CFoundLink& link, BOOL rewrite) {
  link.NewText = link.Url.GetUrl();
  return rewrite && !link.NewText.IsEmpty() ? TRUE : FALSE;
}

BOOL IsLocalForm(int form) {
  return form == LinkForm::Local || form == LinkForm::LocalForced || form == LinkForm::LocalShort ||
         form == LinkForm::LocalForcedShort || form == LinkForm::PendingShort;
}

// An address found in script text is a guess: its link is rewritten only to
// a file the run saved (or, retrieved, is saving). One still to be retrieved
// is held (the scanner writes just its marker, so that a relink finds the
// link once it is settled); anything else leaves the script as it was.
BOOL HoldScriptLink(CZelDoc& doc, CFoundLink& link, LONG target, BOOL answer) {
  if (!link.InScript || !answer) return answer;
  CUrlEntry* e = EntryAt(doc, target);
  CUrlEntry* end = e ? GetRedirectEnd(*e) : nullptr;
  if (end && end->IsServerMap()) {
    link.Hold = ScriptHold::Unsaved;
    return answer;
  }
  if (end && end->IsLoaded() &&
      (end->IsJavaClass() || end->IsObject() || IsLocalForm(end->GetCachedLinkForm())))
    return answer;
  const BOOL awaited = (e && e->HasFlag(UrlFlag::Queued)) || (end && end->HasFlag(UrlFlag::Queued));
  link.Hold = awaited ? ScriptHold::Awaited : ScriptHold::Unsaved;
  return answer;
}

}  // namespace

BOOL CZelDoc::ProcessFoundLink(CFoundLink& link, LONG page) {
  CNoticeDeferral deferral;
  // The answer, with the entry whose state made it (see NoteLinkAnswer).
  auto answered = [&](BOOL answer, LONG by) {
    NoteLinkAnswer(*this, link, by);
    return answer;
  };
  link.Url.StripUserInfo();
  if (link.Kind == LinkKind::FormOther)
    return answered(AnswerWithAddress(link, Properties.LocalizeLinks), kAnsweredByAddress);
  if (link.Scanner && link.Scanner->Utf8Page) {
    ToAnsiWhenNarrow(link.Url.Path);
    ToAnsiWhenNarrow(link.Url.File);
  }
  CUrlEntry* from = EntryAt(*this, page);

  if (link.RelinkOnly) {
    if (!Properties.LocalizeLinks || !from) return answered(FALSE, -1);
    const LONG number = Database.FindUrl(link.Url);
    CUrlEntry* target = EntryAt(*this, number);
    // An address unknown now may be known by the next relink.
    if (!target) return answered(FALSE, -1);
    // The link around a map keeps asking the server. A page that linked the
    // address before its ismap image showed it to be a map was written with
    // the plain form; relinking writes the address there.
    if (target->IsServerMap() && link.Kind != LinkKind::ServerMap)
      return answered(HoldScriptLink(*this, link, number, AnswerWithAddress(link, TRUE)), -1);
    const BOOL answer = HoldScriptLink(*this, link, number, AnswerWithRelinkText(*target, page, link));
    if (link.Scanner && link.Scanner->Rewrite) AwaitTargetOfRelink(*this, page, number);
    return answered(answer, number);
  }
  const LONG scannedPage = page;

  // A link to the server of another starting address is recorded under that
  // address and judged by its rules.
  if (Database.StartAddresses.GetSize() > 1 && from) {
    int host = Database.HostPool.Find(link.Url.Host.c_str());
    if (host >= 0 && static_cast<UINT>(host) != from->HostNo) {
      for (const CStartAddress& start : Database.StartAddresses) {
        CUrlEntry* root = EntryAt(*this, static_cast<LONG>(start.Entry));
        if (!root || root->HostNo != static_cast<UINT>(host) || !root->HasFlag(UrlFlag::InPageTree)) continue;
        if (start.GetBoundaryMode() > 0 || link.Url.Path.StartsWith(root->GetPath())) {
          page = static_cast<LONG>(start.Entry);
          break;
        }
      }
    }
  }

  BOOL added = FALSE;
  const LONG number = Database.AddUrl(link.Url, link.Kind, page, added);
  if (number < 0) return answered(FALSE, -1);
  CUrlEntry* e = EntryAt(*this, number);
  if (added && link.Kind == LinkKind::AppletResource) e->Target = link.AppletLink;
  link.AppletLink = number;

  if (link.Kind == LinkKind::ServerMap && !e->IsServerMap() && !e->IsRoot()) {
    // Met as an ordinary address before: it starts again as a map.
    e->LinkKind = LinkKind::ServerMap;
    e->Status = 0;
    e->Target = -1;
    e->Retrieved = CTimeStamp();
    e->Modified = CTimeStamp();
    e->SetLinkForm(0);
    added = TRUE;
    if (!DequeueUrl(static_cast<DWORD>(number), TRUE)) DequeueUrl(static_cast<DWORD>(number), FALSE);
    e = EntryAt(*this, number);
  }
  if (e->IsServerMap() && link.Kind != LinkKind::ServerMap)
    return answered(HoldScriptLink(*this, link, number, AnswerWithAddress(link, TRUE)), -1);

  // An update-only run judges what it meets but queues nothing new.
  if (added) {
    EvaluateUrl(number, UpdateOnly);
  } else if (e->Status == Reason::LinkedFromNoKeywords && from && EntryAt(*this, page)->IsLoaded()) {
    EvaluateUrl(number, UpdateOnly);
  }
  e = EntryAt(*this, number);
  // The link stands in the scanned page, whichever entry it was filed
  // under: its text is worked out from that page's folder, and that page is
  // the one to relink once the target is done.
  if (e->HasFlag(UrlFlag::Queued) && EntryAt(*this, scannedPage))
    AddLinkDependency(static_cast<DWORD>(scannedPage), static_cast<DWORD>(number));
  // A relink answers an applet resource's link (see NoteLinkAnswer).
  if (!Properties.LocalizeLinks || link.Kind == LinkKind::AppletResource) return answered(FALSE, -1);
  const BOOL answer = HoldScriptLink(*this, link, number, AnswerWithRelinkText(*e, scannedPage, link));
  if (link.Hold == ScriptHold::Awaited && link.Scanner && link.Scanner->Rewrite &&
      EntryAt(*this, scannedPage)) {
    // Whatever the target's form comes out as, the page is relinked once it
    // is settled: its script has the link to write or the marker to remove.
    RecordLinkDependency(*this, static_cast<DWORD>(scannedPage), static_cast<DWORD>(number));
    RelinkSet.FindSorted(static_cast<DWORD>(scannedPage), TRUE);
  }
  return answered(answer, number);
}

BOOL CZelDoc::OnPageScanDone(CPageScanner* scanner) {
  if (!scanner) return FALSE;
  CNoticeDeferral deferral;
  // A scan that was never counted (the count was reset meanwhile) still
  // saves its page: the text is the only copy of a retrieved file.
  BOOL counted = PendingScans > 0 ? TRUE : FALSE;
  if (counted) --PendingScans;
  const LONG page = scanner->Entry;
  const BOOL settled = TakeScanSettled(*this, *scanner);
  // A relink whose copy could not be read relinked nothing: the page is
  // left for the next relink, as when the copy is found missing at once.
  if (scanner->ReadFailed && EntryAt(*this, page)) EntryAt(*this, page)->ClearFlag(UrlFlag::Relinked);
  if (scanner->SaveWhenDone && EntryAt(*this, page))
    SaveRetrievedFile(scanner->Text, page, scanner->UseMarkers, nullptr, settled);
  // A relink held back while the scan ran may now work from the new copy.
  EndFreshPageScan(*this, scanner);
  return counted && EntryAt(*this, page) ? TRUE : FALSE;
}

// ---- fresh page scans

void BeginFreshPageScan(CZelDoc& doc, const CPageScanner* scanner) {
  if (doc.PendingScans <= 1) {
    // No other scan is pending: whatever is still listed is left from a
    // count that was reset (a new run, a new project).
    doc.ScansInProgress.clear();
    doc.RelinkAfterScan.RemoveAll();
  }
  const LONG page = scanner->Entry;
  doc.ScansInProgress[scanner] = page;
  if (page >= 0 && doc.RelinkQueue.Remove(static_cast<DWORD>(page), TRUE))
    doc.RelinkAfterScan.FindSorted(static_cast<DWORD>(page), TRUE);
}

BOOL EndFreshPageScan(CZelDoc& doc, const CPageScanner* scanner) {
  auto scan = doc.ScansInProgress.find(scanner);
  if (scan == doc.ScansInProgress.end()) return FALSE;
  const LONG page = scan->second;
  doc.ScansInProgress.erase(scan);
  if (page >= 0 && !IsPageBeingScanned(doc, page) &&
      doc.RelinkAfterScan.Remove(static_cast<DWORD>(page), TRUE))
    doc.RelinkQueue.FindSorted(static_cast<DWORD>(page), TRUE);
  return TRUE;
}

BOOL IsPageBeingScanned(const CZelDoc& doc, LONG page) {
  for (const auto& scan : doc.ScansInProgress)
    if (scan.second == page) return TRUE;
  return FALSE;
}

// ---- link dependencies

void RecordLinkDependency(CZelDoc& doc, DWORD page, DWORD target) {
  if (page >= doc.Database.UrlTable.GetSize()) return;
  SyncLinkDependents(doc);
  doc.RelinkQueue.Remove(page, TRUE);
  doc.RelinkAfterScan.Remove(page, TRUE);
  if (doc.LinkDependencies.Insert(CIdPair(page, target))) doc.LinkDependents.Insert(CIdPair(target, page));
}

void CZelDoc::AddLinkDependency(DWORD page, DWORD target) {
  if (!LinkTextFollowsOutcome(Properties)) return;
  RecordLinkDependency(*this, page, target);
}

void CZelDoc::UpdateLinkForm(LONG entry, int oldForm) {
  if (!Properties.LocalizeLinks) return;
  CUrlEntry* e = EntryAt(*this, entry);
  if (!e) return;
  const int form = e->GetLinkForm();
  e->SetLinkForm(form);
  const BOOL changed = form != oldForm ? TRUE : FALSE;

  SyncLinkDependents(*this);
  const DWORD target = static_cast<DWORD>(entry);
  for (DWORD page : LinkDependents.GetSeconds(target)) {
    LinkDependencies.Remove(CIdPair(page, target));
    if (changed) RelinkSet.FindSorted(page, TRUE);
    if (LinkDependencies.HasFirst(page)) continue;  // still waits for another target
    if (!RelinkSet.Remove(page, TRUE)) continue;
    const CUrlEntry* p = EntryAt(*this, static_cast<LONG>(page));
    if (p && p->HasFlag(UrlFlag::Relinked) && !p->HasFlag(UrlFlag::Forced)) continue;
    if (IsPageBeingScanned(*this, static_cast<LONG>(page)))
      RelinkAfterScan.FindSorted(page, TRUE);
    else
      RelinkQueue.FindSorted(page, TRUE);
  }
  LinkDependents.RemoveFirst(target);
}
