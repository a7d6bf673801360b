#include "foundation/hashindex.h"

#include <random>

namespace {

__extension__ typedef unsigned __int128 Product128;

// The high and low halves of the 128-bit product, folded: every input bit
// reaches every output bit.
inline std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  const Product128 product = static_cast<Product128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t Load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline std::uint64_t Load4(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::uint64_t kOdd1 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kOdd2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kOdd3 = 0x165667B19E3779F9ull;

struct CSeed {
  std::uint64_t value;
  CSeed() {
    std::random_device device;
    value = (std::uint64_t{device()} << 32) ^ device() ^ kOdd3;
  }
};

// Made on first use; the initialisation of a function's static is safe from
// any thread.
std::uint64_t Seed() {
  static const CSeed seed;
  return seed.value;
}

}  // namespace

std::uint64_t HashBytes(const char* p, std::size_t n) {
  std::uint64_t h = Seed() ^ Fold(n ^ kOdd1, kOdd2);
  std::size_t left = n;
  for (; left > 16; left -= 16, p += 16) h = Fold(Load8(p) ^ kOdd1 ^ h, Load8(p + 8) ^ kOdd2);
  // The last 1 to 16 bytes as two words, which may overlap (the length is
  // mixed in already, so overlapping reads cannot make two texts alike).
  std::uint64_t a = 0, b = 0;
  if (left > 8) {
    a = Load8(p);
    b = Load8(p + left - 8);
  } else if (left >= 4) {
    a = Load4(p);
    b = Load4(p + left - 4);
  } else if (left > 0) {
    a = static_cast<unsigned char>(p[0]) | (std::uint64_t{static_cast<unsigned char>(p[left / 2])} << 8) |
        (std::uint64_t{static_cast<unsigned char>(p[left - 1])} << 16);
  }
  return Fold(Fold(a ^ kOdd1 ^ h, b ^ kOdd2) ^ kOdd3, h ^ kOdd1);
}

std::uint64_t HashWords(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t h = Seed();
  return Fold(Fold(a ^ kOdd1 ^ h, b ^ kOdd2) ^ kOdd3, h ^ kOdd1);
}
