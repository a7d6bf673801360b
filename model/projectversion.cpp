#include "model/projectversion.h"

namespace {

// Oldest first. The old table named NoNameCrcs twice; once is enough for
// the order.
constexpr DWORD kVersions[] = {
    ProjectVersion::Refused,    ProjectVersion::Old65A,      ProjectVersion::Old65B,  ProjectVersion::Old65C,
    ProjectVersion::NoNameCrcs, ProjectVersion::NoLinkPairs, ProjectVersion::Current,
};

}  // namespace

BOOL IsVersionBefore(DWORD v, DWORD k) {
  if (v == k) return FALSE;
  if (IsUnknownVersion(v)) return TRUE;
  for (DWORD w : kVersions) {
    if (w == k) return FALSE;
    if (w == v) return TRUE;
  }
  return TRUE;
}

BOOL IsUnknownVersion(DWORD v) {
  for (DWORD w : kVersions)
    if (w == v) return FALSE;
  return TRUE;
}
