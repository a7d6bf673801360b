/*
 * Keeps a project's settings as one fixed-size block, which is copied, read and written whole,
 * plus two texts of free length beside it. Short keywords live in the block; longer ones move to a
 * separate text and leave a mark in the field. Serialize writes the block first and the texts
 * after it, and loading follows the same order, since the block tells which texts come next.
 */
#include "model/properties.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kAgentVersion = "1.70";

// Refers to the base part only, so a copy made from it holds the block without the texts.
CProjectPropertiesBlock& BlockOf(CProjectProperties& p) { return p; }

}  // namespace

// Text that is too long is cut to width - 1 characters, and null gives an empty field. The whole
// field is cleared first, so no remains of a longer old text end up in a saved block.
void CopyToField(char* field, size_t width, const char* text) {
  if (!width) return;
  std::memset(field, 0, width);
  if (!text) return;
  size_t n = strnlen(text, width - 1);
  std::memcpy(field, text, n);
}

// Works for a field filled to its last byte without a terminator, because the search stops at the
// width.
CByteString FieldText(const char* field, size_t width) {
  CByteString s;
  s.Assign(field, static_cast<UINT>(strnlen(field, width)));
  return s;
}

CProjectProperties::CProjectProperties() { SetDefaults(); }

CProjectProperties::CProjectProperties(const CProjectProperties& other) : CProjectPropertiesBlock() {
  CopyFrom(other);
}

