/*
 * Records addresses as small entries made of text numbers and refers to them by their position in
 * one append-only table. A link is first tried in a cache of recent entries; on a miss its host,
 * path and file become pool numbers, which with scheme and port form the key for the table's hash
 * index. Once a server alias exists the cache is bypassed, because the host may then depend on the
 * parent entry. Cached numbers hold only for the current pool generation. Parents, starting
 * addresses and stored passwords refer to entries by number, so records must not be reordered.
 */
#include "model/urldatabase.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "platform/ownerthread.h"
#include "platform/protect.h"

CUrlDatabase* g_pUrlDatabase = nullptr;

// ---- CUrlTable

CUrlTable::CUrlTable(UINT capacity, WORD growBy) : m_Records(capacity, growBy) {}

int CUrlTable::CompareKeys(const CUrlEntry& a, const CUrlEntry& b) {
  if (a.Scheme != b.Scheme) return a.Scheme < b.Scheme ? -1 : 1;
  if (a.HostNo != b.HostNo) return a.HostNo < b.HostNo ? -1 : 1;
  if (a.PathNo != b.PathNo) return a.PathNo < b.PathNo ? -1 : 1;
  if (a.FileNo != b.FileNo) return a.FileNo < b.FileNo ? -1 : 1;
  if (a.Port != b.Port) return a.Port < b.Port ? -1 : 1;
  return 0;
}

// Must compare exactly the fields that HashKey mixes: a field compared here but left out there
// only costs collisions, while one hashed but not compared would let equal keys miss each other.
bool CUrlTable::SameKey(const CUrlEntry& a, const CUrlEntry& b) {
  return a.Scheme == b.Scheme && a.HostNo == b.HostNo && a.PathNo == b.PathNo && a.FileNo == b.FileNo &&
         a.Port == b.Port;
}

// Packs the five key fields into two words, path above file and scheme above host above port. Path
// 3 and file 5 give 0x0000000300000005 as the first word. Link kind, parent and status stay out,
// so they can change without touching the index.
std::uint64_t CUrlTable::HashKey(const CUrlEntry& key) {
  return HashWords((std::uint64_t{key.PathNo} << 32) | key.FileNo,
                   (std::uint64_t{key.Scheme} << 32) | (std::uint64_t{key.HostNo} << 16) | key.Port);
}

int CUrlTable::Find(const CUrlEntry& key) const {
  return m_Index.Find(HashKey(key), [&](UINT k) { return SameKey(m_Records[k], key); });
}

// Looks in the index first and appends only on a miss. Record and index must grow together: the
// index hands out the next number by itself, so it has to equal the position Append used.
int CUrlTable::Find(const CUrlEntry& key, BOOL insert) {
  const std::uint64_t hash = HashKey(key);
  auto same = [&](UINT k) { return SameKey(m_Records[k], key); };
  const int number = m_Index.Find(hash, same);
  if (number >= 0 || !insert) return number;
  // The key may lie in this table: copy it before the records can move.
  CUrlEntry copy = key;
  // Room is made by GrowForOne first, so that Append finds a free place and the table grows by the
  // steps chosen there.
  if (!GrowForOne()) return -1;
  UINT added = m_Records.GetSize();
  if (m_Records.Append(copy) < 0) return -1;
  try {
    // Not there, so the index gives it the next number.
    m_Index.FindOrAdd(
        hash, [](UINT) { return false; }, [this](UINT k) { return HashKey(m_Records[k]); });
  } catch (const std::bad_alloc&) {
    // Takes the record back when the index runs out of memory. Otherwise the table would hold one
    // record more than the index, and later numbers would name the wrong record.
    m_Records.Truncate(added);
    throw;
  }
  OnChanged();
  return static_cast<int>(added);
}

