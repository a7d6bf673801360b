/*
 * Holds the texts of the scanner's patterns and turns them into compiled patterns and byte tables.
 * The constructor writes each script template in four quoting variants, compiles every text, adds
 * fast matchers to all but the param patterns, and indexes the script patterns by the bytes that
 * can start them. BuildQuickLooks derives further tables from the finished script texts and that
 * index, so it has to run after both. GetScanPatterns hands out one shared instance.
 */
#include "scanning/scanpatterns.h"

#include <algorithm>
#include <iterator>

namespace {

// One row yields four patterns with the same kind, skip and take. The skip of 2 for MM_swapImage
// passes over two quoted values, so of ('a','b','c.gif') only 'c.gif' is taken.
struct ScriptTemplate {
  const char* text;
  BYTE kind;
  BYTE skip;
  BYTE take;
};

// The usual ways of naming an address in script text. Kind 0: the value's
// extension decides between a script string and a script file.
const ScriptTemplate kScriptTemplates[CScanPatterns::ScriptTemplateCount] = {
    {R"re(window.open[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(location[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[^+]?)re", 0, 0, 1},
    {R"re(href[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[^+]?)re", 0, 0, 1},
    {R"re(src[ \r\n\t\f]*=[ \r\n\t\f]*'[^']+'[ \t\f]*[/;\r\n])re", 29, 0, 1},
    {R"re(location.replace[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(window.navigate[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(newimage[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(MM_openBrWindow[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(popup[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 0, 1},
    {R"re(MM_preloadImages[ \r\n\t\f]*([ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 29, 0, 100},
    {R"re(MM_swapImage[ \r\n\t\f]*([^,)]+,[^,)]+,[ \r\n\t\f]*'[^']+'[ \r\n\t\f]*[,)/])re", 0, 2, 1},
    {R"re([^+ \r\n\t\f][ \r\n\t\f]*'[ \r\n\t\f]*http://[^']+'[ \r\n\t\f]*[^+ \r\n\t\f])re", 0, 0, 1},
    {R"re([^+ \r\n\t\f][ \r\n\t\f]*'[^'?\:*"<>|\r\n\t\f]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?'[ \r\n\t\f]*[^+ \r\n\t\f])re",
     0, 0, 1},
    {R"re([^+ \r\n\t\f][ \r\n\t\f]*'[^'?\:*"<>|\r\n\t\f]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^'?]*'[ \r\n\t\f]*[^+ \r\n\t\f])re",
     0, 0, 1},
};

// An extension has two to four letters or digits. Texts 0 and 1 refuse a '/', 2 and 3 accept it; 1
// and 3 require a query, which may be empty but holds no second '?'. So page.htm fits 0 and 2,
// img/page.htm only 2, and page.htm?x=1 fits 1 and 3.
const char* const kFileNames[4] = {
    R"re(^[^/?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?$)re",
    R"re(^[^/?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^?]*$)re",
    R"re(^[^?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?$)re",
    R"re(^[^?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^?]*$)re",
};

// The constructor keeps the text by pointer, so it must last as long as the patterns do, as a
// literal does.
struct StyleEntry {
  const char* text;
  char marker;
  LinkKind kind;
};

