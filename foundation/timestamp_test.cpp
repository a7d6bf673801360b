/*
 * Checks date parsing, conversion between fields and counts, clamping and formatting, mostly under
 * several time zones in turn. A scoped object switches the TZ variable and puts the old state
 * back, and a table of date texts is read once in each zone. Expected fields are compared in UTC
 * or local time according to the form of the text. TZ and the locale belong to the whole process,
 * so these tests must not run beside threads that depend on either.
 */
#include "foundation/timestamp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/bytestring.h"

namespace {

// Switches the process's time zone for one test and restores it afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied at once, because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv("TZ")) {
      m_old = old;
      // Tells a variable that was unset from one set to an empty text; the destructor must restore
      // the two differently.
      m_hadOld = true;
    }
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again; localtime_r is not required to do so by itself.
    tzset();
  }
  ~ScopedTimeZone() {
    if (m_hadOld)
      setenv("TZ", m_old.c_str(), 1);
    else
      unsetenv("TZ");
    // Needed after the restore as well, or the library would keep this test's zone for the tests
    // that follow.
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string m_old;
  bool m_hadOld = false;
};

// UTC, a zone west of it with summer time, and zones east of it with and
// without summer time. POSIX rules need no time-zone database.
const char* const kZones[] = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3", "JST-9"};

// Chooses how a parsed count is broken down for comparison: as UTC, as local time, or not at all
// because 0 is expected.
enum class Reading { Utc, Local, None };

// Month is 1 to 12 and the year is written in full. Rows that expect no date leave the six numbers
// out, and they become 0.
struct DateCase {
  const char* text;
  Reading reading;
  int year, month, day, hour, minute, second;
};

// Some rows pass through two rules. Day 40 of November is cut to 31, which carries to 1 December
// as November has 30 days; 25:61 is 26:01, so 02:01 on the next day. In 13/11/2001 the first
// number cannot be a month, so it is read as the day, and both orders give 13 November.
const DateCase kDates[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", Reading::Utc, 1994, 11, 6, 8, 49, 37},
    {"Sunday, 06-Nov-94 08:49:37 GMT", Reading::Utc, 1994, 11, 6, 8, 49, 37},
    {"Sun Nov  6 08:49:37 1994", Reading::Local, 1994, 11, 6, 8, 49, 37},
    {"  Sun, 06 Nov 1994 08:49:37 GMT  ", Reading::Utc, 1994, 11, 6, 8, 49, 37},
    {"sun, 06 NOVEMBER 1994 08:49:37 gmt", Reading::Utc, 1994, 11, 6, 8, 49, 37},
    {"Sun, 06 Nov 1994 25:61:00 GMT", Reading::Utc, 1994, 11, 7, 2, 1, 0},  // carries into the next day
    {"Thu, 01 Jan 2037 00:00:00 GMT", Reading::Utc, 2037, 1, 1, 0, 0, 0},
    {"Fri, 01 Jan 2038 00:00:00 GMT", Reading::None},
    {"Sun, 06 Nov 69 08:49:37 GMT", Reading::None},  // 2069
    {"Sat, 31 Dec 1969 23:59:59 GMT", Reading::None},
    {"Sun, 06 Foo 1994 08:49:37 GMT", Reading::None},
    {"Sun, 00 Nov 1994 08:49:37 GMT", Reading::None},
    {"Sun, 32 Nov 1994 08:49:37 GMT", Reading::None},
    {"Sun, 99999999999999999999 Nov 1994 08:49:37 GMT", Reading::None},
    {"Sun Nov  6 08:49:37 2036", Reading::Local, 2035, 11, 6, 8, 49, 37},  // clamped year
    {"Sun Nov 40 08:49:37 1994", Reading::Local, 1994, 12, 1, 8, 49, 37},  // day clamped to 31
    {"Sun Nov  6 08:49:37 95", Reading::Local, 1995, 11, 6, 8, 49, 37},
    {"13/11/2001", Reading::Local, 2001, 11, 13, 0, 0, 0},
    {"11/13/2001", Reading::Local, 2001, 11, 13, 0, 0, 0},
    {"11-6-94 8.49.37", Reading::Local, 1994, 11, 6, 8, 49, 37},
    {"1/2/03", Reading::Local, 2003, 1, 2, 0, 0, 0},
    {"1/2/2003 1:02:03 pm", Reading::Local, 2003, 1, 2, 13, 2, 3},
    {"1/2/2003 1:02:03 PM GMT", Reading::Local, 2003, 1, 2, 1, 2, 3},
    {"1/2/2003 1:02 pm", Reading::Local, 2003, 1, 2, 13, 2, 0},
    {"1/2/2003 12:30 am", Reading::Local, 2003, 1, 2, 0, 30, 0},
    {"1/2/2003 12:30:15 AM", Reading::Local, 2003, 1, 2, 0, 30, 15},
    {"1/2/2003 12:30 pm", Reading::Local, 2003, 1, 2, 12, 30, 0},
    {"1/0/2003", Reading::None},
    {"13/13/2003", Reading::None},
    {"1/2/1969", Reading::None},
    {"1/2/2039", Reading::None},
    {"", Reading::None},
    {"     ", Reading::None},
    {"yesterday", Reading::None},
};