CProjectProperties& CProjectProperties::operator=(const CProjectProperties& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void CProjectProperties::CopyFrom(const CProjectProperties& other) {
  std::memcpy(GetBlockBytes(), other.GetBlockBytes(), kPropertiesBlockSize);
  ExtraHeaders = other.ExtraHeaders;
  // Asked after the block is copied, so the answer is about the new keywords and not the old ones.
  if (HasLongKeywords())
    LongKeywords = other.LongKeywords;
  else
    LongKeywords.Free();
}

void CProjectProperties::SetDefaults() {
  ExtraHeaders.Free();
  LongKeywords.Free();
  // Everything not set below is therefore zero, including the text fields.
  std::memset(GetBlockBytes(), 0, kPropertiesBlockSize);
  AutoSave = 1;
  RetrieveEmbedded = 1;
  RetrieveBackgrounds = 1;
  AlwaysSaveHtml = 1;
  LocalizeLinks = 1;
  DomainDispersed = 1;
  Reserved1186 = 1;
  ExploreFrames = 1;
  ExploreForms = 1;
  BusyRetries = 5;
  IdleTimeout = 360;
  ThreadCount = 10;
  OverloadProtection = 1;
  AgentIdentity = 2;
  UpdateMode = 2;
  AutoSaveInterval = 600;
  ReceiveRetries = 5;
  RetrieveJava = 1;
  BrowserFileNames = 1;
  ObeyRobots = 1;
  RequestDelay = 1;
  UpdatePages = 1;
  MapProbeStep = 30;
  CopyToField(MsieVersion, "7.0");
  CopyToField(FirefoxVersion, "3.6");
  Reserved3136 = 1;
  KeywordWholeWords = 1;
}

CByteString CProjectProperties::GetKeywords() const {
  if (HasLongKeywords()) return LongKeywords;
  return FieldText(Keywords);
}

void CProjectProperties::SetKeywords(const char* text) {
  size_t n = SafeStrLen(text);
  // A short text that itself begins with the mark also takes the long form, or it would later be
  // mistaken for the mark. Null and empty texts just clear the field.
  if (n < kKeywordsWidth && !(n && text[0] == kLongKeywordsMark)) {
    CopyToField(Keywords, text);
    LongKeywords.Free();
    return;
  }
  std::memset(Keywords, 0, sizeof Keywords);
  Keywords[0] = kLongKeywordsMark;
  LongKeywords = text;
}

std::uint64_t CProjectProperties::GetByteLimit() const {
  if (ProjectSizeLimit == 0) return kNoByteLimit;
  std::uint64_t unit = ProjectSizeUnitKB ? 1024u : 1048576u;
  // Widened before multiplying, since 5000 MB is 5,242,880,000 bytes and does not fit in 32 bits.
  return static_cast<std::uint64_t>(ProjectSizeLimit) * unit;
}

// The result points into this object's buffer and is overwritten by the next call.
const char* CProjectProperties::GetUserAgent() {
  char* out = m_AgentBuffer;
  const size_t size = sizeof m_AgentBuffer;
  switch (AgentIdentity) {
    case 0:
      out[0] = '\0';
      break;
    case 1:
      std::snprintf(out, size, "Netcrane QIV/%s", kAgentVersion);
      break;
    case 2:
      std::snprintf(out, size, "Mozilla/4.0 (compatible; MSIE %s; Windows NT)",
                    FieldText(MsieVersion).c_str());
      break;
    case 3:
      std::snprintf(out, size, "Mozilla/5.0 (Windows; Windows NT) Firefox/%s",
                    FieldText(FirefoxVersion).c_str());
      break;
    case 4:
      // Passed as an argument and not as the format, so percent signs in the custom text stay as
      // they are.
      std::snprintf(out, size, "%s", FieldText(CustomAgent).c_str());
      break;
    default:
      break;
  }
  return out;
}

void CProjectProperties::TerminateTexts() {
  for (auto& type : FileTypes) type[kFileTypeWidth - 1] = '\0';
  Keywords[kKeywordsWidth - 1] = '\0';
  ExcludedAddresses[kExcludedAddressesWidth - 1] = '\0';
  ExcludedNames[kExcludedNamesWidth - 1] = '\0';
  CustomAgent[kCustomAgentWidth - 1] = '\0';
  MsieVersion[kBrowserVersionWidth - 1] = '\0';
  FirefoxVersion[kBrowserVersionWidth - 1] = '\0';
  RefererDomain[kRefererDomainWidth - 1] = '\0';
}

BOOL CProjectProperties::ReadBlock(CArchive& ar) {
  return ar.Read(GetBlockBytes(), kPropertiesBlockSize) == kPropertiesBlockSize ? TRUE : FALSE;
}

BOOL CProjectProperties::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The slots are set in a copy, so saving leaves the live object unchanged.
    CProjectPropertiesBlock image = BlockOf(*this);
    image.ExtraHeadersSlot = 1;  // readers take the text only when this is not 0
    image.LongKeywordsSlot = 0;
    ar.Write(&image, kPropertiesBlockSize);
    if (HasLongKeywords()) StoreCountedText(ar, LongKeywords);
    StoreCountedText(ar, ExtraHeaders);
    return TRUE;
  }
  ExtraHeaders.Free();
  LongKeywords.Free();
  try {
    BOOL whole = ReadBlock(ar);
    // Done even after a short read, because part of the block may already have been overwritten
    // with unterminated text.
    TerminateTexts();
    if (!whole) return FALSE;
    // Keywords come before the headers, as in the storing branch; swapping them on one side would
    // mix up the texts.
    if (HasLongKeywords()) LoadCountedText(ar, LongKeywords);
    if (ExtraHeadersSlot != 0) LoadCountedText(ar, ExtraHeaders);
  } catch (const CException&) {
    ExtraHeaders.Free();
    LongKeywords.Free();
    return FALSE;
  }
  return TRUE;
}

BOOL CProjectProperties::LoadFromFile(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
  // Loading goes into a copy, so a file that fails halfway leaves the current settings as they
  // were.
  CProjectProperties loaded(*this);
  BOOL ok = FALSE;
  try {
    CArchive ar(&file, CArchive::load, 4096);
    ok = loaded.Serialize(ar);
    ar.Close();
  } catch (const CException&) {
    ok = FALSE;
  }
  file.Abort();
  if (!ok) return FALSE;
  // The run counters and the auto-save settings stay those of this project and are not taken from
  // the file.
  loaded.LastRunTime = LastRunTime;
  loaded.PagesRead = PagesRead;
  loaded.FilesRetrieved = FilesRetrieved;
  loaded.BytesReceived = BytesReceived;
  loaded.AutoSave = AutoSave;
  loaded.AutoSaveInterval = AutoSaveInterval;
  *this = loaded;
  return TRUE;
}
