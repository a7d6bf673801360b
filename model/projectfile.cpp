/*
 * Reads and writes a project through an archive and brings what it reads to the current form.
 * CZelDoc::Serialize stores directly but loads through a CProjectFileReader, whose Load picks a
 * reader by the version word: ReadCurrent takes the sections as they stand, ConvertOlderFile adds
 * 65-byte records to the database one by one. After either, Upgrade, EntryPass and
 * ApplyRunSettings run in that order. The readers hand back an Outcome instead of cleaning up, and
 * Fail turns a bad one into a new project. While a load runs, the global document pointers name
 * the document being loaded.
 */
#include "model/projectfile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/notices.h"
#include "foundation/progress.h"
#include "model/zeldoc.h"

namespace {

// Whether n records of `each` bytes can still be read.
BOOL CountFits(CArchive& ar, DWORD n, size_t each) {
  // The product is taken in 64 bits so that a huge count cannot wrap: 0x10000000 records of 48
  // bytes make 0x300000000, which would be 0 in 32 bits and seem to fit.
  return static_cast<std::uint64_t>(n) * each <= ar.GetRemaining() ? TRUE : FALSE;
}

// A fixed-width text field ends with a NUL, whatever the file held.
template <size_t N>
void EndField(char (&field)[N]) {
  field[N - 1] = '\0';
}

void EndStartAddressTexts(CStartAddress& s) {
  EndField(s.Account);
  EndField(s.Password);
  EndField(s.Title);
}

// A sorted vector read from a file may not be sorted: sort it and drop
// repeats, so binary searches over it stay correct.
template <class T>
void Normalise(CVector<T>& v) {
  auto less = [](const T& a, const T& b) { return CompareElements(a, b) < 0; };
  if (std::is_sorted(v.begin(), v.end(), less) &&
      std::adjacent_find(v.begin(), v.end(),
                         [](const T& a, const T& b) { return CompareElements(a, b) == 0; }) == v.end())
    return;
  std::sort(v.begin(), v.end(), less);
  // std::unique drops only neighbouring repeats, so the sort has to come first: 5, 3, 5 becomes 3,
  // 5, 5 and then 3, 5.
  T* last =
      std::unique(v.begin(), v.end(), [](const T& a, const T& b) { return CompareElements(a, b) == 0; });
  v.SetEnd(last);
}

BOOL LoadStartAddresses(CArchive& ar, CVector<CStartAddress>& starts, RecordLayout layout) {
  DWORD n = 0;
  ar >> n;
  starts.RemoveAll();
  const size_t each = layout == RecordLayout::Current ? CStartAddress::StoredSize : sizeof(COldStartAddress);
  // The count is checked against the width this layout has in the file, 390 bytes a record in the
  // older ones, before it sizes the vector.
  if (!CountFits(ar, n, each) || !starts.SetSize(n)) return FALSE;
  for (CStartAddress& s : starts) {
    if (layout == RecordLayout::Current) {
      if (!s.Load(ar)) return FALSE;
    } else {
      COldStartAddress old;
      if (ar.Read(&old, sizeof old) != sizeof old) return FALSE;
      StartAddressFromOldLayout(s, old);
    }
    EndStartAddressTexts(s);
  }
  return TRUE;
}

// Fills a table that LoadEntries has already sized to n. A short read gives FALSE and leaves the
// entries before it converted.
template <class Record, class Convert>
BOOL LoadOlderEntries(CArchive& ar, CUrlTable& table, DWORD n, Convert&& convert) {
  for (UINT i = 0; i < n; ++i) {
    Record r;
    if (ar.Read(&r, sizeof r) != sizeof r) return FALSE;
    convert(table[i], r);
  }
  return TRUE;
}

// The records without their index (the caller builds it once they are repaired).
BOOL LoadEntries(CArchive& ar, CUrlTable& table, RecordLayout layout) {
  DWORD n = 0;
  ar >> n;
  size_t each = sizeof(CUrlEntry);
  if (layout == RecordLayout::Layout1) each = sizeof(CLayout1UrlRecord);
  if (layout == RecordLayout::Layout2) each = sizeof(CLayout2UrlRecord);
  table.Free();
  if (!CountFits(ar, n, each) || !table.SetSize(n)) return FALSE;
  // An empty table has no entry 0 for the block read below to write to.
  if (n == 0) return TRUE;
  switch (layout) {
    case RecordLayout::Current: {
      // Current records need no conversion, so they are read in one block straight into the table:
      // 1000 entries of 48 bytes must yield exactly 48000 bytes.
      size_t bytes = static_cast<size_t>(n) * sizeof(CUrlEntry);
      return ar.Read(table.GetAt(0), bytes) == bytes ? TRUE : FALSE;
    }
    case RecordLayout::Layout1:
      return LoadOlderEntries<CLayout1UrlRecord>(ar, table, n, UrlEntryFromLayout1);
    case RecordLayout::Layout2:
      return LoadOlderEntries<CLayout2UrlRecord>(ar, table, n, UrlEntryFromLayout2);
  }
  return FALSE;
}

BOOL LoadPatternSets(CArchive& ar, CVector<CPatternSet>& sets) {
  DWORD n = 0;
  ar >> n;
  sets.RemoveAll();
  // Each set takes at least its id and two empty texts.
  if (!CountFits(ar, n, 6)) return FALSE;
  for (DWORD i = 0; i < n; ++i) {
    CPatternSet set;
    set.Serialize(ar);
    if (sets.Append(set) < 0) return FALSE;
  }
  return TRUE;
}

// Makes number 0 of an empty pool valid, so a repair has a number to give.
void EnsureNotEmpty(CStringPool& pool) {
  if (pool.GetSize() == 0) pool.Add("");
}

// The entry becomes a root, so its old parent number is no longer followed. It is flagged and not
// removed because entries refer to each other by number, and taking one out would shift those
// after it.
void MarkRepaired(CUrlEntry& e) {
  e.Parent = -1;
  e.ClearFlag(UrlFlag::InPageTree);
  e.SetFlag(UrlFlag::Deleted | UrlFlag::HiddenFromTree);
  e.Status = kRepairedStatus;
}

}  // namespace

