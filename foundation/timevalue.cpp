/*
 * Converts between 32-bit counts of seconds, broken-down fields and text through the C library.
 * Fields become a count by one shared path that handles failure and clamping, with mktime for
 * local time and timegm for UTC. In the other direction localtime_r and gmtime_r fill the fields
 * that the getters and the common formatter use.
 */
#include "foundation/timevalue.h"

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <string>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"

namespace {

locale_t CLocale() {
  // Built once; the C locale always exists, so failure means no memory.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

CByteString FormatTm(const char* format, BOOL ok, const std::tm& fields) {
  CByteString result;
  if (!ok || format == nullptr || *format == '\0') return result;
  // strftime reports a full buffer and an empty result alike with 0, so the
  // buffer grows a few times before an empty result is believed.
  std::string buffer(64 + 4 * std::char_traits<char>::length(format), '\0');
  // The format "%A %B" starts with 64 + 4 * 5 = 84 bytes, and the sixth and last try has 86016.
  for (int attempt = 0; attempt < 6; ++attempt) {
    std::size_t n = strftime_l(buffer.data(), buffer.size(), format, &fields, CLocale());
    if (n > 0) return CByteString(buffer.data(), static_cast<int>(n));
    buffer.resize(buffer.size() * 4);
  }
  return result;
}

// Ranges are not checked here; mktime and timegm carry what is too large. The daylight flag stays
// 0 unless the caller sets it.
std::tm FieldsOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

// -1 is also 31 December 1969 23:59:59; only errno tells a failure apart.
template <class Convert>
LONG Seconds(std::tm fields, Convert convert) {
  // Cleared first because a successful call need not reset it, and a stale error would turn a
  // genuine -1 into 0.
  errno = 0;
  std::time_t t = convert(&fields);
  return (t == static_cast<std::time_t>(-1) && errno != 0) ? 0 : ClampSeconds(t);
}

std::tm LocalFields(const CTime& time) {
  std::tm fields{};
  time.GetLocalTm(&fields);
  return fields;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int daylight) {
  std::tm fields = FieldsOf(year, month, day, hour, minute, second);
  fields.tm_isdst = daylight;
  m_time = Seconds(fields, [](std::tm* f) { return std::mktime(f); });
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(std::time(nullptr))); }

BOOL CTime::GetLocalTm(std::tm* out) const {
  // The C library takes a pointer to time_t, which may be wider than the 32-bit member, so the
  // count is copied first.
  std::time_t t = m_time;
  return localtime_r(&t, out) != nullptr;
}

BOOL CTime::GetGmtTm(std::tm* out) const {
  std::time_t t = m_time;
  return gmtime_r(&t, out) != nullptr;
}

// The added numbers undo the offsets of std::tm: years from 1900, months from 0 and weekdays from
// 0 for Sunday.
int CTime::GetYear() const { return LocalFields(*this).tm_year + 1900; }
int CTime::GetMonth() const { return LocalFields(*this).tm_mon + 1; }
int CTime::GetDay() const { return LocalFields(*this).tm_mday; }
int CTime::GetHour() const { return LocalFields(*this).tm_hour; }
int CTime::GetMinute() const { return LocalFields(*this).tm_min; }
int CTime::GetSecond() const { return LocalFields(*this).tm_sec; }
int CTime::GetDayOfWeek() const { return LocalFields(*this).tm_wday + 1; }

CByteString CTime::Format(const char* format) const {
  std::tm fields{};
  BOOL ok = GetLocalTm(&fields);
  return FormatTm(format, ok, fields);
}

CByteString CTime::FormatGmt(const char* format) const {
  std::tm fields{};
  BOOL ok = GetGmtTm(&fields);
  return FormatTm(format, ok, fields);
}

CTimeStamp CTimeStamp::FromFields(int year, int month, int day, int hour, int minute, int second,
                                  int daylight) {
  return CTime(year, month, day, hour, minute, second, daylight);
}

LONG MakeGmtTime(int year, int month, int day, int hour, int minute, int second) {
  // Tested before the conversion, since timegm would carry month 13 of 1994 into January 1995
  // instead of refusing it.
  if (year < 1970 || year > 2038 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
  return Seconds(FieldsOf(year, month, day, hour, minute, second), [](std::tm* f) { return timegm(f); });
}

CTimeSpan SecondsToTimeSpan(std::int64_t seconds) { return CTimeSpan(seconds); }
