// The HTML walk: one forward pass over tags and their words, recording the
// positions of links and processing them when their tag ends.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "scanning/pagescanner.h"
#include "scanning/scannerimpl.h"
#include "scanning/scanpatterns.h"

using namespace scanner_detail;

namespace {

constexpr bool IsSignificant(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u > 0x20 && u < 0x7F && c != '"' && c != '\'') || u >= 0x80;
}

// What may stand before and after an attribute name.
inline bool AttributeEdges(char before, char after) {
  if (IsLetter(before) || before == '=') return false;
  return !(IsLetter(after) || IsDigit(after) || after == '_' || after == '-');
}
// What may stand before and after a word (or a tag's name).
inline bool WordEdges(char before, char after) {
  if (IsPrintable(before) && before != ' ' && before != '<' && before != '"' && before != '\'') return false;
  return !(IsPrintable(after) && after != ' ' && after != '>' && after != '=');
}
// What a byte is to the walk inside a tag's words (no quote open).
enum TagByte : unsigned char {
  Passed,       // white space, controls, NUL: no effect
  Significant,  // becomes the last significant character
  Letter,       // may begin a word; a run of them is passed
  Slash,        // may begin a closing word
  QuoteByte,    // may open a quote
  TagEnd,       // '>'
};
struct TagBytes {
  TagByte of[256];
  constexpr TagBytes() : of() {
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<char>(c);
      of[c] = IsSignificant(b) ? Significant : Passed;
      if (IsLetter(b)) of[c] = Letter;
    }
    of[static_cast<unsigned char>('/')] = Slash;
    of[static_cast<unsigned char>('"')] = QuoteByte;
    of[static_cast<unsigned char>('\'')] = QuoteByte;
    of[static_cast<unsigned char>('>')] = TagEnd;
  }
};
constexpr TagBytes kTagBytes;

// Every name that TryWord compares, with what the walk's state must hold
// for TryWord to take it (or more: the flags only let a word be skipped
// that TryWord would not take).
enum NameNeeds : std::uint16_t {
  Always = 1,
  ObjEmbed = 2,     // w.objEmbed
  AppletOrObj = 4,  // w.inApplet || w.objEmbed
  Image = 8,        // w.image
  Scripts = 16,     // ScanScripts
  FormOpen = 32,    // an open simple form
  FormInput = 64,   // an input of an open simple form
  InObject = 128,   // w.inObject
  InApplet = 256,   // w.inApplet
  InObjOrApplet = 512,
  Param = 1024,  // a param tag
  ParamOrInput = 2048,
};
struct WordName {
  const char* name;
  std::uint16_t needs;
};
constexpr WordName kWordNames[] = {
    {"script", Always},      {"style", Always},      {"src", Always},          {"href", Always},
    {"http-equiv", Always},  {"background", Always}, {"base href", Always},    {"action", Always},
    {"app", Always},         {"applet", Always},     {"archive", InApplet},    {"code", AppletOrObj},
    {"codebase", Always},    {"class", ObjEmbed},    {"classid", ObjEmbed},    {"data", ObjEmbed},
    {"dynsrc", Image},       {"onclick", Scripts},   {"onload", Scripts},      {"onmouseover", Scripts},
    {"onmouseout", Scripts}, {"object", Always},     {"option", FormOpen},     {"embed", Always},
    {"/object", InObject},   {"/embed", InObject},   {"/applet", InApplet},    {"resource", Always},
    {"rel", Always},         {"javaclass", Always},  {"param", InObjOrApplet}, {"value", ParamOrInput},
    {"isresource", Param},   {"incodebase", Param},  {"img", Always},          {"image", Always},
    {"ismap", Always},       {"input", Always},      {"lowsrc", Image},        {"link", Always},
    {"frame", Always},       {"usemap", Always},     {"type", FormInput},      {"name", FormInput}};
