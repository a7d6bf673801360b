/*
 * Checks the encoder against fixed vectors for each padding length, then against OpenSSL on a
 * longer input.
 */
#include "foundation/encoders.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

namespace {

// Explicit sizes keep NUL bytes in the input, and PtrAt(0) is not asked of an empty result.
std::string Encoded(const std::string& in) {
  CByteString s(in.data(), static_cast<int>(in.size()));
  Base64Encode(s);
  return std::string(s.GetSize() ? s.PtrAt(0) : "", s.GetSize());
}

TEST(Base64, Vectors) {
  struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {std::string("\0\xFF", 2), "AP8="},
      {std::string("\xFF\xFF\xFF", 3), "////"},
      {std::string(3, '\0'), "AAAA"},
      {"user:secret", "dXNlcjpzZWNyZXQ="},
  };
  for (const auto& c : cases) EXPECT_EQ(Encoded(c.in), c.out) << c.in;
}

TEST(Base64, LongInputIsOneLine) {
  std::string in;
  for (int i = 0; i < 100; ++i) in += static_cast<char>(i * 37 + 11);
  const std::string out = Encoded(in);
  // 33 full groups and one byte left over: 34 * 4 = 136.
  EXPECT_EQ(out.size(), 136u);
  EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
  // EVP_EncodeBlock also writes a NUL that its result leaves out, so 137 bytes are needed.
  unsigned char expected[140] = {};
  const int n = EVP_EncodeBlock(expected, reinterpret_cast<const unsigned char*>(in.data()), 100);
  EXPECT_EQ(out, std::string(reinterpret_cast<char*>(expected), static_cast<size_t>(n)));
}

}  // namespace
