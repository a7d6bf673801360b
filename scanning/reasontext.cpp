/*
 * Chooses the sentence that tells why an entry was not retrieved. GetReasonText passes the entry's
 * status, deleted flag and enabled state to GetReasonSentence, which tests them in a fixed order
 * and stops at the first that applies. Two ranges of server errors are answered as a whole; other
 * statuses are looked up by binary search in a constant table, and one without a row gets a
 * general sentence.
 */
#include "scanning/reasontext.h"

#include <algorithm>
#include <iterator>

#include "model/urlentry.h"

namespace {

// Sentence continues a text that ends in "because", so a new row starts in mid-sentence and brings
// its own full stop.
struct CReason {
  WORD Status;
  const char* Sentence;
};

// Gives 710 the same words as the row of 709. The search returns one row for one status, so each
// of the two needs its own.
constexpr const char* kOutsideBoundary =
    "it is addressed on a domain or path outside the boundaries set for its Starting Address.";

// Sorted by status.
constexpr CReason kReasons[] = {
    {401, "the server reports that you need a password to access this file."},
    {402, "the server reports that access to this item requires payment."},
    {403, "the server reports that access to this file is forbidden."},
    {404, "the server reports that this file cannot be found."},
    {405, "the server reports that the request method used for this file is not allowed."},
    {406, "the server reports that no acceptable file for this address can be found."},
    {407,
     "your proxy server requires authentication. Be sure to enter your account and password in Netcrane "
     "QIV's Proxy Settings setup dialog."},
    {408, "the server timed out before it could send the file."},
    {700, "it is addressed using an unsupported protocol (e.g., gopher)."},
    {701, "it did not meet the project's file type specifications."},
    {702, "it is a Java class, and Java retrieval was diabled."},
    {703, "it is a frame file address, and frames exploration was disabled."},
    {704, "it is a form address, and forms exploration was disabled."},
    {705, "it is an embedded graphic, sound, or plug-in file, and embedded file retrieval was disabled."},
    {706, "it is a background graphic, and background graphics retrieval was disabled."},
    {707,
     "it is linked too far away from its Starting Address. If you increase the in-domain depth setting for "
     "the Starting Address, this file will be queued for retrieval."},
    {708,
     "it lies on an external domain, and is linked too far away from its Gateway Address. If you increase "
     "the external domain depth setting for the Starting Address, this file will be queued for retrieval."},
    {709, "it is addressed on a domain or path outside the boundaries set for its Starting Address."},
    {710, kOutsideBoundary},
    {711, "it is of a type excluded from retrieval by the project's Exclusions Properties."},
    {712,
     "it is addressed on a domain or path excluded from retrieval by the project's Exclusions properties."},
    {713, "is is a server map, and server map exploration was disabled."},
    {714, "it is addressed on a domain external to an external domain."},
    {715,
     "it is addressed on a path excluded by the site's Robot Exclusion parameters.  (Netcrane QIV's "
     "compliance with this system is optional; see the Project Properties, Netiquette page.)"},
    {716, "it was larger than the project's maximum file size specification for this type of file."},
    {717, "it was smaller than the project's minimum file size specification for this type of file."},
    {718, "it contained none of the project's keywords."},
    {719, "it was linked from a file that contained none of the project's keywords."},
    {721,
     "although it is an HTML file, the Always Save HTML option was not enabled, and it did not otherwise "
     "meet the project's file type specifications."},
    {722,
     "its content matched that of another file in the project. Links to this file should have been "
     "redirected to point to the other, matched file."},
    {723, "Netcrane QIV could not connect to its server."},
    {727, "it is addressed on a path excluded by the site's ZOLT Robot Exclusion file."},
    {728,
     "it was redirected to an invalid location.  You should report this problem to the site's webmaster."},
    {729,
     "it was redirected to itself.  This is an invalid redirection.  You should report this problem to the "
     "site's webmaster."},
    {731, "it was deleted in order to comply with a project limit condition."},
    {732, "Netcrane QIV could not complete the security transaction required to get this file."},
    {799, "of an unknown error. Please send an email to Corrigan Ludford at " NETCRANE_SUPPORT_MAIL
          " to report this."},
};

}  // namespace

// The status counts only for an entry that is enabled and not deleted. Every path returns a string
// literal, so the result is never null and the caller has nothing to free.
const char* GetReasonSentence(WORD status, BOOL deleted, BOOL enabled) {
  if (deleted) return "it was deleted using Netcrane QIV's Delete command.";
  if (!enabled)
    return "it is disabled, or it is linked from an item that is disabled, in Netcrane QIV's database.";
  // The range starts at 409 so that 401 to 408 go on to their rows in the table. 400 has no row
  // either and ends at the general sentence.
  if (status >= 409 && status <= 499) return "the server reports that the item is unavailable.";
  if (status >= 500 && status <= 599)
    return "the server reports that an error occurred that prevented retrieval.";
  const CReason* end = std::end(kReasons);
  // Finds the first row whose status is not below the one asked for, which works only while the
  // rows ascend. 404 stops at its own row, 720 at the row of 721, and 800 at end.
  const CReason* found = std::lower_bound(std::begin(kReasons), end, status,
                                          [](const CReason& r, WORD s) { return r.Status < s; });
  // The test against end comes first because end is no row to read. The equality test turns away a
  // neighbour, so that 720 does not get the sentence of 721.
  if (found != end && found->Status == status) return found->Sentence;
  return "it was unavailable, or its retrieval was aborted, or the project was stopped too soon.";
}

// IsEnabled also reflects the entries this one is linked from, so a parent that is disabled
// changes the child's sentence.
const char* CUrlEntry::GetReasonText() const {
  return GetReasonSentence(Status, HasFlag(UrlFlag::Deleted), IsEnabled());
}
