// Settled copies: pages the end-of-run relink pass can leave alone.
#include "engine/settledcopies.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/hashindex.h"
#include "foundation/stringpool.h"
#include "model/doccontext.h"
#include "model/zeldoc.h"
#include "scanning/foundlink.h"
#include "scanning/linkform.h"
#include "scanning/pagescanner.h"

namespace {

// A 64-bit hash of several pieces, chained through the process's own byte
// hash: equal inputs give equal values within a run; a change is missed
// only by chance (about 2^-64 a change).
class CStateHash {
 public:
  void Add(const void* data, size_t n) { Add(HashBytes(static_cast<const char*>(data), n)); }
  void Add(std::uint64_t v) { m_H = HashWords(m_H, v); }
  void Add(const CByteString& s) { Add(s.GetText(), s.GetSize()); }
  // Never 0.
  std::uint64_t Value() const { return m_H | 1; }

 private:
  std::uint64_t m_H = 0;
};

// The settings that link answers and the relinked copies are made from.
std::uint64_t SettingsState(const CZelDoc& doc) {
  const CProjectProperties* current = CUrlEntry::GetProperties();
  const CProjectProperties& p = current ? *current : doc.Properties;
  CStateHash h;
  const BYTE flags[] = {p.LocalizeLinks,    p.UnretrievedLinks,     p.ShortNameLinks,
                        p.BrowserFileNames, p.ReplicateDirectories, p.NoScripts,
                        p.NoCharsetTags,    p.AddMetaTags,          p.NamesOnly};
  h.Add(flags, sizeof flags);
  const CMessageSettings& m = g_MessageSettings;
  h.Add(static_cast<std::uint64_t>(m.Option));
  h.Add(m.Name);
  h.Add(m.Addr1);
  h.Add(m.Addr2);
  h.Add(m.Addr3);
  h.Add(reinterpret_cast<std::uintptr_t>(g_pDocContext));
  if (g_pDocContext) h.Add(g_pDocContext->GetProjectFolder());
  h.Add(reinterpret_cast<std::uintptr_t>(CUrlEntry::GetDatabase()));
  h.Add(CStringPool::GetGeneration());
  return h.Value();
}

// Nothing of the run is left alone any more: what was kept for it goes.
void VoidSettledCopies(CSettledCopies& s) {
  s.Void = TRUE;
  s.EntryStates = CVector<std::uint64_t>();
  s.Settled = {};
}

BOOL IsSettledTarget(const CUrlEntry& e) {
  return e.Status != UrlStatus::Untried && e.HasStatus() && !e.HasFlag(UrlFlag::Queued) && !e.IsRedirect() &&
         !e.IsServerMap() && !e.IsAppletResource();
}

// Takes the entry's state, or compares it with the one taken: a change
// voids the settled copies.
void TakeState(CZelDoc& doc, DWORD entry) {
  CSettledCopies& s = doc.SettledCopies;
  CUrlTable& table = doc.Database.UrlTable;
  if (entry >= table.GetSize()) return;
  if (s.EntryStates.GetSize() <= entry) {
    // Sized to the table, which only ever grows: 8 bytes an entry, and
    // growth by an eighth or more.
    const UINT old = s.EntryStates.GetSize();
    const UINT size = std::max<UINT>(table.GetSize(), entry + 1);
    if (s.EntryStates.GetCapacity() < size && !s.EntryStates.SetCapacity(size + size / 8))
      throw std::bad_alloc();
    if (!s.EntryStates.SetSize(size)) throw std::bad_alloc();
    std::fill(s.EntryStates.pBegin + old, s.EntryStates.pBegin + size, std::uint64_t{0});
  }
  const std::uint64_t state = EntryAnswerState(table[entry]);
  std::uint64_t& taken = s.EntryStates[entry];
  if (taken == 0)
    taken = state;
  else if (taken != state)
    VoidSettledCopies(s);
}

BOOL IsUnsettledScan(const CSettledCopies& s, const CPageScanner* scanner) {
  return std::find(s.UnsettledScans.begin(), s.UnsettledScans.end(), scanner) != s.UnsettledScans.end();
}

}  // namespace

