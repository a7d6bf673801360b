/*
 * Builds, changes and reads project files from plain strings and structs, with a CZelDoc as the
 * go-between that loads and saves them. Writing fills a new document and saves it; changing opens
 * one, sets properties by name and saves it to the same path; reading opens one and copies its
 * entries and starting addresses out. Both writers set properties through the same lookup, driven
 * by a table of field offsets. Failures come back as false with a message in the error string, and
 * since saving is the last step, a refused value or address leaves the file on disk as it was.
 */
#include "bench/projecttool.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "foundation/url.h"
#include "model/properties.h"
#include "model/zeldoc.h"
#include "shell/settings.h"

namespace {

// One field of the properties block that can be set by name.
struct CPropertyField {
  const char* Name;
  // Counted from the start of the properties block, so it is added to the pointer GetBlockBytes
  // returns.
  size_t Offset;
  // In bytes; for a text field this includes the terminating null.
  size_t Size;
  bool Text;
  bool Signed;
};

// The member's own name becomes the property name, and size and signedness come from its
// declaration, so a table entry follows a change of the member's type.
#define NUMBER_FIELD(f)                                                                  \
  CPropertyField {                                                                       \
#f, offsetof(CProjectPropertiesBlock, f), sizeof(CProjectPropertiesBlock::f), false, \
        std::is_signed_v < decltype(CProjectPropertiesBlock::f)>                         \
  }
#define TEXT_FIELD(f) \
  CPropertyField { #f, offsetof(CProjectPropertiesBlock, f), sizeof(CProjectPropertiesBlock::f), true, false }

// A block member can be set by name only if it is listed here; the order is also the one
// ProjectPropertyNames reports.
const CPropertyField kFields[] = {
    NUMBER_FIELD(AutoRun),
    NUMBER_FIELD(AutoSave),
    NUMBER_FIELD(RunContinuously),
    NUMBER_FIELD(RetrievalMode),
    NUMBER_FIELD(AcceptErrorPages),
    NUMBER_FIELD(RetrieveEmbedded),
    NUMBER_FIELD(RetrieveBackgrounds),
    NUMBER_FIELD(NamesOnly),
    NUMBER_FIELD(AlwaysSaveHtml),
    NUMBER_FIELD(LocalizeLinks),
    NUMBER_FIELD(ReplicateDirectories),
    NUMBER_FIELD(DomainDispersed),
    NUMBER_FIELD(ExploreServerMaps),
    NUMBER_FIELD(ExploreFrames),
    NUMBER_FIELD(ExploreForms),
    NUMBER_FIELD(BusyRetries),
    NUMBER_FIELD(IdleTimeout),
    NUMBER_FIELD(ThreadCount),
    NUMBER_FIELD(OverloadProtection),
    NUMBER_FIELD(AgentIdentity),
    NUMBER_FIELD(UpdateMode),
    NUMBER_FIELD(Synchronize),
    NUMBER_FIELD(SizeLimitKB),
    NUMBER_FIELD(NoCharsetTags),
    NUMBER_FIELD(AddMetaTags),
    NUMBER_FIELD(TimeLimitMinutes),
    NUMBER_FIELD(ExitWhenDone),
    NUMBER_FIELD(RerunDelay),
    NUMBER_FIELD(AutoSaveInterval),
    NUMBER_FIELD(ReceiveRetries),
    NUMBER_FIELD(RetrieveJava),
    NUMBER_FIELD(UnretrievedLinks),
    NUMBER_FIELD(ShortNameLinks),
    NUMBER_FIELD(BrowserFileNames),
    NUMBER_FIELD(ObeyRobots),
    NUMBER_FIELD(RequestDelay),
    NUMBER_FIELD(UpdatePages),
    NUMBER_FIELD(UpdateServerMaps),
    NUMBER_FIELD(MapProbeStep),
    NUMBER_FIELD(DelayAllServers),
    NUMBER_FIELD(SetFileDates),
    NUMBER_FIELD(UpdateEmbedded),
    NUMBER_FIELD(UpdateOther),
    NUMBER_FIELD(KeywordCase),
    NUMBER_FIELD(KeywordWholeWords),
    NUMBER_FIELD(WriteReport),
    NUMBER_FIELD(MarkChanged),
    NUMBER_FIELD(FolderMaximum),
    NUMBER_FIELD(ProjectSizeLimit),
    NUMBER_FIELD(ProjectSizeUnitKB),
    NUMBER_FIELD(ReevaluateAnswered),
    NUMBER_FIELD(NoCookies),
    NUMBER_FIELD(NoScripts),
    NUMBER_FIELD(BrowserCookies),
    TEXT_FIELD(ExcludedAddresses),
    TEXT_FIELD(ExcludedNames),
    TEXT_FIELD(CustomAgent),
    TEXT_FIELD(MsieVersion),
    TEXT_FIELD(FirefoxVersion),
    TEXT_FIELD(RefererDomain),
};

#undef NUMBER_FIELD
#undef TEXT_FIELD

// The lengths are compared first because strncasecmp looks at a.size() characters only: "Auto"
// would otherwise match "AutoRun".
bool EqualNoCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Base 0 lets the prefix choose the radix: "0x10" is 16 and "010" is 8. The whole text must be
// used up, so "12 KB" is refused. Empty text is refused at the start, since strtoll would return 0
// for it with nothing left over.
bool ParseNumber(const std::string& text, bool allowNegative, long long& value) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but doesn't clear it on success, so an old error would make a
  // good number fail.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0' && (allowNegative || value >= 0);
}

// A signed one-byte field takes -128 to 127, an unsigned one 0 to 255. For unsigned fields
// ParseNumber has already refused negative values.
bool FitsField(long long value, const CPropertyField& field) {
  const unsigned bits = static_cast<unsigned>(field.Size * 8);
  if (field.Signed) {
    const long long limit = 1LL << (bits - 1);
    return value >= -limit && value < limit;
  }
  // From 63 bits up every non-negative long long fits, and the test comes first because shifting
  // by 64 would be undefined.
  return bits >= 63 || static_cast<unsigned long long>(value) < (1ULL << bits);
}

// Whether the entry's local path names a saved file: its own, or for a
// redirect the file of the address the redirects end at. A server-side map
// is explored, never saved.
bool HasSavedCopy(CUrlDatabase& db, const CUrlEntry& entry) {
  if (entry.IsServerMap()) return false;
  const CUrlEntry* e = &entry;
  // The hop limit ends the walk when redirects point at each other in a circle.
  for (int hops = 0; e->IsRedirect() && hops < 32; ++hops) {
    if (e->Target < 0 || static_cast<UINT>(e->Target) >= db.UrlTable.GetSize()) return false;
    e = &db.UrlTable[static_cast<UINT>(e->Target)];
  }
  return e->HasLocalFile();
}

}  // namespace

