#include "scanning/linkform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/stringpool.h"
#include "foundation/url.h"
#include "model/doccontext.h"
#include "model/properties.h"
#include "model/urldatabase.h"
#include "model/urlentry.h"
#include "platform/shortpath.h"
#include "resources/ids.h"
#include "scanning/foundlink.h"
#include "scanning/localname.h"
#include "scanning/pagescanner.h"
#include "scanning/reasontext.h"

CMessageSettings g_MessageSettings;
CNotifyTarget g_ScanLinkTarget;

namespace {

CUrlEntry* EntryAt(LONG number) {
  CUrlTable* table = CUrlEntry::GetUrlTable();
  if (!table || number < 0 || static_cast<UINT>(number) >= table->GetSize()) return nullptr;
  return table->GetAt(static_cast<UINT>(number));
}

struct CFormSettings {
  BYTE Unretrieved = 0;
  BOOL Short = FALSE;
  BOOL Forced = FALSE;
  BOOL Replicate = FALSE;
};

CFormSettings Settings() {
  CFormSettings s;
  if (const CProjectProperties* p = CUrlEntry::GetProperties()) {
    s.Unretrieved = p->UnretrievedLinks;
    s.Short = p->ShortNameLinks != 0;
    s.Forced = p->BrowserFileNames != 0;
    s.Replicate = p->ReplicateDirectories != 0;
  }
  return s;
}

BOOL ShortForm(const CByteString& path, CByteString& out) {
  std::string shortPath;
  if (!GetShortPathName(std::string(path.GetText(), path.GetSize()), shortPath)) return FALSE;
  out.Assign(shortPath.data(), static_cast<UINT>(shortPath.size()));
  return TRUE;
}

// The extension after the file name's last '.', lower-cased.
CByteString FileNameExtension(const CUrlEntry& e) {
  const char* name = e.GetFileName();
  const char* dot = std::strrchr(name, '.');
  CByteString ext(dot ? dot + 1 : "");
  ext.MakeLower();
  return ext;
}

BOOL In(const CByteString& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext.Equals(e)) return TRUE;
  return FALSE;
}

// Whether the content needs an extension other than the name's own.
BOOL NeedsForcedExtension(const CUrlEntry& e) {
  CByteString ext = FileNameExtension(e);
  if (e.IsHtml() && *e.GetFileName() != '\0' && !In(ext, {"htm", "html", "xml", "svg"})) return TRUE;
  if (e.IsGif() && !In(ext, {"gif"})) return TRUE;
  if (e.IsJpeg() && !In(ext, {"jpg", "jpeg"})) return TRUE;
  if (e.IsPng() && !In(ext, {"png"})) return TRUE;
  if (e.IsPdf() && !In(ext, {"pdf"})) return TRUE;
  if (e.IsMsWord() && !In(ext, {"doc", "dot"})) return TRUE;
  if (e.IsXml() && !In(ext, {"xml"})) return TRUE;
  if (e.IsAvi() && !In(ext, {"avi"})) return TRUE;
  if (e.IsQuickTime() && !In(ext, {"mov"})) return TRUE;
  if (e.IsMpeg() && !In(ext, {"mpg", "mpeg"})) return TRUE;
  if (e.IsMp3() && !In(ext, {"mp3"})) return TRUE;
  if (e.IsZip() && !In(ext, {"zip"})) return TRUE;
  if (e.IsCss() && !In(ext, {"css"})) return TRUE;
  return FALSE;
}

// Cuts `prefix` off the front of `text`; FALSE when the text does not begin
// with it. Paths on this system compare case-sensitively.
BOOL CutPrefix(CByteString& text, const CByteString& prefix) {
  if (prefix.GetSize() > text.GetSize() ||
      std::memcmp(text.GetText(), prefix.GetText(), prefix.GetSize()) != 0)
    return FALSE;
  text.RemoveAt(0, prefix.GetSize());
  return TRUE;
}

