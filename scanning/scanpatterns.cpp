#include "scanning/scanpatterns.h"

namespace {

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

const char* const kFileNames[4] = {
    R"re(^[^/?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?$)re",
    R"re(^[^/?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^?]*$)re",
    R"re(^[^?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?$)re",
    R"re(^[^?\:*"<>|]+\.[a-z0-9][a-z0-9][a-z0-9]?[a-z0-9]?\?[^?]*$)re",
};

struct StyleEntry {
  const char* text;
  char marker;
  LinkKind kind;
};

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

const char* const kParamValue = R"re([ \r\n\t\f]*value[ \r\n\t\f]*=[ \r\n\t\f]*['"]?)re";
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

const char* CScanPatterns::ScriptTemplateText(int t) { return kScriptTemplates[t].text; }
const char* CScanPatterns::FileNameText(int i) { return kFileNames[i]; }
const char* CScanPatterns::ParamValueText() { return kParamValue; }
const char* CScanPatterns::ParamImageText(int i) { return kParamImage[i]; }
const char* CScanPatterns::ParamUrlText(int i) { return kParamUrl[i]; }
const char* CScanPatterns::MarkedText() { return kMarked; }

CByteString CScanPatterns::ScriptVariantText(const char* templateText, int v) {
  CByteString s(templateText);
  switch (v) {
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
      p.Pattern.Compile(p.Text.GetText());
      p.Quote = kQuotes[v];
      p.Kind = kScriptTemplates[t].kind;
      p.Skip = kScriptTemplates[t].skip;
      p.Take = kScriptTemplates[t].take;
      const char c = kScriptTemplates[t].text[0];
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) p.First = static_cast<char>(c | 0x20);
    }
  }
  static_assert(ScriptPatternCount <= 64);
  for (int n = 0; n < ScriptPatternCount; ++n) {
    const uint64_t bit = uint64_t{1} << n;
    if (Script[n].First) {
      ScriptByFirst[static_cast<unsigned char>(Script[n].First)] |= bit;
      ScriptByFirst[static_cast<unsigned char>(Script[n].First & ~0x20)] |= bit;
    } else {
      ScriptByQuote[static_cast<unsigned char>(Script[n].Quote)] |= bit;
    }
  }
  for (int i = 0; i < 4; ++i) FileName[i].Compile(kFileNames[i]);
  for (int i = 0; i < StylePatternCount; ++i) {
    Style[i].Text = kStyles[i].text;
    Style[i].Pattern.Compile(kStyles[i].text);
    Style[i].Marker = kStyles[i].marker;
    Style[i].Kind = kStyles[i].kind;
  }
  ParamValue.Compile(kParamValue);
  for (int i = 0; i < 2; ++i) ParamImage[i].Compile(kParamImage[i]);
  for (int i = 0; i < 2; ++i) ParamUrl[i].Compile(kParamUrl[i]);
  Marked.Compile(kMarked);
}

const CScanPatterns& GetScanPatterns() {
  static const CScanPatterns patterns;
  return patterns;
}

void InitScanPatterns() { (void)GetScanPatterns(); }
