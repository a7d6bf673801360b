/*
 * Checks which sentence a status and its two flags give. The first test calls GetReasonSentence
 * directly with a table of cases; the second goes through GetReasonText on linked entries in a
 * scoped database, where the enabled state depends on a parent.
 */
#include "scanning/reasontext.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/urlentry.h"
#include "tests/support/url_db.h"

namespace {

// The expected texts are written out here and compared character by character, so a change of
// wording must be made in both places.
constexpr const char* kDefault =
    "it was unavailable, or its retrieval was aborted, or the project was stopped too soon.";
constexpr const char* kDeleted = "it was deleted using Netcrane QIV's Delete command.";
constexpr const char* kDisabled =
    "it is disabled, or it is linked from an item that is disabled, in Netcrane QIV's database.";
constexpr const char* kUnavailable = "the server reports that the item is unavailable.";
constexpr const char* kServerError = "the server reports that an error occurred that prevented retrieval.";
constexpr const char* kOutside =
    "it is addressed on a domain or path outside the boundaries set for its Starting Address.";

// One call and its result: the first three fields are the arguments, in the order
// GetReasonSentence takes them.
struct ReasonCase {
  WORD status;
  BOOL deleted;
  BOOL enabled;
  const char* sentence;
};

TEST(ReasonSentence, DeletedThenDisabledThenStatusClassesThenTheTable) {
  // The rows sit on both sides of each boundary: 408 has its own sentence while 409 and 499 share
  // one, and 732 has a row while 733 does not. The first row sets both flags against a known
  // status to show that deletion wins.
  const ReasonCase cases[] = {
      {404, TRUE, FALSE, kDeleted},
      {0, TRUE, TRUE, kDeleted},
      {404, FALSE, FALSE, kDisabled},
      {400, FALSE, TRUE, kDefault},
      {401, FALSE, TRUE, "the server reports that you need a password to access this file."},
      {407, FALSE, TRUE,
       "your proxy server requires authentication. Be sure to enter your account and password in Netcrane "
       "QIV's "
       "Proxy Settings setup dialog."},
      {408, FALSE, TRUE, "the server timed out before it could send the file."},
      {409, FALSE, TRUE, kUnavailable},
      {410, FALSE, TRUE, kUnavailable},
      {499, FALSE, TRUE, kUnavailable},
      {500, FALSE, TRUE, kServerError},
      {599, FALSE, TRUE, kServerError},
      {709, FALSE, TRUE, kOutside},
      {710, FALSE, TRUE, kOutside},
      {713, FALSE, TRUE, "is is a server map, and server map exploration was disabled."},
      {729, FALSE, TRUE,
       "it was redirected to itself.  This is an invalid redirection.  You should report this problem to the "
       "site's webmaster."},
      {732, FALSE, TRUE,
       "Netcrane QIV could not complete the security transaction required to get this file."},
      {0, FALSE, TRUE, kDefault},
      {200, FALSE, TRUE, kDefault},
      {302, FALSE, TRUE, kDefault},
      {720, FALSE, TRUE, kDefault},
      {724, FALSE, TRUE, kDefault},
      {725, FALSE, TRUE, kDefault},
      {726, FALSE, TRUE, kDefault},
      {730, FALSE, TRUE, kDefault},
      {733, FALSE, TRUE, kDefault},
      {798, FALSE, TRUE, kDefault},
      {800, FALSE, TRUE, kDefault},
      {814, FALSE, TRUE, kDefault},
      {0xFFFF, FALSE, TRUE, kDefault},
  };
  // The status is streamed so that a failure names the row it came from.
  for (const ReasonCase& c : cases)
    EXPECT_STREQ(GetReasonSentence(c.status, c.deleted, c.enabled), c.sentence) << c.status;
  // Only the end of this sentence is compared, because the address in it is a setting of the
  // build. The blanks around the macro check that the joined literals keep their spacing.
  EXPECT_TRUE(std::strstr(GetReasonSentence(799, FALSE, TRUE),
                          " " NETCRANE_SUPPORT_MAIL " to report this.") != nullptr);
}

// The steps build on each other: each one adds a flag that must outrank what the entry showed
// before.
TEST(ReasonSentence, EntriesAreDisabledThroughTheirParents) {
  CScopedUrlDatabase db;
  int root = db.Add("http://h/");
  int child = db.Add("http://h/x.gif", LinkKind::Image, root);
  db[child].Status = 404;
  EXPECT_STREQ(db[child].GetReasonText(), "the server reports that this file cannot be found.");
  // Only the root is flagged; the child keeps its status of 404 and still changes its sentence.
  db[root].SetFlag(UrlFlag::Disabled);
  EXPECT_STREQ(db[child].GetReasonText(), kDisabled);
  // The root is still disabled here, so this also shows that deletion comes before disabling.
  db[child].SetFlag(UrlFlag::Deleted);
  EXPECT_STREQ(db[child].GetReasonText(), kDeleted);
}

}  // namespace
