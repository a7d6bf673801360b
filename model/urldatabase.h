// The project's memory of every address: interned host, path, file-name and
// content-type texts, the URL table, the starting addresses with their
// pattern sets, per-server data of the run, the set of local-name checksums
// and the two link-pair lists. One database is embedded in the project
// document; g_pUrlDatabase names the current one, through which URL entries
// and starting addresses reach texts and other entries.
//
// User-interface thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/bytestring.h"
#include "foundation/hashindex.h"
#include "foundation/sortedblocks.h"
#include "foundation/stringpool.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "model/linkkind.h"
#include "model/namecrcs.h"
#include "model/startaddress.h"
#include "model/urlentry.h"
#include "platform/archive.h"
#include "platform/types.h"

// The URL entries in the order they were added (their numbers), found by
// key (scheme, host, path, file, port) through a hash index of their
// numbers. Records are only appended, so a number never changes. Among
// records with equal keys (only a damaged file has them) the lowest number
// answers.
class CUrlTable {
 public:
  static constexpr WORD DefaultGrowBy = 4096;

  explicit CUrlTable(UINT capacity = 0, WORD growBy = DefaultGrowBy);
  CUrlTable(const CUrlTable&) = delete;
  CUrlTable& operator=(const CUrlTable&) = delete;
  virtual ~CUrlTable() = default;

  // The key order: scheme, host number, path number, file number, port;
  // the first difference decides.
  static int CompareKeys(const CUrlEntry& a, const CUrlEntry& b);
  // Whether the keys are equal, and a hash of a key.
  static bool SameKey(const CUrlEntry& a, const CUrlEntry& b);
  static std::uint64_t HashKey(const CUrlEntry& key);

  // The number of the entry with the key's key; -1 when there is none, or
  // with the insert flag the number of a copy of the key record appended.
  // -1 also when the table cannot grow.
  int Find(const CUrlEntry& key, BOOL insert = FALSE);
  int Find(const CUrlEntry& key) const;
  int FindOrAdd(const CUrlEntry& key) { return Find(key, TRUE); }

  UINT GetSize() const { return m_Records.GetSize(); }
  BOOL IsEmpty() const { return m_Records.IsEmpty(); }
  // Entry i, not checked.
  CUrlEntry* GetAt(UINT i) { return m_Records.GetAt(i); }
  const CUrlEntry* GetAt(UINT i) const { return m_Records.GetAt(i); }
  CUrlEntry* ElementAt(UINT i) { return m_Records.ElementAt(i); }
  const CUrlEntry* ElementAt(UINT i) const { return m_Records.ElementAt(i); }
  CUrlEntry& operator[](UINT i) { return m_Records[i]; }
  const CUrlEntry& operator[](UINT i) const { return m_Records[i]; }
  CUrlEntry* begin() { return m_Records.begin(); }
  CUrlEntry* end() { return m_Records.end(); }
  const CUrlEntry* begin() const { return m_Records.begin(); }
  const CUrlEntry* end() const { return m_Records.end(); }
  // The entry number of a record, -1 when it is not one of this table's.
  int IndexOf(const CUrlEntry* p) const;

  // Used when reading raw records: n entries (new ones cleared); the index
  // is not touched, so RebuildIndex must follow.
  BOOL SetSize(UINT n);
  // The index made again from the records.
  void RebuildIndex();
  // Room for at least n records.
  BOOL Realloc(UINT capacity);
  // Takes the other table's records and index; the other is left empty.
  void TakeFrom(CUrlTable& other);
  void Free();
  // Called after the table changed; does nothing here.
  virtual void OnChanged() {}

  // DWORD count and the raw 48-byte records. Load rebuilds the index and
  // gives FALSE, with the table empty, on a short or impossible count.
  [[nodiscard]] BOOL Store(CArchive& ar) const;
  [[nodiscard]] BOOL Load(CArchive& ar);

  // Heap bytes held by the records and the index.
  std::size_t GetMemoryBytes() const;

 private:
  BOOL GrowForOne();

  CVector<CUrlEntry> m_Records;
  CHashIndex m_Index;
};

// The number a string pool gave the text looked up last: the links of a page
// mostly name the same server, and many the same folder or file, as the link
// before. It holds while the pools keep their numbers (their generation), and
// is compared with the pool's own text, so nothing is copied.
class CRecentPoolText {
 public:
  // The number of the text when it is the one kept, else -1.
  int Get(const CStringPool& pool, const char* text, UINT length) const {
    if (m_Number < 0 || m_Length != length || m_Generation != CStringPool::GetGeneration() ||
        static_cast<UINT>(m_Number) >= pool.GetSize() ||
        std::memcmp(pool.GetAt(static_cast<UINT>(m_Number)), text, length) != 0)
      return -1;
    return m_Number;
  }
  // The pool's number of a text; -1 is not kept.
  int Keep(const CStringPool& pool, int number) {
    if (number < 0 || static_cast<UINT>(number) >= pool.GetSize()) return number;
    m_Number = number;
    m_Length = std::strlen(pool.GetAt(static_cast<UINT>(number)));
    m_Generation = CStringPool::GetGeneration();
    return number;
  }

 private:
  int m_Number = -1;
  std::size_t m_Length = 0;
  std::uint64_t m_Generation = 0;
};

// The entry numbers of addresses looked up lately, by a hash of their texts:
// most links name an address that a link named before, and a kept number
// costs a comparison with the entry's own texts instead of three pool
// look-ups and a table look-up. A slot is only ever a guess, checked against
// the entry it names, so one left from entries since changed just misses.
class CRecentAddresses {
 public:
  static std::uint64_t Hash(const CUrlParts& url, UINT fileLength);
  // The kept number for the hash, else -1; none once the pools have let
  // their numbers go (a table loaded or cleared in between).
  int Get(std::uint64_t hash) const {
    if (m_Slots.empty() || m_Generation != CStringPool::GetGeneration()) return -1;
    return static_cast<int>(m_Slots[hash & (kSlots - 1)]) - 1;
  }
  void Keep(std::uint64_t hash, int number);

