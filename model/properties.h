// The project's settings: what to retrieve, how far and how politely to
// explore, how saved pages are written, limits, run behaviour and the
// project's statistics.
//
// The settings are one byte-packed block of 3429 bytes that project files and
// properties files hold as a raw image, so every field below sits at a fixed
// offset (noted beside it) and its width is part of the file format. Flags are
// bytes (0 off, 1 on); texts are NUL-terminated character arrays. Two texts
// live outside the block: the extra request header lines and a keyword text
// too long for its field. The block keeps a 4-byte slot for each; in a file
// the slot at 2661 says whether the extra-headers text follows (non-zero) and
// the slot at 3193 means nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "platform/archive.h"
#include "platform/types.h"

inline constexpr int kFileTypeCount = 16;
inline constexpr int kFileTypeWidth = 64;
inline constexpr int kKeywordsWidth = 256;
inline constexpr int kExcludedAddressesWidth = 1188;
inline constexpr int kExcludedNamesWidth = 80;
inline constexpr int kCustomAgentWidth = 80;
inline constexpr int kBrowserVersionWidth = 12;
inline constexpr int kRefererDomainWidth = 51;
// A first keyword byte of this value: the text is held in LongKeywords.
inline constexpr char kLongKeywordsMark = 1;

#pragma pack(push, 1)
struct CProjectPropertiesBlock {
  CTimeStamp LastRunTime;                           //    0 start of the latest run
  DWORD PagesRead;                                  //    4 statistics
  DWORD FilesRetrieved;                             //    8 statistics
  DWORD BytesReceived;                              //   12 statistics
  BYTE Reserved16[4];                               //   16
  BYTE AutoRun;                                     //   20 start a run when opened
  BYTE AutoSave;                                    //   21 save automatically while running
  BYTE RunContinuously;                             //   22 start again after completing
  BYTE RetrievalMode;                               //   23 0 all but over SizeLimitKB, 1 only FileTypes
  char FileTypes[kFileTypeCount][kFileTypeWidth];   // 24 "name" TAB "patterns;..."
  DWORD FileTypeMinKB[kFileTypeCount];              // 1048 0 = none
  DWORD FileTypeMaxKB[kFileTypeCount];              // 1112 0 = none
  BYTE AcceptErrorPages;                            // 1176
  BYTE RetrieveEmbedded;                            // 1177
  BYTE RetrieveBackgrounds;                         // 1178
  BYTE NamesOnly;                                   // 1179 record addresses only, save nothing
  BYTE AlwaysSaveHtml;                              // 1180
  BYTE LocalizeLinks;                               // 1181
  BYTE ReplicateDirectories;                        // 1182
  BYTE Reserved1183[2];                             // 1183
  BYTE DomainDispersed;                             // 1185
  BYTE Reserved1186;                                // 1186 1 by default, never read
  BYTE ExploreServerMaps;                           // 1187
  BYTE ExploreFrames;                               // 1188
  BYTE ExploreForms;                                // 1189
  DWORD BusyRetries;                                // 1190 0..15
  DWORD IdleTimeout;                                // 1194 seconds, 60..1200
  DWORD ThreadCount;                                // 1198 1..10
  BYTE OverloadProtection;                          // 1202
  BYTE AgentIdentity;                               // 1203 0..4, see GetUserAgent
  BYTE Reserved1204;                                // 1204
  BYTE UpdateMode;                                  // 1205 0 no-error entries, 1 error entries, 2 both
  BYTE Synchronize;                                 // 1206
  char Keywords[kKeywordsWidth];                    // 1207 ";"-separated; first byte 1: see LongKeywords
  char ExcludedAddresses[kExcludedAddressesWidth];  // 1463 one pattern per CR LF line
  DWORD SizeLimitKB;                                // 2651 0 = none
  BYTE Reserved2655[4];                             // 2655
  BYTE NoCharsetTags;                               // 2659
  BYTE AddMetaTags;                                 // 2660
  DWORD ExtraHeadersSlot;                           // 2661 in a file: non-zero when the text follows
  BYTE Reserved2665[255];                           // 2665
  DWORD TimeLimitMinutes;                           // 2920 0 = none
  BYTE Reserved2924;                                // 2924
  BYTE ExitWhenDone;                                // 2925
  DWORD RerunDelay;                                 // 2926 seconds
  DWORD AutoSaveInterval;                           // 2930 seconds
  BYTE ReceiveRetries;                              // 2934 0..15
  BYTE RetrieveJava;                                // 2935
  BYTE UnretrievedLinks;                            // 2936 0 message page, 1 Internet address, 2 local place
  BYTE ShortNameLinks;                              // 2937
  BYTE BrowserFileNames;                            // 2938
  BYTE ObeyRobots;                                  // 2939
  WORD RequestDelay;                                // 2940 seconds, 0..600
  BYTE UpdatePages;                                 // 2942
  BYTE UpdateServerMaps;                            // 2943
  WORD MapProbeStep;                                // 2944 pixels, 2..600
  BYTE DelayAllServers;                             // 2946
  BYTE SetFileDates;                                // 2947
  BYTE Reserved2948[2];                             // 2948
  char ExcludedNames[kExcludedNamesWidth];          // 2950 ";"-separated
  char CustomAgent[kCustomAgentWidth];              // 3030 agent text of choice 4
  char MsieVersion[kBrowserVersionWidth];           // 3110 for choice 2
  char FirefoxVersion[kBrowserVersionWidth];        // 3122 for choice 3
  BYTE UpdateEmbedded;                              // 3134
  BYTE UpdateOther;                                 // 3135
  BYTE Reserved3136;                                // 3136 1 by default, never read
  BYTE Reserved3137[3];                             // 3137
  BYTE KeywordCase;                                 // 3140
  BYTE KeywordWholeWords;                           // 3141
  char RefererDomain[kRefererDomainWidth];          // 3142 sent as Referer when not empty
  DWORD LongKeywordsSlot;                           // 3193 ignored when read
  BYTE Reserved3197[79];                            // 3197
  CTimeStamp DateNotBefore;                         // 3276 0 = no limit
  CTimeStamp DateNotAfter;                          // 3280 0 = no limit
  BYTE Reserved3284;                                // 3284
  BYTE WriteReport;                                 // 3285 session report at the end of a run
  BYTE Reserved3286;                                // 3286
  BYTE MarkChanged;                                 // 3287 nothing acts on it
  BYTE Reserved3288;                                // 3288
  DWORD FolderMaximum;                              // 3289 bytes, 0 = none
  DWORD ProjectSizeLimit;                           // 3293 in the unit of ProjectSizeUnitKB, 0 = none
  BYTE Reserved3297[66];                            // 3297
  BYTE ProjectSizeUnitKB;                           // 3363 1 KB, 0 MB
  BYTE ReevaluateAnswered;                          // 3364
  LONG ShortNameCounter;                            // 3365 lowered by one per generated short name
  BYTE NoCookies;                                   // 3369
  BYTE NoScripts;                                   // 3370
  BYTE BrowserCookies;                              // 3371
  BYTE Reserved3372[57];                            // 3372
};
#pragma pack(pop)

