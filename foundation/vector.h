// The program's growable arrays: CVector (a list, queue, sorted set or record
// table) and CIndexedVector (elements in order of addition plus a sorted
// index of pointers to them). Errors are results (FALSE, -1); the only
// exception raised here is std::bad_alloc from a failed allocation.
//
// Plain elements (trivially copyable types) are copied and stored as raw
// bytes; class elements are kept constructed over the whole capacity and
// copied by assignment.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/archive.h"
#include "platform/types.h"

// Two 32-bit values ordered by the first, then the second.
struct CIdPair {
  DWORD first = 0;
  DWORD second = 0;
  CIdPair() = default;
  CIdPair(DWORD f, DWORD s) : first(f), second(s) {}
};
static_assert(sizeof(CIdPair) == 8 && std::is_trivially_copyable_v<CIdPair>);

// Three-way comparison used by the finds: negative, 0 or positive. Element
// types of other layers add their own overload next to the type (found by
// argument-dependent lookup).
inline int CompareElements(const char& a, const char& b) {
  return static_cast<int>(static_cast<unsigned char>(a)) - static_cast<int>(static_cast<unsigned char>(b));
}
inline int CompareElements(const BYTE& a, const BYTE& b) { return static_cast<int>(a) - static_cast<int>(b); }
inline int CompareElements(const WORD& a, const WORD& b) { return static_cast<int>(a) - static_cast<int>(b); }
inline int CompareElements(const DWORD& a, const DWORD& b) { return a < b ? -1 : a > b ? 1 : 0; }
inline int CompareElements(const int& a, const int& b) { return a < b ? -1 : a > b ? 1 : 0; }
inline int CompareElements(const CIdPair& a, const CIdPair& b) {
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.second != b.second) return a.second < b.second ? -1 : 1;
  return 0;
}
// Pointers (fetch jobs and the like): the same object or not.
template <class P>
int CompareElements(P* const& a, P* const& b) {
  if (a == b) return 0;
  return std::less<const P*>()(a, b) ? -1 : 1;
}

// Plain (raw-byte) or class element kind; specialise to override.
template <class T>
struct CVectorTraits {
  static constexpr bool plain = std::is_trivially_copyable_v<T>;
};