 private:
  static constexpr UINT kSlots = 4096;
  std::vector<DWORD> m_Slots;  // number + 1, 0 none; made on first use
  std::uint64_t m_Generation = 0;
};

class CUrlDatabase {
 public:
  // The table holds at most this many addresses; beyond it AddUrl only
  // finds known ones.
  static constexpr UINT MaxEntries = 40000000;
  // Host numbers are 16-bit; 0xFFFF is never given.
  static constexpr UINT MaxHostNo = 0xFFFE;

  CUrlDatabase();
  CUrlDatabase(const CUrlDatabase&) = delete;
  CUrlDatabase& operator=(const CUrlDatabase&) = delete;
  ~CUrlDatabase() = default;

  std::thread::id OwnerThread;  // the thread that made the database; its writers check it (debug builds)
  CStringPool HostPool;
  CStringPool PathPool;
  CStringPool FilePool;   // 0 the empty text, 1 "index.htm"
  CStringPool MimePool;   // 0 "unknown", 1 "text/html", 2 "text/plain", 3 "image/jpeg", 4 "image/gif"
  CByteString TextStore;  // NUL-separated texts by item number
  CVector<CStartAddress> StartAddresses;
  CUrlTable UrlTable;
  CVector<DWORD> ServerAddresses;    // IPv4 address by host number, 0 none; not saved
  CVector<CByteString> RobotsTexts;  // robots.txt exclusions by host number; not saved
  CNameCrcSet NameCrcs;
  CVector<CIdPair> PageTargets;  // (page, linked entry), sorted
  CVector<CIdPair> TargetPages;  // (linked entry, page), sorted
  CVector<CPatternSet> PatternSets;

  // Everything emptied; the pools' text grow-bys set and the file-name and
  // MIME pools seeded.
  void Clear();
  // Every content member takes over the other's; the other is then cleared.
  void TakeFrom(CUrlDatabase& other);

  // The entry number of the link's address, added as a new entry under the
  // parent when it is not known; `added` is set (never cleared) when the
  // entry is new or a placeholder taken up again. -1 for an address that
  // cannot be recorded: empty, news or mailto, a 65,535th host, a full
  // table, or no memory. Never throws.
  int AddUrl(const CUrlParts& url, ::LinkKind kind, LONG parent, BOOL& added);
  // The entry number of a recorded address, else -1. Never throws.
  int FindUrl(const CUrlParts& url);
  // When the host matches a server alias of the starting address that owns
  // the entry, the host becomes that starting address's own host: TRUE.
  BOOL ApplyServerAlias(CByteString& host, LONG entry);

  // The limit of addresses (MaxEntries unless a test lowers it).
  void SetEntryLimit(UINT limit) { m_EntryLimit = limit; }
  UINT GetEntryLimit() const { return m_EntryLimit; }
  BOOL IsFull() const { return UrlTable.GetSize() >= m_EntryLimit; }

  // Per-server data of the run, by host number.
  DWORD GetServerAddress(UINT hostNo) const;
  void SetServerAddress(UINT hostNo, DWORD address);
  void ClearServerAddresses() { ServerAddresses.RemoveAll(); }
  // Null when the server has no text.
  const CByteString* GetRobotsText(UINT hostNo) const;
  void SetRobotsText(UINT hostNo, const CByteString& text);

  // The checksums of local names in use.
  BOOL HasNameCrc(DWORD crc) const { return NameCrcs.Has(crc); }
  // TRUE when it was not in the set.
  BOOL AddNameCrc(DWORD crc);
  // The set made again from every entry that has a local-name variant;
  // nameCrc gives the checksum of an entry's local name (0: none).
  void RebuildNameCrcs(const std::function<DWORD(const CUrlEntry&)>& nameCrc);

  // The passwords of the starting addresses into the user's protected store
  // under the project's path (replacing what the project had there); FALSE
  // when the store could not be written.
  [[nodiscard]] BOOL SavePasswords(const char* projectPath) const;
  // Empty password fields filled from that store. A password already in a
  // field (a file written before passwords were protected) is kept and goes
  // to the store at the next save.
  void LoadPasswords(const char* projectPath);

 private:
  int AddOrFind(const CUrlParts& url, ::LinkKind kind, LONG parent, BOOL& added);
  int FindKnown(const CUrlParts& url);
  // How much of the file text names the entry: for http and https, what
  // lies before a '#'.
  static UINT RecordedFileLength(BYTE scheme, const CByteString& file);
  // The pool's number of the text, added to the pool when `add`; -1 when it
  // is not there (or cannot be added).
  static int PoolNumber(CStringPool& pool, CRecentPoolText& recent, const char* text, UINT length, bool add);
  // Whether any starting address has a server alias.
  bool HasAliases() const;
  // The number of the entry with exactly the address's texts (file up to
  // fileLength) and a status, as the recent addresses keep it; else -1.
  int RecentEntry(std::uint64_t hash, const CUrlParts& url, UINT fileLength) const;

  UINT m_EntryLimit = MaxEntries;
  CRecentPoolText m_RecentHost;
  CRecentPoolText m_RecentPath;
  CRecentPoolText m_RecentFile;
  CRecentAddresses m_RecentAddresses;
};

// The current database, null when there is none.
extern CUrlDatabase* g_pUrlDatabase;