// ---- older records

namespace {

// Layouts 1 and 2 differ in their widths and in the value that means "none".
template <class Record, class None>
void FromOlderLayout(CUrlEntry& e, const Record& r, None none) {
  // Clearing first gives a defined value to whatever the older record does not supply.
  e.Clear();
  e.Scheme = r.Scheme;
  e.HostNo = r.HostNo;
  e.PathNo = r.PathNo;
  e.FileNo = r.FileNo;
  e.Port = r.Port;
  e.LinkKind = static_cast<LinkKind>(r.LinkKind);
  // Each layout has its own mark for "none", and both become -1: 0xFFFF in layout 1, 0x40000 in
  // layout 2. Other numbers are taken over as they are; RepairEntries later tests the parent
  // against the table size.
  e.Parent = r.Parent == none ? -1 : static_cast<LONG>(r.Parent);
  e.NameVariant = r.NameVariant;
  e.Status = r.Status;
  e.MimeNo = r.MimeNo;
  e.Size = r.Size;
  e.Retrieved = CTimeStamp(r.Retrieved);
  e.ChildCount = r.ChildCount;
  e.Target = r.Target == none ? -1 : static_cast<LONG>(r.Target);
  e.Modified = CTimeStamp(r.Modified);
  e.Flags = r.Flags & 0xFFFFFFu;  // bits 24-31 are never set
}

}  // namespace

void UrlEntryFromLayout1(CUrlEntry& e, const CLayout1UrlRecord& r) { FromOlderLayout(e, r, kLayout1None); }
void UrlEntryFromLayout2(CUrlEntry& e, const CLayout2UrlRecord& r) { FromOlderLayout(e, r, kLayout2None); }

void StartAddressFromOldLayout(CStartAddress& s, const COldStartAddress& r) {
  s.Clear();
  s.Reserved = r.Reserved;
  s.Mode = r.Mode;
  s.Entry = r.Entry;
  s.SetAccount(FieldText(r.Account).c_str());
  s.SetPassword(FieldText(r.Password).c_str());
  s.SetTitle(FieldText(r.Title).c_str());
  s.Depth = r.Depth;
  s.ExternalDepth = r.ExternalDepth;
  s.LastRun = CTimeStamp(r.LastRun);
  s.Reserved2[0] = r.Reserved2;
  s.Reserved2[1] = 0;
}

// The flags come first, then the texts: slot 2 has its flag at byte 2 and its address at 36 + 2 *
// 32 = 100, and slot 35 ends at 1188, the width of the field.
CByteString ConvertOldExclusions(const char (&field)[1188]) {
  constexpr int kSlots = 36, kWidth = 32;
  CByteString text;
  for (int i = 0; i < kSlots; ++i) {
    if (field[i] == 0) continue;
    CByteString address = FieldText(field + kSlots + i * kWidth, kWidth);
    if (address.IsEmpty()) continue;
    if (text.GetSize() + address.GetSize() + 10 >= sizeof field) continue;
    text += "http://";
    text += address;
    text += "\r\n";
  }
  return text;
}

// ---- the database section

