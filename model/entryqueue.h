// A queue of entry numbers waiting to be retrieved: the main queue and the
// update queue of the project document.
//
// Position 0 is the front, GetSize() - 1 the back; the dispatcher takes
// from the back. Each item carries the key of its server (what the key
// function gives for the entry when it is queued), so that the dispatcher
// can pass over the items of busy servers without walking them:
//
// - Add (the back) and InsertAt 0 (the front) take O(log n) and copy
//   nothing else; InsertAt anywhere else rebuilds the queue.
// - At, RemoveAt and the position of a chosen item take O(log n).
// - ChooseNext gives the dispatcher's item in O(k log n), k being the number
//   of servers it has to pass over, however long the queue is.
// - Find is a linear search (the callers are commands, not the dispatcher).
//
// Memory: about 17 bytes per item, and slots of removed items until they
// are dropped: at the end of a side at once, elsewhere once they are more
// than a quarter of the items (and 1,024); plus one record per server with
// items. User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/vector.h"
#include "platform/types.h"

class CEntryQueue {
 public:
  // Gives the server key of an entry. Both queues of a document use the
  // same function, since TakeFrom keeps the keys the items came with.
  using KeyFunction = std::function<DWORD(DWORD entry)>;
  // The key of every entry while no function is set.
  static constexpr DWORD kNoKey = 0;

  CEntryQueue() = default;
  CEntryQueue(const CEntryQueue&) = delete;
  CEntryQueue& operator=(const CEntryQueue&) = delete;

  // Keys of the items already queued are computed again.
  void SetKeyFunction(KeyFunction keyOf);

  UINT GetSize() const { return m_Live; }
  BOOL IsEmpty() const { return m_Live == 0; }
  int GetUpperBound() const { return static_cast<int>(m_Live) - 1; }

  // At the back: the next one taken. Gives the position (GetSize() - 1).
  int Add(DWORD entry);
  int Append(DWORD entry) { return Add(entry); }
  // Before the item at the position (at the back for GetSize() or more).
  int InsertAt(DWORD entry, UINT position);

  // The entry number at a position; 0 outside the queue.
  DWORD At(UINT position) const;
  DWORD operator[](UINT position) const { return At(position); }
  // The server key of the item at a position; kNoKey outside the queue.
  DWORD KeyAt(UINT position) const;

  // The position of the first item holding the entry number, -1 if none.
  int Find(DWORD entry) const;
  BOOL Contains(DWORD entry) const { return Find(entry) >= 0; }
  // Nothing outside the queue.
  void RemoveAt(UINT position);
  // The first item holding the entry number; FALSE when there is none.
  BOOL Remove(DWORD entry);
  void RemoveAll();
  // Takes the other queue's items (in their order, after this one's) and
  // leaves it empty; into an empty queue nothing is copied.
  void TakeFrom(CEntryQueue& other);

  // The position the dispatcher takes, -1 for an empty queue. Without
  // dispersal: the back. With it: the item nearest the back, position 0
  // excluded, whose server `avoid` does not name; when every item from
  // position 1 on belongs to avoided servers, the back after all.
  // `avoid` is asked about each server key at most once per call, from the
  // server of the back towards the front.
  int ChooseNext(BOOL dispersed, const std::function<BOOL(DWORD key)>& avoid) const;

  // The entry numbers front to back (tests, saving).
  std::vector<DWORD> ToVector() const;

  // Heap bytes held by the slots of both sides.
  std::size_t GetMemoryBytes() const;

 private:
  struct CSlot {
    DWORD Entry;
    DWORD Key;
    LONG Prev;  // rank of the item before this one with the same key, or kNone
    LONG Next;  // rank of the next one with the same key, or kNone
  };
  struct CServer {
    LONG First;
    LONG Last;
  };
  // One side of the queue: slots by rank, a bit for each telling whether
  // it is live, and a Fenwick tree of the live counts of the 64-bit words.
  // Ranks >= 0 live in m_Back at their rank, ranks < 0 in m_Front at
  // -rank - 1, so the order of ranks is the order of the queue.
  struct CSide {
    CVector<CSlot> Slots;
    CVector<std::uint64_t> Alive;  // bit i % 64 of word i / 64: slot i is live
    CVector<LONG> Tree;            // 1-based, over the words
    UINT Live = 0;
    UINT Size() const { return Slots.GetSize(); }
    bool IsAlive(UINT index) const { return (Alive[index / 64] >> (index % 64)) & 1; }
    void Append(const CSlot& slot);
    void SetDead(UINT index);
    // Drops the dead slots at the end; the ranks of the others stay.
    void DropDeadTail();
    // Keeps only the live slots, in their order: slot i moves to Prefix(i).
    void Squeeze();
    UINT Prefix(UINT count) const;  // live among indices 0 .. count - 1
    UINT FindKth(UINT k) const;     // index of the k-th live one (k from 1)
    void Clear();
    std::size_t GetMemoryBytes() const;

   private:
    UINT WordPrefix(UINT words) const;  // live among the first words
  };
  static constexpr LONG kNone = INT32_MIN;

  CSlot& SlotOf(LONG rank);
  const CSlot& SlotOf(LONG rank) const;
  BOOL IsAlive(LONG rank) const;
  LONG RankAt(UINT position) const;
  UINT PositionOf(LONG rank) const;
  void Link(LONG rank, BOOL atBack);
  void Unlink(LONG rank);
  void Push(DWORD entry, BOOL atBack);
  void PushKeyed(DWORD entry, DWORD key, BOOL atBack);
  void Snapshot(std::vector<DWORD>& entries, std::vector<DWORD>& keys) const;
  // Calls visit(slot) for the live slots front to back; a visit that
  // returns false ends the walk.
  template <class Visit>
  void ForEachLive(Visit&& visit) const {
    // Front slots in queue order are the highest front indices first.
    for (UINT i = m_Front.Size(); i-- > 0;)
      if (m_Front.IsAlive(i) && !Continue(visit, m_Front.Slots[i])) return;
    for (UINT i = 0; i < m_Back.Size(); ++i)
      if (m_Back.IsAlive(i) && !Continue(visit, m_Back.Slots[i])) return;
  }
  template <class Visit>
  static bool Continue(Visit& visit, const CSlot& slot) {
    if constexpr (std::is_void_v<decltype(visit(slot))>) {
      visit(slot);
      return true;
    } else {
      return visit(slot);
    }
  }
  void RemoveRank(LONG rank);
  // Drops every dead slot; the live ones keep their order and sides.
  void Compact();
  void Rebuild(const std::vector<DWORD>& entries, const std::vector<DWORD>& keys);
  void CompactIfSparse();
  DWORD KeyOf(DWORD entry) const { return m_KeyOf ? m_KeyOf(entry) : kNoKey; }

  CSide m_Front;
  CSide m_Back;
  UINT m_Live = 0;
  std::unordered_map<DWORD, CServer> m_Servers;
  // (rank of the server's last item, key), so the highest comes last.
  std::set<std::pair<LONG, DWORD>> m_ByLast;
  KeyFunction m_KeyOf;
};
