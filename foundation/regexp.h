// The program's own small regular-expression engine: literals, '.',
// character classes over all 256 byte values, the closures '*', '+' and '?',
// a start anchor (first character of the pattern only) and an end anchor
// (last character only). A class holds a byte above 127 only when it names
// it (as a raw byte, an escape or in a range) or is negated and leaves it
// out; only ASCII letters fold case.
// Parentheses, braces and '|' are ordinary characters. A pattern compiles
// into a program of at most 256 bytes; a pattern that does not compile never
// matches. Matching only reads the object, allocates nothing and runs in time
// proportional to text length times program length.
//
// Write patterns with the two-character escapes (\n, \r, \t, \f ...), for
// example as raw string literals: an LF byte outside a class ends a pattern.
#pragma once

#include <cstddef>

#include "platform/types.h"

class CRegExp {
 public:
  static constexpr int ProgramSize = 256;

  // Compile status (GetStatus); only Compiled can match.
  enum : int {
    Compiled = 0,
    EmptyPattern = 1,  // empty, or begins with LF, '*', '+' or '?'; also before the first compile
    NoProgram = 2,     // kept for completeness: the program lives inside the object
    TooLong = 3,       // over 256 bytes, or a closure after a closure or an anchor
  };

  // Program bytes.
  enum : BYTE {
    OpEnd = 0x00,
    OpEndAnchor = 0xA4,  // also, followed by a non-zero byte, the prefix of a quoted literal
    OpStar = 0xAA,
    OpPlus = 0xAB,
    OpAny = 0xAE,
    OpOptional = 0xBF,
    OpClass = 0xDB,  // followed by the 16-byte set of its members 0..127
    OpStartAnchor = 0xDE,
  };

  CRegExp();
  explicit CRegExp(const char* pattern, BOOL ignoreCase = TRUE);

  int Compile(const char* pattern);
  CRegExp& SetPattern(const char* pattern);
  int GetStatus() const { return m_Status; }
  BOOL GetIgnoreCase() const { return m_IgnoreCase; }
  void SetIgnoreCase(BOOL ignoreCase) { m_IgnoreCase = ignoreCase ? TRUE : FALSE; }

  // Over a NUL-terminated text. Find gives the offset of the leftmost match at
  // or after `from`, or -1; FindEx also gives the match's length (0 for an
  // empty match). These read the text up to `from` to check that it lies
  // within the text: searches repeated along a long text use the bounded
  // forms below.
  int Find(const char* text, unsigned from = 0) const;
  int FindEx(const char* text, int* length, unsigned from = 0) const;
  BOOL Matches(const char* text, unsigned from = 0) const;
  // Anchored at `offset` (which must lie within the text): the offset of the
  // last character of the match, or -1. An empty match at offset o gives o - 1
  // (0 at offset 0). The start anchor holds only at offset 0.
  int MatchAt(const char* text, unsigned offset) const;

  // The same over a text of `textLength` bytes that need not be terminated:
  // the text ends at textLength or at its first NUL, whichever comes first.
  // Bytes before `from` are not read.
  int Find(const char* text, std::size_t textLength, std::size_t from) const;
  int FindEx(const char* text, std::size_t textLength, int* length, std::size_t from) const;
  int MatchAt(const char* text, std::size_t textLength, std::size_t offset) const;

  // The compiled program (ProgramSize bytes), or null unless compiled.
  const BYTE* GetProgram() const { return m_Status == Compiled ? m_Code : nullptr; }
  // A class item at program offset pc keeps its members 0..127 in program
  // bytes pc+1..pc+16 (byte c is bit c%8 of byte c/8) and its members
  // 128..255 in the same bytes of this block. Null unless compiled.
  const BYTE* GetHighSets() const { return m_Status == Compiled ? m_Code + ProgramSize : nullptr; }
  // Whether the class item at program offset pc holds byte c (as written:
  // no case folding).
  static bool ClassHolds(const BYTE* program, const BYTE* highSets, std::size_t pc, unsigned c) {
    const BYTE* set = (c < 128 ? program : highSets) + pc + 1;
    c &= 127;
    return (set[c >> 3] >> (c & 7)) & 1;
  }

 private:
  int Search(const char* text, std::size_t textLength, std::size_t from, int* length) const;
  int Anchored(const char* text, std::size_t textLength, std::size_t offset) const;

  BOOL m_IgnoreCase;
  int m_Status;
  BOOL m_Prefilter;              // a match can only begin at a byte of m_FirstSet
  BYTE m_FirstSet[32];           // 256 bits, one per byte value
  BYTE m_Code[2 * ProgramSize];  // the program, then its high sets (see GetHighSets)
};