std::vector<std::string> ProjectPropertyNames() {
  std::vector<std::string> names;
  for (const CPropertyField& f : kFields) names.push_back(f.Name);
  // These two are not in the table; SetProjectProperty handles them by name, so both places must
  // change together.
  names.push_back("Keywords");
  names.push_back("ExtraHeaders");
  return names;
}

// Names match without regard to case. On failure the properties are unchanged and error says why.
bool SetProjectProperty(CProjectProperties& properties, const std::string& name, const std::string& value,
                        std::string& error) {
  if (EqualNoCase(name, "Keywords")) {
    properties.SetKeywords(value.c_str());
    return true;
  }
  if (EqualNoCase(name, "ExtraHeaders")) {
    properties.ExtraHeaders = value.c_str();
    return true;
  }
  for (const CPropertyField& f : kFields) {
    if (!EqualNoCase(name, f.Name)) continue;
    BYTE* at = properties.GetBlockBytes() + f.Offset;
    if (f.Text) {
      // One byte is kept for the terminating null: a field of 16 bytes takes at most 15
      // characters.
      if (value.size() >= f.Size) {
        error = name + ": at most " + std::to_string(f.Size - 1) + " characters";
        return false;
      }
      CopyToField(reinterpret_cast<char*>(at), f.Size, value.c_str());
      return true;
    }
    // The range is checked before any byte is stored, so nothing is cut off silently. In a
    // two-byte field 300 is stored as 0x2C 0x01, and -1 as 0xFF 0xFF.
    long long number = 0;
    if (!ParseNumber(value, f.Signed, number) || !FitsField(number, f)) {
      error = name + ": not a number that fits the field: " + value;
      return false;
    }
    // The block is little-endian, as the file holds it.
    for (size_t i = 0; i < f.Size; ++i)
      at[i] = static_cast<BYTE>(static_cast<unsigned long long>(number) >> (8 * i));
    return true;
  }
  error = "no such project property: " + name;
  return false;
}

