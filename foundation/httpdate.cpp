// The date parser for Last-Modified headers and cookie expiry dates. Each
// form reads the text as tokens separated by runs of the form's separator
// characters; the same text is tried against the forms in a fixed order.
#include <strings.h>
#include <climits>
#include <cstring>
#include <string>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"

namespace {

// The n-th token (from 0) after leading separators; the terminating NUL when
// the text has fewer tokens.
const char* TokenAt(const char* text, int n, const char* separators) {
  const char* p = text + std::strspn(text, separators);
  for (; n > 0 && *p != '\0'; --n) {
    p += std::strcspn(p, separators);
    p += std::strspn(p, separators);
  }
  return p;
}

// The decimal number at the start of a token as atoi reads it, but limited
// to the int range instead of overflowing: "06-Nov-94" gives 6, "" gives 0.
int NumberAt(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// 1..12 for a token beginning with a month's three-letter name in any case,
// else 0.
int MonthAt(const char* token) {
  static const char kMonths[] = "janfebmaraprmayjunjulaugsepoctnovdec";
  for (int m = 0; m < 12; ++m)
    if (strncasecmp(token, kMonths + 3 * m, 3) == 0) return m + 1;
  return 0;
}

// 70..99 stand for 1970..1999 and 0..69 for 2000..2069.
int WidenYear(int year) {
  if (year >= 100) return year;
  return year + 1900 < 1970 ? year + 2000 : year + 1900;
}

// Sun, 06 Nov 1994 08:49:37 GMT and Sunday, 06-Nov-94 08:49:37 GMT, in UTC.
LONG ParseRfcDate(const char* text) {
  int day = NumberAt(TokenAt(text, 1, ", "));
  if (day == 0) return 0;
  int month = MonthAt(TokenAt(text, 2, "- "));
  int year = WidenYear(NumberAt(TokenAt(text, 3, "- ")));
  if (year < 1970 || year > 2037 || month < 1 || day < 1 || day > 31) return 0;
  return MakeGmtTime(year, month, day, NumberAt(TokenAt(text, 4, " :-")), NumberAt(TokenAt(text, 5, " :-")),
                     NumberAt(TokenAt(text, 6, " :-")));
}

// Sun Nov  6 08:49:37 1994, in local time.
LONG ParseAsctimeDate(const char* text) {
  int day = NumberAt(TokenAt(text, 2, " "));
  int month = MonthAt(TokenAt(text, 1, " "));
  if (day == 0 || month == 0) return 0;
  int year = Clamp(WidenYear(NumberAt(TokenAt(text, 6, " :"))), 1971, 2035);
  return CTimeStamp::FromFields(year, month, Clamp(day, 1, 31), NumberAt(TokenAt(text, 3, " :")),
                                NumberAt(TokenAt(text, 4, " :")), NumberAt(TokenAt(text, 5, " :")), -1)
      .GetTime();
}

// 11/6/1994 8:49:37 pm (or day first when the first number is no month), in
// local time.
LONG ParseNumericDate(const char* text) {
  static const char kSeparators[] = " /-#.\\:";
  // The am/pm marker is the rest of the text from the first token after the
  // hour that is no number, so "12:30 am" needs no seconds to be read.
  int markerToken = 6;
  for (int i = 4; i < 6; ++i) {
    const char* token = TokenAt(text, i, kSeparators);
    if (*token != '\0' && (*token < '0' || *token > '9')) {
      markerToken = i;
      break;
    }
  }
  int field[6] = {};
  for (int i = 0; i < markerToken; ++i) field[i] = NumberAt(TokenAt(text, i, kSeparators));
  int& month = field[0];
  int& day = field[1];
  int& year = field[2];
  int& hour = field[3];
  const char* marker = TokenAt(text, markerToken, kSeparators);
  if (hour < 12 && strcasecmp(marker, "pm") == 0) hour += 12;
  if (hour == 12 && strcasecmp(marker, "am") == 0) hour = 0;
  if (month > 12) SwapValues(month, day);
  if (year < 70)
    year += 2000;
  else if (year < 100)
    year += 1900;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1970 || year > 2038) return 0;
  return CTimeStamp::FromFields(year, month, day, hour, field[4], field[5], -1).GetTime();
}

}  // namespace

CTimeStamp ParseHttpDate(const char* text) {
  if (text == nullptr) return 0;
  const char* begin = text + std::strspn(text, " ");
  const char* end = begin + std::strlen(begin);
  while (end > begin && end[-1] == ' ') --end;
  if (begin == end) return 0;
  const std::string trimmed(begin, end);
  if (LONG t = ParseRfcDate(trimmed.c_str())) return t;
  if (LONG t = ParseAsctimeDate(trimmed.c_str())) return t;
  return ParseNumericDate(trimmed.c_str());
}

CTimeStamp CByteString::ParseHttpDate() {
  Trim(" ");
  return ::ParseHttpDate(GetText());
}