// EscapeScriptString's text of the n bytes appended to `out`, copied in
// runs between the bytes it escapes (found by memchr: most texts have few).
void AppendScriptString(CByteString& out, const char* text, UINT n, BOOL quotes) {
  const char* p = text;
  const char* const end = text + n;
  auto next = [&](char c) {
    const void* found = std::memchr(p, c, static_cast<size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
  };
  const char* percent = next('%');
  const char* apostrophe = next('\'');
  const char* quote = quotes ? next('"') : end;
  for (;;) {
    const char* at = std::min({percent, apostrophe, quote});
    out.AppendBytes(p, static_cast<UINT>(at - p));
    if (at == end) return;
    p = at + 1;
    if (at == percent) {
      out.AppendBytes("%25", 3);
      percent = next('%');
    } else if (at == apostrophe) {
      out.AppendBytes("\\'", 2);
      apostrophe = next('\'');
    } else {
      out.AppendBytes("%22", 3);
      quote = next('"');
    }
  }
}

// What a text kept for an entry was made from: the entry's record and its
// database. The record's host, path, name and type numbers name the same
// texts for as long as no string pool has let its numbers go, which the
// pools' generation tells.
struct CEntryKey {
  BYTE Record[sizeof(CUrlEntry)] = {};
  const CUrlDatabase* Database = nullptr;
  std::uint64_t Generation = 0;
  bool Valid = false;

  bool Matches(const CUrlEntry& e) const {
    return Valid && Generation == CStringPool::GetGeneration() && Database == CUrlEntry::GetDatabase() &&
           std::memcmp(Record, &e, sizeof(CUrlEntry)) == 0;
  }
  // Read before the text is made, taken after: making it may change the
  // record (assign the entry's name variant).
  void Begin() {
    Valid = false;
    Generation = CStringPool::GetGeneration();
  }
  void Take(const CUrlEntry& e) {
    std::memcpy(Record, &e, sizeof(CUrlEntry));
    Database = CUrlEntry::GetDatabase();
    Valid = true;
  }
};

// A small table of kept texts by entry; a slot is the entry's by its place
// in memory, and checked against its key before use.
template <class Kept, size_t kSlots>
Kept& KeptSlot(const CUrlEntry& e) {
  thread_local std::unique_ptr<Kept[]> table;
  if (!table) table = std::make_unique<Kept[]>(kSlots);
  return table[(reinterpret_cast<std::uintptr_t>(&e) / sizeof(CUrlEntry)) % kSlots];
}

// What of a record the local path of a kept-path entry is made from. Its
// retrieval changes the rest (status, size, dates, flags, counts) and would
// otherwise make the path again; the status counts only until the entry's
// name variant is given, which needs one, and the content type only where
// it forces an extension.
CUrlEntry PathRecord(const CUrlEntry& e, const CFormSettings& s) {
  CUrlEntry r = e;
  r.Parent = 0;
  if (r.NameVariant != 0) r.Status = 0;
  if (!s.Forced) r.MimeNo = 0;
  r.Size = 0;
  r.Retrieved = CPackedStamp();
  r.ChildCount = 0;
  r.Target = 0;
  r.Modified = CPackedStamp();
  r.Flags = 0;
  return r;
}

// A local path kept with everything it is made from: the entry's key, the
// folder and the settings, so that a change of any of them makes it again.
struct CKeptPath {
  CEntryKey Key;
  std::string Folder;
  CFormSettings Settings;
  CByteString LocalPath;
  // The path as links write it ('/' for '\'), and whether what lies below
  // the folder holds nothing a link escapes.
  CByteString Slashed;
  bool Plain = false;

  bool Holds(const CUrlEntry& e, const CByteString& folder, const CFormSettings& s) const {
    return Key.Matches(PathRecord(e, s)) && Settings.Forced == s.Forced &&
           Settings.Replicate == s.Replicate && Folder.size() == folder.GetSize() &&
           std::memcmp(Folder.data(), folder.GetText(), folder.GetSize()) == 0;
  }
  void Make(CUrlEntry& e, const CByteString& folder, const CFormSettings& s) {
    Key.Begin();
    e.GetLocalPath(LocalPath);
    Folder.assign(folder.GetText(), folder.GetSize());
    Settings = s;
    Slashed = LocalPath;
    Slashed.ReplaceChar('\\', '/');
    const UINT below = std::min(folder.GetSize(), LocalPath.GetSize());
    const char* name = LocalPath.GetText() + below;
    Plain = std::memchr(name, '%', LocalPath.GetSize() - below) == nullptr &&
            std::memchr(name, '#', LocalPath.GetSize() - below) == nullptr;
    Key.Take(PathRecord(e, s));
  }
};

// A redirect or an applet resource takes its path from other entries: its
// path is never kept.
bool IsKeptPath(const CUrlEntry& e) { return !e.IsRedirect() && !e.IsAppletResource(); }

// Local paths asked for link after link (the targets that pages name again
// and again), kept in a small table: the entry's, made when not there.
CKeptPath& KeptPathOf(CUrlEntry& e, const CByteString& folder, const CFormSettings& s) {
  CKeptPath& kept = KeptSlot<CKeptPath, 1024>(e);
  if (!kept.Holds(e, folder, s)) kept.Make(e, folder, s);
  return kept;
}

// The local path of any entry; the text stays valid until the next call.
const CByteString& KeptLocalPath(CUrlEntry& e, const CByteString& folder, const CFormSettings& s) {
  thread_local CByteString fresh;
  if (!IsKeptPath(e)) {
    e.GetLocalPath(fresh);
    return fresh;
  }
  return KeptPathOf(e, folder, s).LocalPath;
}

const CByteString& ProjectFolder() {
  static const CByteString none;
  return g_pDocContext ? g_pDocContext->GetProjectFolder() : none;
}

// Whether the text begins with the folder (case-sensitive, as paths on this
// system compare).
BOOL BeginsWith(const CByteString& text, const CByteString& folder) {
  return folder.GetSize() <= text.GetSize() &&
         std::memcmp(text.GetText(), folder.GetText(), folder.GetSize()) == 0;
}

enum class PlainName { No, Yes };  // Yes: the name holds no '%', '#' or '\'

// Appends `n` bytes of a path below the project folder as a link writes
// them: '\' as '/', and '%' and '#' escaped, since a browser decodes '%'
// escapes and ends the path at '#' (a saved name holding them, a server's
// "%2e%2e" kept as it was, a folder "a#b", would lead somewhere else).
void AppendLinkPath(CByteString& out, UINT ups, const char* name, UINT n, PlainName plain = PlainName::No) {
  const char* const end = name + n;
  UINT escapes = 0;
  if (plain == PlainName::No)
    for (const char c : {'%', '#'})
      for (const char* p = name;
           (p = static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)))); ++p)
        ++escapes;
  const UINT at = out.GetSize();
  const uint64_t size = uint64_t{at} + 3 * uint64_t{ups} + n + 2 * uint64_t{escapes};
  if (size == at) return;  // a code base's own folder: nothing to write
  if (size >= 0x7FFFFFFF || !out.SetSize(static_cast<UINT>(size))) throw std::bad_alloc();
  char* w = out.PtrAt(at);
  for (UINT k = 0; k < ups; ++k, w += 3) std::memcpy(w, "../", 3);
  char* const written = w;
  if (escapes == 0) {
    std::memcpy(w, name, n);
  } else {
    for (const char* p = name; p < end; ++p) {
      if (*p == '%' || *p == '#') {
        *w++ = '%';
        *w++ = '2';
        *w++ = *p == '%' ? '5' : '3';
      } else {
        *w++ = *p;
      }
    }
  }
  if (plain == PlainName::Yes) return;
  char* const last = out.PtrAt(out.GetSize());
  for (char* p = written; (p = static_cast<char*>(std::memchr(p, '\\', static_cast<size_t>(last - p))));)
    *p++ = '/';
}

