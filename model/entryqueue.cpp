/*
 * Keeps the queue in two growable sides that meet in the middle, so either end takes an item
 * without moving the others, and a signed rank names a slot on one side or the other. Removal
 * clears a bit, and a Fenwick tree over the bit words translates between ranks and positions.
 * Items with the same key form a linked chain, and m_ByLast orders the keys by their last item so
 * that a choice can skip whole servers. A slot is appended before it is linked and unlinked before
 * it is marked dead. Compacting or rebuilding renumbers ranks, so none may be held across a
 * change.
 */
#include "model/entryqueue.h"

#include <algorithm>
#include <cstdint>

namespace {

// Dead slots are dropped once they are more than a quarter of the live ones
// and this many.
constexpr std::size_t kCompactSlack = 1024;
// A side is rebuilt before its ranks could leave the 32-bit range.
constexpr std::size_t kMaxSideSlots = 0x40000000;

// Isolates the lowest set bit through unsigned wraparound: 12 gives 4. Zero gives 0, so a loop
// that steps by it must start from at least 1 or it would not advance.
UINT LowBit(UINT i) { return i & (0u - i); }

}  // namespace

// ---- one side ---------------------------------------------------------------

namespace {

UINT BitCount(std::uint64_t word) { return static_cast<UINT>(__builtin_popcountll(word)); }

}  // namespace

void CEntryQueue::CSide::Append(const CSlot& slot) {
  const UINT index = Size();
  Slots.Append(slot);
  if (index % 64 == 0) {
    Alive.Append(0);
    // Node w of the tree covers words (w - lowbit(w), w]; the new one holds
    // the live count of the earlier words it covers.
    const UINT w = Alive.GetSize();
    // WordPrefix reads only nodes that already exist here. For w = 4 the node starts with the live
    // count of words 1 to 3; for an odd w it starts at 0.
    Tree.Append(static_cast<LONG>(WordPrefix(w - 1) - WordPrefix(w - LowBit(w))));
  }
  Alive[index / 64] |= std::uint64_t{1} << (index % 64);
  // The last word's node is the last node: no other covers it.
  ++Tree[Tree.GetSize() - 1];
  ++Live;
}

// The slot must still be live: a second call would leave the bit alone but lower the counts again.
void CEntryQueue::CSide::SetDead(UINT index) {
  Alive[index / 64] &= ~(std::uint64_t{1} << (index % 64));
  // Visits just the nodes that cover this word: for slot 130, word 2, these are nodes 3, 4, 8 and
  // so on up to the tree's size.
  for (UINT i = index / 64 + 1; i <= Tree.GetSize(); i += LowBit(i)) --Tree[i - 1];
  --Live;
}

// Live and the remaining nodes need no change, since dead slots were already subtracted and no
// earlier node covers a later word. The freed ranks are used again by the next Append.
void CEntryQueue::CSide::DropDeadTail() {
  while (Size() > 0 && !IsAlive(Size() - 1)) {
    Slots.RemoveTail(1);
    if (Size() % 64 == 0) {
      // A word with no slots left, and its node, the last one.
      Alive.RemoveTail(1);
      Tree.RemoveTail(1);
    }
  }
}

// Copying in place works because kept never passes i. Links inside the slots are not touched, so
// Compact has to renumber them first.
void CEntryQueue::CSide::Squeeze() {
  UINT kept = 0;
  for (UINT i = 0; i < Size(); ++i)
    if (IsAlive(i)) Slots[kept++] = Slots[i];
  Slots.Truncate(kept);
  const UINT words = (kept + 63) / 64;
  Alive.SetSize(words);
  Tree.SetSize(words);
  for (UINT w = 0; w < words; ++w) {
    const UINT bits = std::min<UINT>(64, kept - w * 64);
    // With 70 kept slots the words get 64 and 6 bits, the second being 0x3F. A full word is a
    // separate case because shifting a 64-bit value by 64 is undefined.
    Alive[w] = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    Tree[w] = static_cast<LONG>(bits);
  }
  // Each node adds its sum to the node that covers it next.
  for (UINT i = 1; i <= words; ++i)
    if (i + LowBit(i) <= words) Tree[i + LowBit(i) - 1] += Tree[i - 1];
  Live = kept;
}

UINT CEntryQueue::CSide::WordPrefix(UINT words) const {
  LONG sum = 0;
  // Six words are summed from node 6 (words 5 and 6) and node 4 (words 1 to 4).
  for (UINT i = words; i > 0; i -= LowBit(i)) sum += Tree[i - 1];
  return static_cast<UINT>(sum);
}