// Puts back the offsets of std::tm, whose years count from 1900 and months from 0. Comparing texts
// leaves the weekday and daylight fields out and makes a failure readable.
std::string Show(const std::tm& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

TEST(HttpDate, EveryFormInEveryZone) {
  for (const char* zone : kZones) {
    ScopedTimeZone tz(zone);
    for (const DateCase& c : kDates) {
      SCOPED_TRACE(std::string(zone) + " | " + c.text);
      CTimeStamp t = ParseHttpDate(c.text);
      if (c.reading == Reading::None) {
        EXPECT_EQ(t.GetTime(), 0);
        continue;
      }
      std::tm fields{};
      // Local forms have a different count in each zone but the same local fields. Midnight of
      // 1/2/03 under JST-9 is 32400 seconds earlier than under UTC0, yet both break down to
      // 00:00:00.
      ASSERT_TRUE(c.reading == Reading::Utc ? t.GetGmtTm(&fields) : t.GetLocalTm(&fields));
      std::tm want{};
      want.tm_year = c.year - 1900, want.tm_mon = c.month - 1, want.tm_mday = c.day;
      want.tm_hour = c.hour, want.tm_min = c.minute, want.tm_sec = c.second;
      EXPECT_EQ(Show(fields), Show(want));
    }
  }
}

TEST(HttpDate, UtcFormsGiveTheSameCountInEveryZone) {
  for (const char* zone : kZones) {
    ScopedTimeZone tz(zone);
    SCOPED_TRACE(zone);
    // A local conversion slipping in would show here: under the EST5EDT zone the count would be
    // 18000 higher.
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT").GetTime(), 784111777);
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT").GetTime(), 784111777);
    EXPECT_EQ(MakeGmtTime(1970, 1, 1, 0, 0, 1), 1);
  }
}

TEST(HttpDate, NullTextIsNoDate) { EXPECT_EQ(ParseHttpDate(nullptr).GetTime(), 0); }

TEST(TimeStamp, MomentsPastTheRangeAreClampedNotWrapped) {
  for (const char* zone : kZones) {
    ScopedTimeZone tz(zone);
    SCOPED_TRACE(zone);
    // This second is exactly the largest 32-bit count; the next line goes one second beyond it and
    // must give the same value.
    EXPECT_EQ(MakeGmtTime(2038, 1, 19, 3, 14, 7), INT32_MAX);
    EXPECT_EQ(MakeGmtTime(2038, 1, 19, 3, 14, 8), INT32_MAX);
    EXPECT_EQ(MakeGmtTime(2038, 12, 31, 0, 0, 0), INT32_MAX);
    EXPECT_EQ(ParseHttpDate("12/31/2038 23:59:59").GetTime(), INT32_MAX);
    EXPECT_EQ(CTimeStamp::FromFields(2038, 6, 1, 0, 0, 0, -1).GetTime(), INT32_MAX);
    // The smallest count falls in December 1901, so a date in 1800 stops at the lower limit.
    EXPECT_EQ(CTimeStamp::FromFields(1800, 6, 1, 0, 0, 0, -1).GetTime(), INT32_MIN);
  }
  EXPECT_EQ((CTime(INT32_MAX - 5) + CTimeSpan(10)).GetTime(), INT32_MAX);
  EXPECT_EQ((CTime(INT32_MIN + 5) - CTimeSpan(10)).GetTime(), INT32_MIN);
  // The low 32 bits of this value are all zero, so plain truncation would give 0 instead of the
  // maximum.
  EXPECT_EQ(CTimeStamp(std::int64_t{1} << 40).GetTime(), INT32_MAX);
  // The true difference is 4294967295, which would wrap to -1 in 32 bits.
  EXPECT_EQ((CTime(INT32_MAX) - CTime(INT32_MIN)).GetTotalSeconds(), INT32_MAX);
}

TEST(TimeStamp, MakeGmtTimeRejectsFieldsOutOfRange) {
  // Each row breaks a single limit. At noon none of them would come to 0 by carrying, so 0 proves
  // the rejection: 31 December 1969 12:00 would be -43200.
  const int bad[][3] = {{1969, 12, 31}, {2039, 1, 1}, {1994, 0, 1},
                        {1994, 13, 1},  {1994, 1, 0}, {1994, 1, 32}};
  for (const auto& f : bad)
    EXPECT_EQ(MakeGmtTime(f[0], f[1], f[2], 12, 0, 0), 0) << f[0] << "-" << f[1] << "-" << f[2];
  // Day 31 of a 30-day month carries like mktime.
  EXPECT_EQ(MakeGmtTime(1994, 11, 31, 0, 0, 0), MakeGmtTime(1994, 12, 1, 0, 0, 0));
}

TEST(TimeStamp, FromFieldsHonoursTheDaylightFlag) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  // 1 July is in summer time: the zone's rule gives 12:00 EDT = 16:00 UTC;
  // standard time forced gives 12:00 EST = 17:00 UTC.
  EXPECT_EQ(CTimeStamp::FromFields(2001, 7, 1, 12, 0, 0, -1).GetTime(), MakeGmtTime(2001, 7, 1, 16, 0, 0));
  EXPECT_EQ(CTimeStamp::FromFields(2001, 7, 1, 12, 0, 0, 0).GetTime(), MakeGmtTime(2001, 7, 1, 17, 0, 0));
}

