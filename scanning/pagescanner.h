// The page scanner: finds the links in one retrieved text (an HTML page, a
// style sheet, a script or a playlist), reports each to the document and,
// when asked to, writes the document's replacement texts and the links'
// address markers into the text.
//
// Reports: for every link, WM_SCAN_LINK through Notify with wParam a
// CFoundLink* and lParam a LONG* to Entry; a nonzero answer, with the
// record's NewText filled, asks for the link to be rewritten. A thread scan
// ends with WM_SCAN_DONE (wParam the CPageScanner*, lParam 0) queued for the
// window of Notify without waiting; the message owns the scanner, which is
// deleted once the message has been handled (or dropped by a closed target).
// The handler copies what it keeps of either.
//
// An in-place scan (on the thread that owns the window) builds a scanner on
// its stack, calls Scan and takes Text back: its reports reach the handler
// directly.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/bytestring.h"
#include "foundation/notifytarget.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "model/linkkind.h"
#include "platform/messages.h"
#include "platform/types.h"
#include "scanning/scantext.h"

class CFoundLink;
struct CScriptPattern;

// How a scan treats its page (CPageScanner's fields of the same names).
struct CScanOptions {
  BOOL Rewrite = FALSE;       // write replacement texts and address markers
  BOOL UseMarkers = FALSE;    // a saved copy being relinked: addresses come from the markers
  BOOL SaveWhenDone = FALSE;  // the document saves the text when the scan is done
  BOOL ScanScripts = TRUE;    // scan script text and on-event attributes
};

class CPageScanner {
 public:
  // Takes the text over (the caller's string is left empty), copies the base
  // address as base and code base, and picks the content mode from the
  // content type and the base's file name.
  CPageScanner(CByteString& text, const CNotifyTarget& notify, const CUrlParts& base, LONG entry,
               const CScanOptions& options, const char* contentType);
  CPageScanner(const CPageScanner&) = delete;
  CPageScanner& operator=(const CPageScanner&) = delete;
  ~CPageScanner();

  // The whole scan. When it fails by running out of memory, Text is left as
  // it was given and std::bad_alloc is passed on.
  void Scan();
  // Frees what only a scan uses (held and sent link records, parsed
  // addresses, scratch storage); the scanner cannot scan again. A scan
  // thread calls it before it hands the scanner over with its end, so
  // the thread that deletes the scanner has little left to free.
  void ReleaseScanState();

  BOOL IsStyleSheet() const { return StyleMode; }
  BOOL IsScriptFile() const { return ScriptMode; }
  BOOL IsPlaylist() const { return PlaylistMode; }
  BOOL IsSkipped() const { return SkipMode; }
  // With quick looks off every word is compared at every place and every
  // script pattern tried at every offset: the plain way, which the quick
  // looks must agree with (differential checks turn them off).
  void SetQuickLooks(bool on) { m_QuickLooks = on; }

  BOOL IsHtml() const { return !StyleMode && !ScriptMode && !PlaylistMode && !SkipMode; }

  // A relink started with ReadPath set reads its saved copy on the scan's
  // own thread, into Text, and picks the content mode again from it. When
  // the copy cannot be read or is empty, ReadFailed is set and the scan
  // neither scans nor saves anything. A copy that was read is edited in its
  // own storage: a scan that fails part way sets ReadFailed too and clears
  // SaveWhenDone, Text being gone.
  BOOL ReadSavedCopy();

  CByteString Text;      // the text; rewritten by Scan
  CNotifyTarget Notify;  // where links are reported (WM_SCAN_LINK)
  LONG Entry;            // URL-entry number of the scanned file, passed with every report
  BYTE Rewrite;          // write replacement texts and address markers
  BYTE UseMarkers;       // a saved copy being relinked: addresses come from the markers
  BYTE SaveWhenDone;     // the document saves the text when the scan is done
  BYTE ScanScripts = 1;  // scan script text and on-event attributes
  BYTE StyleMode = 0;    // content modes, at most one set; none: HTML
  BYTE ScriptMode = 0;
  BYTE PlaylistMode = 0;
  BYTE SkipMode = 0;
  CUrlParts BaseUrl;             // base of relative links; a base href replaces it
  CUrlParts CodeBaseUrl;         // base of Java links; a code base replaces it
  CUrlParts LastLinkUrl;         // the last kind-1 link, the candidate address of a server-side map
  LONG MapCounter = 0;           // client-side maps inserted in this scan
  CByteString FormNames;         // the current form's input names, each followed by a NUL
  CByteString FormValues;        // their values, one for each name, each followed by a NUL
  CByteString MimeType;          // the file's content type
  BYTE Utf8Page = 0;             // the page is UTF-8 (read by the handler)
  DWORD ScanPos = 0;             // current offset in the text
  CVector<DWORD> LinkPositions;  // links recorded in the current tag or script text
  CVector<LinkKind> LinkKinds;   // their kinds, parallel to LinkPositions
  BYTE InScriptTag = 0;          // the walk is inside a script tag
  BYTE ScriptLink = 0;           // set while links found in script text are reported
  LONG LastAppletLink = -1;      // entry number of the last Java class reported
  BYTE ScanFinished = 0;         // a scan thread's Scan came to its end (not cut short by memory)
  CByteString ReadPath;          // a relink's saved copy, read by the scan's thread (see ReadSavedCopy)
  BYTE ReadFailed = 0;           // that copy could not be read