UINT CEntryQueue::CSide::Prefix(UINT count) const {
  const UINT bits = count % 64;
  UINT live = WordPrefix(count / 64);
  // For a count of 70 this adds the low 6 bits of word 1. When the count is a multiple of 64 there
  // may be no such word, hence the test.
  if (bits) live += BitCount(Alive[count / 64] & ((std::uint64_t{1} << bits) - 1));
  return live;
}

// Needs 1 <= k <= Live; a larger k would run past the last word.
UINT CEntryQueue::CSide::FindKth(UINT k) const {
  // The word that holds it: the tree's descent over the words.
  const UINT n = Tree.GetSize();
  UINT step = 1;
  while (step * 2 <= n) step *= 2;
  UINT word = 0;
  for (; step; step /= 2) {
    // Skips a block only while its live total is below k, so the k-th item stays ahead. With word
    // counts 3, 5, 2 and k = 6, the block of two (8) is kept, the first word (3) is skipped, and
    // the third live bit of word 1 is wanted.
    if (word + step <= n && static_cast<UINT>(Tree[word + step - 1]) < k) {
      word += step;
      k -= static_cast<UINT>(Tree[word - 1]);
    }
  }
  // Then the k-th set bit of that word.
  std::uint64_t bits = Alive[word];
  while (--k) bits &= bits - 1;
  return word * 64 + static_cast<UINT>(__builtin_ctzll(bits));
}

void CEntryQueue::CSide::Clear() {
  Slots.RemoveAll();
  Alive.RemoveAll();
  Tree.RemoveAll();
  Live = 0;
}

std::size_t CEntryQueue::CSide::GetMemoryBytes() const {
  return std::size_t{Slots.GetCapacity()} * sizeof(CSlot) +
         std::size_t{Alive.GetCapacity()} * sizeof(std::uint64_t) +
         std::size_t{Tree.GetCapacity()} * sizeof(LONG);
}

// ---- ranks and positions ------------------------------------------------------

CEntryQueue::CSlot& CEntryQueue::SlotOf(LONG rank) {
  // Rank -1 is front index 0 and rank -3 is index 2. kNone names no slot, so callers test for it
  // first.
  return rank >= 0 ? m_Back.Slots[static_cast<UINT>(rank)] : m_Front.Slots[static_cast<UINT>(-(rank + 1))];
}

const CEntryQueue::CSlot& CEntryQueue::SlotOf(LONG rank) const {
  return rank >= 0 ? m_Back.Slots[static_cast<UINT>(rank)] : m_Front.Slots[static_cast<UINT>(-(rank + 1))];
}

BOOL CEntryQueue::IsAlive(LONG rank) const {
  return rank >= 0 ? m_Back.IsAlive(static_cast<UINT>(rank))
                   : m_Front.IsAlive(static_cast<UINT>(-(rank + 1)));
}

// The position must be below m_Live. With three live front slots, position 0 asks the front for
// its third live slot and position 3 asks the back for its first.
LONG CEntryQueue::RankAt(UINT position) const {
  if (position < m_Front.Live) {
    // Front slots run away from the middle: position 0 is the live slot
    // with the highest front index.
    const UINT index = m_Front.FindKth(m_Front.Live - position);
    return -static_cast<LONG>(index) - 1;
  }
  return static_cast<LONG>(m_Back.FindKth(position - m_Front.Live + 1));
}

UINT CEntryQueue::PositionOf(LONG rank) const {
  if (rank >= 0) return m_Front.Live + m_Back.Prefix(static_cast<UINT>(rank));
  const UINT index = static_cast<UINT>(-(rank + 1));
  // Subtracts the live slots from the middle up to and including this one, leaving those nearer
  // the front. Of three live front slots, rank -3 gives 3 - 3 = 0 and rank -1 gives 3 - 1 = 2.
  return m_Front.Live - m_Front.Prefix(index + 1);
}

// ---- per-server chains ----------------------------------------------------------

void CEntryQueue::Link(LONG rank, BOOL atBack) {
  CSlot& slot = SlotOf(rank);
  auto found = m_Servers.find(slot.Key);
  if (found == m_Servers.end()) {
    slot.Prev = slot.Next = kNone;
    m_Servers.emplace(slot.Key, CServer{rank, rank});
    m_ByLast.emplace(rank, slot.Key);
    return;
  }
  CServer& server = found->second;
  if (atBack) {
    // A new back item is the last of its server too.
    SlotOf(server.Last).Next = rank;
    slot.Prev = server.Last;
    slot.Next = kNone;
    // The old pair is erased while server.Last still holds its rank; otherwise a stale entry would
    // stay in the set.
    m_ByLast.erase({server.Last, slot.Key});
    m_ByLast.emplace(rank, slot.Key);
    server.Last = rank;
  } else {
    // The server's last item stays the same, so m_ByLast needs no update.
    SlotOf(server.First).Prev = rank;
    slot.Next = server.First;
    slot.Prev = kNone;
    server.First = rank;
  }
}