// Grows by the grow-by or a 32nd of the size, whichever is more, so that a
// table of millions is not grown again every few thousand records. Not by
// more: every record of the room is written when it is made, and the table
// is a run's largest block; a large one grows in place (it is remapped, not
// copied).
BOOL CUrlTable::GrowForOne() {
  UINT size = m_Records.GetSize();
  if (size < m_Records.GetCapacity()) return TRUE;
  // With a grow-by of 4096 the 32nd takes over above 131,072 records: at 64,000 the step is 4096
  // (a 32nd is 2000), at 320,000 it is 10,000. A grow-by of 0 counts as 1, so a small table still
  // grows. The sum is made in 64 bits, so it cannot wrap before it is capped.
  std::uint64_t step = std::max<std::uint64_t>(m_Records.growBy ? m_Records.growBy : 1, size / 32);
  std::uint64_t capacity = std::min<std::uint64_t>(std::uint64_t{size} + step, CVector<CUrlEntry>::kMaxCount);
  // Reached only when the table already holds kMaxCount records; Find then gives -1.
  if (capacity <= size) return FALSE;
  return m_Records.SetCapacity(static_cast<UINT>(capacity));
}

int CUrlTable::IndexOf(const CUrlEntry* p) const {
  // std::less orders pointers into unrelated blocks too, which the built-in operator does not
  // promise, so a record from elsewhere can be asked about.
  std::less<const CUrlEntry*> less;
  if (less(p, m_Records.begin()) || !less(p, m_Records.end())) return -1;
  return static_cast<int>(p - m_Records.begin());
}

BOOL CUrlTable::SetSize(UINT n) { return m_Records.SetSize(n); }

void CUrlTable::RebuildIndex() {
  m_Index.Rebuild(m_Records.GetSize(), [this](UINT k) { return HashKey(m_Records[k]); });
}

BOOL CUrlTable::Realloc(UINT capacity) {
  // Only ever enlarges: a smaller request succeeds and leaves the room as it is.
  if (capacity <= m_Records.GetCapacity()) return TRUE;
  return m_Records.SetCapacity(capacity);
}

// Records and index move as a pair, since the index holds nothing but positions in those records.
// The source keeps a matching grow-by for its next use.
void CUrlTable::TakeFrom(CUrlTable& other) {
  if (this == &other) return;
  m_Records.TakeFrom(other.m_Records);
  m_Index.TakeFrom(other.m_Index);
  other.m_Records.growBy = m_Records.growBy;
}

void CUrlTable::Free() {
  m_Records.Free();
  m_Index.Free();
}

BOOL CUrlTable::Store(CArchive& ar) const {
  ar << static_cast<DWORD>(m_Records.GetSize());
  ar.Write(m_Records.begin(), static_cast<size_t>(m_Records.GetSize()) * sizeof(CUrlEntry));
  return TRUE;
}

BOOL CUrlTable::Load(CArchive& ar) {
  BOOL ok = m_Records.Load(ar);
  // After a failed read the partial records are dropped, and the index is rebuilt in either case,
  // so it cannot name records that are gone.
  if (!ok) m_Records.RemoveAll();
  RebuildIndex();
  return ok;
}

std::size_t CUrlTable::GetMemoryBytes() const {
  // Counts the reserved room, not just the records in use.
  return static_cast<std::size_t>(m_Records.GetCapacity()) * sizeof(CUrlEntry) + m_Index.GetMemoryBytes();
}

// ---- CUrlDatabase

namespace {

// Offsets grow-bys of the pools and the factor of their text grow-bys.
constexpr WORD kHostGrowBy = 64;
constexpr WORD kPathGrowBy = 1024;
constexpr WORD kFileGrowBy = 1024;
constexpr WORD kMimeGrowBy = 64;

// The order is the numbering: Clear adds these to the emptied pool one after another, so "unknown"
// becomes 0 and "image/gif" 4.
const char* const kSeedMimeTypes[] = {"unknown", "text/html", "text/plain", "image/jpeg", "image/gif"};

bool IsHttpScheme(BYTE scheme) { return scheme == UrlScheme::Http || scheme == UrlScheme::Https; }
bool IsNeverRecorded(BYTE scheme) {
  return scheme == UrlScheme::Unknown || scheme == UrlScheme::News || scheme == UrlScheme::Mailto;
}

}  // namespace

