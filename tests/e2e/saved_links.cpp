/*
 * Extracts the links from saved HTML, style and script text, together with the address marker
 * behind each, and holds them against the entries of a project. CheckSavedLinks drives the rest:
 * it chooses an extractor by file extension, lets ClassifyLink name the form of a link, and then
 * turns the link into a path with ResolveLocalLink or into an address to look up. HtmlLinks passes
 * style text to StyleLinks and script bodies to MarkedScriptLinks, so the three extractors yield
 * the same kind of record. Values stay as written in the page until they are compared; only then
 * are escapes and fragments taken off.
 */
#include "tests/e2e/saved_links.h"

#include "tests/support/tempdir.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <map>

namespace {

// Clamping `at` to the text's length keeps the subtraction from wrapping, so a position past the
// end gives false. The length test also keeps strncasecmp from being asked about a prefix longer
// than what is left.
bool StartsNoCase(const std::string& text, size_t at, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() - std::min(at, text.size()) >= n && ::strncasecmp(text.c_str() + at, prefix, n) == 0;
}

// Tries each position from `from` on, ignoring case; npos when nothing matches or `from` is
// already past the end.
size_t FindNoCase(const std::string& text, const char* what, size_t from) {
  for (size_t at = from; at < text.size(); ++at)
    if (StartsNoCase(text, at, what)) return at;
  return std::string::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// An attribute without '=' has an empty Value, just like one written with empty quotes.
struct CAttribute {
  std::string Name;  // lower case
  std::string Value;
};

// The attributes of the tag whose text (without '<' and '>') is given.
std::vector<CAttribute> ParseAttributes(const std::string& tag) {
  std::vector<CAttribute> out;
  size_t i = 0;
  while (i < tag.size() && !IsSpace(tag[i])) ++i;  // the tag's name
  // Each round takes one attribute. A stray '=' gives an attribute with an empty name, but it is
  // consumed, so the loop moves forward and ends.
  for (;;) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) ++i;
    if (i >= tag.size()) return out;
    CAttribute a;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=') a.Name += tag[i++];
    // Lower case here lets the callers compare names exactly with "style", "ncpabs" and the link
    // attributes.
    a.Name = Lower(a.Name);
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      while (i < tag.size() && IsSpace(tag[i])) ++i;
      if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
        const char quote = tag[i++];
        size_t end = tag.find(quote, i);
        // A quote that is never closed takes the rest of the tag as the value. `i` then ends up
        // one past the size, which the bounds tests of the next round accept.
        if (end == std::string::npos) end = tag.size();
        a.Value = tag.substr(i, end - i);
        i = end + 1;
      } else {
        while (i < tag.size() && !IsSpace(tag[i])) a.Value += tag[i++];
      }
    }
    out.push_back(a);
  }
}