BOOL StoreDatabaseSection(CArchive& ar, CUrlDatabase& db) {
  // The order of these calls is the file format; LoadDatabaseSection has to read the parts in the
  // same sequence.
  db.HostPool.Store(ar);
  db.PathPool.Store(ar);
  db.FilePool.Store(ar);
  db.MimePool.Store(ar);
  BOOL ok = db.TextStore.Store(ar);
  // Store stands to the left of && so that it runs even after an earlier part has failed, while ok
  // stays FALSE from the first failure on.
  ok = db.StartAddresses.Store(ar) && ok;
  ok = db.UrlTable.Store(ar) && ok;
  ok = db.NameCrcs.Store(ar) && ok;
  ok = db.PageTargets.Store(ar) && ok;
  ok = db.TargetPages.Store(ar) && ok;
  ok = db.PatternSets.Store(ar) && ok;
  return ok;
}

// Works in two passes. The first brings pool numbers and parents into range, after which every
// Parent is -1 or a valid index; the second relies on that to follow parents without range checks.
DWORD RepairEntries(CUrlDatabase& db) {
  CUrlTable& table = db.UrlTable;
  const UINT n = table.GetSize();
  if (n == 0) return 0;
  CStringPool* pools[] = {&db.HostPool, &db.PathPool, &db.FilePool, &db.MimePool};
  for (CStringPool* pool : pools) EnsureNotEmpty(*pool);
  const UINT hosts = db.HostPool.GetSize(), paths = db.PathPool.GetSize();
  const UINT files = db.FilePool.GetSize(), mimes = db.MimePool.GetSize();
  DWORD repaired = 0;
  for (UINT i = 0; i < n; ++i) {
    CUrlEntry& e = table[i];
    const LONG parent = e.Parent;
    BOOL bad = FALSE;
    // With 10 hosts, HostNo 12 becomes 9. An entry is counted once in this pass, however many of
    // its numbers were out of range.
    if (e.HostNo >= hosts) e.HostNo = static_cast<WORD>(hosts - 1), bad = TRUE;
    if (e.PathNo >= paths) e.PathNo = paths - 1, bad = TRUE;
    if (e.FileNo >= files) e.FileNo = files - 1, bad = TRUE;
    if (e.MimeNo >= mimes) e.MimeNo = static_cast<WORD>(std::min<UINT>(mimes - 1, 0xFFFF)), bad = TRUE;
    if (parent != -1 && (parent < 0 || static_cast<UINT>(parent) >= n)) bad = TRUE;
    if (bad) {
      MarkRepaired(e);
      ++repaired;
    }
  }
  // Parent chains that come back on themselves: walk each chain once,
  // marking entries on the walk; meeting an entry of the same walk again
  // closes a cycle, which is cut at the entry that closed it.
  enum : BYTE { Unseen = 0, OnWalk = 1, Done = 2 };
  std::vector<BYTE> state(n, Unseen);
  std::vector<UINT> walk;
  for (UINT i = 0; i < n; ++i) {
    if (state[i] != Unseen) continue;
    walk.clear();
    LONG j = static_cast<LONG>(i);
    while (j != -1 && state[static_cast<UINT>(j)] == Unseen) {
      state[static_cast<UINT>(j)] = OnWalk;
      walk.push_back(static_cast<UINT>(j));
      j = table[static_cast<UINT>(j)].Parent;
    }
    // With parents 0 to 1, 1 to 2 and 2 to 0, the walk holds 0, 1, 2 and comes back to 0, so entry
    // 2 loses its parent and becomes the root above 1 and 0. Arriving at a Done entry only means
    // that the chain joins one walked earlier, and nothing is cut.
    if (j != -1 && state[static_cast<UINT>(j)] == OnWalk) {
      MarkRepaired(table[walk.back()]);
      ++repaired;
    }
    for (UINT k : walk) state[k] = Done;
  }
  return repaired;
}