TEST(TimeStamp, IsFourRawBytesAndCopiesItsCount) {
  CTimeStamp a;
  EXPECT_EQ(a.GetTime(), 0);
  CTimeStamp b(784111777);
  unsigned char raw[4];
  std::memcpy(raw, &b, 4);
  // Puts the bytes together low byte first, so it expects a little-endian machine. The top byte is
  // made unsigned before its shift to keep it out of the sign bit.
  EXPECT_EQ(raw[0] | raw[1] << 8 | raw[2] << 16 | static_cast<unsigned>(raw[3]) << 24, 784111777u);
  // A count of -1 is a real moment, one second before 1970, and must be copied like any other.
  CTime c(-1);
  a = c;
  EXPECT_EQ(a.GetTime(), -1);
  a.SetSeconds(5);
  EXPECT_TRUE(a == CTimeStamp(5));
  EXPECT_FALSE(a == b);
  a.Assign(b);
  EXPECT_TRUE(a == b);
  CTimeStamp now = CTimeStamp::GetCurrentTime();
  // The bound lies in September 2020; a machine whose clock is set earlier fails here.
  EXPECT_GT(now.GetTime(), 1600000000);
}

TEST(TimeSpan, SplitsAnyCountIntoSignedParts) {
  struct {
    std::int64_t seconds;
    LONG days;
    int hours, minutes, secs;
  } const cases[] = {
      {0, 0, 0, 0, 0},   {90061, 1, 1, 1, 1},    {-90061, -1, -1, -1, -1},
      {59, 0, 0, 0, 59}, {86399, 0, 23, 59, 59},
  };
  for (const auto& c : cases) {
    CTimeSpan s = SecondsToTimeSpan(c.seconds);
    EXPECT_EQ(s.GetTotalSeconds(), c.seconds);
    EXPECT_EQ(s.GetDays(), c.days) << c.seconds;
    EXPECT_EQ(s.GetHours(), c.hours) << c.seconds;
    EXPECT_EQ(s.GetMinutes(), c.minutes) << c.seconds;
    EXPECT_EQ(s.GetSeconds(), c.secs) << c.seconds;
    // Adding the signed parts up again must return the same span, for negative counts too.
    EXPECT_EQ(CTimeSpan(c.days, c.hours, c.minutes, c.secs), s);
  }
  EXPECT_EQ(SecondsToTimeSpan(std::int64_t{1} << 40).GetTotalSeconds(), INT32_MAX);
}

