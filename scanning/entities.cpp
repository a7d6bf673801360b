#include "scanning/entities.h"

#include <cstring>

namespace {

struct NamedReference {
  const char* name;
  unsigned char code;
};

// Tried in this order; the first name that fits is taken.
const NamedReference kNamed[] = {
    {"AElig", 0xC6},  {"Aacute", 0xC1}, {"Acirc", 0xC2},  {"Agrave", 0xC0}, {"Aring", 0xC5},
    {"Atilde", 0xC3}, {"Auml", 0xC4},   {"Ccedil", 0xC7}, {"ETH", 0xD0},    {"Eacute", 0xC9},
    {"Ecirc", 0xCA},  {"Egrave", 0xC8}, {"Euml", 0xCB},   {"Iacute", 0xCD}, {"Icirc", 0xCE},
    {"Igrave", 0xCC}, {"Iuml", 0xCF},   {"Ntilde", 0xD1}, {"Oacute", 0xD3}, {"Ocirc", 0xD4},
    {"Ograve", 0xD2}, {"Oslash", 0xD8}, {"Otilde", 0xD5}, {"Ouml", 0xD6},   {"THORN", 0xDE},
    {"Uacute", 0xDA}, {"Ucirc", 0xDB},  {"Ugrave", 0xD9}, {"Uuml", 0xDC},   {"Yacute", 0xDD},
    {"aacute", 0xE1}, {"acirc", 0xE2},  {"aelig", 0xE6},  {"agrave", 0xE0}, {"amp", 0x26},
    {"aring", 0xE5},  {"atilde", 0xE3}, {"auml", 0xE4},   {"ccedil", 0xE7}, {"eacute", 0xE9},
    {"ecirc", 0xEA},  {"egrave", 0xE8}, {"eth", 0xF0},    {"euml", 0xEB},   {"gt", 0x3E},
    {"iacute", 0xED}, {"icirc", 0xEE},  {"igrave", 0xEC}, {"iuml", 0xEF},   {"lt", 0x3C},
    {"ntilde", 0xF1}, {"oacute", 0xF3}, {"ocirc", 0xF4},  {"ograve", 0xF2}, {"oslash", 0xF8},
    {"otilde", 0xF5}, {"ouml", 0xF6},   {"quot", 0x22},   {"szlig", 0xDF},  {"thorn", 0xFE},
    {"uacute", 0xFA}, {"ucirc", 0xFB},  {"ugrave", 0xF9}, {"uuml", 0xFC},   {"yacute", 0xFD},
    {"yuml", 0xFF},   {"nbsp", 0x20},   {"copy", 0xA9},   {"reg", 0xAE},
};
static_assert(sizeof kNamed / sizeof kNamed[0] == 69);

inline bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of s from i up to the next '&' (or size) in one piece;
// the place it stopped.
UINT CopyRun(CByteString& out, const char* s, UINT i, UINT size) {
  const void* amp = std::memchr(s + i, '&', size - i);
  const UINT end = amp ? static_cast<UINT>(static_cast<const char*>(amp) - s) : size;
  out.AppendBytes(s + i, end - i);
  return end;
}

}  // namespace

void DecodeHtmlEntities(CByteString& text) {
  const UINT size = text.GetSize();
  if (text.FindChar('&') < 0) return;
  const char* s = text.PtrAt(0);
  CByteString out;
  if (!out.Reserve(size)) throw std::bad_alloc();
  UINT i = 0;
  while (i < size) {
    if (s[i] != '&') {
      i = CopyRun(out, s, i, size);
      continue;
    }
    bool decoded = false;
    for (const NamedReference& ref : kNamed) {
      const UINT n = static_cast<UINT>(std::strlen(ref.name));
      if (size - i - 1 < n || std::memcmp(s + i + 1, ref.name, n) != 0) continue;
      UINT after = i + 1 + n;
      if (after < size && s[after] != ';' && IsAlnum(s[after])) continue;
      if (after < size && s[after] == ';') ++after;
      out.AppendChar(static_cast<char>(ref.code));
      i = after;
      decoded = true;
      break;
    }
    if (!decoded) out.AppendChar(s[i++]);
  }
  text = std::move(out);
}

void DecodeNumericEntities(CByteString& text) {
  if (text.FindChar('&') < 0 || text.Find("&#") < 0) return;
  CByteString work(text);
  char* s = work.PtrAt(0);
  const UINT size = work.GetSize();
  CByteString out;
  if (!out.Reserve(size)) throw std::bad_alloc();
  UINT i = 0;
  while (i < size) {
    if (s[i] != '&') {
      i = CopyRun(out, s, i, size);
      continue;
    }
    // A reference needs at least one byte after "&#".
    if (i + 2 >= size || s[i + 1] != '#') {
      out.AppendChar(s[i++]);
      continue;
    }
    UINT k = i + 2;
    const bool hex = s[k] == 'x' || s[k] == 'X';
    if (hex) ++k;
    const UINT digits = k;
    unsigned value = 0;
    for (; k < size; ++k) {
      const int d = hex ? HexValue(s[k]) : (s[k] >= '0' && s[k] <= '9' ? s[k] - '0' : -1);
      if (d < 0) break;
      // Only the low 8 bits count; keep the sum small.
      value = (value * (hex ? 16u : 10u) + static_cast<unsigned>(d)) & 0xFFFFu;
    }
    if (k == digits) {
      // No digits: not a reference; keep "&#" and go on behind it.
      out.AppendChar(s[i++]);
      out.AppendChar(s[i++]);
      continue;
    }
    if (k < size && s[k] == ';') ++k;
    const auto byte = static_cast<unsigned char>(value & 0xFF);
    if (byte < 0x20 || byte == 0x7F) {
      // A control byte is dropped, as the cleaning of addresses drops them.
      i = k;
      continue;
    }
    // The decoded byte is read again, so "&#38;#65;" gives 'A' as before.
    s[k - 1] = static_cast<char>(byte);
    i = k - 1;
  }
  text = std::move(out);
}