// Ends in Clear so that a new database already has the seeded file and MIME numbers.
CUrlDatabase::CUrlDatabase()
    : OwnerThread(std::this_thread::get_id()),
      HostPool(0, kHostGrowBy),
      PathPool(0, kPathGrowBy),
      FilePool(0, kFileGrowBy),
      MimePool(0, kMimeGrowBy),
      TextStore(0, 16384),
      StartAddresses(0, 32),
      UrlTable(0, CUrlTable::DefaultGrowBy),
      ServerAddresses(0, 64),
      RobotsTexts(0, 64),
      PageTargets(0, 64),
      TargetPages(0, 64) {
  Clear();
}

// Frees the contents first, then sets the text grow-bys, then seeds, so that the seeds get the
// first numbers of the emptied pools. The entry limit is left alone, and the recent look-ups need
// no reset because they check the pool generation.
void CUrlDatabase::Clear() {
  CheckOwnerThread(OwnerThread);
  HostPool.Free();
  PathPool.Free();
  FilePool.Free();
  MimePool.Free();
  TextStore.Free();
  StartAddresses.Free();
  UrlTable.Free();
  ServerAddresses.Free();
  RobotsTexts.Free();
  NameCrcs.Free();
  PageTargets.Free();
  TargetPages.Free();
  PatternSets.Free();
  HostPool.SetTextGrowBy(static_cast<WORD>(kHostGrowBy * 32));
  // The product has to fit a WORD: 1024 * 32 is 32,768, but a factor of 64 would give 65,536 and
  // be cut to 0.
  PathPool.SetTextGrowBy(static_cast<WORD>(kPathGrowBy * 32));
  FilePool.SetTextGrowBy(static_cast<WORD>(kFileGrowBy * 16));
  MimePool.SetTextGrowBy(static_cast<WORD>(kMimeGrowBy * 16));
  FilePool.Add("");
  FilePool.Add("index.htm");
  for (const char* type : kSeedMimeTypes) MimePool.Add(type);
}

void CUrlDatabase::TakeFrom(CUrlDatabase& other) {
  CheckOwnerThread(OwnerThread);
  // Without this test the final Clear would wipe the database that was meant to keep its contents.
  if (this == &other) return;
  HostPool.Take(other.HostPool);
  PathPool.Take(other.PathPool);
  FilePool.Take(other.FilePool);
  MimePool.Take(other.MimePool);
  TextStore.TakeFrom(other.TextStore);
  StartAddresses.TakeFrom(other.StartAddresses);
  UrlTable.TakeFrom(other.UrlTable);
  ServerAddresses.TakeFrom(other.ServerAddresses);
  RobotsTexts.TakeFrom(other.RobotsTexts);
  NameCrcs.TakeFrom(other.NameCrcs);
  PageTargets.TakeFrom(other.PageTargets);
  TargetPages.TakeFrom(other.TargetPages);
  PatternSets.TakeFrom(other.PatternSets);
  // Seeds the source again, so it is a usable empty database and not one with bare pools.
  other.Clear();
}

// For http, "page.htm#top" gives 8 and shares the entry of "page.htm"; "#top" gives 0 and so names
// the empty file text. Other schemes keep the whole text, '#' included.
UINT CUrlDatabase::RecordedFileLength(BYTE scheme, const CByteString& file) {
  const UINT size = file.GetSize();
  if (!IsHttpScheme(scheme) || size == 0) return size;
  const void* hash = std::memchr(file.PtrAt(0), '#', size);
  return hash ? static_cast<UINT>(static_cast<const char*>(hash) - file.PtrAt(0)) : size;
}

namespace {

// The first and the last eight bytes of a text (what there is of a shorter
// one) and its length: enough to tell most addresses of a site apart, and
// far cheaper than hashing every byte. A slot two addresses share only
// misses.
std::uint64_t Ends(const char* p, UINT n) {
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    // The two reads overlap in texts shorter than 16 bytes: with 10 bytes they cover 0 to 7 and 2
    // to 9. memcpy is used because the text need not be aligned.
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    // One to three bytes are covered in full by first, middle and last: "ab" gives a, b, b and
    // "abc" gives a, b, c. The length mixed in below keeps "a" and "aa" apart.
    a = static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<unsigned>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  return (a ^ n) * 0x9E3779B97F4A7C15ull + b * 0xC2B2AE3D27D4EB4Full;
}

}  // namespace

