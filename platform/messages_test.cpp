#include "platform/messages.h"

#include <gtest/gtest.h>

#include "platform/messages_contract_test.h"

namespace {

TEST(Messages, FrameworkIdleResultIsTrueOnlyForCountZero) {
  CIdleHandler framework;
  for (LONG count : {0, 1, 2, 100}) {
    EXPECT_EQ(framework.OnIdle(count), count == 0 ? TRUE : FALSE) << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Headless, MessageLoopContract, ::testing::Values(LoopDriverFactory([] {
                           return std::make_unique<CHeadlessDriver>();
                         })));

}  // namespace
