// Fetch jobs against a real anonymous FTP server in passive mode.
#include "tests/e2e/server_process.h"
#include "tests/support/job_runner.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// One FTP server is started for the whole suite, its pub folder is filled, and a job runner
// fetches from it by URL. The server, the start result and the error text are static and shared,
// while each test has its own runner. A failed start is only recorded during suite setup; SetUp
// then fails each test with the stored error before its body touches the server.
class FtpE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_Server = new CFtpServer();
    s_Started = s_Server->Start(s_Error);
    if (s_Started) {
      WriteFileText(s_Server->Root() + "/pub/notes.txt", "first line\r\nsecond line\r\n");
      WriteFileText(s_Server->Root() + "/pub/with blank.txt", "blank in the name");
      WriteFileText(s_Server->Root() + "/pub/empty.txt", "");
      std::string binary(70000, '\0');
      // The factor 31 is odd, so the low byte runs through all 256 values before repeating, NUL,
      // CR and LF included; index 9 gives 279, stored as 23. A transfer that altered line ends
      // would show.
      for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31);
      WriteFileText(s_Server->Root() + "/pub/data.bin", binary);
    }
  }
  static void TearDownTestSuite() {
    delete s_Server;
    s_Server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_Started) << s_Error; }

  CJobRunner Runner;
  static CFtpServer* s_Server;
  static bool s_Started;
  static std::string s_Error;
};

CFtpServer* FtpE2e::s_Server = nullptr;
bool FtpE2e::s_Started = false;
std::string FtpE2e::s_Error;

}  // namespace

TEST_F(FtpE2e, Retrievals) {
  std::string binary(70000, '\0');
  // Must stay the same formula and length as in the suite setup, or the comparison fails.
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31);
  struct Case {
    const char* name;
    std::string path;
    WORD status;
    std::string body;    // exact, unless listing
    const char* listed;  // a name the listing holds
    std::string type;
  } cases[] = {
      {"a file", "/pub/notes.txt", 200, "first line\r\nsecond line\r\n", nullptr, ""},
      {"a binary file", "/pub/data.bin", 200, binary, nullptr, ""},
      {"an escaped blank in the name", "/pub/with%20blank.txt", 200, "blank in the name", nullptr, ""},
      {"an empty file", "/pub/empty.txt", 200, "", nullptr, ""},
      {"a folder: RETR refused, its listing", "/pub/", 200, "", "notes.txt", "text/plain"},
      {"a missing file: RETR and LIST refused", "/pub/missing.txt", 808, "", nullptr, ""},
  };
  LONG id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CJobResult got = Runner.Run(Runner.Request(s_Server->Url(c.path), id++));
    ASSERT_TRUE(got.Done);
    EXPECT_EQ(got.Status, c.status);
    EXPECT_EQ(got.ContentType, c.type);
    if (c.listed) {
      // Only the name is looked for, since the rest of a listing's text is up to the server.
      EXPECT_NE(got.Body.find(c.listed), std::string::npos) << got.Body;
    } else {
      // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 70000 raw bytes.
      EXPECT_TRUE(got.Body == c.body) << got.Body.size() << " bytes";
    }
    if (c.status == 200) {
      EXPECT_NE(got.Date, 0);
    }
  }
}