// The factor 31 keeps a swapped path and file from giving the same sum. The host enters only by
// its length, so the same page on two hosts with equally long names shares a slot; RecentEntry
// tells them apart by comparing the texts.
std::uint64_t CRecentAddresses::Hash(const CUrlParts& url, UINT fileLength) {
  const std::uint64_t h =
      Ends(url.Path.GetText(), url.Path.GetSize()) * 31 + Ends(url.File.GetText(), fileLength) +
      (std::uint64_t{url.Scheme} << 48 | std::uint64_t{url.Port} << 32 | url.Host.GetSize());
  // The high bits of the product depend on all of the sum.
  return (h * 0x165667B19E3779F9ull) >> 40;
}

void CRecentAddresses::Keep(std::uint64_t hash, int number) {
  if (number < 0) return;
  const std::uint64_t generation = CStringPool::GetGeneration();
  // A new pool generation means the old numbers may name other texts, so the slots are emptied at
  // once and not checked one by one.
  if (m_Slots.empty() || m_Generation != generation) {
    m_Slots.assign(kSlots, 0);
    m_Generation = generation;
  }
  // Stored one higher so that 0 can mean empty: entry 0 is kept as 1. The mask picks a slot only
  // because kSlots is a power of two. A newer address simply replaces the older one.
  m_Slots[hash & (kSlots - 1)] = static_cast<DWORD>(number) + 1;
}

