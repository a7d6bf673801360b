// An anchored matcher for the scanner's patterns, made from a compiled
// CRegExp and giving exactly its MatchAt: the same backtracking order, the
// same folding of case (ASCII letters only). The engine reads its program
// byte by byte at every step; this one reads a table of which bytes each
// item takes, so a pattern tried at many places of a page costs a few
// table lookups a character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/regexp.h"

class CFastPattern {
 public:
  // The most items a pattern may have here; a longer one is matched by
  // the engine itself.
  static constexpr int MostItems = 63;

  CFastPattern() = default;
  // Made from the compiled pattern, which must outlive this object (it
  // matches whatever this one cannot take).
  explicit CFastPattern(const CRegExp& re) { Build(re); }
  void Build(const CRegExp& re);

  // As CRegExp::MatchAt(text, textLength, offset).
  int MatchAt(const char* text, std::size_t textLength, std::size_t offset) const;
  // Whether the tables serve the pattern (else the engine does).
  bool IsTabled() const { return m_Count >= 0; }

 private:
  enum Kind : std::uint8_t { One, Star, Plus, Optional, StartAnchor, EndAnchor };
  struct Item {
    Kind kind;
    std::uint64_t takes[4];  // bit c: the item takes byte c (never 0)
    bool Takes(unsigned c) const { return (takes[c >> 6] >> (c & 63)) & 1; }
  };
  // The breadth-first simulation: linear in the text for any pattern.
  int Run(const unsigned char* text, std::size_t length, std::size_t offset) const;
  // Depth first, in the backtracking order itself: a few table lookups a
  // character where the pattern gives back little, as the scanner's do.
  // Gives up (Exhausted) once it has spent `budget` steps.
  static constexpr long Exhausted = -2;
  struct Walk;
  long Back(Walk& walk, int i, std::size_t pos) const;

  const CRegExp* m_Engine = nullptr;
  int m_Count = -1;  // items; -1: not tabled
  Item m_Items[MostItems];
};