BOOL LoadDatabaseSection(CArchive& ar, CUrlDatabase& db, DWORD version, RecordLayout layout,
                         const NameCrcFunction& nameCrc, DWORD& repaired) {
  // The first failure ends the reading with db partly filled. When CProjectFileReader is the
  // caller, its Fail then replaces the contents with a new project.
  if (!db.HostPool.Load(ar) || !db.PathPool.Load(ar) || !db.FilePool.Load(ar) || !db.MimePool.Load(ar))
    return FALSE;
  if (!db.TextStore.Load(ar)) return FALSE;
  if (!LoadStartAddresses(ar, db.StartAddresses, layout)) return FALSE;
  if (!LoadEntries(ar, db.UrlTable, layout)) return FALSE;
  // Key fields are repaired before the index is sorted by them.
  repaired += RepairEntries(db);
  db.UrlTable.RebuildIndex();

  // A version before NoLinkPairs goes straight to the rebuild below. NoLinkPairs itself is
  // complete once the CRC set is read, and a set that fails to load is rebuilt. A current file
  // must yield the set, both pair lists and the pattern sets, or the load fails.
  if (!IsVersionBefore(version, ProjectVersion::NoLinkPairs)) {
    CVector<DWORD> crcs;
    if (crcs.Load(ar)) {
      // AssignSorted takes its input as sorted, so the order found in the file is not relied on.
      Normalise(crcs);
      db.NameCrcs.AssignSorted(crcs);
      if (IsVersionBefore(version, ProjectVersion::Current)) return TRUE;
      if (!db.PageTargets.Load(ar) || !db.TargetPages.Load(ar) || !LoadPatternSets(ar, db.PatternSets))
        return FALSE;
      Normalise(db.PageTargets);
      Normalise(db.TargetPages);
      return TRUE;
    }
    // A current file always has the set; without it the file was cut short
    // and its link pairs and pattern sets are gone with it.
    if (!IsVersionBefore(version, ProjectVersion::Current)) return FALSE;
  }
  CProgressDlg box("Converting to new project format...", TRUE, FALSE, 3000);
  box.Create();
  // An empty callback is replaced by one that gives 0, the value for "no local name", as calling
  // an empty std::function would throw.
  db.RebuildNameCrcs(nameCrc ? nameCrc : [](const CUrlEntry&) { return DWORD{0}; });
  return TRUE;
}

// ---- the project document's file

namespace {

// The document and the database that records reach, for the length of a load.
class CCurrentDocument {
 public:
  // The previous pointers are saved before they are replaced, so the destructor can put them back
  // however Load is left. Fail also runs inside this span, so a new project is set up with the
  // globals still naming this document.
  explicit CCurrentDocument(CZelDoc& doc)
      : m_Doc(g_pDoc), m_Context(g_pDocContext), m_Database(g_pUrlDatabase) {
    g_pDoc = &doc;
    g_pDocContext = &doc;
    g_pUrlDatabase = &doc.Database;
  }
  ~CCurrentDocument() {
    g_pDoc = m_Doc;
    g_pDocContext = m_Context;
    g_pUrlDatabase = m_Database;
  }
  CCurrentDocument(const CCurrentDocument&) = delete;
  CCurrentDocument& operator=(const CCurrentDocument&) = delete;

 private:
  CZelDoc* m_Doc;
  CDocContext* m_Context;
  CUrlDatabase* m_Database;
};

// The URL of a 65-byte record from the file's own pools; FALSE when a number
// lies outside its pool or the scheme is none the program knows.
BOOL OldRecordUrl(const COldUrlEntry& r, const CStringPool& hosts, const CStringPool& paths,
                  const CStringPool& files, CUrlParts& url) {
  if (r.Scheme == UrlScheme::Unknown || r.Scheme > UrlScheme::Https) return FALSE;
  if (r.HostNo >= hosts.GetSize() || r.PathNo >= paths.GetSize() || r.FileNo >= files.GetSize()) return FALSE;
  url = CUrlParts(r.Scheme, r.Port, hosts.GetAt(r.HostNo), paths.GetAt(r.PathNo), files.GetAt(r.FileNo));
  return TRUE;
}

}  // namespace

class CProjectFileReader {
 public:
  CProjectFileReader(CZelDoc& doc, CArchive& ar) : m_Doc(doc), m_Ar(ar) {}

  BOOL Load();

 private:
  // Taken lets Load go on; the others end in Fail and differ in what follows. Refused shows a
  // notice, Damaged is reported as the end of a run, and Cancelled gives a new project without a
  // message.
  enum class Outcome { Taken, Refused, Damaged, Cancelled };

  Outcome ReadCurrent();
  Outcome ConvertOlderFile();
  Outcome ConvertRecords();
  void Upgrade();
  BOOL EntryPass();
  void ApplyRunSettings();
  BOOL Fail(Outcome outcome);
  void MakeNewProject();

  CZelDoc& m_Doc;
  CArchive& m_Ar;
  DWORD m_Version = 0;
  char m_OldExclusions[kExcludedAddressesWidth] = {};
};