namespace {

// Whether the pool's text number `no` is the text. Pool texts hold no NUL,
// so a text with one matches only the text before it, which is what the
// pool would look up for it; what is compared lies inside the pool's
// buffer (its terminator included).
bool PoolTextIs(const CStringPool& pool, UINT no, const char* text, UINT length) {
  if (no >= pool.GetSize()) return false;
  const char* own = pool.GetAt(no);
  const CByteString& buffer = pool.GetTextBuffer();
  // The length is checked against what is left of the buffer before own[length] is read. The NUL
  // there proves that the pool text ends where the given one does, so a longer text with the same
  // beginning does not match.
  if (static_cast<std::size_t>(buffer.GetText() + buffer.GetSize() - own) < length || own[length] != '\0')
    return false;
  // The texts of an address are short: compared a word at a time, the last
  // word overlapping the one before, rather than through a call.
  auto word = [](const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  if (length < 8) {
    auto half = [](const char* p) {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    };
    // Two four-byte reads cover four to seven bytes; for length 6 they are bytes 0 to 3 and 2 to
    // 5.
    if (length >= 4) return half(own) == half(text) && half(own + length - 4) == half(text + length - 4);
    for (UINT i = 0; i < length; ++i)
      if (own[i] != text[i]) return false;
    return true;
  }
  // Stops before the last word, which the return compares. Length 20 compares at 0 and 8, then at
  // 12; length 16 compares at 0, then at 8.
  for (UINT i = 0; i + 8 < length; i += 8)
    if (word(own + i) != word(text + i)) return false;
  return word(own + length - 8) == word(text + length - 8);
}

}  // namespace

int CUrlDatabase::RecentEntry(std::uint64_t hash, const CUrlParts& url, UINT fileLength) const {
  const int number = m_RecentAddresses.Get(hash);
  if (number < 0 || static_cast<UINT>(number) >= UrlTable.GetSize()) return -1;
  const CUrlEntry& e = UrlTable[static_cast<UINT>(number)];
  // An entry without a status counts as a miss, so that AddOrFind goes the long way and takes the
  // placeholder up. The number comparisons come first because they are cheaper than the texts.
  if (e.Scheme != url.Scheme || e.Port != url.Port || !e.HasStatus() ||
      !PoolTextIs(FilePool, e.FileNo, url.File.GetText(), fileLength) ||
      !PoolTextIs(PathPool, e.PathNo, url.Path.GetText(), url.Path.GetSize()) ||
      !PoolTextIs(HostPool, e.HostNo, url.Host.GetText(), url.Host.GetSize()))
    return -1;
  return number;
}

bool CUrlDatabase::HasAliases() const {
  for (const CPatternSet& set : PatternSets)
    if (!set.Aliases.IsEmpty()) return true;
  return false;
}

// Tries the text looked up last before asking the pool. Keep hands a -1 through without storing
// it, so a failed look-up does not push out the kept text.
int CUrlDatabase::PoolNumber(CStringPool& pool, CRecentPoolText& recent, const char* text, UINT length,
                             bool add) {
  const int kept = recent.Get(pool, text, length);
  if (kept >= 0) return kept;
  return recent.Keep(pool, add ? pool.Add(text, length) : pool.Find(text, length));
}

// Turns running out of memory and archive or library exceptions into -1. Texts that the pools took
// in before the failure stay there.
int CUrlDatabase::AddUrl(const CUrlParts& url, ::LinkKind kind, LONG parent, BOOL& added) {
  CheckOwnerThread(OwnerThread);
  try {
    return AddOrFind(url, kind, parent, added);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const CException&) {
    return -1;
  }
}

int CUrlDatabase::AddOrFind(const CUrlParts& url, ::LinkKind kind, LONG parent, BOOL& added) {
  if (url.IsEmpty() || IsNeverRecorded(url.Scheme)) return -1;
  // The texts are looked up where they lie; only a host an alias replaces
  // is copied.
  const UINT fileLength = RecordedFileLength(url.Scheme, url.File);
  // An alias makes the host depend on the parent: nothing is kept then.
  const bool aliases = HasAliases();
  const std::uint64_t hash = aliases ? 0 : CRecentAddresses::Hash(url, fileLength);
  if (!aliases) {
    const int known = RecentEntry(hash, url, fileLength);
    // Such an entry already has a status, so it is not new and the caller's flag is left alone.
    if (known >= 0) return known;
  }
  CByteString aliased;
  const CByteString* host = &url.Host;
  if (aliases) {
    aliased = url.Host;
    if (ApplyServerAlias(aliased, parent)) host = &aliased;
  }

  // At the limit nothing new is recorded, not even a text.
  const bool full = IsFull();
  // Looked up without adding first, because a new host must pass the limits below, while a known
  // one is accepted even in a full table.
  int hostNo = PoolNumber(HostPool, m_RecentHost, host->GetText(), host->GetSize(), false);
  if (hostNo < 0) {
    // Numbers 0 to 0xFFFE fill the pool at 65,535 texts, and that size is already above MaxHostNo.
    // Refusing here keeps a host that could not be numbered out of the pool.
    if (full || HostPool.GetSize() > MaxHostNo) return -1;
    hostNo = PoolNumber(HostPool, m_RecentHost, host->GetText(), host->GetSize(), true);
  }
  if (hostNo < 0 || static_cast<UINT>(hostNo) > MaxHostNo) return -1;
  int pathNo = PoolNumber(PathPool, m_RecentPath, url.Path.GetText(), url.Path.GetSize(), !full);
  int fileNo = PoolNumber(FilePool, m_RecentFile, url.File.GetText(), fileLength, !full);
  if (pathNo < 0 || fileNo < 0) return -1;

  CUrlEntry key;
  key.Init(url.Scheme, static_cast<WORD>(hostNo), static_cast<DWORD>(pathNo), static_cast<DWORD>(fileNo),
           url.Port, kind, parent);
  // The size before the insert tells later whether the entry was appended: its number is then at
  // least this.
  const UINT before = UrlTable.GetSize();
  if (full) return UrlTable.Find(key, FALSE);
  int number = UrlTable.FindOrAdd(key);
  if (number < 0 || static_cast<UINT>(number) >= UrlTable.GetSize()) return -1;
  CUrlEntry& entry = UrlTable[static_cast<UINT>(number)];
  if (!entry.HasStatus()) {
    // A placeholder is taken up as a new address.
    added = TRUE;
    entry.Status = UrlStatus::Untried;
    entry.LinkKind = kind;
    entry.Parent = parent;
  }
  if (static_cast<UINT>(number) >= before) {
    added = TRUE;
    // Comparing with the old size keeps a new entry from counting as its own child: with 10
    // entries before, the new one is 10, and a parent of 10 is ignored. Only appended entries
    // count, not placeholders taken up.
    if (parent >= 0 && static_cast<UINT>(parent) < before) {
      // Held at its 16-bit limit rather than wrapping to "no children".
      CUrlEntry& parentEntry = UrlTable[static_cast<UINT>(parent)];
      if (parentEntry.ChildCount < 0xFFFF) ++parentEntry.ChildCount;
    }
  }
  if (!aliases) m_RecentAddresses.Keep(hash, number);
  return number;
}

int CUrlDatabase::FindUrl(const CUrlParts& url) {
  try {
    return FindKnown(url);
  } catch (const std::bad_alloc&) {
    return -1;
  } catch (const CException&) {
    return -1;
  }
}

// Follows the same path as AddOrFind but passes false for adding throughout, so asking about an
// address leaves pools and table as they were. A placeholder counts as unknown.
int CUrlDatabase::FindKnown(const CUrlParts& url) {
  if (url.IsEmpty() || IsNeverRecorded(url.Scheme)) return -1;
  const UINT fileLength = RecordedFileLength(url.Scheme, url.File);
  const bool aliases = HasAliases();
  const std::uint64_t hash = aliases ? 0 : CRecentAddresses::Hash(url, fileLength);
  if (!aliases) {
    const int known = RecentEntry(hash, url, fileLength);
    if (known >= 0) return known;
  }
  CByteString aliased;
  const CByteString* host = &url.Host;
  if (aliases) {
    aliased = url.Host;
    // There is no parent to tell which starting address applies, so each is tried in turn and the
    // first with a matching alias decides the host.
    for (const CStartAddress& start : StartAddresses) {
      if (ApplyServerAlias(aliased, static_cast<LONG>(start.Entry))) {
        host = &aliased;
        break;
      }
    }
  }
  int hostNo = PoolNumber(HostPool, m_RecentHost, host->GetText(), host->GetSize(), false);
  int pathNo = PoolNumber(PathPool, m_RecentPath, url.Path.GetText(), url.Path.GetSize(), false);
  int fileNo = PoolNumber(FilePool, m_RecentFile, url.File.GetText(), fileLength, false);
  if (hostNo < 0 || pathNo < 0 || fileNo < 0 || static_cast<UINT>(hostNo) > MaxHostNo) return -1;
  CUrlEntry key;
  // Kind and parent are only fillers here; the key comparison ignores them.
  key.Init(url.Scheme, static_cast<WORD>(hostNo), static_cast<DWORD>(pathNo), static_cast<DWORD>(fileNo),
           url.Port, LinkKind::None, 0);
  int number = UrlTable.Find(key, FALSE);
  if (number < 0 || !UrlTable[static_cast<UINT>(number)].HasStatus()) return -1;
  if (!aliases) m_RecentAddresses.Keep(hash, number);
  return number;
}

BOOL CUrlDatabase::ApplyServerAlias(CByteString& host, LONG entry) {
  // Unsigned, so the -1 of a new root is out of range too.
  if (static_cast<DWORD>(entry) >= UrlTable.GetSize()) return FALSE;
  // Without any alias nothing can match: spare the walk to the root.
  if (!HasAliases()) return FALSE;
  // Entries and starting addresses reach their texts through the global pointer, so this database
  // must be the current one during the walk. A return placed before the restore below would leave
  // the pointer changed for other callers.
  CUrlDatabase* saved = g_pUrlDatabase;
  g_pUrlDatabase = this;
  BOOL changed = FALSE;
  const CStartAddress* start = UrlTable[static_cast<UINT>(entry)].GetStartAddress();
  const CVector<CPatternItem>* aliases = start ? start->GetAliases() : nullptr;
  const CUrlEntry* own = start ? start->GetUrlEntry() : nullptr;
  if (aliases && own) {
    for (const CPatternItem& alias : *aliases) {
      if (alias.MatchName(host.GetText())) {
        // The first matching alias ends the search, as all of them lead to the same host.
        host = own->GetHost();
        changed = TRUE;
        break;
      }
    }
  }
  g_pUrlDatabase = saved;
  return changed;
}

DWORD CUrlDatabase::GetServerAddress(UINT hostNo) const {
  return hostNo < ServerAddresses.GetSize() ? ServerAddresses[hostNo] : 0;
}

void CUrlDatabase::SetServerAddress(UINT hostNo, DWORD address) {
  CheckOwnerThread(OwnerThread);
  if (hostNo > MaxHostNo) return;
  // Grows just far enough for this host: host 70 in an empty list makes 71 places. When that fails
  // the address is dropped, and GetServerAddress keeps answering 0.
  if (hostNo >= ServerAddresses.GetSize() && !ServerAddresses.SetSize(hostNo + 1)) return;
  ServerAddresses[hostNo] = address;
}

const CByteString* CUrlDatabase::GetRobotsText(UINT hostNo) const {
  // An empty text counts as none. The pointer leads into the list itself, so it should not be held
  // across SetRobotsText, which may resize the list.
  if (hostNo >= RobotsTexts.GetSize() || RobotsTexts[hostNo].IsEmpty()) return nullptr;
  return RobotsTexts.GetAt(hostNo);
}

void CUrlDatabase::SetRobotsText(UINT hostNo, const CByteString& text) {
  CheckOwnerThread(OwnerThread);
  if (hostNo > MaxHostNo) return;
  if (hostNo >= RobotsTexts.GetSize() && !RobotsTexts.SetSize(hostNo + 1)) return;
  RobotsTexts[hostNo] = text;
}

BOOL CUrlDatabase::AddNameCrc(DWORD crc) {
  CheckOwnerThread(OwnerThread);
  return NameCrcs.Add(crc);
}

void CUrlDatabase::RebuildNameCrcs(const std::function<DWORD(const CUrlEntry&)>& nameCrc) {
  CheckOwnerThread(OwnerThread);
  CVector<DWORD> crcs;
  for (const CUrlEntry& entry : UrlTable) {
    if (entry.NameVariant == 0) continue;
    DWORD crc = nameCrc(entry);
    if (crc != 0) crcs.Append(crc);
  }
  // Sorting once is far cheaper than adding entry by entry.
  std::sort(crcs.begin(), crcs.end());
  // unique only removes neighbours, hence the sort first: 5, 3, 5 becomes 3, 5, 5 and then 3, 5.
  // AssignSorted needs the values in this order.
  crcs.SetEnd(std::unique(crcs.begin(), crcs.end()));
  NameCrcs.AssignSorted(crcs);
}

BOOL CUrlDatabase::SavePasswords(const char* projectPath) const {
  std::map<LONG, std::string> passwords;
  for (const CStartAddress& start : StartAddresses) {
    CByteString password = start.GetPasswordText();
    // Keyed by entry number, which LoadPasswords uses to ask for it again, so the numbers must be
    // the same at both times. Empty passwords are left out of the new set.
    if (!password.IsEmpty()) passwords[static_cast<LONG>(start.Entry)] = password.GetText();
  }
  return CredentialReplaceProject(projectPath ? projectPath : "", passwords) ? TRUE : FALSE;
}

void CUrlDatabase::LoadPasswords(const char* projectPath) {
  for (CStartAddress& start : StartAddresses) {
    if (start.Password[0] != 0) continue;
    std::string password;
    // A failed read leaves the field empty and goes on with the next starting address.
    if (CredentialRead(projectPath ? projectPath : "", static_cast<LONG>(start.Entry), password))
      start.SetPassword(password.c_str());
  }
}
