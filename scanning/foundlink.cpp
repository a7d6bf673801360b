#include "scanning/foundlink.h"

CFoundLink::CFoundLink(const char* text, const CUrlParts& base, LinkKind kind, BYTE relinkOnly)
    : Kind(kind), RelinkOnly(relinkOnly) {
  // A failed parse may leave part of the address behind (a mailto scheme
  // without its '@'); only scheme 0 tells callers to drop the link.
  if (!Url.Parse(text, base, FALSE)) Url.Clear();
}

CFoundLink::CFoundLink(const CUrlParts& url, LinkKind kind, BYTE relinkOnly)
    : Url(url), Kind(kind), RelinkOnly(relinkOnly) {}

BOOL CFoundLink::IsEmbedded() const {
  switch (Kind) {
    case LinkKind::Image:
    case LinkKind::LowSrc:
    case LinkKind::DynSrc:
    case LinkKind::StyleUrl:
    case LinkKind::LinkHref:
    case LinkKind::StyleImport:
      return TRUE;
    default:
      return FALSE;
  }
}