// A name matches only where the text's run of letters after its first
// byte ends where the name's own letters end: both edge rules refuse a
// letter after a name. So the first byte and that run's length pick the
// few names that can match, and what they need of the state.
struct WordCells {
  static constexpr int kLongest = 16;
  std::uint16_t needs[256][kLongest];  // by first byte and length (first byte and letters after it)
  constexpr WordCells() : needs() {
    for (const WordName& w : kWordNames) {
      int n = 1;
      while (IsLetter(w.name[n])) ++n;
      needs[static_cast<unsigned char>(w.name[0])][n] |= w.needs;
      if (IsLetter(w.name[0])) needs[static_cast<unsigned char>(w.name[0] - 'a' + 'A')][n] |= w.needs;
    }
  }
};
constexpr WordCells kWordCells;
// The length of the run at t: its first byte and the letters after it.
inline DWORD RunLength(const char* t) {
  DWORD n = 1;
  while (kTagBytes.of[static_cast<unsigned char>(t[n])] == Letter) ++n;
  return n;
}

// Whether the text begins with the n bytes of the lower-case name, ASCII
// letters compared without case. The text ends with a NUL, which no name
// holds, so nothing past it is read.
inline bool NameAt(const char* text, const char* name, DWORD n) {
  for (DWORD i = 0; i < n; ++i)
    if (Lower(text[i]) != name[i]) return false;
  return true;
}

}  // namespace

BOOL CPageScanner::MatchName(const char* name) const {
  if (!m_Text.StartsWithAt(ScanPos, name, TRUE)) return FALSE;
  const char before = ScanPos ? m_Text.At(ScanPos - 1) : 0;
  return AttributeEdges(before, m_Text.At(ScanPos + static_cast<DWORD>(std::strlen(name))));
}

BOOL CPageScanner::IsAtAttribute(const char* word) const {
  if (!m_Text.StartsWithAt(ScanPos, word, TRUE)) return FALSE;
  const char before = ScanPos ? m_Text.At(ScanPos - 1) : 0;
  return WordEdges(before, m_Text.At(ScanPos + static_cast<DWORD>(std::strlen(word))));
}

BOOL CPageScanner::IsAtTag(const char* word) const {
  return ScanPos > 0 && m_Text.At(ScanPos - 1) == '<' && IsAtAttribute(word);
}

CByteString CPageScanner::ReadWordValue(DWORD& pos) {
  ValueRead v;
  if (!ReadValue(v, pos, 0, LinkKind::Link, pos + kMatchWindow, TRUE)) return CByteString();
  pos = v.Pos + v.Length;
  return v.Value;
}

void CPageScanner::ExamineValue(WalkState& w, LinkKind kind) {
  (void)w;
  const DWORD size = m_Text.GetSize();
  DWORD look = ScanPos;
  while (look < size) {
    const char c = m_Text.At(look);
    if (!IsSpace(c) && c != '=' && c != '"' && c != '\'') break;
    ++look;
  }
  const bool script = m_Text.StartsWithAt(look, "javascript:", TRUE) &&
                      !m_Text.StartsWithAt(look, "javascript:if(confirm(", TRUE);
  if (script || kind == LinkKind::ScriptString || kind == LinkKind::StyleUrl) {
    ValueRead v;
    if (!ReadValue(v, ScanPos, 0, LinkKind::Link, size, TRUE)) return;
    DWORD end = v.Pos + v.Length;
    if (kind == LinkKind::StyleUrl && !script) {
      if (v.Length) {
        CTracked keep(*this, end);
        ScanPos = v.Pos;
        ScanStyle(v.Length);
      }
      ScanPos = end;
      return;
    }
    ScanPos = v.Pos;
    ScanScript(v.Value.GetText(), v.Length);
    // Past the value and its closing quote, never past the end of the tag.
    const char close = v.Quote == '(' ? ')' : v.Quote;
    if (v.Quote && m_Text.At(end) == close) ++end;
    ScanPos = end;
    return;
  }
  RecordLink(ScanPos, kind);
}

