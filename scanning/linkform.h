// Link forms (how saved pages link to an entry) and the text that replaces
// a link in a saved page. The CUrlEntry members GetDefaultLinkForm,
// GetLinkForm and GetRelinkText are defined with these.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/notifytarget.h"
#include "platform/types.h"

// LinkForm values, cached in UrlFlag::LinkForm.
namespace LinkForm {
enum : int {
  None = 0,              // not computed yet
  Local = 1,             // the local file by its relative path
  LocalForced = 2,       // the same, the name carrying a forced extension
  LocalShort = 3,        // as 1, by short names
  LocalForcedShort = 4,  // as 2, by short names
  NotRetrieved = 5,      // the not-retrieved text of the message option
  Internet = 6,          // the absolute address
  PendingShort = 7,      // a short name wanted while the file is not on disk yet
  ServerMap = 8,         // a server-side map without its converted map: left alone
  ClientMap = 9,         // a server-side map with its converted AREA list
};
}  // namespace LinkForm

// The Message settings that choose the text standing in for a file that was
// not retrieved. The application fills them from its settings at start-up
// and whenever the user changes them.
struct CMessageSettings {
  LONG Option = 0;  // 0 the standard question, 1 Addr1, 2 Addr2 below the project folder, 3 Addr3
  CByteString Name = "Netcrane QIV";  // who did not retrieve the file
  CByteString Addr1;
  CByteString Addr2;
  CByteString Addr3;  // may hold "$url", CR and LF
};
extern CMessageSettings g_MessageSettings;

// Where the in-place relinking of a converted map reports its links when the
// found link came from no scanner (the main frame's WM_SCAN_LINK target).
extern CNotifyTarget g_ScanLinkTarget;

// A text written into a script string between apostrophes: every '%'
// becomes "%25" (browsers decode a javascript: address once, so an escape
// in the text must not turn into a quote), every apostrophe \' and, with
// `quotes`, every quotation mark %22.
CByteString EscapeScriptString(const char* text, BOOL quotes);