// Three groups, @import with url, @import without it and url alone, each in the order quotation
// marks, apostrophes, bare. In url("a.css") the bare form fails, since its class after the '('
// refuses both quotes.
const StyleEntry kStyles[CScanPatterns::StylePatternCount] = {
    {R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*"[^"]+")re", '"', LinkKind::StyleImport},
    {R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*'[^']+')re", '\'', LinkKind::StyleImport},
    {R"re(@import[ \t\r\n\f]+url[ \t\r\n\f]*([ \t\r\n\f]*[^"')][^)]*))re", '(', LinkKind::StyleImport},
    {R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*"[^"]+")re", '"', LinkKind::StyleImport},
    {R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*'[^']+')re", '\'', LinkKind::StyleImport},
    {R"re(@import[ \t\r\n\f]+[ \t\r\n\f]*[^"'][^;]*;)re", 0, LinkKind::StyleImport},
    {R"re(url[ \t\r\n\f]*([ \t\r\n\f]*"[^"]+")re", '"', LinkKind::StyleUrl},
    {R"re(url[ \t\r\n\f]*([ \t\r\n\f]*'[^']+')re", '\'', LinkKind::StyleUrl},
    {R"re(url[ \t\r\n\f]*([ \t\r\n\f]*[^"')][^)]*))re", '(', LinkKind::StyleUrl},
};

// The match ends where the value begins: the opening quote is optional, and the value itself is
// not part of the pattern.
const char* const kParamValue = R"re([ \r\n\t\f]*value[ \r\n\t\f]*=[ \r\n\t\f]*['"]?)re";
// hoverimage needs its own text, because the first one allows only blanks and one quote between
// the '=' and image.
const char* const kParamImage[2] = {
    R"re(name[ \r\n\t\f]*=[ \r\n\t\f]*['"]?image['" \r\n\t\f]*)re",
    R"re(name[ \r\n\t\f]*=[ \r\n\t\f]*['"]?hoverimage['" \r\n\t\f]*)re",
};
const char* const kParamUrl[2] = {
    R"re(name[ \r\n\t\f]*=[ \r\n\t\f]*['"]?url['" \r\n\t\f]*)re",
    R"re(valuetype[ \r\n\t\f]*=[ \r\n\t\f]*['"]?ref['" \r\n\t\f]*)re",
};
const char* const kMarked = R"re(['"][^'"]+['"] *)? */[*]nca=[^*]+[*]/)re";

}  // namespace

// The index is not checked here or in the functions below: t runs from 0 to 13, a file-name index
// from 0 to 3, a param index from 0 to 1.
const char* CScanPatterns::ScriptTemplateText(int t) { return kScriptTemplates[t].text; }
const char* CScanPatterns::FileNameText(int i) { return kFileNames[i]; }
const char* CScanPatterns::ParamValueText() { return kParamValue; }
const char* CScanPatterns::ParamImageText(int i) { return kParamImage[i]; }
const char* CScanPatterns::ParamUrlText(int i) { return kParamUrl[i]; }
const char* CScanPatterns::MarkedText() { return kMarked; }

// For variant 2, '[^']+' first becomes '[^\\SQT]+', then \\'[^\\SQT]+\\', and last \\'[^\\']+\\'.
// The placeholder hides the class's apostrophe from the second step, which would otherwise put
// another backslash pair into the class. Variant 0 is the template unchanged.
CByteString CScanPatterns::ScriptVariantText(const char* templateText, int v) {
  CByteString s(templateText);
  switch (v) {
    // This also changes the classes: [^'] becomes [^"], so a value in quotation marks may contain
    // apostrophes.
    case 1:
      s.Replace("'", "\"");
      break;
    case 2:
      // Values inside a string written with \' : the class also stops at
      // the backslash, and each apostrophe becomes the escaped pair.
      s.Replace("[^']", R"([^\\SQT])");
      s.Replace("'", R"(\\')");
      s.Replace("SQT", "'");
      break;
    case 3:
      s.Replace("[^']", R"([^\\DQT])");
      s.Replace("'", R"(\\")");
      s.Replace("DQT", "\"");
      break;
    default:
      break;
  }
  return s;
}