void CPageScanner::WalkHtml() {
  WalkState w;
  m_Walk = &w;
  struct Detach {
    CPageScanner& s;
    ~Detach() { s.m_Walk = nullptr; }
  } detach{*this};
  CTracked trackTag(*this, w.tagStart);
  CTracked trackAction(*this, w.actionPos);
  CTracked trackCodeBase(*this, w.pendingCodeBase);
  // Whether the walk's state meets a name's needs (other than Always): apart
  // from mayTake, so that the loop's two calls of that stay in line.
  auto meets = [&](std::uint16_t needs) {
    if (needs == ObjEmbed) return w.objEmbed;  // a tag's class: most of the names asked about
    const bool formOpen = w.actionPos != None && w.simpleForm;
    return ((needs & ObjEmbed) && w.objEmbed) || ((needs & AppletOrObj) && (w.inApplet || w.objEmbed)) ||
           ((needs & Image) && w.image) || ((needs & Scripts) && ScanScripts) ||
           ((needs & FormOpen) && formOpen) || ((needs & FormInput) && formOpen && w.input) ||
           ((needs & InObject) && w.inObject) || ((needs & InApplet) && w.inApplet) ||
           ((needs & InObjOrApplet) && (w.inObject || w.inApplet)) || ((needs & Param) && w.param) ||
           ((needs & ParamOrInput) && (w.param || w.paramImage || w.paramUrl || (formOpen && w.input)));
  };
  // Whether TryWord can take a name at t, whose run is n bytes long.
  auto mayTake = [&](const char* t, DWORD n) {
    const std::uint16_t needs =
        n < WordCells::kLongest ? kWordCells.needs[static_cast<unsigned char>(t[0])][n] : 0;
    return needs && ((needs & Always) || meets(needs));
  };

  while (ScanPos < m_Text.GetSize()) {
    // The bytes from here to the end, contiguous; the next byte is at most
    // the NUL after the text. Valid until the next edit.
    const char* t = m_Text.From(ScanPos);
    const char c = t[0];
    const char n = t[1];
    if (InScriptTag) {
      if (c == '>') {
        EndScriptTag(w);
        continue;
      }
      if (Lower(c) == 's' && MatchName("src")) {
        ScanPos += 3;
        ExamineValue(w, LinkKind::ScriptSrc);
      }
      ++ScanPos;
      if (m_QuickLooks) {
        // Only a '>' or the "src" of an attribute counts here.
        const DWORD size = m_Text.GetSize();
        if (ScanPos < size) {
          const char* u = m_Text.From(ScanPos);
          const DWORD left = size - ScanPos;
          DWORD k = 0;
          while (k < left && u[k] != '>' && (u[k] | 0x20) != 's') ++k;
          ScanPos += k;
        }
      }
      continue;
    }
    bool inRealTag = w.inTag && !w.inDecl;
    if (!inRealTag && m_QuickLooks) {
      // Outside a tag (or in a declaration, whose words are not examined)
      // only a '<' can start anything.
      DWORD lt = 0;
      bool found = true;
      if (c != '<') {
        const DWORD left = m_Text.GetSize() - ScanPos - 1;
        const DWORD gap = FindEither(t + 1, left, '<', '<');
        lt = 1 + gap;
        found = gap < left;
      }
      if (found && !w.inDecl && !w.quote && w.actionPos == None) {
        // The start of an ordinary tag, as StartTag makes it (outside a
        // tag its state is clear already).
        const char m = t[lt + 1];
        if (IsPrintable(m) && !IsSpace(m) && m != '!') {
          ScanPos += lt;
          w.inTag = true;
          w.tagStart = ScanPos;
          w.lastSig = '<';
          ++ScanPos;
          // Its words at once (c and n no longer name the bytes here).
          t += lt + 1;
          inRealTag = true;
        }
      }
      if (!inRealTag) {
        if (c != '<') {
          ScanPos += lt;
          continue;
        }
        // Any other '<': the rules below.
      }
    }
    if (inRealTag && !w.httpEquiv && m_QuickLooks) {
      // The words of a tag: the rules below, with the byte's class (or the
      // open quote) deciding which of them can apply. Bytes whose rule calls
      // nothing are passed here; the others act after the loop.
      const DWORD left = m_Text.GetSize() - ScanPos;  // t[left] is the NUL after the text
      DWORD k = 0;
      char last = w.lastSig;
      char quote = w.quote;
      TagByte b = Passed;
      // Inside a quoted value only its closing quote and a "</" count; the
      // last significant character is set again when the quote closes. The
      // next of them from `from`, searched a stretch at a time, so that a
      // quote never closed costs no more than the bytes passed.
      auto passQuoted = [&](DWORD from) {
        const DWORD stretch = std::min<DWORD>(left - from, 4096);
        return from + FindEither(t + from, stretch, quote, '<');
      };
      while (k < left) {
        const char d = t[k];
        if (quote) {
          if (d == '<') {
            if (t[k + 1] == '/') break;  // the quote is taken as unterminated
            last = d;
            ++k;
            continue;
          }
          if (d == '"' || d == '\'') {
            if (d == quote) {
              quote = 0;
              last = d;
            }
            ++k;
            continue;
          }
          k = passQuoted(k + 1);
          continue;
        }
        b = kTagBytes.of[static_cast<unsigned char>(d)];
        if (b == Passed) {
          ++k;
        } else if (b == Significant) {
          last = d;
          ++k;
          // Most values are quoted right after their '=': the quote opens
          // and its value is passed here, not a byte at a turn.
          if (d == '=' && (t[k] == '"' || t[k] == '\'')) {
            quote = last = t[k];
            k = passQuoted(k + 1);
          }
        } else if (b == QuoteByte) {
          ++k;
          if (last == '=') {
            quote = last = d;
            k = passQuoted(k);
          }
        } else if (b == Letter || b == Slash) {
          const DWORD run = RunLength(t + k);
          if (mayTake(t + k, run)) break;  // a word may begin: it acts below
          if (b == Letter) {
            // No word, attribute or tag begins right after a letter, and
            // none the tag lets act begins with this run: it is passed at
            // once, its last letter the last significant character.
            k += run;
            last = t[k - 1];
          } else {
            last = d;
            ++k;
            // The letters after the slash are the run of a word of their
            // own (a closing tag's name): looked at here, not found again.
            if (run > 1) {
              if (mayTake(t + k, run - 1)) {
                b = Letter;
                break;
              }
              k += run - 1;
              last = t[k - 1];
            }
          }
        } else {
          break;  // '>': it acts below
        }
      }
      ScanPos += k;
      w.lastSig = last;
      w.quote = quote;
      if (k == left) continue;  // the end of the text
      if (quote) {
        EndTag(w, TRUE);
        continue;
      }
      if (b == TagEnd) {
        if (!w.tagWords && LinkPositions.IsEmpty()) {
          // A tag no word of which was taken: its end clears only the tag.
          w.inTag = false;
          ++ScanPos;
        } else {
          EndTag(w, FALSE);
        }
        continue;
      }
      const char* const at = t + k;
      if (TryWord(w, at)) {
        w.tagWords = true;
        continue;
      }
      if (b == Letter) {
        const DWORD end = RunLength(at);
        w.lastSig = at[end - 1];
        ScanPos += end;
      } else {
        w.lastSig = at[0];
        ++ScanPos;
      }
      continue;
    }
    if (!inRealTag && w.actionPos != None && c == '<' && m_Text.StartsWithAt(ScanPos, "</form>", TRUE)) {
      EndForm(w);
      ScanPos += 7;
      continue;
    }
    if (c == '<' && (!w.inTag || w.inDecl) && !w.quote && IsPrintable(n) && !IsSpace(n)) {
      StartTag(w);
      continue;
    }
    if (inRealTag && !w.quote && c == '>') {
      EndTag(w, FALSE);
      continue;
    }
    if (inRealTag && w.quote && c == '<' && n == '/') {
      EndTag(w, TRUE);
      continue;
    }
    if (inRealTag && (c == '"' || c == '\'')) {
      if (!w.quote && w.lastSig == '=') {
        w.quote = c;
        w.lastSig = c;
      } else if (c == w.quote) {
        w.quote = 0;
        w.lastSig = c;
      }
      ++ScanPos;
      continue;
    }
    if (inRealTag && w.httpEquiv && MatchName("url")) {
      ScanPos += 3;
      ExamineValue(w, LinkKind::MetaRefresh);
      continue;
    }
    if (inRealTag && !w.quote && (IsLetter(c) || c == '/')) {
      if (TryWord(w, m_QuickLooks ? t : nullptr)) {
        w.tagWords = true;
        continue;
      }
    }
    if (w.inTag && IsSignificant(c)) w.lastSig = c;
    ++ScanPos;
  }
}