// Must run while the slot is still in place, since its key and links are read here. For a server's
// only item both ends become kNone and the record goes.
void CEntryQueue::Unlink(LONG rank) {
  CSlot& slot = SlotOf(rank);
  auto found = m_Servers.find(slot.Key);
  CServer& server = found->second;
  if (slot.Prev != kNone) SlotOf(slot.Prev).Next = slot.Next;
  if (slot.Next != kNone) SlotOf(slot.Next).Prev = slot.Prev;
  if (server.First == rank) server.First = slot.Next;
  if (server.Last == rank) {
    m_ByLast.erase({rank, slot.Key});
    server.Last = slot.Prev;
    if (server.Last != kNone) m_ByLast.emplace(server.Last, slot.Key);
  }
  if (server.First == kNone) m_Servers.erase(found);
}

// ---- changes ------------------------------------------------------------------

void CEntryQueue::Push(DWORD entry, BOOL atBack) {
  CSide& side = atBack ? m_Back : m_Front;
  if (side.Size() >= kMaxSideSlots) {
    std::vector<DWORD> entries, keys;
    Snapshot(entries, keys);
    Rebuild(entries, keys);
  }
  PushKeyed(entry, KeyOf(entry), atBack);
}

void CEntryQueue::PushKeyed(DWORD entry, DWORD key, BOOL atBack) {
  CSide& side = atBack ? m_Back : m_Front;
  // Taken before Append, when the side's size equals the new index: with two front slots the new
  // rank is -3.
  const LONG rank = atBack ? static_cast<LONG>(m_Back.Size()) : -static_cast<LONG>(m_Front.Size()) - 1;
  side.Append(CSlot{entry, key, kNone, kNone});
  ++m_Live;
  Link(rank, atBack);
}

void CEntryQueue::Snapshot(std::vector<DWORD>& entries, std::vector<DWORD>& keys) const {
  entries.clear();
  keys.clear();
  // The extra place lets InsertAt add its one item without reallocating.
  entries.reserve(m_Live + 1);
  keys.reserve(m_Live + 1);
  ForEachLive([&](const CSlot& slot) {
    entries.push_back(slot.Entry);
    keys.push_back(slot.Key);
  });
}

void CEntryQueue::RemoveRank(LONG rank) {
  Unlink(rank);
  CSide& side = rank >= 0 ? m_Back : m_Front;
  side.SetDead(static_cast<UINT>(rank >= 0 ? rank : -(rank + 1)));
  side.DropDeadTail();
  --m_Live;
  // Comes last because it compares m_Live with the slots left, and it may renumber every rank.
  CompactIfSparse();
}

void CEntryQueue::CompactIfSparse() {
  if (m_Live == 0) {
    RemoveAll();
    return;
  }
  const std::size_t slots = std::size_t{m_Front.Size()} + m_Back.Size();
  // With 8,000 live items, 3,024 dead slots are tolerated and the next one compacts. More than
  // 1,024 removals thus lie between two compactions, which spreads their cost.
  if (slots - m_Live <= m_Live / 4 + kCompactSlack) return;
  Compact();
}

void CEntryQueue::Compact() {
  // A live slot's new index is the number of live ones before it on its
  // side; every link is renumbered before anything moves.
  auto renumber = [this](LONG rank) -> LONG {
    // kNone is negative, so without this test it would be taken for a front rank.
    if (rank == kNone) return kNone;
    if (rank >= 0) return static_cast<LONG>(m_Back.Prefix(static_cast<UINT>(rank)));
    return -static_cast<LONG>(m_Front.Prefix(static_cast<UINT>(-(rank + 1)))) - 1;
  };
  for (CSide* side : {&m_Front, &m_Back}) {
    for (UINT i = 0; i < side->Size(); ++i) {
      if (!side->IsAlive(i)) continue;
      CSlot& slot = side->Slots[i];
      slot.Prev = renumber(slot.Prev);
      slot.Next = renumber(slot.Next);
    }
  }
  // The ranks are part of the set's ordering and cannot be edited in place, so the set is filled
  // anew.
  m_ByLast.clear();
  for (auto& [key, server] : m_Servers) {
    server.First = renumber(server.First);
    server.Last = renumber(server.Last);
    m_ByLast.emplace(server.Last, key);
  }
  // Squeezing rewrites the bits and trees that renumber reads, so both sides wait until every link
  // is done.
  m_Front.Squeeze();
  m_Back.Squeeze();
}

