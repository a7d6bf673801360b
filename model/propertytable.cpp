/*
 * Describes project settings as a table of named properties and converts them between their stored
 * form and text. A row gives the place in the properties block, the kind and the range; keywords
 * and extra headers have no fixed place there and go through the properties object instead. A
 * caller gets a row by name from FindProjectProperty, or a likely one for a misspelt name from
 * NearestProjectProperty, and passes it to GetPropertyText or SetPropertyText. Setting checks the
 * text before writing, so a refused text leaves the settings as they were and fills the error.
 */
#include "model/propertytable.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// From 0 to the largest value of the unsigned type T. For a type narrower than int, ~T{0} is
// computed as int and gives -1; the inner cast brings it back to the type's maximum, 65535 for
// WORD. A DWORD gives 4294967295, which long long holds.
template <class T>
constexpr CPropertyRange WholeField() {
  return {0, static_cast<long long>(static_cast<T>(~T{0}))};
}

// Expands to two initializers, offset and width, so a row follows the struct when a field moves or
// is widened.
#define FIELD_AT(f) offsetof(CProjectPropertiesBlock, f), sizeof(CProjectPropertiesBlock::f)
// The field's name becomes the property's name, so renaming a struct field also changes the name
// that lookups must use.
#define FLAG(f, meaning) \
  CPropertyInfo { #f, PropertyKind::Flag, FIELD_AT(f), PropertyRange::Flag, "", meaning }
#define NUMBER(f, range, unit, meaning) \
  CPropertyInfo { #f, PropertyKind::Number, FIELD_AT(f), range, unit, meaning }
#define WHOLE(f, unit, meaning) NUMBER(f, WholeField<decltype(CProjectPropertiesBlock::f)>(), unit, meaning)
// The range is the PropertyRange constant with the field's own name, which must exist for the row
// to compile.
#define CHOICE(f, meaning) \
  CPropertyInfo { #f, PropertyKind::Choice, FIELD_AT(f), PropertyRange::f, "", meaning }
#define TEXT(f, meaning) \
  CPropertyInfo { #f, PropertyKind::Text, FIELD_AT(f), {}, "", meaning }

// In the order of the Project Properties pages.
const CPropertyInfo kProperties[] = {
    FLAG(AutoRun, "start a run when the project is opened"),
    FLAG(AutoSave, "save the project automatically while it runs"),
    WHOLE(AutoSaveInterval, "seconds", "time between automatic saves"),
    FLAG(RunContinuously, "start the project again after it completes"),
    WHOLE(RerunDelay, "seconds", "wait before a continuous rerun"),
    FLAG(ExitWhenDone, "close the program when the run ends"),
    WHOLE(TimeLimitMinutes, "minutes", "run time limit, 0 none"),
    FLAG(Synchronize, "after a run, delete the local files of addresses that now fail"),
    CHOICE(RetrievalMode, "0 all files except those over SizeLimitKB, 1 only the listed file types"),
    WHOLE(SizeLimitKB, "KB", "size limit of a file in retrieval mode 0, 0 none"),
    FLAG(RetrieveEmbedded, "retrieve embedded graphics, sounds and plug-in files"),
    FLAG(RetrieveBackgrounds, "retrieve background graphics"),
    FLAG(RetrieveJava, "retrieve Java applets"),
    FLAG(NamesOnly, "explore and record addresses only; save no files"),
    FLAG(AlwaysSaveHtml, "always save HTML pages, whatever the file types say"),
    FLAG(ReplicateDirectories, "replicate the servers' folders in the project folder"),
    FLAG(LocalizeLinks, "rewrite the links of saved pages to the local copies"),
    CHOICE(UnretrievedLinks,
           "links to files not retrieved lead to: 0 a message page, 1 the Internet address, "
           "2 the local place"),
    FLAG(ShortNameLinks, "link to local files by their 8.3 short names"),
    FLAG(BrowserFileNames, "browser-compatible file names (forced extensions)"),
    FLAG(NoCharsetTags, "do not add the html and charset tags to saved pages"),
    FLAG(AddMetaTags, "add the url/retrieved meta tag to saved pages"),
    FLAG(AcceptErrorPages, "accept HTML pages that servers send with an error status"),
    FLAG(SetFileDates, "give saved files the server's modification date"),
    FLAG(ExploreServerMaps, "explore server-side image maps"),
    FLAG(ExploreFrames, "explore frames"),
    FLAG(ExploreForms, "explore forms"),
    NUMBER(MapProbeStep, PropertyRange::MapProbeStep, "pixels", "image-map probe step"),
    NUMBER(ThreadCount, PropertyRange::ThreadCount, "", "retrieval threads"),
    NUMBER(IdleTimeout, PropertyRange::IdleTimeout, "seconds",
           "time after which an idle retrieval thread is aborted"),
    NUMBER(BusyRetries, PropertyRange::BusyRetries, "", "retries after busy or denied answers (503, 408)"),
    NUMBER(ReceiveRetries, PropertyRange::ReceiveRetries, "",
           "retries after incomplete transfers and receive errors"),
    FLAG(UpdatePages, "an update re-checks HTML pages"),
    FLAG(UpdateServerMaps, "an update re-checks server-side image maps"),
    FLAG(UpdateEmbedded, "an update re-checks embedded files"),
    FLAG(UpdateOther, "an update re-checks other files"),
    CHOICE(UpdateMode,
           "which answered addresses an update re-checks: 0 those without error, 1 those with an error, "
           "2 both"),
    FLAG(NoCookies, "do not accept or send cookies"),
    FLAG(NoScripts, "do not scan scripts"),
    FLAG(BrowserCookies, "add the system browser's cookies to requests"),
    CPropertyInfo{
        "Keywords", PropertyKind::Keywords, 0, 0, {}, "", "keywords a page must contain, \";\" between them"},
    FLAG(KeywordCase, "keywords match case-sensitively"),
    FLAG(KeywordWholeWords, "keywords match whole words only"),
    TEXT(ExcludedNames, "file-name exclusion patterns, \";\" between them"),
    TEXT(ExcludedAddresses, "address exclusion patterns, one per line (CR LF)"),
    FLAG(DomainDispersed, "domain-dispersed querying (prefer queued files of other servers)"),
    FLAG(OverloadProtection, "server-overload protection (large transfers count extra in the load)"),
    FLAG(ObeyRobots, "obey robots.txt"),
    NUMBER(RequestDelay, PropertyRange::RequestDelay, "seconds", "time between requests to one server"),
    FLAG(DelayAllServers, "wait RequestDelay before every repeated request to a server"),
    CHOICE(AgentIdentity,
           "User-Agent: 0 none, 1 the program's own, 2 MSIE (MsieVersion), 3 Firefox (FirefoxVersion), "
           "4 CustomAgent"),
    TEXT(MsieVersion, "version in the User-Agent of choice 2"),
    TEXT(FirefoxVersion, "version in the User-Agent of choice 3"),
    TEXT(CustomAgent, "User-Agent of choice 4"),
    TEXT(RefererDomain, "Referer sent with every request when not empty"),
    CPropertyInfo{"ExtraHeaders",
                  PropertyKind::ExtraHeaders,
                  0,
                  0,
                  {},
                  "",
                  "header lines added to every request (CR LF between them)"},
    WHOLE(ProjectSizeLimit, "KB or MB", "limit of the total size of saved files, 0 none"),
    FLAG(ProjectSizeUnitKB, "the unit of ProjectSizeLimit: 1 KB, 0 MB"),
    WHOLE(FolderMaximum, "bytes", "the project folder is trimmed to this size after a run, 0 none"),
    FLAG(WriteReport, "write the session report when a run ends"),
    FLAG(MarkChanged, "mark changed files (nothing acts on it)"),
    FLAG(ReevaluateAnswered, "judge answered addresses by the project's rules before updating them"),
};

#undef FIELD_AT
#undef FLAG
#undef NUMBER
#undef WHOLE
#undef CHOICE
#undef TEXT

// Assembles the value byte by byte, low byte first, so an unaligned field needs no typed access:
// IdleTimeout at 1194 holding 68 01 00 00 in hex gives 0x68 + (1 << 8) = 360. size must not exceed
// 8, or the shift would reach the width of the type.
unsigned long long ReadField(const BYTE* at, size_t size) {
  unsigned long long value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<unsigned long long>(at[i]) << (8 * i);
  return value;
}

// The block is little-endian, as the file holds it.
void WriteField(BYTE* at, size_t size, unsigned long long value) {
  // Bytes of value beyond size are dropped: 300 written into one byte would leave 44. The caller
  // has to check the range first, as SetPropertyText does.
  for (size_t i = 0; i < size; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Letter case is ignored. On FALSE value stays untouched; 1 and 0 are not words here, and
// SetPropertyText tries ReadNumber next for them.
BOOL ReadFlagWord(const char* text, long long& value) {
  static const char* const kYes[] = {"yes", "true", "on"};
  static const char* const kNo[] = {"no", "false", "off"};
  for (const char* word : kYes)
    if (strcasecmp(text, word) == 0) return (value = 1), TRUE;
  for (const char* word : kNo)
    if (strcasecmp(text, word) == 0) return (value = 0), TRUE;
  return FALSE;
}

// strtoll would skip a leading space and take a sign, so these are turned away first, as is an
// empty text. Base 0 lets the prefix choose: 0x10 is 16 and 010 is 8. The end check refuses
// trailing characters, such as the x in 12x.
BOOL ReadNumber(const char* text, long long& value) {
  if (!*text || *text == '-' || *text == '+' || *text == ' ') return FALSE;
  // strtoll reports overflow through errno and does not clear it on success, so an older error
  // would otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text, &end, 0);
  return errno == 0 && end && *end == '\0' ? TRUE : FALSE;
}

// Single-letter insertions, deletions and changes from a to b, case ignored.
size_t EditDistance(std::string_view a, std::string_view b) {
  // row[j] is the distance from the letters of a handled so far to the first j letters of b. One
  // row is enough because diagonal keeps the value about to be overwritten. From "ab" to "b" the
  // row starts as 0 1, becomes 1 1 after the a and 2 1 after the b, so the answer is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The candidates are dropping a letter of a, adding a letter of b, and changing a letter,
      // which is free when both are equal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An empty needle is refused, as it would otherwise match at the start of any name. The comparison
// goes by length because a view need not end in a NUL.
BOOL ContainsNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.empty() || needle.size() > haystack.size()) return FALSE;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (strncasecmp(haystack.data() + i, needle.data(), needle.size()) == 0) return TRUE;
  return FALSE;
}

}  // namespace

// The table is static, so this span and the row pointers returned below stay valid while the
// program runs.
std::span<const CPropertyInfo> ProjectPropertyTable() { return kProperties; }

const CPropertyInfo* FindProjectProperty(const char* name) {
  if (!name) return nullptr;
  for (const CPropertyInfo& info : kProperties)
    if (strcasecmp(info.Name, name) == 0) return &info;
  return nullptr;
}

// Keeps the row with the smallest distance, the earlier one on a tie, and returns it only within
// max(2, length / 3) edits: names of up to 8 letters allow 2, one of 12 letters allows 4. A null
// or empty name gives null.
const CPropertyInfo* NearestProjectProperty(const char* name) {
  if (!name || !*name) return nullptr;
  const std::string_view given(name);
  const CPropertyInfo* best = nullptr;
  size_t bestDistance = 0;
  for (const CPropertyInfo& info : kProperties) {
    // A part of a name ("Threads" for ThreadCount) counts as near.
    const std::string_view candidate(info.Name);
    size_t distance = EditDistance(given, candidate);
    // "Threads" is 5 edits from ThreadCount, too far for 7 letters, but without its last letter it
    // lies inside that name and counts as 1. The minimum of 4 letters keeps tiny fragments from
    // matching, and an exact name keeps its 0 and still wins.
    if (given.size() >= 4 && ContainsNoCase(candidate, given.substr(0, given.size() - 1)))
      distance = std::min<size_t>(distance, 1);
    if (!best || distance < bestDistance) {
      best = &info;
      bestDistance = distance;
    }
  }
  // Beyond a third of the name it is a different word.
  return best && bestDistance <= std::max<size_t>(2, given.size() / 3) ? best : nullptr;
}

// Flags come out as 1 or 0, not as words. Numbers are decimal without leading zeros, so the base 0
// reading in SetPropertyText takes them back as decimal.
CByteString GetPropertyText(const CProjectProperties& properties, const CPropertyInfo& info) {
  switch (info.Kind) {
    case PropertyKind::Keywords:
      return properties.GetKeywords();
    case PropertyKind::ExtraHeaders:
      return properties.ExtraHeaders;
    case PropertyKind::Text:
      return FieldText(reinterpret_cast<const char*>(properties.GetBlockBytes() + info.Offset), info.Size);
    default:
      return std::to_string(ReadField(properties.GetBlockBytes() + info.Offset, info.Size)).c_str();
  }
}

// A null text counts as empty, which clears a text property but is refused for a flag or a number.
// error is written only when the result is FALSE.
BOOL SetPropertyText(CProjectProperties& properties, const CPropertyInfo& info, const char* text,
                     CByteString& error, PropertyBounds bounds) {
  if (!text) text = "";
  switch (info.Kind) {
    case PropertyKind::Keywords:
      properties.SetKeywords(text);
      return TRUE;
    case PropertyKind::ExtraHeaders:
      properties.ExtraHeaders = text;
      return TRUE;
    case PropertyKind::Text:
      // The NUL needs a byte too, so MsieVersion with its 12 bytes takes 11 characters. Without
      // this check CopyToField would cut a longer text and the caller would not learn of it.
      if (std::strlen(text) >= info.Size) {
        error = FormatByteString("%s: %s", info.Name, DescribePropertyRange(info).c_str());
        return FALSE;
      }
      CopyToField(reinterpret_cast<char*>(properties.GetBlockBytes() + info.Offset), info.Size, text);
      return TRUE;
    default:
      break;
  }
  long long value = 0;
  const BOOL read = info.Kind == PropertyKind::Flag ? ReadFlagWord(text, value) || ReadNumber(text, value)
                                                    : ReadNumber(text, value);
  // What the field's bytes can hold: 255 for one, 65535 for two, 4294967295 for four. It stands in
  // for the row's range when bounds is not Range, so a number outside the usual limits is accepted
  // if it fits. The branch for 8 bytes avoids a shift past the width of long long.
  const CPropertyRange field{0, info.Size >= 8 ? INT64_MAX : (1LL << (8 * info.Size)) - 1};
  if (!read || !(bounds == PropertyBounds::Range ? info.Range : field).Contains(value)) {
    error = info.Kind == PropertyKind::Flag
                ? FormatByteString("%s takes yes or no (true/false, on/off, 1/0): %s", info.Name, text)
                : FormatByteString("%s takes a whole number in %s: %s", info.Name,
                                   DescribePropertyRange(info).c_str(), text);
    return FALSE;
  }
  WriteField(properties.GetBlockBytes() + info.Offset, info.Size, static_cast<unsigned long long>(value));
  return TRUE;
}

// MsieVersion gives "at most 11 characters", a field declared with WHOLE "0..4294967295". Numbers
// become strings first, so %s serves for size_t and long long alike.
CByteString DescribePropertyRange(const CPropertyInfo& info) {
  switch (info.Kind) {
    case PropertyKind::Flag:
      return "yes/no";
    case PropertyKind::Text:
      return FormatByteString("at most %s characters", std::to_string(info.Size - 1).c_str());
    case PropertyKind::Keywords:
    case PropertyKind::ExtraHeaders:
      return "any text";
    default:
      return FormatByteString("%s..%s", std::to_string(info.Range.Min).c_str(),
                              std::to_string(info.Range.Max).c_str());
  }
}
