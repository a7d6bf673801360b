// A moment and a length of time, both as signed 32-bit counts of seconds.
// CTime is the base of CTimeStamp, the time kept in every record, so it
// holds exactly 4 bytes and no more. Every computation that can leave the
// 32-bit range is done in 64 bits and then clamped to it, so a moment past
// 19 January 2038 03:14:07 UTC becomes the largest moment instead of
// wrapping into 1901.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

#include "platform/types.h"

class CByteString;

// Limits a 64-bit count of seconds to the signed 32-bit range.
constexpr LONG ClampSeconds(std::int64_t seconds) {
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(seconds);
}

class CTimeSpan {
 public:
  constexpr CTimeSpan() = default;
  constexpr CTimeSpan(std::int64_t seconds)
      : m_span(ClampSeconds(seconds)) {}  // NOLINT: implicit like a count
  constexpr CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_span(ClampSeconds(((static_cast<std::int64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds)) {
  }

  constexpr LONG GetTotalSeconds() const { return m_span; }
  constexpr LONG GetTotalMinutes() const { return m_span / 60; }
  constexpr LONG GetTotalHours() const { return m_span / 3600; }
  constexpr LONG GetDays() const { return m_span / 86400; }
  // The parts below a day; they carry the sign of the whole span.
  constexpr int GetHours() const { return static_cast<int>(m_span / 3600 % 24); }
  constexpr int GetMinutes() const { return static_cast<int>(m_span / 60 % 60); }
  constexpr int GetSeconds() const { return static_cast<int>(m_span % 60); }

  constexpr CTimeSpan operator+(CTimeSpan other) const {
    return CTimeSpan(std::int64_t{m_span} + other.m_span);
  }
  constexpr CTimeSpan operator-(CTimeSpan other) const {
    return CTimeSpan(std::int64_t{m_span} - other.m_span);
  }
  constexpr CTimeSpan operator-() const { return CTimeSpan(-std::int64_t{m_span}); }
  constexpr CTimeSpan& operator+=(CTimeSpan other) { return *this = *this + other; }
  constexpr CTimeSpan& operator-=(CTimeSpan other) { return *this = *this - other; }
  constexpr friend bool operator==(CTimeSpan, CTimeSpan) = default;
  constexpr friend auto operator<=>(CTimeSpan, CTimeSpan) = default;

 private:
  LONG m_span = 0;
};

class CTime {
 public:
  constexpr CTime() = default;
  constexpr CTime(std::int64_t seconds) : m_time(ClampSeconds(seconds)) {}  // NOLINT: implicit like a count
  // The local-time moment of the fields (mktime); daylight 0 = standard
  // time, 1 = summer time, -1 = the zone's own rule. Fields out of range
  // carry into the next unit; fields mktime cannot place give 0.
  CTime(int year, int month, int day, int hour, int minute, int second, int daylight = -1);

  static CTime GetCurrentTime();

  constexpr LONG GetTime() const { return m_time; }

  // Broken-down fields; FALSE when the moment cannot be broken down.
  BOOL GetLocalTm(std::tm* out) const;
  BOOL GetGmtTm(std::tm* out) const;

  // Local-time fields (month 1..12, day of week 1 = Sunday).
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;

  // strftime in the C locale, so day and month names are English whatever
  // the user's locale; Format uses local time, FormatGmt UTC.
  CByteString Format(const char* format) const;
  CByteString FormatGmt(const char* format) const;

  constexpr CTimeSpan operator-(CTime other) const { return CTimeSpan(std::int64_t{m_time} - other.m_time); }
  constexpr CTime operator+(CTimeSpan span) const {
    return CTime(std::int64_t{m_time} + span.GetTotalSeconds());
  }
  constexpr CTime operator-(CTimeSpan span) const {
    return CTime(std::int64_t{m_time} - span.GetTotalSeconds());
  }
  constexpr CTime& operator+=(CTimeSpan span) { return *this = *this + span; }
  constexpr CTime& operator-=(CTimeSpan span) { return *this = *this - span; }
  constexpr friend bool operator==(CTime, CTime) = default;
  constexpr friend auto operator<=>(CTime, CTime) = default;

 protected:
  LONG m_time = 0;
};
