#include "scanning/linkform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

// Local paths asked for link after link (the page's own for each of its
// links, and the targets that pages name again and again), kept in a small
// table with everything a path is made from: the entry's record, its host,
// path, name and type texts, the folder and the settings, so that a change
// of any of them makes it again. A redirect or an applet resource takes its
// path from other entries and is never kept.
const CByteString& KeptLocalPath(CUrlEntry& e, const CByteString& folder) {
  struct CKept {
    BYTE Record[sizeof(CUrlEntry)] = {};
    std::string Host, Path, File, Mime, Folder;
    CFormSettings Settings;
    CByteString LocalPath;
    bool Valid = false;
  };
  constexpr size_t kSlots = 512;
  thread_local std::unique_ptr<CKept[]> table;
  thread_local CByteString fresh;
  if (e.IsRedirect() || e.IsAppletResource()) {
    e.GetLocalPath(fresh);
    return fresh;
  }
  if (!table) table = std::make_unique<CKept[]>(kSlots);
  CKept& kept = table[(reinterpret_cast<std::uintptr_t>(&e) / sizeof(CUrlEntry)) % kSlots];
  const CFormSettings s = Settings();
  if (kept.Valid && std::memcmp(kept.Record, &e, sizeof(CUrlEntry)) == 0 &&
      kept.Settings.Forced == s.Forced && kept.Settings.Replicate == s.Replicate &&
      kept.Folder == folder.GetText() && kept.Path == e.GetPath() && kept.File == e.GetFileName() &&
      kept.Host == e.GetHost() && kept.Mime == e.GetMimeType())
    return kept.LocalPath;
  kept.Valid = false;
  e.GetLocalPath(kept.LocalPath);
  // Made after the path: making it may assign the entry's name variant.
  std::memcpy(kept.Record, &e, sizeof(CUrlEntry));
  kept.Host = e.GetHost();
  kept.Path = e.GetPath();
  kept.File = e.GetFileName();
  kept.Mime = e.GetMimeType();
  kept.Folder = folder.GetText();
  kept.Settings = s;
  kept.Valid = true;
  return kept.LocalPath;
}

// The relative path from the page's local path to the target's (forms 1..4).
CByteString RelativeLink(CUrlEntry& e, LONG page, const CFoundLink& link, int form) {
  CUrlEntry* p = EntryAt(page);
  if (!p) return "error002";
  CByteString folder = g_pDocContext ? g_pDocContext->GetProjectFolder() : CByteString();
  CByteString from;
  if (link.Kind == LinkKind::Archive || link.Kind == LinkKind::CodeBaseResource) {
    // Archives and code-base resources are linked by their bare names,
    // relative to the code base: the target's own folder.
    from = folder;
    if (Settings().Replicate) {
      CByteString own = e.GetHostOrDrive();
      own.AppendText(e.GetPath());
      from.AppendString(CUrlEntry::CleanLocalPath(own));
    }
  } else {
    from = KeptLocalPath(*p, folder);
  }
  CByteString to = KeptLocalPath(e, folder);
  if (link.Kind == LinkKind::CodeBase) {
    int last = to.FindLastChar('\\');
    if (last >= 0) to.Truncate(static_cast<UINT>(last) + 1);
  }
  BOOL isShort = form == LinkForm::LocalShort || form == LinkForm::LocalForcedShort;
  CByteString shortTo;
  if (isShort) {
    CByteString shortFolder;
    if (!ShortForm(to, shortTo)) return "Unknown_83_filename";
    if (!ShortForm(folder, shortFolder)) return "error005";
    if (!CutPrefix(shortTo, shortFolder)) return "error006";
    shortTo.ReplaceChar('\\', '/');
  }
  // An empty local path (no project folder, a redirect loop, a path that
  // would leave the folder) lies in no folder.
  if (folder.IsEmpty() || from.IsEmpty() || !CutPrefix(from, folder)) return "error003";
  if (to.IsEmpty() || !CutPrefix(to, folder)) return "error004";
  from.ReplaceChar('\\', '/');
  to.ReplaceChar('\\', '/');
  for (;;) {
    int a = from.FindChar('/');
    int b = to.FindChar('/');
    if (a < 0 || a != b || std::memcmp(from.GetText(), to.GetText(), static_cast<size_t>(a)) != 0) break;
    from.RemoveAt(0, static_cast<UINT>(a) + 1);
    to.RemoveAt(0, static_cast<UINT>(a) + 1);
    if (isShort) {
      int s = shortTo.FindChar('/');
      if (s < 0) return "error007";
      shortTo.RemoveAt(0, static_cast<UINT>(s) + 1);
    }
  }
  CByteString out;
  for (UINT n = from.CountChar('/'); n > 0; --n) out.AppendText("../");
  // A browser decodes '%' escapes and ends the path at '#': a saved name
  // holding them (a server's "%2e%2e" kept as it was, a folder "a#b") is
  // written escaped, or the link would lead somewhere else.
  const CByteString& name = isShort ? shortTo : to;
  for (UINT i = 0; i < name.GetSize(); ++i) {
    const char c = name.GetText()[i];
    if (c == '%')
      out.AppendText("%25");
    else if (c == '#')
      out.AppendText("%23");
    else
      out.AppendChar(c);
  }
  return out;
}