 private:
  // The content mode from the content type, the base's file name and, for
  // playlists, the text.
  void PickContentMode();

  struct WalkState;
  class CTracked;
  friend class CTracked;

  // A value as ReadValue found it.
  struct ValueRead {
    CByteString Value;
    DWORD Pos = 0;  // its first byte
    DWORD Length = 0;
    char Quote = 0;      // the quote that opened it: ' " ( or 0
    DWORD QuotePos = 0;  // where that quote stands
  };
  // Searches ahead that found nothing: the last Tail bytes of the text hold
  // no match, so later searches stop there and the walk stays linear.
  enum { AbsentCommentEnd, AbsentTagEnd, AbsentScriptEnd, AbsentStyleEnd, AbsentCommentClose, AbsentCount };
  static constexpr DWORD None = 0xFFFFFFFFu;

  // ---- text and positions
  void RecordLink(DWORD pos, LinkKind kind);
  void ShiftPositions(DWORD start, DWORD newLength, DWORD oldLength);
  // Recorded position i, with the difference kept aside for it.
  DWORD PositionAt(UINT i) const;
  // Adds the difference kept aside to the positions it belongs to.
  void SettlePositions();
  void Edit(DWORD start, DWORD oldLength, const CByteString& text);
  void Edit(DWORD start, DWORD oldLength, const char* text, DWORD length);
  // Reads an attribute value, a url( ) or a line at pos. The value ends at
  // `limit` at the latest and, with stopAtCloseTag, a quoted one also before
  // a "</". FALSE at or past the end.
  BOOL ReadValue(ValueRead& v, DWORD pos, char quote, LinkKind kind, DWORD limit, BOOL stopAtCloseTag) const;
  // ReadValue's positions and quote, without copying the value out.
  BOOL LocateValue(ValueRead& v, DWORD pos, char quote, LinkKind kind, DWORD limit,
                   BOOL stopAtCloseTag) const;
  int FindAhead(int which, const char* needle, DWORD from, BOOL noCase);

  // ---- links
  // The text (to its first NUL) parsed against the code base or the base,
  // as CUrlParts::Parse makes it; ok is Parse's result.
  // The entry that holds the result is given through `entry` when asked.
  const CUrlParts& ParseAddress(const char* text, bool codeBase, bool& ok, void** entry = nullptr);
  // A base changed: what was parsed against it no longer holds.
  void ForgetParsed(bool codeBase);
  // The last kind-1 link is kept as the parsed entry it was made from
  // (LastLinkUrl is then stale) until that entry may go.
  const CUrlParts& GetLastLinkUrl() const;
  void SettleLastLink();
  struct PendingLink;
  // A link's absolute address as written into its marker.
  const CByteString& PrintedAddress(PendingLink& l);
  void ProcessLink(DWORD pos, LinkKind kind, BOOL map);
  void ProcessLinks(BOOL map);
  // Reads the link at pos into its record and what writing its answer
  // needs; FALSE when there is nothing to report.
  BOOL PrepareLink(PendingLink& l, DWORD pos, LinkKind kind);
  // Writes the answer of a prepared link into the text.
  void ApplyAnswer(PendingLink& l, LRESULT asked);
  // Reports the links held back and writes their answers, in order.
  void SendPending();
  // The record the next held link is read into.
  PendingLink& NextPendingSlot();
  // Sends one link, with ScriptLink set as its record says.
  LRESULT Report(CFoundLink& link);
  void InsertClientMap(DWORD pos, const CByteString& areas);
  void RestoreMarked();

  // ---- HTML walk
  void WalkHtml();
  // The words of the table at ScanPos; t is the text from there (compared
  // in place) or null (the plain way).
  BOOL TryWord(WalkState& w, const char* t);
  BOOL MatchName(const char* name) const;
  void ExamineValue(WalkState& w, LinkKind kind);
  BOOL IsAtTag(const char* word) const;
  BOOL IsAtAttribute(const char* word) const;
  void StartTag(WalkState& w);
  void EndTag(WalkState& w, BOOL unterminatedQuote);
  void ClearTag(WalkState& w, BOOL keepRel);
  void EndScriptTag(WalkState& w);
  void EndForm(WalkState& w);
  void AnalyseParam(WalkState& w);
  void JumpTo(WalkState& w, DWORD to);
  CByteString ReadWordValue(DWORD& pos);

  // ---- scripts, style sheets and playlists
  void ScanScript(const char* s, DWORD length);
  BOOL ScanScriptPattern(const char* s, DWORD length, DWORD& offset, const CScriptPattern& p, int number);
  BOOL AcceptScriptValue(const CByteString& value, int number);
  void ScanScriptFile();
  void ScanStyle(DWORD length);
  void ScanLines();

