#include "network/ftp.h"

#include <cstring>
#include <mutex>

namespace {

BOOL IsDigit(char c) { return c >= '0' && c <= '9'; }

std::mutex g_PasswordMutex;
CByteString g_Password(DefaultFtpAnonymousPassword);

}  // namespace

FtpReplyScan ScanFtpReply(const CByteString& received, UINT& replySize, LONG& code) {
  const UINT size = received.GetSize();
  const char* p = received.PtrAt(0);
  if (size >= 1 && !IsDigit(p[0])) return FtpReplyScan::Malformed;
  if (size < 4) return FtpReplyScan::Incomplete;
  if (!IsDigit(p[1]) || !IsDigit(p[2])) return FtpReplyScan::Malformed;
  const BOOL multiLine = p[3] == '-';
  UINT start = 0;
  for (BOOL first = TRUE;; first = FALSE) {
    int lf = received.FindChar('\n', start);
    const UINT bound = start + MaxFtpLine;
    if (lf < 0 || static_cast<UINT>(lf) > bound) {
      if (size - start > MaxFtpLine || size > MaxFtpReply) return FtpReplyScan::Malformed;
      return FtpReplyScan::Incomplete;
    }
    const UINT end = static_cast<UINT>(lf) + 1;
    if (end > MaxFtpReply) return FtpReplyScan::Malformed;
    // The last line: the first one, or one that repeats the code.
    BOOL last = !multiLine;
    if (!first && end - start >= 4 && p[start] == p[0] && p[start + 1] == p[1] && p[start + 2] == p[2]) {
      const char after = p[start + 3];
      last = after == ' ' || after == '\r' || after == '\n';
    }
    if (last) {
      replySize = end;
      code = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
      return FtpReplyScan::Complete;
    }
    start = end;
  }
}

BOOL ParsePasvReply(const CByteString& reply, DWORD& address, WORD& port) {
  const int open = reply.FindLastChar('(');
  const int close = reply.FindLastChar(')');
  if (open < 0 || close <= open) return FALSE;
  unsigned numbers[6];
  UINT count = 0;
  UINT i = static_cast<UINT>(open) + 1;
  const UINT end = static_cast<UINT>(close);
  auto skipBlanks = [&] {
    while (i < end && (*reply.PtrAt(i) == ' ' || *reply.PtrAt(i) == '\t')) ++i;
  };
  for (;;) {
    skipBlanks();
    unsigned value = 0;
    UINT digits = 0;
    while (i < end && IsDigit(*reply.PtrAt(i))) {
      if (++digits > 3) return FALSE;
      value = value * 10 + static_cast<unsigned>(*reply.PtrAt(i) - '0');
      ++i;
    }
    if (digits == 0 || value > 255 || count == 6) return FALSE;
    numbers[count++] = value;
    skipBlanks();
    if (i == end) break;
    if (*reply.PtrAt(i) != ',') return FALSE;
    ++i;
  }
  if (count != 6) return FALSE;
  const unsigned number = numbers[4] * 256 + numbers[5];
  if (number == 0) return FALSE;
  const BYTE bytes[4] = {static_cast<BYTE>(numbers[0]), static_cast<BYTE>(numbers[1]),
                         static_cast<BYTE>(numbers[2]), static_cast<BYTE>(numbers[3])};
  DWORD networkOrder = 0;
  static_assert(sizeof networkOrder == sizeof bytes);
  std::memcpy(&networkOrder, bytes, sizeof bytes);
  address = networkOrder;
  port = static_cast<WORD>(number);
  return TRUE;
}

BOOL DecodeFtpPath(const CByteString& escaped, CByteString& path) {
  path.RemoveAll();
  const UINT size = escaped.GetSize();
  for (UINT i = 0; i < size; ++i) {
    char c = *escaped.PtrAt(i);
    if (c == '%' && i + 2 < size) {
      const int high = HexDigitValue(*escaped.PtrAt(i + 1));
      const int low = HexDigitValue(*escaped.PtrAt(i + 2));
      if (high < 16 && low < 16) {
        c = static_cast<char>(high * 16 + low);
        i += 2;
      }
    }
    if (c == '\r' || c == '\n' || c == '\0') return FALSE;
    path.AppendChar(c);
  }
  return TRUE;
}

CByteString GetFtpAnonymousPassword() {
  std::lock_guard<std::mutex> hold(g_PasswordMutex);
  return g_Password;
}

void SetFtpAnonymousPassword(const CByteString& password) {
  std::lock_guard<std::mutex> hold(g_PasswordMutex);
  g_Password = password;
}