// The path a page's links are worked out from, one link after another: the
// page's own local path (kept apart from the targets' table) or a code
// base's folder, with where its separators lie below the project folder.
struct CLinkingPage {
  CKeptPath Own;
  bool FromOwn = false;  // Path is Own's path
  CByteString Path;
  UINT FolderSize = 0;
  std::vector<UINT> Separators;  // offsets after the project folder

  void Take(const CByteString& path, UINT folderSize) {
    FromOwn = false;
    if (FolderSize == folderSize && Path.SameBytes(path)) return;
    Path = path;
    FolderSize = folderSize;
    Separators.clear();
    for (UINT i = folderSize; i < Path.GetSize(); ++i)
      if (IsPathSeparator(Path[i])) Separators.push_back(i - folderSize);
  }
  void TakeOwn(CUrlEntry& page, const CByteString& folder, const CFormSettings& s) {
    if (FromOwn && Own.Holds(page, folder, s)) return;
    Own = KeptPathOf(page, folder, s);
    Take(Own.LocalPath, folder.GetSize());
    FromOwn = true;
  }
};

// How many leading bytes of a and b agree, a separator of either kind
// agreeing with any other; compared eight bytes at a time.
size_t SharedLength(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (;;) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t x, y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) break;
    }
    while (i < n && a[i] == b[i]) ++i;
    if (i == n || !IsPathSeparator(a[i]) || !IsPathSeparator(b[i])) return i;
    ++i;
  }
}