// Each step runs only if the one before it succeeded. An archive exception or a lack of memory in
// any step inside the try becomes Damaged, so a half-read document is replaced and not kept.
BOOL CProjectFileReader::Load() {
  CCurrentDocument current(m_Doc);
  Outcome outcome = Outcome::Damaged;
  try {
    m_Ar >> m_Version;
    if (m_Version == ProjectVersion::Refused)
      outcome = Outcome::Refused;
    else if (IsUnknownVersion(m_Version))
      outcome = Outcome::Damaged;
    else if (IsVersionBefore(m_Version, ProjectVersion::NoNameCrcs))
      outcome = ConvertOlderFile();
    else
      outcome = ReadCurrent();
    if (outcome == Outcome::Taken) {
      // Starting addresses are stored without their passwords, so these are loaded separately by
      // the project's path. An archive that has no path skips this.
      if (!m_Ar.GetFilePath().empty()) m_Doc.Database.LoadPasswords(m_Ar.GetFilePath().c_str());
      Upgrade();
      if (!EntryPass()) outcome = Outcome::Cancelled;
    }
  } catch (const CException&) {
    outcome = Outcome::Damaged;
  } catch (const std::bad_alloc&) {
    outcome = Outcome::Damaged;
  }
  if (outcome != Outcome::Taken) return Fail(outcome);
  // This comes last because it uses up some of the run switches; a load that failed or was
  // cancelled leaves them set.
  ApplyRunSettings();
  return TRUE;
}

void CProjectFileReader::MakeNewProject() {
  m_Doc.DeleteContents();
  m_Doc.OnNewDocument();
}

BOOL CProjectFileReader::Fail(Outcome outcome) {
  switch (outcome) {
    case Outcome::Refused:
      m_Doc.RefuseProjectFile();
      break;
    case Outcome::Damaged:
      // A project opened outside a run is not held back by the report of an
      // earlier run.
      if (g_pNoticeService && !m_Doc.Running) g_pNoticeService->ClearReportLatch();
      ReportRunEnd(kCorruptProjectText, FALSE, FALSE, 0);
      // ApplyRunSettings has not run at this point, so ExitAfterRun still holds the value from
      // before this load, not the setting in the damaged file.
      if (m_Doc.ExitAfterRun) m_Doc.GetHost().EndRunAfterFailedLoad(m_Doc);
      MakeNewProject();
      break;
    default:
      MakeNewProject();
      break;
  }
  return FALSE;
}

CProjectFileReader::Outcome CProjectFileReader::ReadCurrent() {
  if (!m_Doc.Properties.Serialize(m_Ar)) return Outcome::Damaged;
  NameCrcFunction nameCrc = [this](const CUrlEntry& e) { return m_Doc.GetHost().LocalNameCrc(e); };
  // The layout comes from the path's extension and not from the version word. RepairedCount is
  // passed by reference and only raised, which is why LoadFromPath sets it to 0 beforehand.
  if (!LoadDatabaseSection(m_Ar, m_Doc.Database, m_Version, RecordLayoutOfPath(m_Ar.GetFilePath().c_str()),
                           nameCrc, m_Doc.RepairedCount))
    return Outcome::Damaged;
  return Outcome::Taken;
}

// Catching CException here makes a short older file Refused, where Load's own handler would make
// it Damaged. A std::bad_alloc still passes up to Load.
CProjectFileReader::Outcome CProjectFileReader::ConvertOlderFile() {
  try {
    return ConvertRecords();
  } catch (const CException&) {
    return Outcome::Refused;  // a short read inside an older file
  }
}

