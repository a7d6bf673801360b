#include "foundation/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Bit by bit, independently of the table the code builds.
DWORD ReferenceStep(DWORD crc, BYTE byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  return crc;
}

DWORD Reference(const std::string& bytes, DWORD start) {
  DWORD crc = start;
  for (unsigned char c : bytes) crc = ReferenceStep(crc, c);
  return crc;
}

// The start value from which `bytes` end with the register at `target`: each
// step is undone through the table entry whose top byte matches.
DWORD StartReaching(DWORD target, const std::string& bytes) {
  std::vector<DWORD> table(256);
  for (DWORD i = 0; i < 256; ++i) table[i] = ReferenceStep(i, 0);
  DWORD crc = target;
  for (size_t k = bytes.size(); k-- > 0;) {
    DWORD index = 0;
    while ((table[index] >> 24) != (crc >> 24)) ++index;
    crc = ((crc ^ table[index]) << 8) | (index ^ static_cast<BYTE>(bytes[k]));
  }
  return crc;
}

TEST(Crc32, MatchesTheReflectedCrcWithoutFinalInversion) {
  struct Case {
    std::string bytes;
    DWORD start;
  };
  const std::vector<Case> cases = {
      {"123456789", 0xFFFFFFFF},
      {"a", 0xFFFFFFFF},
      {"www.example.test\\index.htm", 0xFFFFFFFF},
      {std::string("\0\xff\x80", 3), 0xFFFFFFFF},
      {"abc", 0},
      {"abc", 0x12345678},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Crc32Update(test.bytes.data(), static_cast<UINT>(test.bytes.size()), test.start),
              Reference(test.bytes, test.start))
        << test.bytes;
  }
  // The published check value of "123456789" is 0xCBF43926 after inversion.
  EXPECT_EQ(Crc32Update("123456789", 9, 0xFFFFFFFF), ~0xCBF43926u);
}

TEST(Crc32, NoBytesGiveZeroAndTheReservedValuesBecomeOne) {
  EXPECT_EQ(Crc32Update("abc", 0, 0xFFFFFFFF), 0u);
  EXPECT_EQ(Crc32Update(nullptr, 0, 0xFFFFFFFF), 0u);

  const std::string bytes = "forged";
  for (DWORD reserved : {0x00000000u, 0xFFFFFFFFu}) {
    DWORD start = StartReaching(reserved, bytes);
    ASSERT_EQ(Reference(bytes, start), reserved);
    EXPECT_EQ(Crc32Update(bytes.data(), static_cast<UINT>(bytes.size()), start), 1u) << std::hex << reserved;
  }
  // A neighbour of a reserved value is returned as it is.
  DWORD start = StartReaching(0xFFFFFFFE, bytes);
  EXPECT_EQ(Crc32Update(bytes.data(), static_cast<UINT>(bytes.size()), start), 0xFFFFFFFEu);
}

}  // namespace