// Compares exactly, so the name must already be in lower case, as ParseAttributes delivers it.
bool IsLinkAttribute(const std::string& name) {
  static const char* const names[] = {"href", "src", "background", "action", "lowsrc", "data"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// The address of a "/*nca=...*/" comment that begins within a few blanks
// and an optional ')' after `at`; empty when there is none.
bool FollowingScriptMarker(const std::string& text, size_t at, std::string& marker) {
  // At most 16 characters are skipped, so a marker that belongs to something further on is not
  // taken for this link's. `at` may equal the text's size but not exceed it, or compare would
  // throw. `marker` is written only on success.
  size_t i = at;
  while (i < text.size() && (IsSpace(text[i]) || text[i] == ')') && i < at + 16) ++i;
  if (text.compare(i, 6, "/*nca=") != 0) return false;
  const size_t end = text.find("*/", i + 6);
  if (end == std::string::npos) return false;
  marker = text.substr(i + 6, end - i - 6);
  return true;
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which Unescape uses as its
// test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist and be hexadecimal; otherwise the '%' is copied as it is. "%41"
    // becomes 4 * 16 + 1 = 65, the letter A, while "100%" stays unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A marker's address as stored: only apostrophes and quotation marks are
// escaped in it.
std::string MarkerAddress(const std::string& marker) {
  std::string out;
  for (size_t i = 0; i < marker.size(); ++i) {
    // Other escapes such as %20 belong to the address and must stay, or it would no longer equal
    // the project's Url. This is why Unescape is not used here.
    if (marker.compare(i, 3, "%27") == 0 || marker.compare(i, 3, "%22") == 0) {
      out += marker[i + 2] == '7' ? '\'' : '"';
      i += 2;
    } else {
      out += marker[i];
    }
  }
  return out;
}

std::string WithoutFragment(const std::string& address) {
  const size_t hash = address.find('#');
  return hash == std::string::npos ? address : address.substr(0, hash);
}

// True for a regular file only; a folder of that name does not count. stat follows symbolic links.
bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder's name: "v1.2/page" has no extension,
  // "v1.2/page.HTM" has "htm".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return Lower(path.substr(dot + 1));
}

}  // namespace

std::vector<CSavedLink> StyleLinks(const std::string& text) {
  std::vector<CSavedLink> links;
  for (size_t at = 0; at < text.size(); ++at) {
    const bool import = StartsNoCase(text, at, "@import");
    // The character before must not be a letter or digit, so the end of a longer word such as
    // "curl(" is no link.
    const bool url = !import && StartsNoCase(text, at, "url") &&
                     (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1])));
    if (!import && !url) continue;
    size_t i = at + (import ? 7 : 3);
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool paren = false;
    // Takes the "url" of "@import url(...)" as part of the import, which can also name its address
    // directly in quotes.
    if (StartsNoCase(text, i, "url")) {
      i += 3;
      while (i < text.size() && IsSpace(text[i])) ++i;
    }
    if (i < text.size() && text[i] == '(') {
      paren = true;
      ++i;
      while (i < text.size() && IsSpace(text[i])) ++i;
    } else if (url) {
      continue;  // "url" as a word of its own
    }
    CSavedLink link;
    link.Attribute = import ? "import" : "url";
    size_t end;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      end = text.find(quote, i);
      // Without a closing quote the end of the address is unknown, so the scan stops here and
      // returns the links found so far.
      if (end == std::string::npos) break;
      link.Value = text.substr(i, end - i);
      ++end;
    } else {
      end = i;
      while (end < text.size() && text[end] != ')' && text[end] != ';' && !IsSpace(text[end])) ++end;
      link.Value = text.substr(i, end - i);
    }
    if (paren) {
      while (end < text.size() && IsSpace(text[end])) ++end;
    }
    // `end` now stands behind the value and its closing quote, at the ')' if there is one; the
    // marker search steps over that itself.
    link.HasMarker = FollowingScriptMarker(text, end, link.Marker);
    if (!link.Value.empty()) links.push_back(link);
    // Going on behind the value keeps the "url" inside an import from being reported a second
    // time, and ignores a "url" that is part of the address.
    at = end;
  }
  return links;
}

// Works backwards from each marker, because only the marker tells an address from other strings of
// a script. Strings without one are not returned.
std::vector<CSavedLink> MarkedScriptLinks(const std::string& text) {
  std::vector<CSavedLink> links;
  for (size_t at = text.find("/*nca="); at != std::string::npos; at = text.find("/*nca=", at + 1)) {
    // The string just before the marker: its closing quote, perhaps a
    // ')' and blanks, then the marker.
    size_t close = at;
    while (close > 0 && (IsSpace(text[close - 1]) || text[close - 1] == ')')) --close;
    if (close == 0 || (text[close - 1] != '\'' && text[close - 1] != '"')) continue;
    const char quote = text[close - 1];
    const size_t open = text.rfind(quote, close - 2);
    if (open == std::string::npos) continue;
    CSavedLink link;
    link.Attribute = "script";
    link.Value = text.substr(open + 1, close - 2 - open);
    // This can still be false, when the comment has no end or lies more than 16 blanks and
    // parentheses away. The link is kept, and CheckSavedLinks then reports the missing marker if
    // it is local.
    link.HasMarker = FollowingScriptMarker(text, close, link.Marker);
    links.push_back(link);
  }
  return links;
}