CProjectFileReader::Outcome CProjectFileReader::ConvertRecords() {
  CProjectProperties& props = m_Doc.Properties;
  if (!props.ReadBlock(m_Ar)) return Outcome::Refused;
  // The raw field is copied before TerminateTexts works on the properties. Upgrade later converts
  // this copy and writes the result over ExcludedAddresses.
  std::memcpy(m_OldExclusions, props.ExcludedAddresses, sizeof m_OldExclusions);
  props.TerminateTexts();
  props.ExtraHeaders.Free();
  props.LongKeywords.Free();

  CStringPool hosts, paths, files, mimes;
  CVector<CStartAddress> starts;
  CVector<COldUrlEntry> records;
  if (!hosts.Load(m_Ar) || !paths.Load(m_Ar) || !files.Load(m_Ar) || !mimes.Load(m_Ar))
    return Outcome::Refused;
  // These files hold starting addresses in the current layout, so the path's extension plays no
  // part here.
  if (!LoadStartAddresses(m_Ar, starts, RecordLayout::Current)) return Outcome::Refused;
  DWORD n = 0;
  m_Ar >> n;
  if (!CountFits(m_Ar, n, sizeof(COldUrlEntry)) || !records.SetSize(n)) return Outcome::Refused;
  if (n && m_Ar.Read(records.GetAt(0), static_cast<size_t>(n) * sizeof(COldUrlEntry)) !=
               static_cast<size_t>(n) * sizeof(COldUrlEntry))
    return Outcome::Refused;

  CProgressDlg box("Converting older project file...", TRUE, FALSE, 500);
  box.Create();
  box.SetRange(0, static_cast<LONG>(std::min<DWORD>(n, 0x7FFFFFFF)));
  box.SetStep(32);
  CUrlDatabase& db = m_Doc.Database;
  CUrlParts url, parentUrl;
  // An entry's number can differ from its record's number, since skipped and repeated records add
  // no entry. A parent is therefore found again by its URL and not by the number in the record.
  for (UINT i = 0; i < n; ++i) {
    if (i % 32 == 31) {
      if (box.CheckCancel()) return Outcome::Cancelled;
      box.StepIt();
    }
    const COldUrlEntry& r = records[i];
    if (!OldRecordUrl(r, hosts, paths, files, url)) continue;
    LONG parent = -1;
    // A Parent outside 0 to n - 1, not just -1, leaves the record a root. If the parent's own URL
    // cannot be formed, the child is dropped with it.
    if (r.Parent >= 0 && static_cast<DWORD>(r.Parent) < n) {
      if (!OldRecordUrl(records[static_cast<UINT>(r.Parent)], hosts, paths, files, parentUrl)) continue;
      parent = db.FindUrl(parentUrl);
      // A parent later in the file is not recorded yet.
      if (parent < 0) continue;
    }
    // The starting addresses come only after every record: the entry is
    // added as a root, so nothing looks for a starting address that owns
    // it yet, and is then given its parent as the adding would have.
    const UINT sizeBefore = db.UrlTable.GetSize();
    BOOL added = FALSE;
    int number = db.AddUrl(url, static_cast<LinkKind>(OldLinkKind(r.OldType)), -1, added);
    // The first record of a URL wins: when AddUrl reports nothing added, the entry it found keeps
    // its values.
    if (number < 0 || !added) continue;
    CUrlEntry& e = db.UrlTable[static_cast<UINT>(number)];
    e.Parent = parent;
    // The parent gains a child only when this call appended the entry and the parent was there
    // before it: with 7 entries before the call, entry 7 under parent 3 raises the count of entry
    // 3.
    if (parent >= 0 && static_cast<UINT>(number) >= sizeBefore && static_cast<UINT>(parent) < sizeBefore)
      ++db.UrlTable[static_cast<UINT>(parent)].ChildCount;
    e.Status = r.Status;
    // MimeNo counts in the file's own pool, so the text is added to the database's pool and the
    // number from there is stored. A number outside the file's pool, or a result too large for a
    // WORD, becomes 0.
    int mime = r.MimeNo < mimes.GetSize() ? db.MimePool.Add(mimes.GetAt(r.MimeNo)) : 0;
    e.MimeNo = static_cast<WORD>(mime >= 0 && mime <= 0xFFFF ? mime : 0);
    e.Size = r.Size;
    e.Retrieved = CTimeStamp(r.Time);
    e.Modified = CTimeStamp();
    if (r.Enabled == 0)
      e.SetFlag(UrlFlag::Disabled);
    else
      e.ClearFlag(UrlFlag::Disabled);
    if (r.KeywordsFound == 0)
      e.SetFlag(UrlFlag::NoKeywords);
    else
      e.ClearFlag(UrlFlag::NoKeywords);
  }

  // Each starting address takes the entry of the first root record naming it.
  std::vector<LONG> firstRoot(starts.GetSize(), -1);
  for (UINT i = 0; i < n; ++i) {
    const COldUrlEntry& r = records[i];
    if (r.Parent == -1 && r.StartAddress < firstRoot.size() && firstRoot[r.StartAddress] < 0)
      firstRoot[r.StartAddress] = static_cast<LONG>(i);
  }
  // A starting address without a usable root is dropped and those after it move up: if only
  // numbers 1 and 2 have roots, number 2 ends up directly behind number 1. Entry is replaced
  // because the number in the file belongs to the old numbering.
  for (UINT m = 0; m < starts.GetSize(); ++m) {
    if (firstRoot[m] < 0) continue;
    if (!OldRecordUrl(records[static_cast<UINT>(firstRoot[m])], hosts, paths, files, url)) continue;
    int entry = db.FindUrl(url);
    if (entry < 0 || static_cast<UINT>(entry) >= db.UrlTable.GetSize()) continue;
    CStartAddress start = starts[m];
    start.Entry = static_cast<DWORD>(entry);
    db.StartAddresses.Append(start);
  }
  // LoadFromPath sets the modified flag again after reading, and this member is what then keeps a
  // converted project marked as modified.
  m_Doc.m_ConvertedOnLoad = TRUE;
  m_Doc.SetModifiedFlag(TRUE);
  return Outcome::Taken;
}

