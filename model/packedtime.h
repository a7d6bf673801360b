// A time stamp as it sits inside a byte-packed record: its 4 raw bytes at
// any address. Reading and writing copy the bytes, so no access ever goes
// through a misaligned CTimeStamp.
#pragma once

#include <cstring>
#include <type_traits>

#include "foundation/timestamp.h"
#include "platform/types.h"

class CPackedStamp {
 public:
  CPackedStamp() = default;
  CPackedStamp(const CTimeStamp& t) { Set(t); }  // NOLINT: a stored stamp is a stamp
  CPackedStamp& operator=(const CTimeStamp& t) {
    Set(t);
    return *this;
  }
  operator CTimeStamp() const { return Get(); }  // NOLINT: as above

  CTimeStamp Get() const {
    LONG seconds;
    std::memcpy(&seconds, m_Bytes, sizeof seconds);
    return CTimeStamp(seconds);
  }
  void Set(const CTimeStamp& t) {
    LONG seconds = t.GetTime();
    std::memcpy(m_Bytes, &seconds, sizeof seconds);
  }
  LONG GetTime() const { return Get().GetTime(); }
  BOOL IsZero() const { return GetTime() == 0; }

 private:
  BYTE m_Bytes[4] = {0, 0, 0, 0};
};

static_assert(sizeof(CPackedStamp) == 4 && alignof(CPackedStamp) == 1 &&
              std::is_trivially_copyable_v<CPackedStamp>);
