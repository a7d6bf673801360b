// CTimeStamp: the time kept in records, one signed 32-bit count of seconds
// since 1 January 1970 00:00:00 UTC, 0 meaning none, stored as its 4 raw
// bytes. Also the HTTP date parser and small helpers around time values.
#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/timevalue.h"
#include "platform/types.h"

class CTimeStamp : public CTime {
 public:
  constexpr CTimeStamp() = default;
  constexpr CTimeStamp(std::int64_t seconds) : CTime(seconds) {}  // NOLINT: implicit like a count
  constexpr CTimeStamp(const CTime& other) : CTime(other) {}      // NOLINT: a stamp is a time

  constexpr void SetSeconds(std::int64_t seconds) { m_time = ClampSeconds(seconds); }
  constexpr void Assign(const CTime& other) { m_time = other.GetTime(); }
  constexpr CTimeStamp& operator=(const CTime& other) {
    Assign(other);
    return *this;
  }

  // The local-time moment of the fields (see CTime's field constructor).
  static CTimeStamp FromFields(int year, int month, int day, int hour, int minute, int second, int daylight);
  static CTimeStamp GetCurrentTime() { return CTime::GetCurrentTime(); }
};

static_assert(sizeof(CTimeStamp) == 4 && std::is_trivially_copyable_v<CTimeStamp>,
              "records store a time stamp as its 4 raw bytes");

// The count of the UTC moment of the fields; 0 for a year outside
// 1970..2038, a month outside 1..12 or a day outside 1..31. Hour, minute and
// second carry into the next unit; a moment beyond the 32-bit range is
// clamped to its limit.
LONG MakeGmtTime(int year, int month, int day, int hour, int minute, int second);

// A span of exactly that many seconds, negative counts included.
CTimeSpan SecondsToTimeSpan(std::int64_t seconds);

// The date of an HTTP header or cookie: RFC 1123, RFC 850, asctime, or a
// numeric month/day/year form. Leading and trailing spaces are ignored; 0
// when the text is null, empty or fits no form.
CTimeStamp ParseHttpDate(const char* text);

// The value limited to [low, high].
template <typename T>
constexpr T Clamp(T value, T low, T high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

inline void SwapValues(int& a, int& b) {
  int t = a;
  a = b;
  b = t;
}
