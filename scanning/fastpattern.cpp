#include "scanning/fastpattern.h"

#include <climits>
#include <cstring>

namespace {

inline unsigned FoldLower(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline bool IsClosure(BYTE b) {
  return b == CRegExp::OpStar || b == CRegExp::OpPlus || b == CRegExp::OpOptional;
}

}  // namespace

void CFastPattern::Build(const CRegExp& re) {
  m_Engine = &re;
  m_Count = -1;
  const BYTE* code = re.GetProgram();
  const BYTE* high = re.GetHighSets();
  if (code == nullptr) return;  // the engine says "no match" itself
  const bool noCase = re.GetIgnoreCase() != FALSE;
  int n = 0;
  std::size_t pc = 0;
  while (pc < CRegExp::ProgramSize && code[pc] != CRegExp::OpEnd) {
    Kind kind = One;
    BYTE b = code[pc];
    if (IsClosure(b)) {
      kind = b == CRegExp::OpStar ? Star : b == CRegExp::OpPlus ? Plus : Optional;
      b = code[++pc];
      if (b == CRegExp::OpEnd) break;  // a closure over nothing ends the pattern there
    }
    if (n == MostItems) return;
    Item& item = m_Items[n++];
    item.kind = kind;
    std::memset(item.takes, 0, sizeof item.takes);
    auto take = [&item](auto&& rule) {
      for (unsigned c = 1; c < 256; ++c)
        if (rule(c)) item.takes[c >> 6] |= std::uint64_t{1} << (c & 63);
    };
    if (kind == One && b == CRegExp::OpStartAnchor) {
      item.kind = StartAnchor;
      pc += 1;
    } else if (kind == One && b == CRegExp::OpEndAnchor && code[pc + 1] == CRegExp::OpEnd) {
      item.kind = EndAnchor;
      pc += 1;
    } else if (b == CRegExp::OpAny) {
      take([](unsigned c) { return c != '\n'; });
      pc += 1;
    } else if (b == CRegExp::OpClass) {
      take([&](unsigned c) { return CRegExp::ClassHolds(code, high, pc, c); });
      // Ignoring case, a letter is taken when either of its cases is held.
      for (unsigned c = 'a'; noCase && c <= 'z'; ++c) {
        if (item.Takes(c) || item.Takes(c - 32)) {
          item.takes[c >> 6] |= std::uint64_t{1} << (c & 63);
          item.takes[(c - 32) >> 6] |= std::uint64_t{1} << ((c - 32) & 63);
        }
      }
      pc += 17;
    } else {
      // A literal, or one written behind the end-anchor byte.
      const unsigned literal = b == CRegExp::OpEndAnchor ? code[pc + 1] : b;
      take([&](unsigned c) { return noCase ? FoldLower(c) == FoldLower(literal) : c == literal; });
      pc += b == CRegExp::OpEndAnchor ? 2 : 1;
    }
  }
  m_Count = n;
}

struct CFastPattern::Walk {
  const unsigned char* text;
  std::size_t length;
  long budget;
  unsigned At(std::size_t pos) const { return pos < length ? text[pos] : 0; }
};

int CFastPattern::MatchAt(const char* text, std::size_t textLength, std::size_t offset) const {
  if (m_Count < 0) return m_Engine ? m_Engine->MatchAt(text, textLength, offset) : -1;
  if (text == nullptr) return -1;
  if (textLength > static_cast<std::size_t>(INT_MAX)) textLength = INT_MAX;
  if (offset > textLength) return -1;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // Depth first while that stays cheap; a pattern that gives back much
  // (closures over the same bytes one after another) would cost the square
  // of the text or worse, so past a budget linear in the text the
  // breadth-first run answers instead.
  Walk walk{bytes, textLength, static_cast<long>(4 * (textLength - offset) + 256)};
  const long end = Back(walk, 0, offset);
  if (end == Exhausted) return Run(bytes, textLength, offset);
  if (end < 0) return -1;
  // The last character consumed; an empty match reports the one before.
  return end == 0 ? 0 : static_cast<int>(end - 1);
}

// The end of the first match of items i.. at pos in the backtracking order,
// -1 for none, or Exhausted. A '?' is decided by the character at hand, as
// the engine decides it; '*' and '+' take all they can and give back one
// character at a time.
long CFastPattern::Back(Walk& walk, int i, std::size_t pos) const {
  for (; i < m_Count; ++i) {
    const Item& item = m_Items[i];
    const unsigned c = walk.At(pos);
    switch (item.kind) {
      case One:
        if (!item.Takes(c)) return -1;
        ++pos;
        continue;
      case Optional:
        if (item.Takes(c)) ++pos;
        continue;
      case StartAnchor:
        if (pos != 0) return -1;
        continue;
      case EndAnchor:
        if (c != 0 && c != '\n') return -1;
        continue;
      case Star:
      case Plus: {
        const std::size_t least = item.kind == Plus ? pos + 1 : pos;
        std::size_t most = pos;
        while (item.Takes(walk.At(most))) ++most;
        if (most < least) return -1;
        if (most == least || i + 1 == m_Count) {
          // Nothing to give back, or nothing after it to give back for.
          pos = most;
          continue;
        }
        walk.budget -= static_cast<long>(most - pos);
        // Where the next item is a single character, only the places where
        // it stands are worth a try.
        const Item& after = m_Items[i + 1];
        const bool single = after.kind == One;
        for (std::size_t k = most;; --k) {
          if (--walk.budget < 0) return Exhausted;
          if (!single || after.Takes(walk.At(k))) {
            const long end = Back(walk, i + 1, k);
            if (end != -1) return end;
          }
          if (k == least) return -1;
        }
      }
    }
  }
  return static_cast<long>(pos);
}

// The engine's breadth-first simulation of the backtracking order over the
// items: threads in priority order, each state followed at most once a
// step, the first thread to reach the end winning over all behind it; a
// '?' is decided by the character at hand. State 2i is item i entered, 2i+1
// the loop of a '+' item after its first character; state 2n is the end.
int CFastPattern::Run(const unsigned char* text, std::size_t length, std::size_t offset) const {
  enum : std::uint8_t { Consume, ConsumeLoop, Match };
  struct Thread {
    std::uint8_t item;
    std::uint8_t kind;
  };
  struct List {
    Thread threads[2 * MostItems + 2];
    int count = 0;
    std::uint64_t seen[2] = {0, 0};
  };
  const int n = m_Count;
  auto at = [&](std::size_t pos) -> unsigned { return pos < length ? text[pos] : 0; };
  auto add = [&](List& list, int i, bool loop, std::size_t pos) {
    const unsigned c = at(pos);
    for (;;) {
      const int id = 2 * i + (loop ? 1 : 0);
      const std::uint64_t bit = std::uint64_t{1} << (id & 63);
      if (list.seen[id >> 6] & bit) return;
      list.seen[id >> 6] |= bit;
      auto push = [&](std::uint8_t kind) {
        list.threads[list.count++] = Thread{static_cast<std::uint8_t>(i), kind};
      };
      if (loop) {
        if (m_Items[i].Takes(c)) push(ConsumeLoop);
        ++i;
        loop = false;
        continue;
      }
      if (i == n) {
        push(Match);
        return;
      }
      const Item& item = m_Items[i];
      switch (item.kind) {
        case Star:
          if (item.Takes(c)) push(Consume);
          ++i;
          continue;
        case Plus:
          if (item.Takes(c)) push(Consume);
          return;
        case Optional:
          if (item.Takes(c)) {
            push(Consume);
            return;
          }
          ++i;
          continue;
        case StartAnchor:
          if (pos != 0) return;
          ++i;
          continue;
        case EndAnchor:
          if (c != 0 && c != '\n') return;
          ++i;
          continue;
        case One:
          if (item.Takes(c)) push(Consume);
          return;
      }
    }
  };
  List lists[2];
  List* current = &lists[0];
  List* next = &lists[1];
  add(*current, 0, false, offset);
  std::size_t pos = offset;
  bool matched = false;
  std::size_t end = 0;
  while (current->count) {
    next->count = 0;
    next->seen[0] = next->seen[1] = 0;
    for (int k = 0; k < current->count; ++k) {
      const Thread t = current->threads[k];
      if (t.kind == Match) {
        matched = true;
        end = pos;
        break;  // every thread behind it ranks lower
      }
      const Kind kind = m_Items[t.item].kind;
      if (t.kind == ConsumeLoop || kind == Plus)
        add(*next, t.item, true, pos + 1);
      else if (kind == Star)
        add(*next, t.item, false, pos + 1);
      else
        add(*next, t.item + 1, false, pos + 1);
    }
    List* done = current;
    current = next;
    next = done;
    ++pos;
  }
  if (!matched) return -1;
  // The last character consumed; an empty match reports the one before.
  return end == 0 ? 0 : static_cast<int>(end - 1);
}