// The relative path from the page's local path to the target's (forms
// 1..4), appended to `out`. The two paths lose the project folder and then
// every leading folder they share, and what is left of the page's path says
// how many folders to go up.
void AppendRelativeLink(CByteString& out, CUrlEntry& e, LONG page, const CFoundLink& link, int form) {
  CUrlEntry* p = EntryAt(page);
  if (!p) {
    out.AppendText("error002");
    return;
  }
  const CByteString& folder = ProjectFolder();
  const CFormSettings s = Settings();
  thread_local CLinkingPage from;
  if (link.Kind == LinkKind::Archive || link.Kind == LinkKind::CodeBaseResource) {
    // Archives and code-base resources are linked by their bare names,
    // relative to the code base: the target's own folder.
    CByteString base = folder;
    if (s.Replicate) {
      CByteString own = e.GetHostOrDrive();
      own.AppendText(e.GetPath());
      base.AppendString(CUrlEntry::CleanLocalPath(own));
    }
    from.Take(base, folder.GetSize());
  } else if (IsKeptPath(*p)) {
    from.TakeOwn(*p, folder, s);
  } else {
    from.Take(KeptLocalPath(*p, folder, s), folder.GetSize());
  }
  const CKeptPath* kept = IsKeptPath(e) ? &KeptPathOf(e, folder, s) : nullptr;
  const CByteString& to = kept ? kept->LocalPath : KeptLocalPath(e, folder, s);
  UINT toEnd = to.GetSize();
  if (link.Kind == LinkKind::CodeBase) {
    int last = to.FindLastChar('\\');
    if (last >= 0) toEnd = static_cast<UINT>(last) + 1;
  }
  const BOOL isShort = form == LinkForm::LocalShort || form == LinkForm::LocalForcedShort;
  CByteString shortTo;
  if (isShort) {
    CByteString shortFolder;
    if (!ShortForm(CByteString(to.GetText(), static_cast<int>(toEnd)), shortTo)) {
      out.AppendText("Unknown_83_filename");
      return;
    }
    if (!ShortForm(folder, shortFolder)) {
      out.AppendText("error005");
      return;
    }
    if (!CutPrefix(shortTo, shortFolder)) {
      out.AppendText("error006");
      return;
    }
  }
  // An empty local path (no project folder, a redirect loop, a path that
  // would leave the folder) lies in no folder.
  if (folder.IsEmpty() || from.Path.IsEmpty() || !BeginsWith(from.Path, folder)) {
    out.AppendText("error003");
    return;
  }
  if (toEnd == 0 || toEnd < folder.GetSize() || !BeginsWith(to, folder)) {
    out.AppendText("error004");
    return;
  }
  const char* a = from.Path.GetText() + folder.GetSize();
  const char* b = to.GetText() + folder.GetSize();
  const UINT aSize = from.Path.GetSize() - folder.GetSize();
  const UINT bSize = toEnd - folder.GetSize();
  // The page's folders shared with the target: those whose separator lies
  // within what the two paths share.
  const size_t shared = SharedLength(a, b, std::min(aSize, bSize));
  const std::vector<UINT>& separators = from.Separators;
  const size_t common = static_cast<size_t>(std::lower_bound(separators.begin(), separators.end(), shared) -
                                            separators.begin());
  UINT skip = common > 0 ? separators[common - 1] + 1 : 0;
  UINT shortAt = 0;
  if (isShort) {
    for (size_t k = 0; k < common; ++k) {
      while (shortAt < shortTo.GetSize() && !IsPathSeparator(shortTo[shortAt])) ++shortAt;
      if (shortAt == shortTo.GetSize()) {
        out.AppendText("error007");
        return;
      }
      ++shortAt;
    }
  }
  const UINT ups = static_cast<UINT>(separators.size() - common);
  if (isShort)
    AppendLinkPath(out, ups, shortTo.GetText() + shortAt, shortTo.GetSize() - shortAt);
  else if (kept && kept->Plain)
    AppendLinkPath(out, ups, kept->Slashed.GetText() + (b - to.GetText()) + skip, bSize - skip,
                   PlainName::Yes);
  else
    AppendLinkPath(out, ups, b + skip, bSize - skip);
}