TEST(TimeFormat, GmtAndLocalTextInEnglishWhateverTheLocale) {
  ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
  CTime t(784111777);
  // Any installed non-English locale should leave the names English.
  std::string old = std::setlocale(LC_ALL, nullptr);
  // Stops at the first locale that is installed; with none, the locale stays as it was and the
  // checks still hold.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_ALL, name)) break;
  CByteString gmt = t.FormatGmt("%a, %d %b %Y %H:%M:%S GMT");
  CByteString local = t.Format("%m/%d/%Y %H:%M:%S %A %B");
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(std::string(gmt.begin(), gmt.end()), "Sun, 06 Nov 1994 08:49:37 GMT");
  // 6 November 1994 is the first Sunday of the month, when this rule ends summer time at 02:00. By
  // 08:49 UTC that has passed, so the offset is five hours and not four.
  EXPECT_EQ(std::string(local.begin(), local.end()), "11/06/1994 03:49:37 Sunday November");
  EXPECT_EQ(t.GetYear(), 1994);
  EXPECT_EQ(t.GetMonth(), 11);
  EXPECT_EQ(t.GetDay(), 6);
  EXPECT_EQ(t.GetHour(), 3);
  EXPECT_EQ(t.GetMinute(), 49);
  EXPECT_EQ(t.GetSecond(), 37);
  EXPECT_EQ(t.GetDayOfWeek(), 1);
  EXPECT_EQ(t.FormatGmt("").GetSize(), 0);
}

}  // namespace

namespace {

TEST(HttpDate, ByteStringMemberTrimsItsOwnSpaces) {
  CByteString value("  Sun, 06 Nov 1994 08:49:37 GMT   ");
  EXPECT_EQ(value.ParseHttpDate().GetTime(), 784111777);
  // The parse has trimmed the value itself, not just a copy of it.
  EXPECT_TRUE(value.Equals("Sun, 06 Nov 1994 08:49:37 GMT"));
  CByteString blank("   ");
  EXPECT_EQ(blank.ParseHttpDate().GetTime(), 0);
  // A NUL inside the value ends the date text.
  CByteString embedded("Sun, 06 Nov 1994 08:49:37 GMT\0junk", 34);
  // The length 34 is 29 characters of date, the NUL and 4 more bytes that must not spoil the
  // match.
  EXPECT_EQ(embedded.ParseHttpDate().GetTime(), 784111777);
}

}  // namespace
