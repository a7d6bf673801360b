/*
 * These tests drive the dial-up module through a fake service, which holds a scripted phone book
 * and lines and records the calls it receives. A test fills the fake, calls the module, then
 * compares both the answer and the recorded traffic, since a right answer can hide a wrong or
 * needless call. The module keeps its state outside any object, so the fake must be installed
 * before DialupInit and that state dropped again before the next test.
 */
#include "network/dialup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "tests/support/fake_ras.h"

namespace {

class DialupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // DialupInit looks for the service only once, so the fake has to be in place first.
    SetRasLibraryForTesting(&m_Ras);
    ASSERT_TRUE(DialupInit());
  }
  void TearDown() override {
    // The module and the library pointer both outlive the fixture, so both let go of m_Ras before
    // it is destroyed.
    DialupShutdown();
    SetRasLibraryForTesting(nullptr);
  }
  CFakeRas m_Ras;
};

// A plain TEST, because the fixture's SetUp demands that the service is found.
TEST(DialupUnavailableTest, WithoutTheServiceEveryOperationAnswersNothingAndCallsNothing) {
  SetRasLibraryForTesting(nullptr);
  EXPECT_FALSE(DialupInit()) << "this platform has no remote-access service";
  EXPECT_EQ(g_RasAvailable, 0);

  // A service that appears later is not used without a new DialupInit.
  CFakeRas ras;
  // With a matching entry and line on offer, an empty answer can only come from the cleared flag,
  // not from empty lists.
  ras.Entries = {"Work"};
  ras.Lines = {{1, "Work"}};
  SetRasLibraryForTesting(&ras);
  EXPECT_FALSE(DialupEnumEntries());
  EXPECT_FALSE(DialupEnumConnections());
  EXPECT_EQ(DialupFindEntry("Work"), -1);
  EXPECT_STREQ(DialupGetEntryName(0), "");
  EXPECT_FALSE(DialupIsEntryConnected(0));
  EXPECT_FALSE(DialupIsConnected("Work"));
  EXPECT_FALSE(DialupHangUpEntry(0));
  EXPECT_FALSE(DialupHangUp("Work"));
  EXPECT_FALSE(DialupHangUpAll());
  EXPECT_EQ(DialupDialAsync(CTargetRef(), 0, "a", "p", "1", TRUE), DialNotStarted);
  EXPECT_TRUE(DialupGetEntryUserName("Work").IsEmpty());
  EXPECT_TRUE(DialupGetEntryPassword("Work").IsEmpty());
  EXPECT_EQ(ras.Calls(), 0);
  SetRasLibraryForTesting(nullptr);
  DialupShutdown();
}

TEST_F(DialupTest, ListingGrowsOneRecordPerTooSmallAnswer) {
  struct Case {
    std::vector<std::string> entries;
    std::vector<DWORD> capacities;
  };
  // Room starts at one record and grows by one per refusal: five entries take five calls, while an
  // empty book and a single entry are both settled by the first.
  const Case cases[] = {
      {{"a", "b", "c", "d", "e"}, {1, 2, 3, 4, 5}},
      {{}, {1}},
      {{"only"}, {1}},
  };
  for (const Case& c : cases) {
    m_Ras.Entries = c.entries;
    m_Ras.EntryCapacities.clear();
    ASSERT_TRUE(DialupEnumEntries());
    EXPECT_EQ(m_Ras.EntryCapacities, c.capacities);
    ASSERT_EQ(DialupGetEntries().GetSize(), c.entries.size());
    for (UINT i = 0; i < c.entries.size(); ++i)
      EXPECT_STREQ(DialupGetEntryName(static_cast<int>(i)), c.entries[i].c_str());
  }
}

TEST_F(DialupTest, IndexAndNameLookups) {
  // Two names differ only in case, so a lookup that ignored case would give 1 for "work" and find
  // "WORK".
  m_Ras.Entries = {"Home", "Work", "work"};
  struct Case {
    const char* name;
    int index;
  };
  for (const Case& c : {Case{"Work", 1}, Case{"work", 2}, Case{"Home", 0}, Case{"WORK", -1}, Case{"", -1}})
    EXPECT_EQ(DialupFindEntry(c.name), c.index) << c.name;
  EXPECT_EQ(m_Ras.EntryCapacities.size(), 3u) << "the empty list was filled once, by the first lookup";
  // 3 is the first index past the three entries; -1 is what a failed DialupFindEntry returns, so
  // passing that on unchecked must be harmless.
  for (int bad : {-1, 3, 1000}) {
    EXPECT_EQ(DialupGetEntryName(bad), nullptr) << bad;
    EXPECT_FALSE(DialupIsEntryConnected(bad));
    EXPECT_FALSE(DialupHangUpEntry(bad));
    EXPECT_EQ(DialupDialAsync(CTargetRef(), bad, "", "", "", FALSE), DialNotStarted);
  }
  EXPECT_TRUE(m_Ras.Dials.empty());
}

