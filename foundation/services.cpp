/*
 * Formats integers as decimal text, picks ordinal suffixes from that text and gives fixed answers
 * about the version and system. Number formatting works in a local buffer, so concurrent calls
 * share no state. The shell and settings-key answers are derived from the two system-family
 * functions and follow any change to them.
 */
#include "foundation/services.h"

#include <charconv>
#include <cstring>

namespace {

template <class T>
CByteString Decimal(T value) {
  // The longest 32-bit result, "-2147483648", takes 11 characters; a wider T would need the size
  // checked again.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  // to_chars writes no terminating NUL, so the length comes from the end pointer.
  return CByteString(digits, static_cast<int>(end - digits));
}

}  // namespace

CByteString UIntToString(UINT value) { return Decimal(value); }

CByteString IntToString(int value) { return Decimal(value); }

const char* OrdinalSuffix(int number) {
  CByteString text = IntToString(number);
  UINT length = text.GetSize();
  // The length test keeps one-digit texts from being indexed before their start. For 112 the tens
  // digit is '1', so the switch gets '0' and gives "th"; for -1 the character before the digit is
  // '-', which leaves "st".
  bool teen = length >= 2 && text[length - 2] == '1';
  switch (teen ? '0' : text[length - 1]) {
    case '1':
      return "st";
    case '2':
      return "nd";
    case '3':
      return "rd";
    default:
      return "th";
  }
}

CByteString GetVersionString() {
  CByteString text = FormatByteString("Version %s", "1.70");
  text += "-SSL";
  return text;
}

BOOL IsWindowsNT() { return TRUE; }

BOOL IsWindows9x() { return FALSE; }

BOOL HasNewShell() { return IsWindows9x() || IsWindowsNT() ? TRUE : FALSE; }

const char* GetCurrentVersionKey() {
  return IsWindowsNT() ? "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"
                       : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
}

UINT MinUnsigned(UINT a, UINT b) { return a < b ? a : b; }

// The cast comes before the subtraction, so an empty text gives -1 instead of wrapping around as
// an unsigned size.
int StrLastChar(const char* text) { return text ? static_cast<int>(std::strlen(text)) - 1 : -1; }