void CPageScanner::StartTag(WalkState& w) {
  if (m_Text.At(ScanPos + 1) == '!') {
    if (m_Text.StartsWithAt(ScanPos, "<!--", FALSE)) {
      if (m_Text.StartsWithAt(ScanPos, "<!--[if ", TRUE)) {
        // A conditional comment: its content is walked as HTML.
        const int gt = FindAhead(AbsentTagEnd, ">", ScanPos, FALSE);
        if (gt >= 0) {
          ScanPos = static_cast<DWORD>(gt) + 1;
          return;
        }
      } else {
        const int end = FindAhead(AbsentCommentEnd, "-->", ScanPos + 4, FALSE);
        if (end >= 0) {
          ScanPos = static_cast<DWORD>(end) + 3;
          return;
        }
      }
    }
    // A declaration, or a comment that never ends: it lasts until the next tag.
    ClearTag(w, FALSE);
    w.inTag = true;
    w.inDecl = true;
    w.tagStart = ScanPos;
    ++ScanPos;
    return;
  }
  // Outside a tag the tag's state is clear already: every way out of a tag
  // clears it, and only a tag's words set it. The plain way clears it again.
  if (!m_QuickLooks || w.inDecl) ClearTag(w, FALSE);
  w.inTag = true;
  w.tagStart = ScanPos;
  w.lastSig = '<';
  ++ScanPos;
}