void CProjectFileReader::Upgrade() {
  CProjectProperties& p = m_Doc.Properties;
  if (IsVersionBefore(m_Version, ProjectVersion::Old65B)) p.AutoSaveInterval = 120;
  if (IsVersionBefore(m_Version, ProjectVersion::Old65C)) {
    p.RetrieveJava = 1;
    for (CStartAddress& s : m_Doc.Database.StartAddresses) {
      // Mode 0 stays as it is, depth included. A higher mode drops by one, so 3 becomes 2, and its
      // depth is set to 3.
      if (s.Mode == 0) continue;
      --s.Mode;
      s.Depth = 3;
    }
  }
  if (IsVersionBefore(m_Version, ProjectVersion::NoNameCrcs)) {
    CByteString text = ConvertOldExclusions(m_OldExclusions);
    CopyToField(p.ExcludedAddresses, text.c_str());
    p.ObeyRobots = 1;
    p.RequestDelay = 1;
    p.ExploreServerMaps = 1;
    p.MapProbeStep = 20;
    p.IdleTimeout = 360;
    CopyToField(p.MsieVersion, "7.0");
    CopyToField(p.FirefoxVersion, "3.6");
    p.UpdatePages = 1;
  }
}

// Gives each entry a clean state for this session and offers it to the page tree. For older files
// it also corrects MIME numbers, hidden flags and link kinds on the way, before the entry reaches
// the tree.
BOOL CProjectFileReader::EntryPass() {
  CUrlTable& table = m_Doc.Database.UrlTable;
  const UINT n = table.GetSize();
  const BOOL older = IsVersionBefore(m_Version, ProjectVersion::NoNameCrcs);
  constexpr DWORD kCleared = UrlFlag::NamesOnly | UrlFlag::KeepDateCheck | UrlFlag::Forced |
                             UrlFlag::SizeRefused | UrlFlag::Relinked | UrlFlag::Queued | UrlFlag::Changed |
                             UrlFlag::InPageTree | UrlFlag::RetryCount | UrlFlag::LinkForm;
  // The first redirect that leads to each entry, for older files' kind 7.
  std::vector<LONG> firstRedirectTo;
  if (older) {
    firstRedirectTo.assign(n, -1);
    for (UINT j = 0; j < n; ++j) {
      const CUrlEntry& e = table[j];
      if (e.IsRedirect() && e.Target >= 0 && static_cast<UINT>(e.Target) < n &&
          firstRedirectTo[static_cast<UINT>(e.Target)] < 0)
        firstRedirectTo[static_cast<UINT>(e.Target)] = static_cast<LONG>(j);
    }
  }
  g_RunSinceLoad = 0;
  CProgressDlg box("Loading project database...", TRUE, FALSE, 2000);
  box.Create();
  box.SetRange(0, static_cast<LONG>(std::min<UINT>(n, 0x7FFFFFFF)));
  box.SetStep(128);
  for (UINT i = 0; i < n; ++i) {
    CUrlEntry& e = table[i];
    if (older) {
      const BOOL hasParent = e.Parent >= 0 && static_cast<UINT>(e.Parent) < n;
      if (hasParent) {
        CUrlEntry& parent = table[static_cast<UINT>(e.Parent)];
        parent.MimeNo = 1;  // a page that has children is HTML
        // Entries are visited in table order, so a flag set on a parent is seen by children that
        // come after it, and hiding passes down through HTML pages.
        if (e.MimeNo == 1 && parent.HasFlag(UrlFlag::HiddenFromTree)) e.SetFlag(UrlFlag::HiddenFromTree);
      }
      if (e.LinkKind == LinkKind::RedirectTarget) {
        // The entry takes the kind of the first redirect leading to it. If there is none, or that
        // redirect is itself still a RedirectTarget, as it can be when it stands later in the
        // table, the entry becomes a plain Link.
        if (firstRedirectTo[i] >= 0) e.LinkKind = table[static_cast<UINT>(firstRedirectTo[i])].LinkKind;
        if (e.LinkKind == LinkKind::RedirectTarget) e.LinkKind = LinkKind::Link;
      }
    }
    // InPageTree is among the cleared flags, so this has to come before AddToPageTree: the saved
    // flag speaks of an earlier tree, not of the one being built.
    e.ClearFlag(kCleared);
    m_Doc.AddToPageTree(static_cast<LONG>(i), FALSE);
    if (i % 128 == 127) {
      // FALSE gives up the whole load: Load makes it Cancelled and Fail starts a new project.
      if (box.CheckCancel()) return FALSE;
      box.StepIt();
    }
  }
  box.DestroyWindow();
  if (m_Doc.RepairedCount) {
    ShowNotice(
        FormatByteString("The project database was corrupted.  %s improperly-formatted URL(s) were deleted "
                         "in order to repair the "
                         "project.",
                         std::to_string(m_Doc.RepairedCount).c_str()));
  }
  if (CPageTreeView* tree = m_Doc.GetPageTree()) tree->SelectFirstItem();
  return TRUE;
}