CByteString NotRetrievedText(CUrlEntry& e, LONG page) {
  const CMessageSettings& m = g_MessageSettings;
  CByteString address = e.GetUrl();
  CByteString out;
  switch (m.Option) {
    case 0: {
      // The sentence with the program's name, escaped once for every link.
      thread_local std::string name;
      thread_local CByteString sentence;
      if (sentence.IsEmpty() || name != m.Name.GetText()) {
        name = m.Name.GetText();
        sentence = EscapeScriptString(
            FormatByteString("This file was not retrieved by %s, because", m.Name.GetText()).GetText(),
            FALSE);
      }
      const CByteString escaped = EscapeScriptString(address.GetText(), TRUE);
      const char* reason = e.GetReasonText();
      if (!out.Reserve(2 * escaped.GetSize() + sentence.GetSize() + static_cast<UINT>(std::strlen(reason)) +
                       160))
        throw std::bad_alloc();
      out.AppendText("javascript:if(confirm('");
      out.AppendString(escaped);
      out.AppendText("  \\n\\n");
      out.AppendString(sentence);
      out.AppendChar(' ');
      out.AppendString(EscapeScriptString(reason, FALSE));
      out.AppendText("  \\n\\nDo you want to open it from the server?'))window.location='");
      out.AppendString(EscapeScriptString(address.GetText(), FALSE));
      out.AppendChar('\'');
      return out;
    }
    case 1:
      return m.Addr1;
    case 2: {
      CUrlEntry* p = EntryAt(page);
      if (!p) return "error008";
      CByteString folder = g_pDocContext ? g_pDocContext->GetProjectFolder() : CByteString();
      CByteString path;
      p->GetLocalPath(path);
      if (folder.IsEmpty() || path.IsEmpty() || !CutPrefix(path, folder)) return "error009";
      for (UINT n = path.CountChar('\\'); n > 0; --n) out.AppendText("../");
      out.AppendString(m.Addr2);
      return out;
    }
    case 3: {
      CByteString message = m.Addr3;
      message.Replace("$url", address.GetText());
      // Line breaks become the script's escapes (backslashes are not touched
      // by the string escape that follows).
      message.Replace("\r", "\\r");
      message.Replace("\n", "\\n");
      out = "javascript:if(confirm('";
      out.AppendString(EscapeScriptString(message.GetText(), TRUE));
      out.AppendText("'))window.location='");
      out.AppendString(EscapeScriptString(address.GetText(), TRUE));
      out.AppendChar('\'');
      return out;
    }
    default:
      return out;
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
  // Room for a few escapes: the text is copied in runs, not byte by byte.
  if (!out.Reserve(static_cast<UINT>(std::min<size_t>(length + length / 8 + 16, 0x7FFFFFFF))))
    throw std::bad_alloc();
  const char* run = p;
  for (; *p; ++p) {
    const char* escape = *p == '%' ? "%25" : *p == '\'' ? "\\'" : *p == '"' && quotes ? "%22" : nullptr;
    if (!escape) continue;
    out.AppendBytes(run, static_cast<UINT>(p - run));
    out.AppendText(escape);
    run = p + 1;
  }
  out.AppendBytes(run, static_cast<UINT>(p - run));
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
      out = RelativeLink(*e, page, link, form);
      break;
    case LinkForm::NotRetrieved:
      out = NotRetrievedText(*e, page);
      break;
    case LinkForm::Internet:
      out = e->GetUrl();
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