inline constexpr size_t kPropertiesBlockSize = 3429;
static_assert(sizeof(CProjectPropertiesBlock) == kPropertiesBlockSize, "the block is a file format");
static_assert(std::is_trivially_copyable_v<CProjectPropertiesBlock> &&
                  std::is_standard_layout_v<CProjectPropertiesBlock>,
              "the block is stored as its raw image");

// GetByteLimit when no size limit is set.
inline constexpr std::uint64_t kNoByteLimit = UINT64_MAX;

class CProjectProperties : public CProjectPropertiesBlock {
 public:
  // The extra header lines added to every request; empty by default.
  CByteString ExtraHeaders;
  // The keyword text when it is too long for Keywords (first byte then 1).
  CByteString LongKeywords;

  CProjectProperties();
  CProjectProperties(const CProjectProperties& other);
  CProjectProperties& operator=(const CProjectProperties& other);
  ~CProjectProperties() = default;

  // Both texts emptied, the block zeroed, then the defaults.
  void SetDefaults();

  // The block as the bytes a file holds.
  BYTE* GetBlockBytes() { return reinterpret_cast<BYTE*>(static_cast<CProjectPropertiesBlock*>(this)); }
  const BYTE* GetBlockBytes() const {
    return reinterpret_cast<const BYTE*>(static_cast<const CProjectPropertiesBlock*>(this));
  }

  BOOL HasLongKeywords() const { return Keywords[0] == kLongKeywordsMark; }
  // The long text when marked, else the in-place text.
  CByteString GetKeywords() const;
  // Fewer than 256 characters stay in place; a longer text (or one that would
  // read as the long mark) goes to LongKeywords.
  void SetKeywords(const char* text);

  // The total size limit of saved files in bytes; kNoByteLimit when none.
  std::uint64_t GetByteLimit() const;

  // The User-Agent text of AgentIdentity, in a buffer of 256 characters that
  // the next call overwrites; an unknown choice leaves the last text.
  const char* GetUserAgent();

  // Storing writes the block, the long keyword text when marked, and the
  // extra-headers text; archive exceptions pass to the caller. Loading reads
  // the same and gives FALSE for a short or damaged section: both texts are
  // then empty and the block holds what was read.
  [[nodiscard]] BOOL Serialize(CArchive& ar);

  // Loads a properties file over the settings, keeping the statistics
  // (LastRunTime, PagesRead, FilesRetrieved, BytesReceived) and the
  // auto-save settings. FALSE, with nothing changed, when the file cannot be
  // opened or holds no whole section.
  [[nodiscard]] BOOL LoadFromFile(const char* path);

  // Reads the raw block over this one; FALSE when fewer than 3429 bytes came.
  BOOL ReadBlock(CArchive& ar);
  // Ends every fixed-width text with a NUL in its last byte, so text read
  // from a file never runs past its field.
  void TerminateTexts();

 private:
  void CopyFrom(const CProjectProperties& other);

  char m_AgentBuffer[256] = {};
};

// Copies a text into a fixed-width field: at most width - 1 bytes, the rest
// of the field NUL.
void CopyToField(char* field, size_t width, const char* text);
// The text of a fixed-width field, never reading past it.
CByteString FieldText(const char* field, size_t width);
template <size_t N>
CByteString FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}
template <size_t N>
void CopyToField(char (&field)[N], const char* text) {
  CopyToField(field, N, text);
}