std::vector<CSavedLink> HtmlLinks(const std::string& text) {
  std::vector<CSavedLink> links;
  for (size_t at = 0; at < text.size();) {
    const size_t lt = text.find('<', at);
    if (lt == std::string::npos) break;
    if (text.compare(lt, 4, "<!--") == 0) {
      const size_t end = text.find("-->", lt + 4);
      // A comment that is never closed hides the rest of the text.
      at = end == std::string::npos ? text.size() : end + 3;
      continue;
    }
    const size_t gt = text.find('>', lt);
    if (gt == std::string::npos) break;
    const std::string tag = text.substr(lt + 1, gt - lt - 1);
    const std::vector<CAttribute> attributes = ParseAttributes(tag);
    for (size_t i = 0; i < attributes.size(); ++i) {
      if (attributes[i].Name == "style") {
        for (CSavedLink& link : StyleLinks(attributes[i].Value)) links.push_back(link);
        continue;
      }
      if (!IsLinkAttribute(attributes[i].Name) || attributes[i].Value.empty()) continue;
      CSavedLink link;
      link.Attribute = attributes[i].Name;
      link.Value = attributes[i].Value;
      // Only the attribute directly behind the link counts as its marker, so in a tag with several
      // links each one needs its own.
      if (i + 1 < attributes.size() && attributes[i + 1].Name == "ncpabs") {
        link.HasMarker = true;
        link.Marker = attributes[i + 1].Value;
      }
      links.push_back(link);
    }
    at = gt + 1;
    const std::string name = Lower(tag.substr(0, tag.find_first_of(" \t\r\n\f")));
    // The element's own attributes, such as the src of a script, were collected above; this adds
    // what its body holds. A closing tag does not match, since its name begins with '/'.
    if (name == "script" || name == "style") {
      const std::string closing = "</" + name;
      const size_t end = FindNoCase(text, closing.c_str(), at);
      const std::string body = text.substr(at, (end == std::string::npos ? text.size() : end) - at);
      for (CSavedLink& link : name == "style" ? StyleLinks(body) : MarkedScriptLinks(body))
        links.push_back(link);
      // Resumes at the closing tag, so a '<' inside the body is never read as a tag. An element
      // without a closing tag reaches to the end of the text.
      at = end == std::string::npos ? text.size() : end;
    }
  }
  return links;
}

// The order of the tests matters: a message also begins with "javascript:", so it has to be
// recognized before that scheme is ignored.
SavedLinkForm ClassifyLink(const std::string& value) {
  // The page's writer escapes the apostrophes of the message as %27.
  if (StartsNoCase(value, 0, "javascript:if(confirm('") ||
      StartsNoCase(value, 0, "javascript:if(confirm(%27"))
    return SavedLinkForm::Message;
  if (StartsNoCase(value, 0, "http://") || StartsNoCase(value, 0, "https://") ||
      StartsNoCase(value, 0, "ftp://"))
    return SavedLinkForm::Absolute;
  // A local drive's address: its letter and a colon.
  if (value.size() >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':')
    return SavedLinkForm::Absolute;
  // Schemes the program does not know stay as the page had them.
  if (value.empty() || value[0] == '#' || StartsNoCase(value, 0, "mailto:") ||
      StartsNoCase(value, 0, "javascript:") || StartsNoCase(value, 0, "file:"))
    return SavedLinkForm::Ignored;
  // Whatever is left counts as a relative path. A value that begins with '/' also arrives here,
  // and ResolveLocalLink refuses it.
  return SavedLinkForm::Local;
}

std::string MessageTarget(const std::string& value) {
  // ...window.location='ADDRESS' with each apostrophe of the address
  // written \' and every apostrophe then %27, quotation marks %22.
  const std::string key = "window.location=";
  // The last occurrence is taken, since the text of the message comes earlier and might contain
  // the same words.
  const size_t at = value.rfind(key);
  if (at == std::string::npos) return {};
  size_t i = at + key.size();
  if (value.compare(i, 3, "%27") == 0)
    i += 3;
  else if (i < value.size() && value[i] == '\'')
    ++i;
  auto apostropheAt = [&](size_t k) {
    return value.compare(k, 1, "'") == 0 || value.compare(k, 3, "%27") == 0;
  };
  auto apostropheWidth = [&](size_t k) { return value[k] == '\'' ? size_t{1} : size_t{3}; };
  std::string target;
  while (i < value.size() && !apostropheAt(i)) {
    if (value[i] == '\\' && i + 1 < value.size() && apostropheAt(i + 1)) {
      target += '\'';
      i += 1 + apostropheWidth(i + 1);
    } else {
      target += value[i++];
    }
  }
  // Only %22 is left to restore here, as the loop has used up every %27.
  return MarkerAddress(target);
}

// Starts from the folders of the page and applies the link's parts to them. For the page
// "a/b/p.htm" and the link "../c/x.gif#top" the parts go from a, b to a, then a, c, x.gif, giving
// "a/c/x.gif".
std::string ResolveLocalLink(const std::string& pagePath, const std::string& link) {
  std::vector<std::string> parts;
  for (size_t start = 0, slash; start <= pagePath.size(); start = slash + 1) {
    slash = pagePath.find('/', start);
    if (slash == std::string::npos) break;  // the page's own name is not a folder
    parts.push_back(pagePath.substr(start, slash - start));
  }
  // The fragment goes first, so that an escaped %23 survives as a '#' in a file name. Unescaping
  // before the split makes an escaped ".." or '/' act like a plain one.
  const std::string path = Unescape(WithoutFragment(link));
  if (path.empty() || path[0] == '/') return {};
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      // A step above the project folder is refused at once, even if later parts would lead back
      // into it.
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  // Also empty when the parts cancel out, as for a link to the project folder itself.
  return out;
}