TEST_F(DialupTest, ConnectedMeansALineOfThatEntryReportsConnected) {
  m_Ras.Entries = {"Home", "Work"};
  // The line still connecting comes first, so a check that stopped at the entry's first line would
  // wrongly answer FALSE.
  m_Ras.Lines = {{1, "Work", RASCS_ConnectDevice}, {2, "Work", RASCS_Connected}, {3, "Elsewhere"}};
  EXPECT_TRUE(DialupIsConnected("Work"));
  EXPECT_FALSE(DialupIsConnected("Home"));
  int before = m_Ras.StatusCalls;
  EXPECT_FALSE(DialupIsConnected("Nowhere"));
  EXPECT_EQ(m_Ras.StatusCalls, before) << "a name not in the phone book touches no connection";
}

TEST_F(DialupTest, HangUpWaitsForTheLineToGoAtMostThreeSeconds) {
  struct Case {
    int pollsUntilGone;
    int pauses;
  };
  // A line gone after three polls costs three pauses; -1 stands for one that never goes, which
  // costs 3000 / 100 = 30 pauses and still answers TRUE.
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{-1, 30}}) {
    m_Ras.Entries = {"Work"};
    m_Ras.Lines = {{7, "Work"}};
    m_Ras.Lines[0].PollsUntilGone = c.pollsUntilGone;
    m_Ras.Pauses = 0;
    m_Ras.HangUps.clear();
    EXPECT_TRUE(DialupHangUp("Work"));
    EXPECT_EQ(m_Ras.HangUps, std::vector<HRASCONN>{7});
    EXPECT_EQ(m_Ras.Pauses, c.pauses) << "polls every 100 ms, gives up after 3000 ms";
  }
  m_Ras.Lines.clear();
  m_Ras.HangUps.clear();
  EXPECT_TRUE(DialupHangUp("Work")) << "no connection: nothing to do";
  EXPECT_TRUE(m_Ras.HangUps.empty());
}

TEST_F(DialupTest, HangUpAllTakesEveryLine) {
  // No phone-book entries are set up here: hanging up everything goes by the active connections.
  m_Ras.Lines = {{1, "A"}, {2, "B"}, {3, "C"}};
  EXPECT_TRUE(DialupHangUpAll());
  EXPECT_EQ(m_Ras.HangUps, (std::vector<HRASCONN>{1, 2, 3}));
}

TEST_F(DialupTest, DialAnswers) {
  m_Ras.Entries = {"Home", "Work"};

  m_Ras.Lines = {{1, "Work"}, {2, "Home"}};
  EXPECT_EQ(DialupDialAsync(CTargetRef(), 1, "", "", "", TRUE), DialAlreadyConnected);
  EXPECT_TRUE(m_Ras.HangUps.empty()) << "an entry already up is left alone, and so are the others";
  EXPECT_TRUE(m_Ras.Dials.empty());

  m_Ras.Lines = {{2, "Home"}};
  EXPECT_EQ(DialupDialAsync(CTargetRef(), 1, "", "", "", TRUE), DialStarted);
  EXPECT_EQ(m_Ras.HangUps, std::vector<HRASCONN>{2}) << "hang-up-others takes every other line first";
  ASSERT_EQ(m_Ras.Dials.size(), 1u);
  EXPECT_EQ(m_Ras.Dials[0].EntryName, "Work");
  EXPECT_EQ(m_Ras.Dials[0].UserName, "stored-user") << "an empty account takes the entry's own";
  EXPECT_EQ(m_Ras.Dials[0].Password, "stored-pw");
  EXPECT_EQ(m_Ras.Dials[0].PhoneNumber, "");

  // A nonzero answer from the service's dial call must come back as DialNotStarted.
  m_Ras.DialAnswer = 633;
  EXPECT_EQ(DialupDialAsync(CTargetRef(), 1, "u", "p", "", FALSE), DialNotStarted);
}

TEST_F(DialupTest, DialTextsAreCutToTheServiceLimits) {
  m_Ras.Entries = {"Work"};
  const std::string longText(300, 'x');
  struct Case {
    std::string account, password, number;
    size_t accountLength, passwordLength, numberLength;
  };
  // The middle case sits at the limits of 256 and 128, with a password one below its 256, to show
  // that nothing is cut too early.
  const Case cases[] = {
      {longText, longText, longText, 256, 256, 128},
      {std::string(256, 'a'), std::string(255, 'p'), std::string(128, '5'), 256, 255, 128},
      {"me", "pw", "555", 2, 2, 3},
  };
  for (const Case& c : cases) {
    m_Ras.Dials.clear();
    ASSERT_EQ(
        DialupDialAsync(CTargetRef(), 0, c.account.c_str(), c.password.c_str(), c.number.c_str(), FALSE),
        DialStarted);
    ASSERT_EQ(m_Ras.Dials.size(), 1u);
    EXPECT_EQ(m_Ras.Dials[0].UserName.size(), c.accountLength);
    EXPECT_EQ(m_Ras.Dials[0].Password.size(), c.passwordLength);
    EXPECT_EQ(m_Ras.Dials[0].PhoneNumber.size(), c.numberLength);
  }
}

TEST_F(DialupTest, AServiceThatNeverHasRoomEndsTheListing) {
  // Growing by one record per refusal would take 100000 calls here, so the module has to give up
  // and report failure.
  m_Ras.Entries.assign(100000, "x");
  EXPECT_FALSE(DialupEnumEntries());
}

}  // namespace
