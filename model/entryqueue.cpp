#include "model/entryqueue.h"

#include <cstdint>

namespace {

// Dead slots are dropped once they outnumber the live ones by this much.
constexpr std::size_t kCompactSlack = 1024;
// A side is rebuilt before its ranks could leave the 32-bit range.
constexpr std::size_t kMaxSideSlots = 0x40000000;

UINT LowBit(UINT i) { return i & (0u - i); }

}  // namespace

// ---- one side ---------------------------------------------------------------

void CEntryQueue::CSide::Append(const CSlot& slot) {
  Slots.push_back(slot);
  Alive.push_back(1);
  // Node i of the tree covers indices (i - lowbit(i), i]; the new node holds
  // its own 1 plus the live count of the earlier indices it covers.
  const UINT i = static_cast<UINT>(Slots.size());
  const UINT covered = Prefix(i - 1) - Prefix(i - LowBit(i));
  Tree.push_back(static_cast<LONG>(covered + 1));
  ++Live;
}

void CEntryQueue::CSide::SetDead(UINT index) {
  Alive[index] = 0;
  for (UINT i = index + 1; i <= Tree.size(); i += LowBit(i)) --Tree[i - 1];
  --Live;
}

UINT CEntryQueue::CSide::Prefix(UINT count) const {
  LONG sum = 0;
  for (UINT i = count; i > 0; i -= LowBit(i)) sum += Tree[i - 1];
  return static_cast<UINT>(sum);
}

UINT CEntryQueue::CSide::FindKth(UINT k) const {
  const UINT n = static_cast<UINT>(Tree.size());
  UINT step = 1;
  while (step * 2 <= n) step *= 2;
  UINT pos = 0;
  for (; step; step /= 2) {
    if (pos + step <= n && static_cast<UINT>(Tree[pos + step - 1]) < k) {
      pos += step;
      k -= static_cast<UINT>(Tree[pos - 1]);
    }
  }
  return pos;  // the 1-based index pos + 1, as a 0-based index
}

void CEntryQueue::CSide::Clear() {
  Slots.clear();
  Alive.clear();
  Tree.clear();
  Live = 0;
}

// ---- ranks and positions ------------------------------------------------------

CEntryQueue::CSlot& CEntryQueue::SlotOf(LONG rank) {
  return rank >= 0 ? m_Back.Slots[static_cast<UINT>(rank)] : m_Front.Slots[static_cast<UINT>(-(rank + 1))];
}

const CEntryQueue::CSlot& CEntryQueue::SlotOf(LONG rank) const {
  return rank >= 0 ? m_Back.Slots[static_cast<UINT>(rank)] : m_Front.Slots[static_cast<UINT>(-(rank + 1))];
}

BOOL CEntryQueue::IsAlive(LONG rank) const {
  return rank >= 0 ? m_Back.Alive[static_cast<UINT>(rank)] : m_Front.Alive[static_cast<UINT>(-(rank + 1))];
}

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
    m_ByLast.erase({server.Last, slot.Key});
    m_ByLast.emplace(rank, slot.Key);
    server.Last = rank;
  } else {
    SlotOf(server.First).Prev = rank;
    slot.Next = server.First;
    slot.Prev = kNone;
    server.First = rank;
  }
}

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
  if (side.Slots.size() >= kMaxSideSlots) {
    std::vector<DWORD> entries, keys;
    Snapshot(entries, keys);
    Rebuild(entries, keys);
  }
  PushKeyed(entry, KeyOf(entry), atBack);
}

void CEntryQueue::PushKeyed(DWORD entry, DWORD key, BOOL atBack) {
  CSide& side = atBack ? m_Back : m_Front;
  const LONG rank =
      atBack ? static_cast<LONG>(m_Back.Slots.size()) : -static_cast<LONG>(m_Front.Slots.size()) - 1;
  side.Append(CSlot{entry, key, kNone, kNone});
  ++m_Live;
  Link(rank, atBack);
}

void CEntryQueue::Snapshot(std::vector<DWORD>& entries, std::vector<DWORD>& keys) const {
  entries.clear();
  keys.clear();
  entries.reserve(m_Live + 1);
  keys.reserve(m_Live + 1);
  ForEachLive([&](const CSlot& slot) {
    entries.push_back(slot.Entry);
    keys.push_back(slot.Key);
  });
}

void CEntryQueue::RemoveRank(LONG rank) {
  Unlink(rank);
  if (rank >= 0)
    m_Back.SetDead(static_cast<UINT>(rank));
  else
    m_Front.SetDead(static_cast<UINT>(-(rank + 1)));
  --m_Live;
  CompactIfSparse();
}

void CEntryQueue::CompactIfSparse() {
  if (m_Live == 0) {
    RemoveAll();
    return;
  }
  const std::size_t slots = m_Front.Slots.size() + m_Back.Slots.size();
  if (slots - m_Live <= m_Live + kCompactSlack) return;
  std::vector<DWORD> entries, keys;
  Snapshot(entries, keys);
  Rebuild(entries, keys);
}

void CEntryQueue::Rebuild(const std::vector<DWORD>& entries, const std::vector<DWORD>& keys) {
  RemoveAll();
  m_Back.Slots.reserve(entries.size());
  m_Back.Alive.reserve(entries.size());
  m_Back.Tree.reserve(entries.size());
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
  if (position >= m_Live) return Add(entry);
  if (position == 0) {
    Push(entry, FALSE);
    return 0;
  }
  std::vector<DWORD> entries, keys;
  Snapshot(entries, keys);
  entries.insert(entries.begin() + position, entry);
  keys.insert(keys.begin() + position, KeyOf(entry));
  Rebuild(entries, keys);
  return static_cast<int>(position);
}

DWORD CEntryQueue::At(UINT position) const {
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
    if (it->first == front) break;  // only position 0 is left
    return static_cast<int>(PositionOf(it->first));
  }
  return back;
}

std::vector<DWORD> CEntryQueue::ToVector() const {
  std::vector<DWORD> out;
  out.reserve(m_Live);
  ForEachLive([&](const CSlot& slot) { out.push_back(slot.Entry); });
  return out;
}