// The project's settings are taken first and the switches then override them. Start, Update,
// NoStart and HasTimeLimit are reset once used, so they act on a single load; ClearAndStart and
// Exit are left as they are.
void CProjectFileReader::ApplyRunSettings() {
  const CProjectProperties& p = m_Doc.Properties;
  m_Doc.StartRequested = p.AutoRun ? 1 : 0;
  m_Doc.ExitAfterRun = p.ExitWhenDone ? 1 : 0;
  m_Doc.RunTimeLimit = p.TimeLimitMinutes;
  m_Doc.RunTimeLimitFromSwitch = 0;
  if (CRunSwitches* s = m_Doc.GetHost().GetRunSwitches()) {
    if (s->Start || s->Update) {
      m_Doc.StartRequested = 1;
      if (s->Update) m_Doc.UpdateOnly = 1;
      s->Start = s->Update = FALSE;
    }
    if (s->ClearAndStart) m_Doc.StartRequested = 1;
    // Tested after the other start switches so that it wins: Start together with NoStart ends with
    // StartRequested at 0.
    if (s->NoStart) {
      m_Doc.StartRequested = 0;
      s->NoStart = FALSE;
    }
    if (s->HasTimeLimit) {
      m_Doc.RunTimeLimit = s->TimeLimit;
      m_Doc.RunTimeLimitFromSwitch = 1;
      s->HasTimeLimit = FALSE;
    }
    if (s->Exit) m_Doc.ExitAfterRun = 1;
  }
  m_Doc.LastAddedStart = -1;
  m_Doc.GetHost().ResetStatusBar();
}

// ---- CZelDoc's file operations

namespace {

// For the length of a store, the entries whose files are not on disk are
// made not retrieved: a run killed after the save must not find them
// retrieved. Their own state comes back afterwards, also after a throw.
class CUnsavedAsNotRetrieved {
 public:
  // Whole entries are kept, so a change made to one of them while this object lives is lost when
  // the destructor writes the copy back. Numbers beyond the table are skipped.
  CUnsavedAsNotRetrieved(CUrlTable& table, const CVector<DWORD>& unsaved) : m_Table(table) {
    for (DWORD entry : unsaved) {
      if (entry >= table.GetSize()) continue;
      m_Kept.push_back({entry, table[entry]});
      SetNotRetrieved(table[entry]);
    }
  }
  ~CUnsavedAsNotRetrieved() {
    for (const auto& [entry, kept] : m_Kept) m_Table[entry] = kept;
  }
  CUnsavedAsNotRetrieved(const CUnsavedAsNotRetrieved&) = delete;
  CUnsavedAsNotRetrieved& operator=(const CUnsavedAsNotRetrieved&) = delete;

 private:
  CUrlTable& m_Table;
  std::vector<std::pair<DWORD, CUrlEntry>> m_Kept;
};

}  // namespace

BOOL CZelDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // Pending saves are finished before the entries are copied; a change they made to an entry
    // after that would be undone when the copies are written back.
    FinishPendingSaves();
    CUnsavedAsNotRetrieved unsaved(Database.UrlTable, UnsavedFiles);
    ar << ProjectVersion::Current;
    // The result is worked out before the destructor of unsaved runs, so the table is written
    // while those entries still count as not retrieved. If the properties fail, the database
    // section is not written.
    return Properties.Serialize(ar) && StoreDatabaseSection(ar, Database);
  }
  CProjectFileReader reader(*this, ar);
  return reader.Load();
}

void CZelDoc::RefuseProjectFile() {
  ShowNotice(kCorruptProjectText);
  DeleteContents();
  OnNewDocument();
}

BOOL CZelDoc::SaveToPath(const char* path) { return DoSave(path, TRUE); }

BOOL CZelDoc::LoadFromPath(const char* path) {
  // Declared before the file, so it is destroyed after it, and the lock lasts for the whole load.
  CLockFile lock;
  if (!LockProjectFile(lock, path)) return FALSE;
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  RepairedCount = 0;
  m_ConvertedOnLoad = FALSE;
  // The open project is cleared only once the lock and the file have been obtained; a failure
  // before this point leaves it as it was.
  DeleteContents();
  SetModifiedFlag(TRUE);
  // An empty file leaves the cleared project.
  if (file.GetLength() > 0 && !ReadFile(file)) {
    ForgetFile();
    return FALSE;
  }
  // Replaces the TRUE set before the read: a plain load ends unmodified, while a converted or
  // repaired project differs from its file and stays modified.
  SetModifiedFlag(m_ConvertedOnLoad || RepairedCount ? TRUE : FALSE);
  return TRUE;
}