  CScanText m_Text;            // the text while Scan runs
  bool m_EditInPlace = false;  // Text is a saved copy ReadSavedCopy read
  // The addresses parsed in this scan: a page names the same ones many times.
  struct ParsedAddresses;
  DWORD m_ParsedGeneration = 0;            // raised whenever parsed entries are dropped
  const void* m_LastLinkSource = nullptr;  // the parsed entry that holds LastLinkUrl, or null
  // What ProcessLink reads and builds for each link (the held records, the
  // parsed addresses, scratch texts), kept from link to link and, by each
  // thread, from one scan to the next, so that their storage is reused.
  // Taken when first needed.
  struct LinkScratch;
  std::unique_ptr<LinkScratch> m_Scratch;
  LinkScratch& Scratch() { return m_Scratch ? *m_Scratch : TakeScratch(); }
  LinkScratch& TakeScratch();
  static std::unique_ptr<LinkScratch>& ThreadSpareScratch();
  // The scratch of threads that have ended, for threads started later.
  struct EndedScratch;
  static EndedScratch& Ended();
  // Hands the scratch back to this thread for its next scan (or frees it).
  void GiveBackScratch() noexcept;
  WalkState* m_Walk = nullptr;
  // Positions besides ScanPos and the recorded links that edits move.
  DWORD* m_Tracked[8] = {};
  int m_TrackedCount = 0;
  DWORD m_Absent[AbsentCount] = {};
  DWORD m_AbsentMost = 0;  // no tail is longer
  // The restore pass is at a style's string (reported as a script string,
  // but not found in script text).
  bool m_RestoringStyleString = false;
  // Words and script patterns are tried only where their quick looks allow
  // a match; cleared, every one is tried everywhere.
  bool m_QuickLooks = true;
  // The recorded links rise in position; the one ProcessLinks is at; from
  // which one on the positions are still to move by m_ShiftBy.
  bool m_PositionsRising = true;
  // Links reported, but not yet sent, to a window target: they go in one
  // message, their answers written after it in the order found. Every
  // position they hold lies before m_PendingReach, and nothing the scan
  // reads later depends on their answers.
  // The first m_PendingCount records of the scratch's Pending are held; the
  // records after them keep their storage for the links to come.
  size_t m_PendingCount = 0;
  DWORD m_PendingReach = 0;
  static constexpr size_t kMostPending = 256;  // links in one message at most
  // While they are answered: what the edits so far added to the later ones'
  // positions.
  bool m_Sending = false;
  int64_t m_SendShift = 0;
  DWORD m_Processing = None;
  DWORD m_ShiftFrom = None;
  int64_t m_ShiftBy = 0;

 public:
  // The links the script patterns record in a script text, as (offset, kind)
  // pairs: with quickLooks clear every pattern is tried at every offset, the
  // plain way the quick looks must agree with.
  static std::vector<std::pair<DWORD, LinkKind>> FindScriptLinks(const char* text, DWORD length,
                                                                 const CUrlParts& base, BOOL quickLooks);
};

// The extension of a script value decides how its link is reported:
// ScriptFile (29) for gif, jpg, jpe, jpeg, png, swf, css and js, else
// ScriptString (28).
LinkKind ScriptLinkKind(const char* value);

// Starts worker threads for page scans. A test (or a caller that must
// handle a failed start) gives its own.
class CThreadStarter {
 public:
  virtual ~CThreadStarter() = default;
  // FALSE when no thread could be started; `work` is then not run.
  virtual BOOL Start(std::function<void()> work) = 0;
};

// Starts them as workers of a message loop, which can wait for them at exit.
class CLoopThreadStarter : public CThreadStarter {
 public:
  explicit CLoopThreadStarter(CMessageLoop& loop) : m_Loop(loop) {}
  BOOL Start(std::function<void()> work) override { return m_Loop.BeginWorker(std::move(work)); }

 private:
  CMessageLoop& m_Loop;
};

// The body of a scan thread: clears Rewrite and UseMarkers unless the text
// is to be saved, scans, queues WM_SCAN_DONE with the scanner. 0 for a
// null scanner, else 1. A scan that runs out of memory still ends with
// WM_SCAN_DONE, with the text as it was given.
UINT PageScanThreadProc(CPageScanner* scanner);

// Starts PageScanThreadProc for a scanner made on the heap; from then on the
// thread owns it. FALSE when the thread could not be started: the scanner
// then still belongs to the caller, its text untouched.
BOOL StartScanThread(CPageScanner* scanner, CThreadStarter& starter);

// Makes a scanner over the text and starts its thread. FALSE when the thread
// could not be started: the text is then given back to the caller.
BOOL StartPageScanThread(CByteString& text, const CNotifyTarget& notify, const CUrlParts& base, LONG entry,
                         const CScanOptions& options, const char* contentType, CThreadStarter& starter);