// Everything goes to the back side, so ranks then equal positions. The vectors must run in
// parallel, one key per entry.
void CEntryQueue::Rebuild(const std::vector<DWORD>& entries, const std::vector<DWORD>& keys) {
  RemoveAll();
  const UINT n = static_cast<UINT>(entries.size());
  m_Back.Slots.Reserve(n);
  m_Back.Alive.Reserve((n + 63) / 64);
  m_Back.Tree.Reserve((n + 63) / 64);
  for (std::size_t i = 0; i < entries.size(); ++i) PushKeyed(entries[i], keys[i], TRUE);
}

void CEntryQueue::SetKeyFunction(KeyFunction keyOf) {
  m_KeyOf = std::move(keyOf);
  if (m_Live == 0) return;
  std::vector<DWORD> entries = ToVector();
  std::vector<DWORD> keys;
  keys.reserve(entries.size());
  for (DWORD e : entries) keys.push_back(KeyOf(e));
  Rebuild(entries, keys);
}

int CEntryQueue::Add(DWORD entry) {
  Push(entry, TRUE);
  return static_cast<int>(m_Live) - 1;
}

int CEntryQueue::InsertAt(DWORD entry, UINT position) {
  // Also catches position 0 of an empty queue.
  if (position >= m_Live) return Add(entry);
  if (position == 0) {
    Push(entry, FALSE);
    return 0;
  }
  // No free rank exists between two neighbours, so a middle insertion renumbers everything. Queued
  // items keep their stored keys; only the new one is looked up.
  std::vector<DWORD> entries, keys;
  Snapshot(entries, keys);
  entries.insert(entries.begin() + position, entry);
  keys.insert(keys.begin() + position, KeyOf(entry));
  Rebuild(entries, keys);
  return static_cast<int>(position);
}

DWORD CEntryQueue::At(UINT position) const {
  // Keeps FindKth within its range.
  if (position >= m_Live) return 0;
  return SlotOf(RankAt(position)).Entry;
}

DWORD CEntryQueue::KeyAt(UINT position) const {
  if (position >= m_Live) return kNoKey;
  return SlotOf(RankAt(position)).Key;
}

int CEntryQueue::Find(DWORD entry) const {
  int position = 0;
  int found = -1;
  ForEachLive([&](const CSlot& slot) {
    if (slot.Entry == entry) {
      found = position;
      return false;
    }
    ++position;
    return true;
  });
  return found;
}

void CEntryQueue::RemoveAt(UINT position) {
  if (position >= m_Live) return;
  RemoveRank(RankAt(position));
}

BOOL CEntryQueue::Remove(DWORD entry) {
  int position = Find(entry);
  if (position < 0) return FALSE;
  RemoveAt(static_cast<UINT>(position));
  return TRUE;
}

// The key function stays set, so later items are keyed as before.
void CEntryQueue::RemoveAll() {
  m_Front.Clear();
  m_Back.Clear();
  m_Live = 0;
  m_Servers.clear();
  m_ByLast.clear();
}

void CEntryQueue::TakeFrom(CEntryQueue& other) {
  if (&other == this) return;
  if (m_Live == 0) {
    // Ranks only make sense with their own sides, so the chains and m_ByLast must be swapped along
    // with them. The key function is not exchanged.
    std::swap(m_Front, other.m_Front);
    std::swap(m_Back, other.m_Back);
    std::swap(m_Live, other.m_Live);
    std::swap(m_Servers, other.m_Servers);
    std::swap(m_ByLast, other.m_ByLast);
    other.RemoveAll();
    return;
  }
  std::vector<DWORD> entries, keys;
  other.Snapshot(entries, keys);
  other.RemoveAll();
  for (std::size_t i = 0; i < entries.size(); ++i) PushKeyed(entries[i], keys[i], TRUE);
}

int CEntryQueue::ChooseNext(BOOL dispersed, const std::function<BOOL(DWORD key)>& avoid) const {
  if (m_Live == 0) return -1;
  const int back = static_cast<int>(m_Live) - 1;
  if (!dispersed || m_Live == 1) return back;
  const LONG front = RankAt(0);
  // Servers by their last item, highest first: the first server not avoided
  // owns the item nearest the back that is not avoided.
  for (auto it = m_ByLast.rbegin(); it != m_ByLast.rend(); ++it) {
    if (avoid && avoid(it->second)) continue;
    // For entries 201, 101, 102 with key 1 avoided, key 1 is passed over and key 2's last item is
    // the front, so the result is position 2, the back.
    if (it->first == front) break;  // only position 0 is left
    return static_cast<int>(PositionOf(it->first));
  }
  return back;
}

std::size_t CEntryQueue::GetMemoryBytes() const { return m_Front.GetMemoryBytes() + m_Back.GetMemoryBytes(); }

std::vector<DWORD> CEntryQueue::ToVector() const {
  std::vector<DWORD> out;
  out.reserve(m_Live);
  ForEachLive([&](const CSlot& slot) { out.push_back(slot.Entry); });
  return out;
}