namespace vector_detail {

// Class elements are stored and loaded by their own Store/Load, else Serialize.
template <class T>
BOOL SerializeElement(CArchive& ar, T& e) {
  if (ar.IsLoading()) {
    if constexpr (requires { e.Load(ar); }) {
      return e.Load(ar) ? TRUE : FALSE;
    } else if constexpr (std::is_void_v<decltype(e.Serialize(ar))>) {
      e.Serialize(ar);
      return TRUE;
    } else {
      return e.Serialize(ar) ? TRUE : FALSE;
    }
  }
  if constexpr (requires { e.Store(ar); }) {
    return e.Store(ar) ? TRUE : FALSE;
  } else {
    e.Serialize(ar);
    return TRUE;
  }
}

// Binary search over positions [0, n): cmpAt(i) compares element i with the
// key. The place of an equal element (found) or where the key would go. The
// range is half-open, so unsigned positions never step below 0.
template <class CmpAt>
UINT BinaryPlace(UINT n, CmpAt&& cmpAt, bool& found) {
  UINT lo = 0, hi = n;
  found = false;
  while (lo < hi) {
    UINT mid = lo + (hi - lo) / 2;
    int c = cmpAt(mid);
    if (c == 0) {
      found = true;
      return mid;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace vector_detail

template <class T>
class CVector {
 public:
  static constexpr bool kPlain = CVectorTraits<T>::plain;
  // Plain elements of ordinary alignment live in malloc's storage, which
  // realloc grows in place where it can: a large block is remapped rather
  // than copied, so a table of millions of records never holds its old and
  // its new storage at once.
  static constexpr bool kResizable = kPlain && alignof(T) <= alignof(std::max_align_t);
  // Largest element count: positions are given as int, and byte sizes must fit.
  static constexpr uint64_t kMaxCount =
      std::min<uint64_t>(0x7FFFFFFFu, static_cast<uint64_t>(PTRDIFF_MAX) / sizeof(T));

  T* pBegin = nullptr;
  T* pEnd = nullptr;
  T* pLimit = nullptr;
  // Elements added when the array must grow; 0 chooses min(1024, max(4,
  // size / 8)). Arrays of 65536 elements or more grow by at least an eighth
  // (see Step).
  WORD growBy = 0;

  explicit CVector(UINT capacity = 0, WORD growBy_ = 0, UINT size = 0) : growBy(growBy_) {
    if (capacity) SetCapacity(capacity);
    if (size) SetSize(size);
  }
  CVector(const CVector& other) : growBy(other.growBy) { CopyFrom(other); }
  CVector(CVector&& other) noexcept { Steal(other); }
  CVector& operator=(const CVector& other) {
    if (this != &other) {
      CopyFrom(other);
      growBy = other.growBy;
    }
    return *this;
  }
  CVector& operator=(CVector&& other) noexcept {
    TakeFrom(other);
    return *this;
  }
  ~CVector() { Release(); }

  void Free() {
    Release();
    pBegin = pEnd = pLimit = nullptr;
  }
  // This array's storage is freed and replaced by the other's; the other is
  // left without storage.
  void TakeFrom(CVector& other) noexcept {
    if (this == &other) return;
    Release();
    pBegin = pEnd = pLimit = nullptr;
    Steal(other);
  }

  UINT GetSize() const { return static_cast<UINT>(pEnd - pBegin); }
  UINT GetCapacity() const { return static_cast<UINT>(pLimit - pBegin); }
  BOOL IsEmpty() const { return pEnd == pBegin; }
  int GetUpperBound() const { return static_cast<int>(GetSize()) - 1; }

  T* ElementAt(UINT i) { return pBegin + i; }
  const T* ElementAt(UINT i) const { return pBegin + i; }
  T* GetAt(UINT i) { return pBegin + i; }
  const T* GetAt(UINT i) const { return pBegin + i; }
  T* ElementAt16(WORD i) { return pBegin + i; }
  const T* ElementAt16(WORD i) const { return pBegin + i; }
  T* GetLast() { return pEnd - 1; }
  const T* GetLast() const { return pEnd - 1; }
  T& operator[](UINT i) { return pBegin[i]; }
  const T& operator[](UINT i) const { return pBegin[i]; }
  T* begin() { return pBegin; }
  T* end() { return pEnd; }
  const T* begin() const { return pBegin; }
  const T* end() const { return pEnd; }

  // Capacity at least n; FALSE when n is beyond what an array can hold.
  BOOL Reserve(UINT n) { return ReserveTarget(n); }
  // Room for n more elements than the size.
  BOOL Grow(UINT n) { return ReserveTarget(static_cast<uint64_t>(GetSize()) + n); }
  // Storage of exactly n elements; the first min(n, size) are kept. A grow-by
  // of 0xFFFF keeps the current one.
  BOOL SetCapacity(UINT n, WORD growBy_ = 0xFFFF) {
    if constexpr (kResizable) {
      if (growBy_ != 0xFFFF) growBy = growBy_;
      if (n > kMaxCount) return FALSE;
      return Resize(n);
    } else {
      return SetCapacityWith(n, growBy_, [](T*, T*) {});
    }
  }
  BOOL SetSize(UINT n) {
    if (!Reserve(n)) return FALSE;
    pEnd = pBegin + n;
    return TRUE;
  }
  void Truncate(UINT n) {
    if (n < GetSize()) pEnd = pBegin + n;
  }
  void SetEnd(T* p) { pEnd = p; }
  void RemoveAll() { pEnd = pBegin; }

  // Inserts v before pos; the result is its index, -1 when the array cannot grow.
  int Insert(const T& v, T* pos) { return InsertAt(v, static_cast<UINT>(pos - pBegin)); }
  int InsertAt(const T& v, UINT i) {
    if (Owns(&v)) {
      // v lies in this array: the move below or new storage would change it.
      T copy(v);
      return InsertOwned(copy, i);
    }
    return InsertOwned(v, i);
  }
  int Append(const T& v) { return Add(v); }
  int Add(const T& v) {
    // Room at the end: v cannot lie where it goes, and nothing moves (most
    // adds, and each a few instructions once inlined).
    if (pEnd != pLimit) {
      if constexpr (kPlain)
        std::memcpy(static_cast<void*>(pEnd), &v, sizeof(T));
      else
        *pEnd = v;
      return static_cast<int>(pEnd++ - pBegin);
    }
    return InsertAt(v, GetSize());
  }

  void RemoveAt(UINT i, UINT n = 1) {
    UINT size = GetSize();
    if (i >= size) return;
    n = std::min(n, size - i);
    if constexpr (kPlain) {
      std::memmove(static_cast<void*>(pBegin + i), pBegin + i + n,
                   static_cast<size_t>(size - i - n) * sizeof(T));
    } else {
      for (UINT k = i; k + n < size; ++k) pBegin[k] = pBegin[k + n];
    }
    pEnd -= n;
  }
  void RemoveTail(UINT n) { pEnd -= n; }
  T Pop() {
    if (pEnd == pBegin) return T{};
    T v = pEnd[-1];
    --pEnd;
    return v;
  }
  void ReplaceAll(const T& oldValue, const T& newValue) {
    T o(oldValue), n(newValue);
    for (T* p = pBegin; p != pEnd; ++p)
      if (CompareElements(*p, o) == 0) *p = n;
  }

  // Linear search; with the add flag a missing v is appended.
  int Find(const T& v, BOOL add = FALSE) {
    for (T* p = pBegin; p != pEnd; ++p)
      if (CompareElements(*p, v) == 0) return static_cast<int>(p - pBegin);
    return add ? Append(v) : -1;
  }
  int Find(const T& v) const {
    for (const T* p = pBegin; p != pEnd; ++p)
      if (CompareElements(*p, v) == 0) return static_cast<int>(p - pBegin);
    return -1;
  }
  BOOL Contains(const T& v) const { return Find(v) != -1; }
  // The element equal to the key, appended first when missing.
  T* Lookup(const T& key) {
    int i = Find(key, TRUE);
    return i < 0 ? nullptr : pBegin + i;
  }
  BOOL AddOrReplace(const T& v) {
    int i = Find(v);
    if (i >= 0) {
      pBegin[i] = v;
      return TRUE;
    }
    return Append(v) >= 0;
  }

  // Binary search of a sorted array; with the insert flag a missing v is
  // inserted at its place.
  int FindSorted(const T& v, BOOL insert = FALSE) {
    bool found = false;
    UINT place = SortedPlace(v, found);
    if (found) return static_cast<int>(place);
    return insert ? InsertAt(v, place) : -1;
  }
  int FindSorted(const T& v) const {
    bool found = false;
    UINT place = SortedPlace(v, found);
    return found ? static_cast<int>(place) : -1;
  }
  int FindOrAdd(const T& v) { return FindSorted(v, TRUE); }
  // Removes the element equal to v (binary search when sorted); FALSE when absent.
  BOOL Remove(const T& v, BOOL sorted = FALSE) {
    int i = sorted ? FindSorted(v) : Find(v);
    if (i < 0) return FALSE;
    RemoveAt(static_cast<UINT>(i));
    return TRUE;
  }
  // The element equal to v, else the first greater one, else the end.
  T* LowerBound(const T& v) {
    bool found = false;
    return pBegin + SortedPlace(v, found);
  }
  const T* LowerBound(const T& v) const {
    bool found = false;
    return pBegin + SortedPlace(v, found);
  }
  int LowerBoundIndex(const T& v) const {
    bool found = false;
    return static_cast<int>(SortedPlace(v, found));
  }

  // Stores or loads by the archive's direction: a 32-bit count, then the
  // elements (raw bytes, or each element's own form). The result is the
  // number of bytes transferred; 0 when a load failed before the elements.
  // Archive exceptions pass to the caller.
  uint64_t Serialize(CArchive& ar) {
    BOOL ok = TRUE;
    return SerializeChecked(ar, ok);
  }
  // Serialize reporting success. For plain elements archive and memory
  // exceptions become FALSE; for class elements they pass to the caller.
  BOOL Store(CArchive& ar) { return Transfer(ar); }
  BOOL Load(CArchive& ar) { return Transfer(ar); }

 protected:
  // SetCapacity with a hook called with (old storage, new storage) after the
  // elements were copied and before the old storage is freed.
  template <class Hook>
  BOOL SetCapacityWith(UINT n, WORD growBy_, Hook&& hook) {
    if (growBy_ != 0xFFFF) growBy = growBy_;
    if (n > kMaxCount) return FALSE;
    UINT keep = std::min(n, GetSize());
    T* fresh = Allocate(n, keep);
    if constexpr (kPlain) {
      if (keep) std::memcpy(static_cast<void*>(fresh), pBegin, static_cast<size_t>(keep) * sizeof(T));
    } else {
      try {
        for (UINT k = 0; k < keep; ++k) fresh[k] = std::move_if_noexcept(pBegin[k]);
      } catch (...) {
        Deallocate(fresh, n);
        throw;
      }
    }
    hook(pBegin, fresh);
    Deallocate(pBegin, GetCapacity());
    pBegin = fresh;
    pEnd = fresh + keep;
    pLimit = fresh + n;
    return TRUE;
  }

  // The capacity Reserve would choose for a target of n elements (0: none fits).
  uint64_t ReserveCapacity(uint64_t n) const {
    uint64_t cap = GetCapacity();
    if (cap >= n) return cap;
    if (n > kMaxCount) return 0;
    uint64_t target = n;
    if (growBy) {
      uint64_t g = Step();
      target = cap + ((n - cap) / g + 1) * g;
      if (target > kMaxCount) target = n;
    }
    return target;
  }
  // The capacity after growth for one insertion into a full array (0: none).
  uint64_t GrowthCapacity() const {
    uint64_t size = GetSize();
    uint64_t g = growBy              ? Step()
                 : size < kLongArray ? std::min<uint64_t>(1024, std::max<uint64_t>(4, size / 8))
                                     : size / 8;
    uint64_t target = GetCapacity() + g;
    if (target > kMaxCount) target = size + 1;
    return target > kMaxCount ? 0 : target;
  }
  // The grow-by; from 65536 elements on it is widened to whole grow-by steps
  // of an eighth of the capacity, so long arrays and long strings grow in a
  // linear total of copying.
  uint64_t Step() const {
    uint64_t g = growBy;
    uint64_t cap = GetCapacity();
    if (cap < kLongArray) return g;
    uint64_t eighth = cap / 8;
    return eighth > g ? (eighth + g - 1) / g * g : g;
  }
  static constexpr uint64_t kLongArray = 65536;

  UINT SortedPlace(const T& v, bool& found) const {
    return vector_detail::BinaryPlace(
        GetSize(), [&](UINT i) { return CompareElements(pBegin[i], v); }, found);
  }

  bool Owns(const T* p) const {
    std::less<const T*> less;
    return pBegin && !less(p, pBegin) && less(p, pLimit);
  }

  // Inserts v (not inside this array) before position i of a non-full array.
  void InsertNoGrow(const T& v, UINT i) {
    UINT size = GetSize();
    if constexpr (kPlain) {
      if (i < size)
        std::memmove(static_cast<void*>(pBegin + i + 1), pBegin + i,
                     static_cast<size_t>(size - i) * sizeof(T));
      std::memcpy(static_cast<void*>(pBegin + i), &v, sizeof(T));
    } else {
      for (UINT k = size; k > i; --k) pBegin[k] = std::move_if_noexcept(pBegin[k - 1]);
      pBegin[i] = v;
    }
    ++pEnd;
  }

  // New storage of n elements; plain elements from `fill` on are cleared (the
  // caller copies the ones before it).
  static T* Allocate(uint64_t n, uint64_t fill = 0) {
    if (n == 0) return nullptr;
    size_t bytes = static_cast<size_t>(n) * sizeof(T);
    T* p;
    if constexpr (kResizable) {
      p = static_cast<T*>(std::malloc(bytes));
      if (!p) throw std::bad_alloc();
    } else {
      p = static_cast<T*>(::operator new(bytes, std::align_val_t(alignof(T))));
    }
    if constexpr (kPlain) {
      if constexpr (std::is_trivially_default_constructible_v<T>) {
        size_t skip = static_cast<size_t>(std::min(fill, n)) * sizeof(T);
        std::memset(reinterpret_cast<char*>(p) + skip, 0, bytes - skip);
      } else {
        for (uint64_t k = 0; k < n; ++k) new (p + k) T();
      }
    } else {
      uint64_t k = 0;
      try {
        for (; k < n; ++k) new (p + k) T();
      } catch (...) {
        while (k) p[--k].~T();
        ::operator delete(p, std::align_val_t(alignof(T)));
        throw;
      }
    }
    return p;
  }
  static void Deallocate(T* p, uint64_t n) noexcept {
    if (!p) return;
    if constexpr (kResizable) {
      std::free(p);
      return;
    } else {
      if constexpr (!kPlain) {
        for (uint64_t k = 0; k < n; ++k) p[k].~T();
      }
      ::operator delete(p, std::align_val_t(alignof(T)));
    }
  }

  // Frees the storage (the pointers are left as they are). Out of line for
  // resizable storage: g++ 12 inlining it into the unwinding of a partly
  // built aggregate takes the pointer for one never set.
  void Release() noexcept {
    if constexpr (kResizable)
      FreeStorage();
    else
      Deallocate(pBegin, GetCapacity());
  }
  [[gnu::noinline]] void FreeStorage() noexcept { std::free(pBegin); }

  // SetCapacity of resizable storage: the kept elements stay where realloc
  // leaves them, the rest is cleared as Allocate clears it.
  BOOL Resize(UINT n) {
    if (n == 0) {
      Free();
      return TRUE;
    }
    UINT keep = std::min(n, GetSize());
    void* p = std::realloc(static_cast<void*>(pBegin), static_cast<size_t>(n) * sizeof(T));
    if (!p) throw std::bad_alloc();
    T* fresh = static_cast<T*>(p);
    if constexpr (std::is_trivially_default_constructible_v<T>) {
      std::memset(static_cast<void*>(fresh + keep), 0, static_cast<size_t>(n - keep) * sizeof(T));
    } else {
      for (UINT k = keep; k < n; ++k) new (fresh + k) T();
    }
    pBegin = fresh;
    pEnd = fresh + keep;
    pLimit = fresh + n;
    return TRUE;
  }

 private:
  BOOL ReserveTarget(uint64_t n) {
    uint64_t cap = ReserveCapacity(n);
    if (cap == 0) return n == 0;
    if (cap == GetCapacity()) return TRUE;
    return SetCapacity(static_cast<UINT>(cap));
  }

  int InsertOwned(const T& v, UINT i) {
    if (pEnd == pLimit) {
      uint64_t cap = GrowthCapacity();
      if (cap == 0 || !SetCapacity(static_cast<UINT>(cap))) return -1;
    }
    InsertNoGrow(v, i);
    return static_cast<int>(i);
  }

  void CopyFrom(const CVector& other) {
    UINT n = other.GetSize();
    if (GetCapacity() < n) {
      T* fresh = Allocate(n);
      UINT oldCap = GetCapacity();
      T* old = pBegin;
      pBegin = fresh;
      pEnd = fresh;
      pLimit = fresh + n;
      Deallocate(old, oldCap);
    }
    if constexpr (kPlain) {
      if (n) std::memcpy(static_cast<void*>(pBegin), other.pBegin, static_cast<size_t>(n) * sizeof(T));
    } else {
      for (UINT k = 0; k < n; ++k) pBegin[k] = other.pBegin[k];
    }
    pEnd = pBegin + n;
  }

  void Steal(CVector& other) noexcept {
    pBegin = other.pBegin;
    pEnd = other.pEnd;
    pLimit = other.pLimit;
    growBy = other.growBy;
    other.pBegin = other.pEnd = other.pLimit = nullptr;
  }

  uint64_t SerializeChecked(CArchive& ar, BOOL& ok) {
    uint64_t start = ar.GetBytesDone();
    ok = TRUE;
    if (ar.IsStoring()) {
      ar << static_cast<DWORD>(GetSize());
      if constexpr (kPlain) {
        ar.Write(pBegin, static_cast<size_t>(GetSize()) * sizeof(T));
      } else {
        for (T* p = pBegin; p != pEnd; ++p)
          if (!vector_detail::SerializeElement(ar, *p)) ok = FALSE;
      }
      return ar.GetBytesDone() - start;
    }
    DWORD count = 0;
    ar >> count;
    RemoveAll();
    // Every element takes at least one byte (raw elements their full size):
    // a count the data cannot hold is corrupt and sizes nothing.
    uint64_t need = static_cast<uint64_t>(count) * (kPlain ? sizeof(T) : 1);
    if (need > ar.GetRemaining() || !SetSize(count)) {
      ok = FALSE;
      return 0;
    }
    if constexpr (kPlain) {
      size_t bytes = static_cast<size_t>(count) * sizeof(T);
      if (ar.Read(pBegin, bytes) != bytes) {
        RemoveAll();
        ok = FALSE;
      }
    } else {
      for (T* p = pBegin; p != pEnd; ++p) {
        if (!vector_detail::SerializeElement(ar, *p)) {
          ok = FALSE;
          break;
        }
      }
    }
    return ar.GetBytesDone() - start;
  }

  BOOL Transfer(CArchive& ar) {
    BOOL ok = TRUE;
    if constexpr (kPlain) {
      try {
        SerializeChecked(ar, ok);
      } catch (const CException&) {
        if (ar.IsLoading()) RemoveAll();
        return FALSE;
      } catch (const std::bad_alloc&) {
        if (ar.IsLoading()) RemoveAll();
        return FALSE;
      }
    } else {
      SerializeChecked(ar, ok);
    }
    return ok;
  }
};

// CVector plus a sorted index of pointers to its elements. Element numbers are
// positions among the elements (order of addition) and never change; the
// index gives the sorted order. Operations that would move elements or leave
// the index stale are not offered.
template <class T>
class CIndexedVector : public CVector<T> {
  using Base = CVector<T>;

 public:
  T** indexFirst = nullptr;
  T** indexEnd = nullptr;

  explicit CIndexedVector(UINT capacity = 0, WORD growBy_ = 0, UINT size = 0)
      : Base(capacity, growBy_, size) {
    RebuildIndex();
  }
  CIndexedVector(const CIndexedVector& other) : Base(other) { RebuildIndex(); }
  CIndexedVector& operator=(const CIndexedVector& other) {
    if (this != &other) {
      Base::operator=(other);
      RebuildIndex();
    }
    return *this;
  }
  virtual ~CIndexedVector() { delete[] indexFirst; }

  BOOL IsEmpty() const { return Base::IsEmpty(); }
  UINT GetIndexSize() const { return static_cast<UINT>(indexEnd - indexFirst); }
  // The element at sorted position k.
  T* IndexAt(UINT k) const { return indexFirst[k]; }
  int ElementNumber(const T* p) const { return static_cast<int>(p - this->pBegin); }

  // New index over the whole capacity, sorted by the comparison.
  void RebuildIndex() {
    UINT cap = this->GetCapacity();
    T** fresh = cap ? new T*[cap] : nullptr;
    UINT n = this->GetSize();
    for (UINT j = 0; j < n; ++j) fresh[j] = this->pBegin + j;
    std::sort(fresh, fresh + n, [this](T* a, T* b) { return CompareIndexed(*a, *b) < 0; });
    delete[] indexFirst;
    indexFirst = fresh;
    indexEnd = fresh + n;
  }

  BOOL SetCapacity(UINT n, WORD growBy_ = 0xFFFF) {
    if (n < this->GetSize()) {
      if (!Base::SetCapacity(n, growBy_)) return FALSE;
      RebuildIndex();
      return TRUE;
    }
    T** fresh = n ? new T*[n] : nullptr;
    UINT entries = GetIndexSize();
    BOOL ok = FALSE;
    try {
      ok = this->SetCapacityWith(n, growBy_, [&](T* oldBegin, T* newBegin) {
        for (UINT j = 0; j < entries; ++j) fresh[j] = newBegin + (indexFirst[j] - oldBegin);
      });
    } catch (...) {
      delete[] fresh;
      throw;
    }
    if (!ok) {
      delete[] fresh;
      return FALSE;
    }
    delete[] indexFirst;
    indexFirst = fresh;
    indexEnd = fresh + entries;
    return TRUE;
  }
  BOOL SetSize(UINT n) {
    if (!Base::SetSize(n)) return FALSE;
    RebuildIndex();
    return TRUE;
  }
  void Truncate(UINT n) {
    Base::Truncate(n);
    RebuildIndex();
  }
  void RemoveAll() {
    Base::RemoveAll();
    indexEnd = indexFirst;
  }
  void Free() {
    Base::Free();
    delete[] indexFirst;
    indexFirst = indexEnd = nullptr;
  }

  // Number of the element equal to v, or -1; with the insert flag a missing v
  // is appended and its number given.
  int Find(const T& v, BOOL insert = FALSE) {
    bool found = false;
    UINT place = IndexPlace([&](const T& e) { return CompareIndexed(e, v); }, found);
    if (found) return ElementNumber(indexFirst[place]);
    return insert ? AppendAt(v, place) : -1;
  }
  int FindOrAdd(const T& v) { return Find(v, TRUE); }
  // Appends v, keeping the index sorted (equal elements allowed).
  int Append(const T& v) {
    bool found = false;
    UINT place = IndexPlace([&](const T& e) { return CompareIndexed(e, v); }, found);
    return AppendAt(v, place);
  }

  // Searches with a key comparison cmp(element) -> <0, 0, >0 (element less
  // than, equal to, greater than the key): the sorted position of an equal
  // element (found) or of the place where the key would go.
  template <class KeyCmp>
  UINT IndexPlace(KeyCmp&& cmp, bool& found) const {
    return vector_detail::BinaryPlace(
        GetIndexSize(), [&](UINT i) { return cmp(static_cast<const T&>(*indexFirst[i])); }, found);
  }
  // Number of the element matching the key, or -1.
  template <class KeyCmp>
  int FindKey(KeyCmp&& cmp) const {
    bool found = false;
    UINT place = IndexPlace(cmp, found);
    return found ? ElementNumber(indexFirst[place]) : -1;
  }
  // Appends v and puts it at sorted position `place` of the index; its number,
  // or -1 when the array cannot grow.
  int AppendAt(const T& v, UINT place) {
    if (this->Owns(&v)) {
      T copy(v);
      return AppendOwned(copy, place);
    }
    return AppendOwned(v, place);
  }

  uint64_t Serialize(CArchive& ar) {
    uint64_t r = Base::Serialize(ar);
    if (ar.IsLoading()) RebuildIndex();
    return r;
  }
  BOOL Store(CArchive& ar) { return Base::Store(ar); }
  BOOL Load(CArchive& ar) {
    BOOL ok = Base::Load(ar);
    RebuildIndex();
    return ok;
  }

  // Operations that would break element numbers or the index.
  int Insert(const T&, T*) = delete;
  int InsertAt(const T&, UINT) = delete;
  int Add(const T&) = delete;
  void RemoveAt(UINT, UINT = 1) = delete;
  void RemoveTail(UINT) = delete;
  T Pop() = delete;
  BOOL Remove(const T&, BOOL = FALSE) = delete;
  BOOL Reserve(UINT) = delete;
  BOOL Grow(UINT) = delete;
  void SetEnd(T*) = delete;
  void TakeFrom(Base&) = delete;
  T* Lookup(const T&) = delete;
  BOOL AddOrReplace(const T&) = delete;
  int FindSorted(const T&, BOOL = FALSE) = delete;

 protected:
  // The order of the index; owners whose keys live elsewhere override it.
  virtual int CompareIndexed(const T& a, const T& b) const { return CompareElements(a, b); }

 private:
  int AppendOwned(const T& v, UINT place) {
    if (this->pEnd == this->pLimit) {
      uint64_t cap = this->GrowthCapacity();
      if (cap == 0 || !SetCapacity(static_cast<UINT>(cap))) return -1;
    }
    UINT number = this->GetSize();
    this->InsertNoGrow(v, number);
    UINT entries = GetIndexSize();
    std::memmove(indexFirst + place + 1, indexFirst + place,
                 static_cast<size_t>(entries - place) * sizeof(T*));
    indexFirst[place] = this->pBegin + number;
    ++indexEnd;
    return static_cast<int>(number);
  }
};
