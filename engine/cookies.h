// The project's cookie jar: cookies taken from the "set-cookie:" lines of
// finished jobs and sent back in the Cookie header of later requests. The
// jar is the document's CVector<CCookie>, in order of first storage; these
// functions work on the jar they are given. User-interface thread only.
//
// A server may set a cookie only for its own host or for a parent domain of
// it, and a cookie goes back only under the same rule (see DomainMatches),
// so one site's cookies never reach a host that merely ends with the same
// letters.
#pragma once

#include "foundation/bytestring.h"
#include "foundation/timestamp.h"
#include "foundation/url.h"
#include "foundation/vector.h"
#include "model/cookie.h"
#include "model/properties.h"
#include "platform/types.h"

namespace CookieLimit {
// Cookies in one jar; a new cookie beyond it is refused (replacing a
// cookie already there still works).
inline constexpr UINT JarCookies = 3000;
// Bytes of one cookie's name and value together; a longer cookie is refused.
inline constexpr UINT CookieBytes = 4096;
// Bytes of a Cookie header value; pairs that would make it longer are left out.
inline constexpr UINT HeaderBytes = 8192;
}  // namespace CookieLimit

// Whether a cookie of the domain belongs to the host: the host equals the
// domain, or ends with '.' and the domain; one leading '.' of the domain is
// ignored and letters compare without regard to case. An empty domain, a
// domain of one label, and a parent domain of an IP address never match.
BOOL DomainMatches(const char* host, const char* domain);

// Whether the cookie may be set by, or sent to, the address: its domain
// matches the address's host and the address's escaped path begins with
// the cookie's path (bytes compared exactly).
BOOL CookieFits(const CCookie& cookie, const CUrlParts& url);

// A fresh cookie for a reply from the address: no name or value, the
// address's host as the domain and its escaped path as the path.
CCookie MakeDefaultCookie(const CUrlParts& url);

// Reads every "set-cookie:" header line (at a line start, any case) of a
// reply from the address into the jar; the number of cookies stored or
// changed. 0 with the project's no-cookies setting. `now` is the moment a
// max-age counts from.
int ParseSetCookies(const CByteString& headerBlock, const CUrlParts& url, CVector<CCookie>& jar,
                    const CProjectProperties& properties, CTimeStamp now);

// Stores one parsed cookie of a reply from the address when it fits that
// address: it replaces the jar's cookie of the same name and domain (any
// case) or is appended; TRUE when the jar changed. The same name, domain
// and value again change nothing. A cookie that does not fit (or is too
// long, or finds the jar full) is refused and reset to MakeDefaultCookie.
BOOL StoreCookie(const CUrlParts& url, CCookie& cookie, CVector<CCookie>& jar);

// Where the browser's own cookies come from: given the address text, the
// browser's Cookie text for it, empty when it has none.
using CBrowserCookieSource = CByteString (*)(const char* url);

// The browser's cookies. Linux has no browser cookie store the program can
// ask, so this answers an empty text.
CByteString GetBrowserCookies(const char* url);

// The value of the Cookie header for the address, empty when nothing
// applies: the fitting cookies in jar order ("name=value" joined by "; ",
// a versioned one preceded by "$Version=n; "), secure ones only for https;
// then, with the project's browser-cookies setting, the browser's text.
// Empty with the no-cookies setting. Never longer than
// CookieLimit::HeaderBytes and never holding a control byte.
CByteString BuildCookieHeader(const CUrlParts& url, const CVector<CCookie>& jar,
                              const CProjectProperties& properties,
                              CBrowserCookieSource browser = GetBrowserCookies);