CScanPatterns::CScanPatterns() {
  static const char kQuotes[4] = {'\'', '"', '\\', '\\'};
  for (int t = 0; t < ScriptTemplateCount; ++t) {
    for (int v = 0; v < 4; ++v) {
      CScriptPattern& p = Script[4 * t + v];
      p.Text = ScriptVariantText(kScriptTemplates[t].text, v);
      // Compile comes before Build, which makes its tables from the compiled pattern.
      p.Pattern.Compile(p.Text.GetText());
      p.Fast.Build(p.Pattern);
      p.Quote = kQuotes[v];
      p.Kind = kScriptTemplates[t].kind;
      p.Skip = kScriptTemplates[t].skip;
      p.Take = kScriptTemplates[t].take;
      const char c = kScriptTemplates[t].text[0];
      // Setting bit 0x20 lower-cases a letter, so MM_popup-like names are filed under 'm'. The
      // string templates begin with a class and keep First at 0.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) p.First = static_cast<char>(c | 0x20);
    }
  }
  // Each pattern needs its own bit in a 64-bit mask. 14 templates use 56 bits; 16 would fill the
  // mask and a 17th would not fit.
  static_assert(ScriptPatternCount <= 64);
  for (int n = 0; n < ScriptPatternCount; ++n) {
    const uint64_t bit = uint64_t{1} << n;
    // A letter is entered in both cases. Patterns without one go by their quote, and variants 2
    // and 3 share the backslash there.
    if (Script[n].First) {
      ScriptByFirst[static_cast<unsigned char>(Script[n].First)] |= bit;
      ScriptByFirst[static_cast<unsigned char>(Script[n].First & ~0x20)] |= bit;
    } else {
      ScriptByQuote[static_cast<unsigned char>(Script[n].Quote)] |= bit;
    }
  }
  BuildQuickLooks();
  for (int i = 0; i < 4; ++i) {
    FileName[i].Compile(kFileNames[i]);
    FileNameFast[i].Build(FileName[i]);
  }
  for (int i = 0; i < StylePatternCount; ++i) {
    Style[i].Text = kStyles[i].text;
    Style[i].Pattern.Compile(kStyles[i].text);
    Style[i].Fast.Build(Style[i].Pattern);
    Style[i].Marker = kStyles[i].marker;
    Style[i].Kind = kStyles[i].kind;
    // Stops at the first character that is neither a letter nor '@' and leaves room for the
    // closing zero: "@import" fills all seven places, "url" takes three.
    for (int k = 0; k < static_cast<int>(sizeof Style[i].Lead) - 1; ++k) {
      const char c = kStyles[i].text[k];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@')) break;
      Style[i].Lead[k] = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
  }
  ParamValue.Compile(kParamValue);
  for (int i = 0; i < 2; ++i) ParamImage[i].Compile(kParamImage[i]);
  for (int i = 0; i < 2; ++i) ParamUrl[i].Compile(kParamUrl[i]);
  Marked.Compile(kMarked);
  MarkedFast.Build(Marked);
}

namespace {

// Which bytes a class of the engine's dialect takes, found by asking the
// engine itself (so its reading of case and of bytes above 127 holds).
void ClassTable(const CByteString& classText, bool* table) {
  const CRegExp re(classText.GetText());
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Byte 0 is kept out of every table, even for a negated class, so a run over a class ends at a
    // terminating zero.
    table[b] = b != 0 && re.MatchAt(&c, 1, 0) == 0;
  }
}

// The n-th class ("[...]") of a pattern text.
CByteString NthClass(const CByteString& text, int n) {
  // Classes count from 0, and each ends at the first ']', so this suits only classes that do not
  // contain that character.
  int at = -1;
  for (int k = 0; k <= n; ++k) at = text.FindChar('[', static_cast<UINT>(at + 1));
  const int end = at < 0 ? -1 : text.FindChar(']', static_cast<UINT>(at + 1));
  return end < 0 ? CByteString() : text.Mid(static_cast<UINT>(at), static_cast<UINT>(end - at + 1));
}

}  // namespace

