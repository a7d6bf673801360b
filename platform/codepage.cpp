#include "platform/codepage.h"

#include <iconv.h>
#include <cerrno>
#include <cstdio>

namespace {

// Owns one conversion descriptor.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return m_cd; }

 private:
  iconv_t m_cd;
};

// Runs iconv over [in, in + n), growing the output as the target needs.
// Returns 0 when all input was converted, else the errno that stopped it;
// `n` and `in` then tell what is left.
int Convert(iconv_t cd, const char*& in, size_t& n, std::string& out) {
  while (true) {
    size_t used = out.size();
    // UTF-8 takes up to 3 bytes per UTF-16 unit; start there and grow on demand.
    size_t room = n * 3 + 16;
    out.resize(used + room);
    char* src = const_cast<char*>(in);
    char* dst = out.data() + used;
    size_t left = room;
    size_t r = iconv(cd, n ? &src : nullptr, &n, &dst, &left);
    int err = r == static_cast<size_t>(-1) ? errno : 0;
    in = src;
    out.resize(used + (room - left));
    if (err != E2BIG) return err;
  }
}

// UTF-8 and ASCII give each byte below 0x80 the code unit of the same
// value, both ways: such a text needs no converter (links and names are
// nearly always ASCII, and opening one costs more than the conversion).
bool IsAsciiCompatible(const std::string& name) { return name == "UTF-8" || name == "ASCII"; }

bool AllBelow80(const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
  return true;
}

bool AllUnitsBelow80(const char* utf16le, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (utf16le[2 * i + 1] != 0 || static_cast<unsigned char>(utf16le[2 * i]) >= 0x80) return false;
  return true;
}

}  // namespace

std::string CodePageName(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_UTF8:
      return "UTF-8";
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 12000:
      return "UTF-32LE";
    case 12001:
      return "UTF-32BE";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 10000:
      return "MACINTOSH";
    case 20932:
    case 51932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    case 50220:
    case 50221:
    case 50222:
      return "ISO-2022-JP";
    case 52936:
      return "HZ";
    case 54936:
      return "GB18030";
    case 936:
      return "GBK";
    case 950:
      return "BIG5";
    case 65000:
      return "UTF-7";
    default:
      break;
  }
  char name[24];
  if (cp >= 28591 && cp <= 28606) {
    std::snprintf(name, sizeof name, "ISO-8859-%u", cp - 28590);
    return name;
  }
  // 437, 850, 874, 932, 949, 1250..1258 and the other DOS and Windows pages.
  if (cp >= 37 && cp <= 1258) {
    std::snprintf(name, sizeof name, "CP%u", cp);
    return name;
  }
  return std::string();
}

BOOL CodePageToUtf16(UINT codePage, const char* data, size_t n, std::string& out) {
  out.clear();
  std::string name = CodePageName(codePage);
  if (name.empty()) return FALSE;
  if (IsAsciiCompatible(name) && AllBelow80(data, n)) {
    out.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
      out[2 * i] = data[i];
      out[2 * i + 1] = '\0';
    }
    return TRUE;
  }
  Converter cv("UTF-16LE", name.c_str());
  if (!cv.ok()) return FALSE;
  if (n == 0) return TRUE;
  const char* in = data;
  size_t left = n;
  if (Convert(cv.get(), in, left, out) != 0) {
    out.clear();
    return FALSE;
  }
  return TRUE;
}

BOOL Utf16ToCodePage(UINT codePage, const char* utf16le, size_t units, std::string& out) {
  out.clear();
  std::string name = CodePageName(codePage);
  if (name.empty()) return FALSE;
  if (IsAsciiCompatible(name) && AllUnitsBelow80(utf16le, units)) {
    out.resize(units);
    for (size_t i = 0; i < units; ++i) out[i] = utf16le[2 * i];
    return TRUE;
  }
  Converter cv(name.c_str(), "UTF-16LE");
  if (!cv.ok()) return FALSE;
  const char* in = utf16le;
  size_t left = units * 2;
  while (left) {
    int err = Convert(cv.get(), in, left, out);
    if (err == 0) break;
    if (err != EILSEQ && err != EINVAL) {
      out.clear();
      return FALSE;
    }
    // Not representable, or an unpaired surrogate: one '?' for the character.
    auto unit = [&](size_t k) {
      return static_cast<unsigned>(static_cast<unsigned char>(in[2 * k])) |
             static_cast<unsigned>(static_cast<unsigned char>(in[2 * k + 1])) << 8;
    };
    size_t skip = 2;
    if (left >= 4 && unit(0) >= 0xD800 && unit(0) < 0xDC00 && unit(1) >= 0xDC00 && unit(1) < 0xE000) skip = 4;
    if (skip > left) skip = left;
    in += skip;
    left -= skip;
    iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
    std::string q;
    const char qm[2] = {'?', 0};
    const char* qin = qm;
    size_t qleft = 2;
    if (Convert(cv.get(), qin, qleft, q) != 0 || q.empty()) q.assign(1, '?');
    out += q;
  }
  // Close any shift state the target keeps (ISO-2022, UTF-7).
  const char* none = nullptr;
  size_t zero = 0;
  Convert(cv.get(), none, zero, out);
  return TRUE;
}