std::vector<std::string> CheckSavedLinks(const CProjectContents& project, int unretrievedLinks) {
  std::map<std::string, const CProjectEntry*> byUrl;
  // The map points into project.Entries, which must not change while it is in use. Of two entries
  // with the same Url the later one wins.
  for (const CProjectEntry& e : project.Entries) byUrl[e.Url] = &e;
  std::vector<std::string> faults;
  for (const CProjectEntry& page : project.Entries) {
    const std::string ext = Extension(page.LocalPath);
    if (page.LocalPath.empty() || (ext != "htm" && ext != "html" && ext != "css" && ext != "js")) continue;
    // Folder and LocalPath are joined without a separator, so the slash between them has to be
    // part of the strings.
    const std::string text = ReadFileText(project.Folder + page.LocalPath);
    const std::vector<CSavedLink> links = ext == "css"  ? StyleLinks(text)
                                          : ext == "js" ? MarkedScriptLinks(text)
                                                        : HtmlLinks(text);
    for (const CSavedLink& link : links) {
      const std::string where = page.LocalPath + ": " + link.Attribute + "=" + link.Value + ": ";
      const SavedLinkForm form = ClassifyLink(link.Value);
      if (form == SavedLinkForm::Ignored) continue;
      if (form == SavedLinkForm::Local) {
        const std::string target = ResolveLocalLink(page.LocalPath, link.Value);
        if (target.empty()) {
          faults.push_back(where + "leads out of the project folder");
          continue;
        }
        // No `continue` here: a missing file does not stop the marker check, so one link can give
        // several faults.
        if (!IsFile(project.Folder + target)) faults.push_back(where + "no saved file at " + target);
        if (!link.HasMarker) {
          faults.push_back(where + "no address marker");
          continue;
        }
        auto it = byUrl.find(WithoutFragment(MarkerAddress(link.Marker)));
        if (it == byUrl.end())
          faults.push_back(where + "the marker's address " + link.Marker + " is not in the project");
        else if (it->second->LocalPath != target)
          faults.push_back(where + "the marker's address is saved at " + it->second->LocalPath + ", not at " +
                           target);
        continue;
      }
      // The fixed text for an address whose redirects run in a circle.
      if (link.Value == "http://bad_redirect") continue;
      const std::string address = form == SavedLinkForm::Message ? MessageTarget(link.Value)
                                                                 : WithoutFragment(MarkerAddress(link.Value));
      auto it = byUrl.find(address);
      // The checks below need the entry's status and kind, so an unknown address ends the work on
      // this link.
      if (it == byUrl.end()) {
        faults.push_back(where + "the address " + address + " is not in the project");
        continue;
      }
      const CProjectEntry& target = *it->second;
      if (!target.LocalPath.empty())
        faults.push_back(where + "links to the Internet although the file is saved at " + target.LocalPath);
      // Only a replacement that names a server loses its marker: a
      // message (and a local drive's address) keeps it, so a later
      // relink finds the address again.
      const bool driveAddress = link.Value.size() >= 2 && link.Value[1] == ':';
      if (form == SavedLinkForm::Message) {
        if (!link.HasMarker)
          faults.push_back(where + "no address marker on a message");
        else if (WithoutFragment(MarkerAddress(link.Marker)) != address)
          faults.push_back(where + "the marker's address " + link.Marker + " is not the message's");
      } else if (link.HasMarker && !driveAddress) {
        faults.push_back(where + "an address marker on a link that names a server");
      }
      // A message is the form for what was not retrieved unless the
      // settings ask for the address. Script text always gets the
      // address, and so do links to a server-side map (they keep
      // asking the server) and refresh targets that did not load.
      const bool loaded = target.Status >= 200 && target.Status <= 299;
      // With setting 0 and status 404, an ordinary href must be a message, but an entry of kind 8
      // must have the address. With status 200 that same kind falls back to the message.
      const bool wantsAddress = unretrievedLinks == 1 || link.Attribute == "script" || target.Kind == 11 ||
                                (target.Kind == 8 && !loaded);
      if (form == SavedLinkForm::Message && wantsAddress)
        faults.push_back(where + "a message where the settings ask for the address");
      // Entries of status 729 are exempt from this test, so under the message setting they pass in
      // either form.
      if (form == SavedLinkForm::Absolute && !wantsAddress && target.Status != 729)
        faults.push_back(where + "the address where the settings ask for a message (status " +
                         std::to_string(target.Status) + ")");
    }
  }
  return faults;
}