void CScanPatterns::BuildQuickLooks() {
  for (int n = 0; n < ScriptPatternCount; ++n) {
    // The pattern's leading letters; '.' would match any byte, so it ends them.
    const char* t = Script[n].Text.GetText();
    int k = 0;
    for (; k < static_cast<int>(sizeof Lead[n]) - 1; ++k) {
      const char c = t[k];
      if (c >= 'A' && c <= 'Z')
        Lead[n][k] = static_cast<char>(c | 0x20);
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
        Lead[n][k] = c;
      else
        break;
    }
    if (!Script[n].First) continue;
    // Each set is four 64-bit words: 'i' is 105, which is bit 41 of word 1.
    auto follows = [&](char first, unsigned b) {
      LeadSecond[static_cast<unsigned char>(first)][b >> 6] |= uint64_t{1} << (b & 63);
    };
    for (const char first : {Script[n].First, static_cast<char>(Script[n].First & ~0x20)}) {
      // A lead of one letter says nothing about the next byte, so every byte is then allowed. For
      // window the second is 'i', entered with 'I' as well.
      const char second = Lead[n][0] == Script[n].First ? Lead[n][1] : 0;
      if (second == 0) {
        for (unsigned b = 0; b < 256; ++b) follows(first, b);
      } else {
        follows(first, static_cast<unsigned char>(second));
        if (second >= 'a' && second <= 'z') follows(first, static_cast<unsigned char>(second & ~0x20));
      }
    }
  }
  // The file-name template's variants: its first class (the byte before
  // the string), its second (white space), the quote, the value's class,
  // the extension's class and the closing quote.
  CStringLook& l = StringLook;
  // Template 12 in apostrophes. The first, second and extension classes contain no quote and are
  // the same in all four variants, so they are read once.
  const CByteString first = Script[FirstStringPattern + 4].Text;
  ClassTable(NthClass(first, 0), l.First);
  ClassTable(NthClass(first, 1), l.Space);
  ClassTable(NthClass(first, 3), l.Ext);
  for (int v = 0; v < 4; ++v) {
    const CByteString text = Script[FirstStringPattern + 4 + v].Text;
    ClassTable(NthClass(text, 2), l.Run[0][v]);
    ClassTable(NthClass(Script[FirstStringPattern + 8 + v].Text, 2), l.Run[1][v]);
    // After the second class and its closure: the opening quote (a
    // backslash escape "\\" stands for one backslash).
    const int afterSpace = text.FindChar(']', static_cast<UINT>(text.FindChar('[', 1))) + 2;
    // The + 2 above steps over the ']' and the '*'. Variant 0 has ' here; variant 2 has \\' and
    // gives a backslash followed by an apostrophe.
    const char* q = text.GetText() + afterSpace;
    if (q[0] == '\\' && q[1] == '\\') {
      l.Open[v][0] = '\\';
      l.Open[v][1] = q[2];
    } else {
      l.Open[v][0] = q[0];
    }
    l.Close[v] = l.Open[v][0];
    l.Opens[static_cast<unsigned char>(l.Open[v][0])] = true;
    l.SameRun[v] = std::equal(std::begin(l.Run[0][v]), std::end(l.Run[0][v]), std::begin(l.Run[1][v]));
    const auto close = static_cast<unsigned char>(l.Close[v]);
    // When this holds, a run over either class cannot pass the closing quote, nor one over the
    // second class the '?' that starts the query.
    l.RunStops[v] =
        !l.Run[0][v][close] && !l.Run[1][v][close] && !l.Run[1][v][static_cast<unsigned char>('?')];
  }
  // Relies on ScriptByFirst being filled already. A blank gets WakeBefore in Wake but 0 in
  // WakeQuote; 'w' gets WakeAt in both.
  for (int b = 0; b < 256; ++b) {
    if (ScriptByFirst[b]) Wake[b] |= WakeAt;
    if (l.Space[b] || l.Opens[b]) Wake[b] |= WakeBefore;
    WakeQuote[b] = static_cast<BYTE>((Wake[b] & WakeAt) | (l.Opens[b] ? WakeBefore : 0));
  }
}

const CScanPatterns& GetScanPatterns() {
  static const CScanPatterns patterns;
  return patterns;
}

// Called only for its effect of constructing the patterns; the reference is dropped.
void InitScanPatterns() { (void)GetScanPatterns(); }
