/*
 * Checks that worker messages survive the trip through two machine words, by packing a value,
 * unpacking the words and comparing the fields. No message is sent and no window is needed.
 */
#include "resources/workermessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// What a message must carry across its two words unchanged: pointers, a
// negative state, an address with its high bit set.
TEST(WorkerMessages, EveryFieldComesBackAsItWasPacked) {
  // The classes are only declared here, so no real objects can be made. Four 8-byte rows give
  // distinct, aligned addresses instead; the pointers are compared but must not be dereferenced.
  alignas(8) char objects[4][8];
  auto* job = reinterpret_cast<CFetchJob*>(objects[0]);
  auto* link = reinterpret_cast<CFoundLink*>(objects[1]);
  auto* scanner = reinterpret_cast<CPageScanner*>(objects[2]);
  auto* text = reinterpret_cast<const CByteString*>(objects[3]);
  const std::int32_t page = 7;

  // The negative values show that the sign survives widening to the word and narrowing back.
  for (std::int32_t state : {0, 4, -1, std::numeric_limits<std::int32_t>::min()}) {
    const auto [w, l] = CJobStateMsg{job, state}.Pack();
    const CJobStateMsg back = CJobStateMsg::Unpack(w, l);
    EXPECT_EQ(back.Job, job);
    EXPECT_EQ(back.State, state);
  }
  // 0xC0A80001 would be negative as a signed 32-bit number; the cast back to unsigned must restore
  // it.
  for (std::uint32_t address : {0u, 0x7F000001u, 0xC0A80001u, 0xFFFFFFFFu}) {
    const auto [w, l] = CJobPeerAddrMsg{job, address}.Pack();
    EXPECT_EQ(CJobPeerAddrMsg::Unpack(w, l).Address, address);
    EXPECT_EQ(CJobPeerAddrMsg::Unpack(w, l).Job, job);
  }
  {
    const auto [w, l] = CJobDoneMsg{job}.Pack();
    EXPECT_EQ(CJobDoneMsg::Unpack(w, l).Job, job);
  }
  {
    const auto [w, l] = CScanLinkMsg{link, &page}.Pack();
    const CScanLinkMsg back = CScanLinkMsg::Unpack(w, l);
    EXPECT_EQ(back.Link, link);
    EXPECT_EQ(back.Page, &page);
  }
  {
    const auto [w, l] = CScanDoneMsg{scanner}.Pack();
    EXPECT_EQ(CScanDoneMsg::Unpack(w, l).Scanner, scanner);
  }
  {
    const auto [w, l] = CAddUrlMsg{text}.Pack();
    EXPECT_EQ(w, 0u) << "the text travels in lParam";
    EXPECT_EQ(CAddUrlMsg::Unpack(w, l).Text, text);
  }
}

}  // namespace