// Properties the plan doesn't name keep the values a new CZelDoc starts with; a project already at
// the path is not read first.
bool WriteProject(const std::string& path, const CProjectPlan& plan, std::string& error) {
  auto doc = std::make_unique<CZelDoc>();
  for (const auto& [name, value] : plan.Properties)
    if (!SetProjectProperty(doc->Properties, name, value, error)) return false;
  CUrlDatabase& db = doc->Database;
  for (const CProjectStart& start : plan.Starts) {
    CUrlParts url;
    if (!url.Parse(start.Url.c_str(), g_DefaultUrl, TRUE) || url.Scheme == UrlScheme::Unknown) {
      error = "not an address: " + start.Url;
      return false;
    }
    BOOL added = FALSE;
    // Starting addresses have no parent, hence -1. The table holds only the plan's earlier starts
    // at this point, so an address that was not added is a repeat.
    int entry = db.AddUrl(url, LinkKind::Link, -1, added);
    if (entry < 0 || !added) {
      error = entry < 0 ? "the address cannot be recorded: " + start.Url
                        : "the address is given twice: " + start.Url;
      return false;
    }
    if (start.Mode > 8) {
      error = "boundary modes are 0..8: " + start.Url;
      return false;
    }
    // The record refers to its address by the index AddUrl returned.
    CStartAddress record(0, start.Mode, start.Account.c_str(), start.Password.c_str(), start.Title.c_str(),
                         start.Depth, start.ExternalDepth, static_cast<DWORD>(entry));
    // The patterns go into the record held by the list, reached through its position, not into the
    // local one.
    int position = db.StartAddresses.Append(record);
    CPatternSet* set = db.StartAddresses[static_cast<UINT>(position)].GetPatternSet();
    if (set) set->SetTexts(start.Inclusions.c_str(), start.Aliases.c_str());
  }
  if (!doc->SaveToPath(path.c_str())) {
    error = "the project could not be written: " + path;
    return false;
  }
  return true;
}

// All or nothing: if the third property is refused, the first two were changed in memory only and
// are never saved.
bool ChangeProjectProperties(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& properties,
                             std::string& error) {
  auto doc = std::make_unique<CZelDoc>();
  if (!doc->OpenDocumentFile(path.c_str())) {
    error = "the project could not be opened: " + path;
    return false;
  }
  for (const auto& [name, value] : properties)
    if (!SetProjectProperty(doc->Properties, name, value, error)) return false;
  if (!doc->SaveToPath(path.c_str())) {
    error = "the project could not be written: " + path;
    return false;
  }
  return true;
}

// The outputs are touched only after the project has opened; contents is then cleared, so nothing
// from an earlier read remains.
bool ReadProject(const std::string& path, CProjectContents& contents, CProjectProperties& properties,
                 std::string& error) {
  auto doc = std::make_unique<CZelDoc>();
  if (!doc->OpenDocumentFile(path.c_str())) {
    error = "the project could not be opened: " + path;
    return false;
  }
  properties = doc->Properties;
  contents = CProjectContents();
  contents.Folder = doc->GetProjectFolder().c_str();
  CUrlDatabase& db = doc->Database;
  for (UINT i = 0; i < db.UrlTable.GetSize(); ++i) {
    CUrlEntry& e = db.UrlTable[i];
    CProjectEntry out;
    // Every table entry is copied in order, so Number equals the position in Entries, and Parent
    // and Target can be used as indexes there when not negative.
    out.Number = static_cast<LONG>(i);
    out.Url = e.GetUrl().c_str();
    out.Status = e.Status;
    out.Flags = e.Flags;
    out.Kind = static_cast<int>(e.LinkKind);
    out.Parent = e.Parent;
    out.Target = e.Target;
    // LocalPath stays empty for an entry without a saved copy, which is how a caller can tell.
    if (HasSavedCopy(db, e)) {
      CByteString rel;
      e.GetLocalRelPath(rel);
      out.LocalPath = rel.c_str();
      // Callers get forward slashes: "docs\a.htm" becomes "docs/a.htm".
      for (char& c : out.LocalPath)
        if (c == '\\') c = '/';
    }
    contents.Entries.push_back(std::move(out));
  }
  for (UINT i = 0; i < db.StartAddresses.GetSize(); ++i) {
    const CStartAddress& s = db.StartAddresses[i];
    CProjectStart start;
    CUrlEntry* e = s.GetUrlEntry();
    // A start without a URL entry is still reported, with an empty Url.
    if (e) start.Url = e->GetUrl().c_str();
    start.Mode = s.Mode;
    start.Depth = s.Depth;
    start.ExternalDepth = s.ExternalDepth;
    // The account is copied out but the password is not.
    start.Account = s.GetAccountText().c_str();
    start.Title = s.GetTitleText().c_str();
    if (const CByteString* text = s.GetInclusionsText()) start.Inclusions = text->c_str();
    if (const CByteString* text = s.GetAliasesText()) start.Aliases = text->c_str();
    contents.Starts.push_back(std::move(start));
  }
  return true;
}

// For callers that need only the entries and starts; the properties are read and dropped.
bool ReadProject(const std::string& path, CProjectContents& contents, std::string& error) {
  CProjectProperties properties;
  return ReadProject(path, contents, properties, error);
}

// Points both probe addresses at the local machine. The writes stop at the first failure, so
// earlier values may already be stored when this returns false.
bool WriteLoopbackSettings(std::string& error) {
  const bool ok = WriteProfileString("Settings", "ProbeAddress1", "http://127.0.0.1:9/") &&
                  WriteProfileString("Settings", "ProbeAddress2", "http://127.0.0.2:9/") &&
                  WriteProfileInt("Proxy", "Checked", 1);
  if (!ok) error = "the settings store could not be written";
  return ok;
}