std::uint64_t EntryAnswerState(const CUrlEntry& e) {
  CUrlEntry record = e;
  record.Size = 0;
  record.ChildCount = 0;
  record.ClearFlag(UrlFlag::Relinked);
  CStateHash h;
  h.Add(&record, sizeof record);
  // The not-retrieved text names why, and a disabled branch is one reason.
  if (!e.IsLoaded()) h.Add(e.IsEnabled() ? 1 : 2);
  return h.Value();
}

BOOL KeepsSettledCopies(const CZelDoc& doc) {
  const CProjectProperties& p = doc.Properties;
  // Short names are those of the files on disk at the time.
  return p.LocalizeLinks && !p.NamesOnly && p.UnretrievedLinks != 2 && !p.ShortNameLinks;
}

void BeginSettledCopies(CZelDoc& doc) {
  doc.SettledCopies.Clear();
  doc.SettledCopies.Settings = SettingsState(doc);
}

void NoteLinkAnswer(CZelDoc& doc, const CFoundLink& link, LONG by) {
  if (!link.Scanner) return;
  CSettledCopies& s = doc.SettledCopies;
  if (s.Void) return;
  if (!KeepsSettledCopies(doc)) {
    // Answered under settings that keep nothing: nothing of this run can
    // be relied on.
    VoidSettledCopies(s);
    return;
  }
  // No copy rests on the answers of a scan that is unsettled already: what
  // they read need not be taken.
  if (IsUnsettledScan(s, link.Scanner)) return;
  BOOL settled = by == kAnsweredByAddress;
  if (by >= 0 && static_cast<UINT>(by) < doc.Database.UrlTable.GetSize() && link.Hold == ScriptHold::None &&
      IsSettledTarget(doc.Database.UrlTable[static_cast<UINT>(by)])) {
    TakeState(doc, static_cast<DWORD>(by));
    settled = TRUE;
  }
  if (!settled) s.UnsettledScans.push_back(link.Scanner);
}

BOOL TakeScanSettled(CZelDoc& doc, const CPageScanner& scanner) {
  CSettledCopies& s = doc.SettledCopies;
  auto it = std::find(s.UnsettledScans.begin(), s.UnsettledScans.end(), &scanner);
  if (it != s.UnsettledScans.end()) {
    s.UnsettledScans.erase(it);
    return FALSE;
  }
  return KeepsSettledCopies(doc) && scanner.Rewrite && scanner.ScanFinished ? TRUE : FALSE;
}

void NoteCopyWritten(CZelDoc& doc, LONG entry, BOOL settled) {
  if (entry < 0 || static_cast<UINT>(entry) >= doc.Database.UrlTable.GetSize()) return;
  CSettledCopies& s = doc.SettledCopies;
  const DWORD n = static_cast<DWORD>(entry);
  if (!settled) {
    ForgetSettledCopy(doc, entry);
    return;
  }
  if (s.Void) return;
  // The page's own state: its links were made from its local path.
  TakeState(doc, n);
  if (SettingsState(doc) != s.Settings) VoidSettledCopies(s);
  if (s.Void) return;
  if (s.Settled.size() <= n) s.Settled.resize(doc.Database.UrlTable.GetSize() + 1, false);
  s.Settled[n] = true;
}

void ForgetSettledCopy(CZelDoc& doc, LONG entry) {
  std::vector<bool>& settled = doc.SettledCopies.Settled;
  if (entry >= 0 && static_cast<size_t>(entry) < settled.size()) settled[static_cast<size_t>(entry)] = false;
}

BOOL SettledCopiesHold(CZelDoc& doc) {
  CSettledCopies& s = doc.SettledCopies;
  if (s.Void) return FALSE;
  if (!KeepsSettledCopies(doc) || SettingsState(doc) != s.Settings) {
    VoidSettledCopies(s);
    return FALSE;
  }
  const CUrlTable& table = doc.Database.UrlTable;
  const size_t n = std::min<size_t>(s.EntryStates.GetSize(), table.GetSize());
  for (size_t i = 0; i < n; ++i) {
    const std::uint64_t taken = s.EntryStates[i];
    if (taken != 0 && taken != EntryAnswerState(table[static_cast<UINT>(i)])) {
      VoidSettledCopies(s);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL IsCopySettled(const CZelDoc& doc, DWORD entry) {
  const CSettledCopies& s = doc.SettledCopies;
  return !s.Void && entry < s.Settled.size() && s.Settled[entry] ? TRUE : FALSE;
}
