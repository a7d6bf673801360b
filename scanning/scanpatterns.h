// The compiled patterns of the page scanner: script strings, file names,
// style sheets, param tags and address-marker comments. They are built once
// for the whole program (GetScanPatterns builds them on first use under the
// language's once-only guard; InitScanPatterns does it at start-up) and are
// only read afterwards, by every scan thread at once.
//
// The pattern texts are written in the engine's dialect as raw strings: the
// two-character escapes \r \n \t \f stand for the control bytes, "\." and
// "\?" for the literal characters, and '(' and ')' match themselves.
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/bytestring.h"
#include "foundation/regexp.h"
#include "model/linkkind.h"
#include "platform/types.h"
#include "scanning/fastpattern.h"

struct CScriptPattern {
  CByteString Text;  // the pattern as compiled
  CRegExp Pattern;
  CFastPattern Fast;  // matches as Pattern does, from tables
  char Quote = '\'';  // the character that encloses the values: ' " or a backslash
  BYTE Kind = 0;      // 0: the value's extension decides (ScriptLinkKind)
  BYTE Skip = 0;      // values passed over before the ones taken
  BYTE Take = 1;      // values taken
  char First = 0;     // the lower-case letter every match begins with; 0: any byte
};

struct CStylePattern {
  const char* Text;
  CRegExp Pattern;
  CFastPattern Fast;
  char Marker = 0;  // the character the link's position is taken at; 0: 8 characters after the match start
  LinkKind Kind = LinkKind::StyleUrl;
  char Lead[8] = {};  // the literal every match begins with, lower-cased
};

class CScanPatterns {
 public:
  static constexpr int ScriptTemplateCount = 14;
  static constexpr int ScriptPatternCount = 4 * ScriptTemplateCount;
  static constexpr int StylePatternCount = 9;

  CScanPatterns();
  CScanPatterns(const CScanPatterns&) = delete;
  CScanPatterns& operator=(const CScanPatterns&) = delete;

  // Script patterns: template t gives 4t (in apostrophes), 4t+1 (in
  // quotation marks), 4t+2 and 4t+3 (the same written with backslash
  // escapes inside another string).
  CScriptPattern Script[ScriptPatternCount];
  // Bit n is set for the script patterns that can match at a byte: those
  // whose first letter it is, and by the quote that opens a string after
  // it, the string patterns of that quote.
  uint64_t ScriptByFirst[256] = {};
  // By byte: WakeAt where a letter-first pattern can begin, WakeBefore for
  // white space and the first bytes of opening quotes, after which a
  // string pattern can begin.
  enum : BYTE { WakeAt = 1, WakeBefore = 2 };
  BYTE Wake[256] = {};
  // The same without white space: WakeBefore only for the first bytes of
  // opening quotes.
  BYTE WakeQuote[256] = {};
  uint64_t ScriptByQuote[256] = {};
  // Quick looks for the patterns of the string templates (the last three),
  // made from their own texts and classes: which bytes each class takes.
  struct CStringLook {
    bool First[256];      // the byte before the string
    bool Space[256];      // white space between it and the quote
    bool Run[2][4][256];  // the value of a file-name string, by template (12, 13) and variant
    bool Ext[256];        // an extension's characters
    char Open[4][2];      // the quote that opens a string, by variant (a backslash first for 2 and 3)
    char Close[4];        // the first byte of the quote that closes a file name, by variant
    bool SameRun[4];      // both templates' value classes take the same bytes, by variant
    bool RunStops[4];     // neither value class takes the closing quote, nor the second one the '?'
    bool Opens[256];      // a first byte of an opening quote
  } StringLook{};
  // The literal every letter-first pattern begins with, lower-cased (the
  // letters before its first other character).
  char Lead[ScriptPatternCount][20] = {};
  // By the first byte of a letter-first pattern, the bytes that can follow
  // it in a lead (a set of 256 bits; every byte where a lead is one letter).
  uint64_t LeadSecond[256][4] = {};
  bool MayLeadAt(const char* s, DWORD at, DWORD length) const {
    if (at + 1 >= length) return false;
    const auto b = static_cast<unsigned char>(s[at + 1]);
    return (LeadSecond[static_cast<unsigned char>(s[at])][b >> 6] >> (b & 63)) & 1;
  }
  // The first pattern of the string templates.
  static constexpr int FirstStringPattern = 4 * 11;
  // File-name patterns 1 and 2 filter script values; 3 and 4 serve the
  // param tags. Index 0 is file-name pattern 1.
  CRegExp FileName[4];
  CFastPattern FileNameFast[4];  // match as FileName does, from tables
  // Whether the value is a file name by pattern i; with quick looks by its
  // tables (anchored at the start, so the match can only begin there).
  bool IsFileName(int i, const char* v, bool quick) const {
    return quick ? FileNameFast[i].MatchAt(v, std::strlen(v), 0) >= 0 : FileName[i].Matches(v) != FALSE;
  }
  CStylePattern Style[StylePatternCount];
  CRegExp ParamValue;
  CRegExp ParamImage[2];
  CRegExp ParamUrl[2];
  // A quoted string followed by an address-marker comment.
  CRegExp Marked;
  CFastPattern MarkedFast;

  // Every pattern with its text, for checking that all of them compile.
  template <class F>
  void ForEachPattern(F&& f) const {
    for (const CScriptPattern& p : Script) f(p.Text.GetText(), p.Pattern);
    for (int i = 0; i < 4; ++i) f(FileNameText(i), FileName[i]);
    for (const CStylePattern& p : Style) f(p.Text, p.Pattern);
    f(ParamValueText(), ParamValue);
    for (int i = 0; i < 2; ++i) f(ParamImageText(i), ParamImage[i]);
    for (int i = 0; i < 2; ++i) f(ParamUrlText(i), ParamUrl[i]);
    f(MarkedText(), Marked);
  }

  static const char* ScriptTemplateText(int t);

 private:
  void BuildQuickLooks();

 public:
  static const char* FileNameText(int i);
  static const char* ParamValueText();
  static const char* ParamImageText(int i);
  static const char* ParamUrlText(int i);
  static const char* MarkedText();
  // The text of variant v (0..3) of a script template.
  static CByteString ScriptVariantText(const char* templateText, int v);
};

const CScanPatterns& GetScanPatterns();
// Builds the patterns now, before any scan thread can need them.
void InitScanPatterns();