// The not-retrieved text (form 5), appended to `out`.
void AppendNotRetrievedText(CByteString& out, CUrlEntry& e, LONG page) {
  const CMessageSettings& m = g_MessageSettings;
  switch (m.Option) {
    case 0: {
      // The sentence with the program's name, escaped once for every link.
      thread_local std::string name;
      thread_local CByteString sentence;
      thread_local DWORD sentenceMade = 0;
      if (sentence.IsEmpty() || name != m.Name.GetText()) {
        name = m.Name.GetText();
        sentence = EscapeScriptString(
            FormatByteString("This file was not retrieved by %s, because", m.Name.GetText()).GetText(),
            FALSE);
        ++sentenceMade;
      }
      // A file that was not retrieved is linked from page after page: its
      // text is kept with the entry's key, the reason and the sentence.
      struct CKept {
        CEntryKey Key;
        BOOL Enabled = FALSE;
        DWORD Sentence = 0;
        CByteString Text;
      };
      // The reason is the record's but for a disabled parent: a kept text
      // needs only that asked.
      const BOOL enabled = e.IsEnabled();
      CKept& kept = KeptSlot<CKept, 1024>(e);
      if (kept.Key.Matches(e) && kept.Enabled == enabled && kept.Sentence == sentenceMade) {
        out.AppendString(kept.Text);
        return;
      }
      const char* reason = GetReasonSentence(e.Status, e.HasFlag(UrlFlag::Deleted), enabled);
      kept.Key.Begin();
      CByteString& text = kept.Text;
      text.RemoveAll();
      thread_local CByteString address;
      address.RemoveAll();
      e.AppendUrl(address);
      const size_t reasonLength = std::strlen(reason);
      // Room for the whole text with a few escapes.
      const uint64_t room = 2 * (uint64_t{address.GetSize()} + address.GetSize() / 8) + sentence.GetSize() +
                            reasonLength + reasonLength / 8 + 160;
      if (!text.Grow(static_cast<UINT>(std::min<uint64_t>(room, 0x7FFFFFFE)))) throw std::bad_alloc();
      text.AppendText("javascript:if(confirm('");
      AppendScriptString(text, address.GetText(), address.GetSize(), TRUE);
      text.AppendText("  \\n\\n");
      text.AppendString(sentence);
      text.AppendChar(' ');
      AppendScriptString(text, reason, static_cast<UINT>(reasonLength), FALSE);
      text.AppendText("  \\n\\nDo you want to open it from the server?'))window.location='");
      AppendScriptString(text, address.GetText(), address.GetSize(), FALSE);
      text.AppendChar('\'');
      kept.Enabled = enabled;
      kept.Sentence = sentenceMade;
      kept.Key.Take(e);
      out.AppendString(text);
      return;
    }
    case 1:
      out.AppendString(m.Addr1);
      return;
    case 2: {
      CUrlEntry* p = EntryAt(page);
      if (!p) {
        out.AppendText("error008");
        return;
      }
      const CByteString& folder = ProjectFolder();
      const CByteString& path = KeptLocalPath(*p, folder, Settings());
      if (folder.IsEmpty() || path.IsEmpty() || !BeginsWith(path, folder)) {
        out.AppendText("error009");
        return;
      }
      for (UINT i = folder.GetSize(); i < path.GetSize(); ++i)
        if (path[i] == '\\') out.AppendText("../");
      out.AppendString(m.Addr2);
      return;
    }
    case 3: {
      CByteString address = e.GetUrl();
      CByteString message = m.Addr3;
      message.Replace("$url", address.GetText());
      // Line breaks become the script's escapes (backslashes are not touched
      // by the string escape that follows).
      message.Replace("\r", "\\r");
      message.Replace("\n", "\\n");
      out.AppendText("javascript:if(confirm('");
      AppendScriptString(out, message.GetText(), static_cast<UINT>(std::strlen(message.GetText())), TRUE);
      out.AppendText("'))window.location='");
      AppendScriptString(out, address.GetText(), static_cast<UINT>(std::strlen(address.GetText())), TRUE);
      out.AppendChar('\'');
      return;
    }
    default:
      return;
  }
}

