// Processing of finished fetch jobs (CZelDoc::OnFetchJobDone and the
// members next to it in model/zeldoc.h): the request ids of the two
// connectivity probes, their default addresses, and the charset repair of a
// retrieved page before it is scanned.
//
// User-interface thread only.
#pragma once

#include "foundation/bytestring.h"
#include "platform/types.h"

// Request ids of the connectivity probes (entry requests are 0 or more,
// robots.txt requests REQ_ROBOTS_TXT).
inline constexpr LONG REQ_PROBE_FIRST = -2;
inline constexpr LONG REQ_PROBE_SECOND = -3;

// The connectivity probes are asked only when the first request of a run
// cannot connect: two independent, highly available web sites whose root
// pages answer when the Internet can be reached. They are settings (section
// "Settings", values "ProbeAddress1" and "ProbeAddress2"); these are their
// defaults.
inline constexpr const char* kProbeAddressSection = "Settings";
inline constexpr const char* kProbeAddressValues[2] = {"ProbeAddress1", "ProbeAddress2"};
inline constexpr const char* kDefaultProbeAddresses[2] = {"http://www.google.com/",
                                                          "http://www.wikipedia.org/"};

// The charset of a page as the repair found it.
struct CPageCharset {
  CByteString Name;   // empty: unknown
  BOOL Utf8 = FALSE;  // the page's text is UTF-8
};

// Before a retrieved text is scanned: a byte-order mark is removed (a
// UTF-16 text is converted to the ANSI code page, which is UTF-8 here, so
// the page then is UTF-8); otherwise the charset comes from the header
// lines. For a page (isPage) with charset tags on (writeTag) and a known
// charset, the page's own "charset=" value is made to say it, or a meta tag
// that says it is added unless it is ISO-8859-1; a page whose charset is
// still unknown gives its own "charset=" value.
CPageCharset RepairPageCharset(CByteString& body, const CByteString& headerBlock, BOOL isPage, BOOL writeTag);

// The text the first-answer record keeps of an answer: its header lines, or
// without any its body up to the first blank line, with trailing CR and LF
// removed; cut at a NUL and at kFirstResponseLimit bytes, since it is shown
// in a message.
inline constexpr UINT kFirstResponseLimit = 4096;
CByteString GetFirstResponseText(const CByteString& headerBlock, const CByteString& body);
