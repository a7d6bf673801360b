#include "foundation/regexp.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::size_t kTextLimit = INT_MAX;  // offsets are reported as int

inline unsigned FoldLower(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline unsigned FoldUpper(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

inline int HexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  c = FoldLower(c);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

inline bool IsOperatorByte(BYTE b) {
  switch (b) {
    case CRegExp::OpEndAnchor:
    case CRegExp::OpStar:
    case CRegExp::OpPlus:
    case CRegExp::OpAny:
    case CRegExp::OpOptional:
    case CRegExp::OpClass:
    case CRegExp::OpStartAnchor:
      return true;
    default:
      return false;
  }
}

inline bool IsClosure(BYTE b) {
  return b == CRegExp::OpStar || b == CRegExp::OpPlus || b == CRegExp::OpOptional;
}

// Inside a class an LF byte is an ordinary member; elsewhere it ends the
// pattern like the NUL.
inline bool AtPatternEnd(unsigned char c, bool inClass) { return c == 0 || (c == '\n' && !inClass); }

// Decodes the escape whose backslash is at p[i]. Gives its value (possibly
// above 255) and the number of pattern bytes it used, the backslash included.
int DecodeEscape(const unsigned char* p, std::size_t i, bool inClass, std::size_t* used) {
  const unsigned char c = p[i + 1];
  if (AtPatternEnd(c, inClass)) {  // a trailing backslash stands for itself
    *used = 1;
    return '\\';
  }
  *used = 2;
  switch (c) {
    case 'b':
    case 'B':
      return 8;
    case 'e':
    case 'E':
      return 27;
    case 'f':
    case 'F':
      return 12;
    case 'n':
    case 'N':
      return 10;
    case 'r':
    case 'R':
      return 13;
    case 's':
    case 'S':
      return 32;
    case 't':
    case 'T':
      return 9;
    case 'x':
    case 'X': {
      int value = 0;
      for (int n = 0; n < 3; ++n) {
        const int digit = HexValue(p[i + 2 + n]);
        if (digit < 0) break;
        value = value * 16 + digit;
        ++*used;
      }
      return value;
    }
    case '^': {
      const unsigned char d = p[i + 2];
      if (AtPatternEnd(d, inClass)) return '^';  // nothing left to make a control character of
      *used = 3;
      return static_cast<int>((FoldUpper(d) - 64) & 0xFF);
    }
    default:
      break;
  }
  if (c >= '0' && c <= '7') {  // up to three octal digits
    int value = 0;
    *used = 1;
    for (int n = 0; n < 3 && p[i + 1 + n] >= '0' && p[i + 1 + n] <= '7'; ++n) {
      value = value * 8 + (p[i + 1 + n] - '0');
      ++*used;
    }
    return value;
  }
  return c;
}

// A member joins the half of the set that holds its byte value: codes 0..127
// in the program's 16 bytes, 128..255 in the class's high-set bytes. A value
// above 255 keeps its low 8 bits, as it does as a literal.
inline void AddToSet(BYTE* low, BYTE* high, unsigned code) {
  code &= 0xFF;
  BYTE* set = code < 128 ? low : high;
  code &= 127;
  set[code >> 3] = static_cast<BYTE>(set[code >> 3] | (1u << (code & 7)));
}

// Whether one 16-byte half of a class's set holds the code (0..127).
inline bool InHalf(const BYTE* half, unsigned code) { return (half[code >> 3] >> (code & 7)) & 1; }

// The first-byte filter is a plain 256-bit set.
inline bool InByteSet(const BYTE* set, unsigned c) { return (set[c >> 3] >> (c & 7)) & 1; }

// Builds the two 16-byte halves of the set of the class whose first byte
// after '[' is p[i]; gives the position just past the class.
std::size_t CompileClass(const unsigned char* p, std::size_t i, BYTE* set, BYTE* high) {
  std::memset(set, 0, 16);
  std::memset(high, 0, 16);
  bool negated = false;
  if (p[i] == '^') {
    negated = true;
    ++i;
  }
  const std::size_t first = i;
  for (;;) {
    const unsigned char c = p[i];
    if (c == 0) break;
    if (c == ']') {
      ++i;
      break;
    }
    if (c == '-' && i != first && p[i + 1] != 0) {
      // A range between the bytes as written, in either order; the lower
      // bound itself joined the set already as the previous member.
      unsigned lo = p[i - 1], hi = p[i + 1];
      if (lo > hi) {
        const unsigned t = lo;
        lo = hi;
        hi = t;
      }
      for (unsigned code = lo + 1; code <= hi; ++code) AddToSet(set, high, code);
      i += 2;
      continue;
    }
    if (c == '\\') {
      std::size_t used = 0;
      AddToSet(set, high, static_cast<unsigned>(DecodeEscape(p, i, true, &used)));
      i += used;
      continue;
    }
    AddToSet(set, high, c);
    ++i;
  }
  if (negated) {
    // Every byte the class does not name, those above 127 included.
    for (int k = 0; k < 16; ++k) {
      set[k] = static_cast<BYTE>(~set[k]);
      high[k] = static_cast<BYTE>(~high[k]);
    }
  }
  return i;
}

int CompileProgram(const unsigned char* p, BYTE* prog, BYTE* high) {
  prog[0] = CRegExp::OpEnd;
  std::memset(high, 0, CRegExp::ProgramSize);
  if (p == nullptr || p[0] == 0 || p[0] == '\n' || p[0] == '*' || p[0] == '+' || p[0] == '?')
    return CRegExp::EmptyPattern;

  enum { None, Item, Closure, Anchor } lastKind = None;
  std::size_t w = 0;         // write position
  std::size_t lastItem = 0;  // where the last item written begins
  std::size_t i = 0;
  auto literal = [&](unsigned value) -> bool {
    const BYTE b = static_cast<BYTE>(value & 0xFF);
    lastItem = w;
    lastKind = Item;
    if (IsOperatorByte(b)) {
      // A pattern byte equal to an operator is written behind the end-anchor
      // byte, a pair the compiler never produces otherwise.
      if (w + 2 >= CRegExp::ProgramSize) return false;
      prog[w++] = CRegExp::OpEndAnchor;
    }
    prog[w++] = b;
    return true;
  };

  while (!AtPatternEnd(p[i], false)) {
    if (w >= CRegExp::ProgramSize - 1) return CRegExp::TooLong;
    const unsigned char c = p[i];
    switch (c) {
      case '.':
        lastItem = w;
        lastKind = Item;
        prog[w++] = CRegExp::OpAny;
        ++i;
        break;
      case '^':
        if (w == 0) {
          lastItem = w;
          lastKind = Anchor;
          prog[w++] = CRegExp::OpStartAnchor;
        } else {
          literal(c);
        }
        ++i;
        break;
      case '$':
        if (AtPatternEnd(p[i + 1], false)) {
          lastItem = w;
          lastKind = Anchor;
          prog[w++] = CRegExp::OpEndAnchor;
        } else {
          literal(c);
        }
        ++i;
        break;
      case '[':
        if (w + 17 >= CRegExp::ProgramSize) return CRegExp::TooLong;
        lastItem = w;
        lastKind = Item;
        prog[w] = CRegExp::OpClass;
        i = CompileClass(p, i + 1, prog + w + 1, high + w + 1);
        w += 17;
        break;
      case '*':
      case '+':
      case '?':
        if (lastKind != Item) return CRegExp::TooLong;
        // The item moves up one byte and the closure takes its place.
        std::memmove(prog + lastItem + 1, prog + lastItem, w - lastItem);
        std::memmove(high + lastItem + 1, high + lastItem, w - lastItem);
        prog[lastItem] = c == '*' ? CRegExp::OpStar : c == '+' ? CRegExp::OpPlus : CRegExp::OpOptional;
        ++w;
        lastKind = Closure;
        ++i;
        break;
      case '\\': {
        std::size_t used = 0;
        const int value = DecodeEscape(p, i, false, &used);
        if (!literal(static_cast<unsigned>(value))) return CRegExp::TooLong;
        i += used;
        break;
      }
      default:
        if (!literal(c)) return CRegExp::TooLong;
        ++i;
        break;
    }
  }
  prog[w] = CRegExp::OpEnd;
  return CRegExp::Compiled;
}

// Reads a compiled program. Items: the end byte; a closure prefix followed by
// the item it governs; the anchors; '.', a literal, a quoted literal (end-
// anchor byte and a non-zero byte) or a class (its byte and 16 set bytes;
// the other half of its set lies at the same place of the high sets, which
// follow the program).
struct Program {
  const BYTE* code;
  bool ignoreCase;

  std::size_t ItemSize(std::size_t pc) const {
    const BYTE b = code[pc];
    if (b == CRegExp::OpClass) return 17;
    if (b == CRegExp::OpEndAnchor && code[pc + 1] != CRegExp::OpEnd) return 2;
    if (IsClosure(b)) return 1 + ItemSize(pc + 1);  // never nested: the compiler refuses that
    return 1;
  }

  // Whether the consuming item at pc takes the character c (0: end of text).
  bool Takes(std::size_t pc, unsigned c) const {
    if (c == 0) return false;
    const BYTE b = code[pc];
    if (b == CRegExp::OpAny) return c != '\n';
    if (b == CRegExp::OpClass) {
      if (c < 128) [[likely]] {
        const BYTE* set = code + pc + 1;
        return InHalf(set, c) || (ignoreCase && (InHalf(set, FoldLower(c)) || InHalf(set, FoldUpper(c))));
      }
      // Only ASCII letters fold: a byte above 127 is looked up alone, in the
      // high sets.
      return InHalf(code + CRegExp::ProgramSize + pc + 1, c & 127);
    }
    const unsigned lit = (b == CRegExp::OpEndAnchor) ? code[pc + 1] : b;
    return ignoreCase ? FoldLower(c) == FoldLower(lit) : c == lit;
  }
};

// A breadth-first simulation of the backtracking order. Threads are kept in
// priority order (the order in which backtracking would try them: the longer
// closure first, the earlier start first); the first thread to reach the end
// of the program wins over every thread behind it. A '?' is decided by the
// character at hand, never retried. Each list holds a program position at
// most once, so a step costs at most one visit per program byte.
class Machine {
 public:
  Machine(const Program& program, const unsigned char* text, std::size_t length, std::size_t anchor)
      : m_Program(program), m_Text(text), m_Length(length), m_Anchor(anchor) {}

  // Runs from `from`; with `search`, a new attempt begins at every later
  // position until one matches. Gives the winning start and end positions.
  bool Run(std::size_t from, bool search, const BYTE* firstSet, std::size_t* start, std::size_t* end);

 private:
  enum : BYTE { Consume, ConsumeLoop, Match };
  struct Thread {
    BYTE pc;
    BYTE kind;
    std::uint32_t start;  // texts are cut at INT_MAX bytes
  };
  struct List {
    Thread threads[CRegExp::ProgramSize];
    int count;
    std::uint64_t visited[CRegExp::ProgramSize / 64];  // program positions already followed
  };

  unsigned At(std::size_t pos) const { return pos < m_Length ? m_Text[pos] : 0; }
  static void NewList(List& list) {
    list.count = 0;
    std::memset(list.visited, 0, sizeof list.visited);
  }
  void Add(List& list, std::size_t pc, bool loop, std::size_t pos, std::size_t start);
  void Step(List& list, const Thread& t, std::size_t pos);

  const Program& m_Program;
  const unsigned char* m_Text;
  std::size_t m_Length;
  std::size_t m_Anchor;
  List m_Lists[2];
};

// Follows every path through the items that consume nothing, appending the
// threads that wait on a character and any match, in priority order.
void Machine::Add(List& list, std::size_t pc, bool loop, std::size_t pos, std::size_t start) {
  const BYTE* code = m_Program.code;
  const unsigned c = At(pos);
  auto push = [&](std::size_t at, BYTE kind) {
    list.threads[list.count++] = Thread{static_cast<BYTE>(at), kind, static_cast<std::uint32_t>(start)};
  };
  for (;;) {
    // A plus loop is marked on its item's byte, which starts no item itself.
    const std::size_t id = loop ? pc + 1 : pc;
    const std::uint64_t bit = std::uint64_t{1} << (id & 63);
    if (list.visited[id >> 6] & bit) return;
    list.visited[id >> 6] |= bit;
    if (loop) {
      if (m_Program.Takes(pc + 1, c)) push(pc, ConsumeLoop);
      pc += m_Program.ItemSize(pc);
      loop = false;
      continue;
    }
    const BYTE b = code[pc];
    if (b == CRegExp::OpEnd || (IsClosure(b) && code[pc + 1] == CRegExp::OpEnd)) {
      push(pc, Match);
      return;
    }
    switch (b) {
      case CRegExp::OpStar:
        if (m_Program.Takes(pc + 1, c)) push(pc, Consume);
        pc += m_Program.ItemSize(pc);
        continue;
      case CRegExp::OpPlus:
        if (m_Program.Takes(pc + 1, c)) push(pc, Consume);
        return;
      case CRegExp::OpOptional:
        if (m_Program.Takes(pc + 1, c)) {
          push(pc, Consume);
          return;
        }
        pc += m_Program.ItemSize(pc);
        continue;
      case CRegExp::OpStartAnchor:
        if (pos != m_Anchor) return;
        ++pc;
        continue;
      case CRegExp::OpEndAnchor:
        if (code[pc + 1] == CRegExp::OpEnd) {
          if (c != 0 && c != '\n') return;
          ++pc;
          continue;
        }
        break;  // a quoted literal
      default:
        break;
    }
    if (m_Program.Takes(pc, c)) push(pc, Consume);
    return;
  }
}

// The thread's item took the character before pos; continues after it.
void Machine::Step(List& list, const Thread& t, std::size_t pos) {
  const BYTE b = m_Program.code[t.pc];
  if (t.kind == ConsumeLoop || b == CRegExp::OpPlus)
    Add(list, t.pc, true, pos, t.start);
  else if (b == CRegExp::OpStar)
    Add(list, t.pc, false, pos, t.start);
  else
    Add(list, t.pc + m_Program.ItemSize(t.pc), false, pos, t.start);
}

bool Machine::Run(std::size_t from, bool search, const BYTE* firstSet, std::size_t* start, std::size_t* end) {
  List* current = &m_Lists[0];
  List* next = &m_Lists[1];
  NewList(*current);
  bool matched = false;
  bool starting = true;
  const bool onlyFirst = !search || m_Program.code[0] == CRegExp::OpStartAnchor;
  std::size_t pos = from;
  for (;;) {
    if (starting && !matched) {
      unsigned c = At(pos);
      if (firstSet != nullptr && current->count == 0) {
        // Nothing running: skip to the next byte a match can begin with.
        const std::size_t was = pos;
        while (c != 0 && !InByteSet(firstSet, c)) c = At(++pos);
        if (pos != was) NewList(*current);
      }
      if (search && c == 0) {
        starting = false;  // no attempt begins at the end of the text
      } else {
        Add(*current, 0, false, pos, pos);
        if (onlyFirst) starting = false;
      }
    }
    if (current->count == 0) {
      if (!starting || matched) break;
      ++pos;  // this attempt died at once; the next begins one byte on
      NewList(*current);
      continue;
    }
    NewList(*next);
    for (int k = 0; k < current->count; ++k) {
      const Thread& t = current->threads[k];
      if (t.kind == Match) {
        matched = true;
        *start = t.start;
        *end = pos;
        break;  // every thread behind it ranks lower
      }
      Step(*next, t, pos + 1);
    }
    List* done = current;
    current = next;
    next = done;
    ++pos;
  }
  return matched;
}

// The first-byte set: bytes that the first item can take, with either case.
// Empty when a match may begin with anything (or with nothing).
bool BuildFirstSet(const BYTE* code, BYTE* set) {
  std::size_t item;
  const BYTE b = code[0];
  if (b == CRegExp::OpPlus && code[1] != CRegExp::OpEnd)
    item = 1;
  else if (b == CRegExp::OpEnd || IsClosure(b) || b == CRegExp::OpStartAnchor ||
           (b == CRegExp::OpEndAnchor && code[1] == CRegExp::OpEnd))
    return false;
  else
    item = 0;
  std::memset(set, 0, 32);
  const Program program{code, true};
  for (unsigned c = 1; c < 256; ++c) {
    if (program.Takes(item, c)) set[c >> 3] = static_cast<BYTE>(set[c >> 3] | (1u << (c & 7)));
  }
  return true;
}

}  // namespace

CRegExp::CRegExp() : m_IgnoreCase(TRUE), m_Status(EmptyPattern), m_Prefilter(FALSE), m_FirstSet{}, m_Code{} {}

CRegExp::CRegExp(const char* pattern, BOOL ignoreCase)
    : m_IgnoreCase(ignoreCase ? TRUE : FALSE),
      m_Status(EmptyPattern),
      m_Prefilter(FALSE),
      m_FirstSet{},
      m_Code{} {
  Compile(pattern);
}

int CRegExp::Compile(const char* pattern) {
  m_Status = CompileProgram(reinterpret_cast<const unsigned char*>(pattern), m_Code, m_Code + ProgramSize);
  m_Prefilter = (m_Status == Compiled && BuildFirstSet(m_Code, m_FirstSet)) ? TRUE : FALSE;
  return m_Status;
}

CRegExp& CRegExp::SetPattern(const char* pattern) {
  Compile(pattern);
  return *this;
}

int CRegExp::Search(const char* text, std::size_t textLength, std::size_t from, int* length) const {
  if (length != nullptr) *length = 0;
  if (m_Status != Compiled || text == nullptr || from > textLength) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (from == textLength || bytes[from] == 0) {
    // Nothing left to search: only a program of anchors alone matches here.
    const BYTE* p = m_Code;
    const bool anchorsOnly = (p[0] == OpEndAnchor && p[1] == OpEnd) ||
                             (p[0] == OpStartAnchor && p[1] == OpEnd) ||
                             (p[0] == OpStartAnchor && p[1] == OpEndAnchor && p[2] == OpEnd);
    return anchorsOnly ? static_cast<int>(from) : -1;
  }
  const Program program{m_Code, m_IgnoreCase != FALSE};
  Machine machine(program, bytes, textLength, from);
  std::size_t start = 0, end = 0;
  if (!machine.Run(from, true, m_Prefilter ? m_FirstSet : nullptr, &start, &end)) return -1;
  if (length != nullptr) *length = static_cast<int>(end - start);
  return static_cast<int>(start);
}

int CRegExp::Anchored(const char* text, std::size_t textLength, std::size_t offset) const {
  if (m_Status != Compiled || text == nullptr || offset > textLength) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (m_Prefilter) {
    const unsigned c = offset < textLength ? bytes[offset] : 0;
    if (!InByteSet(m_FirstSet, c)) return -1;
  }
  const Program program{m_Code, m_IgnoreCase != FALSE};
  Machine machine(program, bytes, textLength, 0);
  std::size_t start = 0, end = 0;
  if (!machine.Run(offset, false, nullptr, &start, &end)) return -1;
  // The last character consumed; an empty match reports the one before.
  return end == 0 ? 0 : static_cast<int>(end - 1);
}

int CRegExp::FindEx(const char* text, std::size_t textLength, int* length, std::size_t from) const {
  return Search(text, textLength < kTextLimit ? textLength : kTextLimit, from, length);
}

int CRegExp::Find(const char* text, std::size_t textLength, std::size_t from) const {
  return FindEx(text, textLength, nullptr, from);
}

int CRegExp::MatchAt(const char* text, std::size_t textLength, std::size_t offset) const {
  return Anchored(text, textLength < kTextLimit ? textLength : kTextLimit, offset);
}

int CRegExp::FindEx(const char* text, int* length, unsigned from) const {
  if (length != nullptr) *length = 0;
  // `from` beyond the terminating NUL finds nothing.
  if (text == nullptr || std::memchr(text, 0, from) != nullptr) return -1;
  return Search(text, kTextLimit, from, length);
}

int CRegExp::Find(const char* text, unsigned from) const { return FindEx(text, nullptr, from); }

BOOL CRegExp::Matches(const char* text, unsigned from) const { return Find(text, from) != -1 ? TRUE : FALSE; }

int CRegExp::MatchAt(const char* text, unsigned offset) const { return Anchored(text, kTextLimit, offset); }