void CPageScanner::ClearTag(WalkState& w, BOOL keepRel) {
  const bool relStylesheet = w.relStylesheet;
  const bool relIcon = w.relIcon;
  w.image = w.input = w.link = w.objEmbed = w.app = w.usemap = w.ismap = w.httpEquiv = false;
  w.relStylesheet = w.relIcon = w.javaclass = w.resource = w.resourceInApplet = false;
  w.param = w.paramImage = w.paramUrl = w.paramIsResource = w.paramInCodebase = w.needsCodeBase = false;
  w.pendingCodeBase = None;
  if (!w.inputName.IsEmpty()) w.inputName.RemoveAll();
  if (!w.inputValue.IsEmpty()) w.inputValue.RemoveAll();
  w.inDecl = false;
  w.quote = 0;
  w.inTag = false;
  w.tagWords = false;
  if (keepRel) {
    w.relStylesheet = relStylesheet;
    w.relIcon = relIcon;
    w.tagWords = relStylesheet || relIcon;
  }
}

void CPageScanner::EndTag(WalkState& w, BOOL unterminatedQuote) {
  if (w.inApplet && w.needsCodeBase) {
    // The code base goes in at the tag's first white space, or before its
    // end: never outside the tag.
    DWORD at = w.tagStart;
    while (at < ScanPos && !IsSpace(m_Text.At(at))) ++at;
    Edit(at, 0, " codebase=.");
    w.pendingCodeBase = at + 10;
    w.needsCodeBase = false;
  }
  if (w.pendingCodeBase != None) {
    // The code base is in force before the tag's other links are processed.
    const DWORD p = w.pendingCodeBase;
    w.pendingCodeBase = None;
    ProcessLink(p, w.app ? LinkKind::AppCodeBase : LinkKind::CodeBase, FALSE);
  }
  if (w.param) {
    for (LinkKind& k : LinkKinds) {
      if (k != LinkKind::Resource) continue;
      if (!w.paramIsResource)
        k = LinkKind::None;
      else if (w.paramInCodebase)
        k = LinkKind::CodeBaseResource;
    }
  }
  if (!unterminatedQuote && !w.relStylesheet && !w.relIcon && !LinkKinds.IsEmpty() &&
      *LinkKinds.GetLast() == LinkKind::LinkHref)
    *LinkKinds.GetLast() = LinkKind::None;
  if (w.input && w.actionPos != None && w.simpleForm && !w.inputName.IsEmpty()) {
    FormNames.AddItem(w.inputName.GetText());
    FormValues.AddItem(w.inputValue.GetText());
  }
  if (!LinkPositions.IsEmpty()) ProcessLinks(w.image && w.ismap && !w.usemap);
  ClearTag(w, unterminatedQuote);
  if (unterminatedQuote) {
    // The quote is taken as unterminated: a new tag begins at this "</".
    w.inTag = true;
    w.tagStart = ScanPos;
    w.lastSig = '<';
    ScanPos += 2;
  } else {
    ++ScanPos;
  }
}

