// One link found in a page, handed by pointer from the scanner to the
// document's found-link handler and owned by its creator. The handler fills
// NewText and AppletLink; the scanner reads them back after the report.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/url.h"
#include "model/linkkind.h"
#include "platform/types.h"

class CPageScanner;

// What the handler asks of a link found in script text whose target is not
// a file the run saved: such an address is a guess, and the script's bytes
// stay as the server sent them.
enum class ScriptHold : BYTE {
  None,     // rewrite as answered
  Awaited,  // the target is still to be retrieved: only its address marker is written (or kept),
            // so that a relink finds the link once the target is settled
  Unsaved,  // the target is no saved file: the value stays and a marker of it is removed
};

class CFoundLink {
 public:
  // Parses the link text against the base (no http added). A text that does
  // not parse leaves Url empty with scheme 0; callers drop such links.
  CFoundLink(const char* text, const CUrlParts& base, LinkKind kind, BYTE relinkOnly);
  // Takes the address as given.
  CFoundLink(const CUrlParts& url, LinkKind kind, BYTE relinkOnly);

  // Kind tests that pick the link form of a file not retrieved. They differ
  // on purpose from the URL entry's own tests.
  BOOL IsEmbedded() const;
  BOOL IsBackground() const { return Kind == LinkKind::Background; }
  BOOL IsJavaClass() const { return Kind == LinkKind::JavaClass || Kind == LinkKind::AppCode; }
  BOOL IsObject() const { return Kind == LinkKind::ObjectData; }
  BOOL IsServerMap() const { return Kind == LinkKind::ServerMap; }
  BOOL IsPageComponent() const {
    return IsEmbedded() || IsBackground() || IsJavaClass() || IsObject() || IsServerMap();
  }

  CUrlParts Url;         // absolute address, resolved against the base in force
  LinkKind Kind;         // as reported: script strings already turned into Link or Image
  CByteString NewText;   // set by the handler: replacement link text; empty = keep the link
  LONG AppletLink = -1;  // applet class entry before the report, the link's own entry after; -1 = none
  BYTE RelinkOnly;       // 1 while relinking a saved copy: look up only, add and judge nothing
  CPageScanner* Scanner = nullptr;     // the scanner that found the link; null for links from elsewhere
  BYTE InScript = 0;                   // set by the scanner: found in script text (a guessed address)
  BYTE ScriptReport = 0;               // set by the scanner: reported as a script's link (its ScriptLink)
  ScriptHold Hold = ScriptHold::None;  // set by the handler for a link in script text
};
