/*
 * Checks the number texts, ordinal suffixes, fixed system answers and small helpers against known
 * results, with the limits of the integer types among them. One test repeats the number functions
 * on eight threads and compares them with the standard library and with a suffix rule worked out
 * by arithmetic.
 */
#include "foundation/services.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Services, DecimalTexts) {
  EXPECT_EQ(std::string(IntToString(-5).c_str()), "-5");
  EXPECT_EQ(std::string(IntToString(0).c_str()), "0");
  EXPECT_EQ(std::string(IntToString(INT_MIN).c_str()), "-2147483648");
  EXPECT_EQ(std::string(IntToString(INT_MAX).c_str()), "2147483647");
  EXPECT_EQ(std::string(UIntToString(4294967295u).c_str()), "4294967295");
  EXPECT_EQ(std::string(UIntToString(0).c_str()), "0");
  // The size counts the '-' and the digit but not a terminating NUL.
  EXPECT_EQ(IntToString(-5).GetSize(), 2u);
}

TEST(Services, OrdinalSuffixByTheLastTwoDigits) {
  struct Case {
    int number;
    const char* suffix;
  };
  // Negative numbers go by their digits too: -11 has '1' in the tens place and gives "th", and
  // INT_MIN ends in 48, so it also gives "th".
  const std::vector<Case> cases = {
      {0, "th"},   {1, "st"},    {2, "nd"},  {3, "rd"},   {4, "th"},       {11, "th"},  {12, "th"},
      {13, "th"},  {21, "st"},   {22, "nd"}, {23, "rd"},  {101, "st"},     {111, "th"}, {112, "th"},
      {113, "th"}, {1002, "nd"}, {-1, "st"}, {-11, "th"}, {INT_MIN, "th"},
  };
  for (const Case& test : cases) EXPECT_STREQ(OrdinalSuffix(test.number), test.suffix) << test.number;
}

// The texts are built on several threads at once.
TEST(Services, NumberTextsFromManyThreads) {
  std::vector<std::thread> threads;
  // One counter per thread, sized before the threads start: each thread writes its own element, so
  // no lock is needed and the vector never reallocates under them.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 2000; ++i) {
        // Threads work on separate ranges, such as 300000 to 301999 for t = 3, so a text leaking
        // from one thread to another would show as a mismatch.
        int value = t * 100000 + i;
        if (std::string(IntToString(-value).c_str()) != std::to_string(-value) ||
            std::string(UIntToString(static_cast<UINT>(value)).c_str()) != std::to_string(value) ||
            std::string(OrdinalSuffix(value)) != (value % 100 / 10 == 1 ? "th"
                                                  : value % 10 == 1     ? "st"
                                                  : value % 10 == 2     ? "nd"
                                                  : value % 10 == 3     ? "rd"
                                                                        : "th"))
          ++wrong[t];
      }
    });
  }
  // The counters may be read only after all threads have been joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

TEST(Services, VersionAndSystemAnswers) {
  EXPECT_EQ(std::string(GetVersionString().c_str()), "Version 1.70-SSL");
  EXPECT_TRUE(IsWindowsNT());
  EXPECT_FALSE(IsWindows9x());
  EXPECT_TRUE(HasNewShell());
  EXPECT_STREQ(GetCurrentVersionKey(), "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
}

TEST(Services, SmallTextHelpers) {
  EXPECT_EQ(MinUnsigned(3, 7), 3u);
  // Read as signed, 0xFFFFFFFF would be -1 and would wrongly come out as the smaller value.
  EXPECT_EQ(MinUnsigned(0xFFFFFFFFu, 1), 1u);  // unsigned, not signed, order
  EXPECT_EQ(StrLastChar("abc"), 2);
  EXPECT_EQ(StrLastChar("a"), 0);
  EXPECT_EQ(StrLastChar(""), -1);
  EXPECT_EQ(StrLastChar(nullptr), -1);
}

}  // namespace
