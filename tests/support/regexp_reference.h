// A deliberately plain backtracking matcher over a compiled CRegExp program,
// walking the items recursively in the order the engine's rules give. Tests
// and the fuzz target compare CRegExp's results with it; it is slow (it may
// take exponential time), so every call carries a step budget.
#pragma once

#include <cctype>
#include <cstddef>

#include "foundation/regexp.h"

namespace regexp_reference {

struct Budget {
  long steps = 20000;
  bool exhausted = false;
  bool Spend() {
    if (--steps < 0) exhausted = true;
    return !exhausted;
  }
};

inline bool IsClosureByte(BYTE b) {
  return b == CRegExp::OpStar || b == CRegExp::OpPlus || b == CRegExp::OpOptional;
}

inline std::size_t ItemLength(const BYTE* prog, std::size_t pc) {
  if (IsClosureByte(prog[pc])) return 1 + ItemLength(prog, pc + 1);
  if (prog[pc] == CRegExp::OpClass) return 17;
  if (prog[pc] == CRegExp::OpEndAnchor && prog[pc + 1] != 0) return 2;
  return 1;
}

// Codes 0..127 in the program's 16 set bytes, 128..255 in the same bytes of
// the high sets.
inline bool ClassHas(const BYTE* set, const BYTE* high, int c) {
  const BYTE* half = c < 128 ? set : high;
  return (half[(c % 128) / 8] >> ((c % 128) % 8)) & 1;
}

// One consuming item against one character of the text.
inline bool ItemTakes(const BYTE* prog, const BYTE* high, std::size_t pc, const unsigned char* text,
                      std::size_t pos, bool ignoreCase) {
  const int c = text[pos];
  if (c == 0) return false;
  const BYTE b = prog[pc];
  if (b == CRegExp::OpAny) return c != '\n';
  if (b == CRegExp::OpClass) {
    const BYTE* set = prog + pc + 1;
    const BYTE* half = high + pc + 1;
    return ClassHas(set, half, c) ||
           (ignoreCase && (ClassHas(set, half, std::tolower(c)) || ClassHas(set, half, std::toupper(c))));
  }
  const int lit = b == CRegExp::OpEndAnchor ? prog[pc + 1] : b;
  return ignoreCase ? std::tolower(c) == std::tolower(lit) : c == lit;
}

// The anchored match: the position reached, or -1.
inline long Here(const BYTE* prog, const BYTE* high, std::size_t pc, const unsigned char* text,
                 std::size_t pos, std::size_t anchor, bool ignoreCase, Budget& budget) {
  for (;;) {
    if (!budget.Spend()) return -1;
    const BYTE b = prog[pc];
    if (b == 0 || (IsClosureByte(b) && prog[pc + 1] == 0)) return static_cast<long>(pos);
    const std::size_t next = pc + ItemLength(prog, pc);
    if (b == CRegExp::OpOptional) {
      if (ItemTakes(prog, high, pc + 1, text, pos, ignoreCase)) ++pos;
      pc = next;
      continue;
    }
    if (b == CRegExp::OpStar || b == CRegExp::OpPlus) {
      if (b == CRegExp::OpPlus) {
        if (!ItemTakes(prog, high, pc + 1, text, pos, ignoreCase)) return -1;
        ++pos;
      }
      const std::size_t lowest = pos;
      while (ItemTakes(prog, high, pc + 1, text, pos, ignoreCase)) ++pos;
      if (prog[next] == 0) return static_cast<long>(pos);
      for (std::size_t p = pos + 1; p-- > lowest;) {
        const long r = Here(prog, high, next, text, p, anchor, ignoreCase, budget);
        if (r >= 0 || budget.exhausted) return r;
      }
      return -1;
    }
    if (b == CRegExp::OpStartAnchor) {
      if (pos != anchor) return -1;
      pc = next;
      continue;
    }
    if (b == CRegExp::OpEndAnchor && prog[pc + 1] == 0) {
      if (text[pos] != 0 && text[pos] != '\n') return -1;
      pc = next;
      continue;
    }
    if (!ItemTakes(prog, high, pc, text, pos, ignoreCase)) return -1;
    ++pos;
    pc = next;
  }
}

// Find over a NUL-terminated text: the start, or -1; *length gets the length.
inline long Find(const CRegExp& re, const char* s, std::size_t from, long* length, Budget& budget) {
  const BYTE* prog = re.GetProgram();
  const auto* text = reinterpret_cast<const unsigned char*>(s);
  *length = 0;
  std::size_t n = 0;
  while (text[n]) ++n;
  if (prog == nullptr || from > n) return -1;
  if (from == n) {
    const bool anchors =
        (prog[0] == CRegExp::OpEndAnchor && prog[1] == 0) ||
        (prog[0] == CRegExp::OpStartAnchor && prog[1] == 0) ||
        (prog[0] == CRegExp::OpStartAnchor && prog[1] == CRegExp::OpEndAnchor && prog[2] == 0);
    return anchors ? static_cast<long>(from) : -1;
  }
  for (std::size_t start = from; start < n; ++start) {
    const long r = Here(prog, re.GetHighSets(), 0, text, start, from, re.GetIgnoreCase() != FALSE, budget);
    if (budget.exhausted) return -1;
    if (r >= 0) {
      *length = r - static_cast<long>(start);
      return static_cast<long>(start);
    }
  }
  return -1;
}

// MatchAt: the offset of the last character of the match, or -1.
inline long MatchAt(const CRegExp& re, const char* s, std::size_t offset, Budget& budget) {
  const BYTE* prog = re.GetProgram();
  if (prog == nullptr) return -1;
  const long r = Here(prog, re.GetHighSets(), 0, reinterpret_cast<const unsigned char*>(s), offset, 0,
                      re.GetIgnoreCase() != FALSE, budget);
  if (r < 0) return -1;
  return r == 0 ? 0 : r - 1;
}

}  // namespace regexp_reference