void CPageScanner::EndScriptTag(WalkState& w) {
  ProcessLinks(FALSE);
  ClearTag(w, FALSE);
  ++ScanPos;
  const DWORD bodyStart = ScanPos;
  const int end = FindAhead(AbsentScriptEnd, "</script", bodyStart, TRUE);
  const DWORD bodyEnd = end < 0 ? m_Text.GetSize() : static_cast<DWORD>(end);
  if (bodyEnd - bodyStart > 7) {
    ScanScript(m_Text.From(bodyStart), bodyEnd - bodyStart);
    ScanPos = bodyEnd;
    const BYTE saved = ScriptLink;
    ScriptLink = 1;
    ProcessLinks(FALSE);
    ScriptLink = saved;
  }
  InScriptTag = 0;
}

void CPageScanner::EndForm(WalkState& w) {
  const DWORD action = w.actionPos;
  const LinkKind kind = w.simpleForm && !w.optionSeen ? LinkKind::FormGet : LinkKind::FormOther;
  ProcessLink(action, kind, FALSE);
  w.actionPos = None;
  w.simpleForm = true;
  w.optionSeen = false;
  FormNames.RemoveAll();
  FormValues.RemoveAll();
}

void CPageScanner::AnalyseParam(WalkState& w) {
  w.param = true;
  const CScanPatterns& patterns = GetScanPatterns();
  const DWORD window = std::min(m_Text.GetSize(), ScanPos + kMatchWindow);
  const int gt = m_Text.FindChar('>', ScanPos, window);
  const DWORD end = gt < 0 ? window : static_cast<DWORD>(gt);
  const CByteString tag = m_Text.Mid(ScanPos, end - ScanPos);
  const char* t = tag.GetText();
  const UINT n = tag.GetSize();
  int length = 0;
  const int at = patterns.ParamValue.FindEx(t, n, &length, 0);
  CByteString value;
  if (at >= 0) {
    UINT k = static_cast<UINT>(at);
    while (k < n && IsSpace(t[k])) ++k;
    k += 5;
    ValueRead v;
    if (ReadValue(v, ScanPos + k, 0, LinkKind::Link, end, FALSE)) value = v.Value;
  }
  if (value.IsEmpty()) return;
  auto found = [&](const CRegExp& re) { return re.Find(t, n, 0) >= 0; };
  const CByteString lower = LowerCopy(value.GetText());
  if (found(patterns.ParamImage[0]) || found(patterns.ParamImage[1]) || lower.EndsWith(".gif") ||
      lower.EndsWith(".jpe") || lower.EndsWith(".jpg") || lower.EndsWith(".jpeg") || lower.EndsWith(".png") ||
      lower.EndsWith(".swf")) {
    w.paramImage = true;
  } else if (found(patterns.ParamUrl[0]) || found(patterns.ParamUrl[1]) || lower.StartsWith("http://") ||
             lower.StartsWith("https://") || lower.StartsWith("ftp://") ||
             patterns.IsFileName(2, value.GetText(), m_QuickLooks) ||
             patterns.IsFileName(3, value.GetText(), m_QuickLooks)) {
    w.paramUrl = true;
  }
}