// The converted map's AREA list with its links relinked in place.
CByteString RelinkedMapText(const CUrlEntry& e, LONG page, const CFoundLink& link) {
  CByteString text(e.GetText());
  if (text.IsEmpty()) return text;
  const CNotifyTarget& notify = link.Scanner ? link.Scanner->Notify : g_ScanLinkTarget;
  CPageScanner scanner(text, notify, g_DefaultUrl, page, CScanOptions{.Rewrite = TRUE, .UseMarkers = TRUE},
                       "");
  scanner.Scan();
  return scanner.Text;
}

}  // namespace

CByteString EscapeScriptString(const char* text, BOOL quotes) {
  const char* p = text ? text : "";
  const size_t length = std::strlen(p);
  CByteString out;
  // Room for a few escapes.
  if (!out.Reserve(static_cast<UINT>(std::min<size_t>(length + length / 8 + 16, 0x7FFFFFFF))))
    throw std::bad_alloc();
  AppendScriptString(out, p, static_cast<UINT>(std::min<size_t>(length, 0x7FFFFFFE)), quotes);
  return out;
}

int CUrlEntry::GetDefaultLinkForm() const {
  if (!IsPagePart() && !IsFrame()) return LinkForm::NotRetrieved;
  CFormSettings s = Settings();
  if (s.Forced) return s.Short ? LinkForm::LocalForcedShort : LinkForm::LocalForced;
  return s.Short ? LinkForm::LocalShort : LinkForm::Local;
}

int CUrlEntry::GetLinkForm() {
  CFormSettings s = Settings();
  CUrlEntry* e = this;
  if (IsRedirect()) {
    e = GetRedirectEnd(*this);
    if (!e) return s.Unretrieved != 0 ? LinkForm::Internet : GetDefaultLinkForm();
  }
  if (e->IsServerMap()) return *e->GetText() != '\0' ? LinkForm::ClientMap : LinkForm::ServerMap;
  if (s.Unretrieved == 4) return LinkForm::Internet;
  if (e->IsCodebase() || e->IsArchive() || e->IsResource()) return LinkForm::Local;
  BOOL loaded = e->IsLoaded();
  if (e->IsMetaRefresh() && !loaded) return LinkForm::Internet;
  if (!loaded && s.Unretrieved != 2 && (!e->IsPagePart() || s.Unretrieved == 3))
    return s.Unretrieved == 1 || s.Unretrieved == 3 ? LinkForm::Internet : e->GetDefaultLinkForm();
  if (s.Short && loaded) {
    CByteString path, shortPath;
    e->GetLocalPath(path);
    if (!ShortForm(path, shortPath)) return LinkForm::PendingShort;
  }
  if (s.Forced && NeedsForcedExtension(*e))
    return s.Short ? LinkForm::LocalForcedShort : LinkForm::LocalForced;
  return s.Short ? LinkForm::LocalShort : LinkForm::Local;
}

CByteString& CUrlEntry::GetRelinkText(CByteString& out, LONG page, const CFoundLink& link) {
  out.RemoveAll();
  CUrlEntry* e = GetRedirectEnd(*this);
  if (!e) {
    out = "http://bad_redirect";
    return out;
  }
  if (e->GetCachedLinkForm() == LinkForm::None) e->SetLinkForm(e->GetLinkForm());
  if (e->IsJavaClass() || e->IsObject()) {
    out = e->GetFileName();
    return out;
  }
  int form = e->GetCachedLinkForm();
  if (form == LinkForm::NotRetrieved) {
    if (link.ScriptReport)
      form = LinkForm::Internet;
    else if (link.IsPageComponent())
      form = LinkForm::Local;
  }
  switch (form) {
    case LinkForm::Local:
    case LinkForm::LocalForced:
    case LinkForm::LocalShort:
    case LinkForm::LocalForcedShort:
      AppendRelativeLink(out, *e, page, link, form);
      break;
    case LinkForm::NotRetrieved:
      AppendNotRetrievedText(out, *e, page);
      break;
    case LinkForm::Internet:
      e->AppendUrl(out);
      return out;
    case LinkForm::PendingShort:
      out = "Pending_relink";
      return out;
    case LinkForm::ClientMap:
      out = RelinkedMapText(*e, page, link);
      return out;
    default:
      return out;
  }
  if (e->IsCodebase() && out.IsEmpty()) out = ".";
  return out;
}
