// The retrieval decision: CUrlEntry::GetRetrievalReason and its tests
// (defined in engine/decision.cpp) give 0 for an address to retrieve or the
// code of the reason why it is not retrieved. The codes are stored in the
// entries' status words and so in project files.
#pragma once

#include "platform/types.h"

namespace Reason {
enum : WORD {
  Retrieve = 0,
  UnsupportedScheme = 700,
  FileType = 701,
  JavaOff = 702,
  FramesOff = 703,
  FormsOff = 704,
  EmbeddedOff = 705,
  BackgroundsOff = 706,
  TooDeep = 707,
  TooFarOutside = 708,
  OutsideBoundary = 709,
  OutsideBoundaryBeyond = 710,
  ExcludedName = 711,
  ExcludedAddress = 712,
  ServerMapsOff = 713,
  BeyondExternalServer = 714,
  RobotsExcluded = 715,
  TooLarge = 716,
  TooSmall = 717,
  NoKeywords = 718,
  LinkedFromNoKeywords = 719,
  HtmlNotListed = 721,
  Duplicate = 722,
  NoConnection = 723,
  ExploredOnly = 724,
  BadRedirect = 728,
  RedirectLoop = 729,
  CodeBase = 730,
  DeletedForLimit = 731,
  SecurityFailed = 732,
  UnknownError = 799,
};
}  // namespace Reason