BOOL CPageScanner::TryWord(WalkState& w, const char* t) {
  // With t (the text from here) the names are compared in place, which no
  // failed comparison edits; the plain way asks the text object.
  const char prev = ScanPos ? m_Text.At(ScanPos - 1) : 0;
  auto word = [&]<size_t N>(const char(&text)[N]) {
    constexpr DWORD n = N - 1;
    if (t ? !NameAt(t, text, n) || !WordEdges(prev, t[n]) : !IsAtAttribute(text)) return false;
    ScanPos += n;
    return true;
  };
  auto tag = [&]<size_t N>(const char(&text)[N]) { return prev == '<' && word(text); };
  auto attr = [&]<size_t N>(const char(&name)[N]) {
    constexpr DWORD n = N - 1;
    if (t ? !NameAt(t, name, n) || !AttributeEdges(prev, t[n]) : !MatchName(name)) return false;
    ScanPos += n;
    return true;
  };
  auto record = [&]<size_t N>(const char(&name)[N], LinkKind kind) {
    if (!attr(name)) return false;
    ExamineValue(w, kind);
    return true;
  };
  const bool formOpen = w.actionPos != None && w.simpleForm;
  auto readInto = [&](CByteString& out) {
    DWORD p = ScanPos;
    out = ReadWordValue(p);
  };

  // Only words with the character's first letter can match here; among
  // them the order below decides.
  switch (Lower(t ? t[0] : m_Text.At(ScanPos))) {
    case 's':
      if (tag("script")) {
        InScriptTag = 1;
        return TRUE;
      }
      if (tag("style")) {
        ScanStyle(0);  // the walk goes on inside the still open tag
        return TRUE;
      }
      if (attr("src")) {
        LinkKind kind = LinkKind::Frame;
        if (w.javaclass)
          kind = LinkKind::JavaClass;
        else if (w.resourceInApplet)
          kind = LinkKind::AppletResource;
        else if (w.resource)
          kind = LinkKind::Resource;
        else if (w.image || w.input || w.objEmbed)
          kind = LinkKind::Image;
        ExamineValue(w, kind);
        return TRUE;
      }
      return record("style", LinkKind::StyleUrl);
    case 'h':
      if (record("href", w.link ? LinkKind::LinkHref : LinkKind::Link)) return TRUE;
      if (word("http-equiv")) {
        w.httpEquiv = true;
        return TRUE;
      }
      return FALSE;
    case 'b':
      return record("background", LinkKind::Background) || record("base href", LinkKind::BaseHref);
    case 'a':
      if (attr("action")) {
        w.actionPos = ScanPos;
        return TRUE;
      }
      if (tag("app")) {
        w.app = true;
        w.inApplet = true;
        return TRUE;
      }
      if (tag("applet")) {
        w.inApplet = w.inObject = w.needsCodeBase = true;
        w.app = false;
        return TRUE;
      }
      return w.inApplet && record("archive", LinkKind::Archive);
    case 'c':
      if ((w.inApplet || w.objEmbed) && record("code", LinkKind::JavaClass)) return TRUE;
      if (attr("codebase")) {
        if (w.objEmbed)
          ExamineValue(w, LinkKind::ObjectData);
        else
          w.pendingCodeBase = ScanPos;
        w.needsCodeBase = false;
        return TRUE;
      }
      return w.objEmbed && (record("class", LinkKind::ObjectData) || record("classid", LinkKind::ObjectData));
    case 'd':
      if (w.objEmbed && record("data", LinkKind::ObjectData)) return TRUE;
      return w.image && record("dynsrc", LinkKind::DynSrc);
    case 'o':
      if (ScanScripts &&
          (record("onclick", LinkKind::ScriptString) || record("onload", LinkKind::ScriptString) ||
           record("onmouseover", LinkKind::ScriptString) || record("onmouseout", LinkKind::ScriptString)))
        return TRUE;
      if (word("object")) {
        w.objEmbed = w.inObject = true;
        return TRUE;
      }
      if (formOpen && word("option")) {
        w.optionSeen = true;
        return TRUE;
      }
      return FALSE;
    case 'e':
      if (word("embed")) {
        w.objEmbed = w.inObject = true;
        return TRUE;
      }
      return FALSE;
    case '/':
      if (w.inObject && (word("/object") || word("/embed"))) {
        w.inObject = false;
        w.param = w.paramImage = w.paramUrl = w.paramIsResource = w.paramInCodebase = false;
        return TRUE;
      }
      if (w.inApplet && word("/applet")) {
        w.inApplet = w.inObject = false;
        w.param = w.paramImage = w.paramUrl = w.paramIsResource = w.paramInCodebase = false;
        return TRUE;
      }
      return FALSE;
    case 'r':
      if (tag("resource")) {
        w.resource = true;
        w.resourceInApplet = w.inApplet;
        return TRUE;
      }
      if (word("rel")) {
        DWORD p = ScanPos;
        CByteString rel = ReadWordValue(p);
        ScanPos = p;
        rel.Trim(" ");
        if (rel.EqualsNoCase("stylesheet"))
          w.relStylesheet = true;
        else if (rel.ContainsNoCase("icon"))
          w.relIcon = true;
        return TRUE;
      }
      return FALSE;
    case 'j':
      if (tag("javaclass")) {
        w.javaclass = true;
        return TRUE;
      }
      return FALSE;
    case 'p':
      if ((w.inObject || w.inApplet) && word("param")) {
        AnalyseParam(w);
        return TRUE;
      }
      return FALSE;
    case 'v':
      if (w.paramImage && record("value", LinkKind::Image)) return TRUE;
      if (w.paramUrl && record("value", LinkKind::Resource)) return TRUE;
      if (w.param && attr("value")) {
        const DWORD at = ScanPos;
        const UINT before = LinkPositions.GetSize();
        ExamineValue(w, LinkKind::Resource);
        if (LinkPositions.GetSize() > before) {
          ValueRead v;
          if (ReadValue(v, at, 0, LinkKind::Link, m_Text.GetSize(), TRUE) && v.Value.EndsWithNoCase(".swf"))
            *LinkKinds.GetLast() = LinkKind::DynSrc;
        }
        return TRUE;
      }
      if (w.input && formOpen && word("value")) {
        readInto(w.inputValue);
        return TRUE;
      }
      return FALSE;
    case 'i':
      if (w.param && word("isresource")) {
        w.paramIsResource = true;
        return TRUE;
      }
      if (w.param && word("incodebase")) {
        w.paramInCodebase = true;
        return TRUE;
      }
      if (word("img") || word("image")) {
        w.image = true;
        return TRUE;
      }
      if (word("ismap")) {
        w.ismap = true;
        return TRUE;
      }
      if (word("input")) {
        w.input = true;
        return TRUE;
      }
      return FALSE;
    case 'l':
      if (w.image && record("lowsrc", LinkKind::LowSrc)) return TRUE;
      if (word("link")) {
        w.link = true;
        return TRUE;
      }
      return FALSE;
    case 'f':
      if (word("frame")) {
        w.image = false;
        return TRUE;
      }
      return FALSE;
    case 'u':
      if (word("usemap")) {
        w.usemap = true;
        return TRUE;
      }
      return FALSE;
    case 't':
      if (w.input && formOpen && word("type")) {
        CByteString type;
        readInto(type);
        type.Trim(" ");
        type.MakeLower();
        if (type != "submit" && type != "hidden") w.simpleForm = false;
        return TRUE;
      }
      return FALSE;
    case 'n':
      if (w.input && formOpen && word("name")) {
        readInto(w.inputName);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
