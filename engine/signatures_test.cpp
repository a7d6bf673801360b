/*
 * Runs a table of byte strings through all five signature tests. Each row states the expected
 * result of every test, so a sample must match its own format and be refused by the other four.
 * Several rows sit just on either side of a length limit, such as GIF data of 14 and 13 bytes.
 */
#include "engine/signatures.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// The size is passed explicitly because the samples contain zero bytes, which would end a C string
// early.
CByteString Bytes(const std::string& s) { return CByteString(s.data(), static_cast<int>(s.size())); }

// A BMP header of `length` bytes whose size field says `stated`.
std::string Bmp(UINT length, UINT stated) {
  // The zero fill leaves bytes 6 to 9 clear, as IsBmpData requires. The length must be at least 6,
  // since the loop below writes up to s[5].
  std::string s(length, '\0');
  s[0] = 'B';
  s[1] = 'M';
  for (int i = 0; i < 4; ++i) s[2 + i] = static_cast<char>((stated >> (8 * i)) & 0xFF);
  return s;
}

struct SignatureCase {
  const char* name;
  std::string bytes;
  bool png, bmp, gif, jpeg, pdf;
};

TEST(ContentSignatures, EachTestKnowsOnlyItsOwnFormatAndItsLengthRules) {
  const SignatureCase cases[] = {
      {"png", std::string("\x89PNG\r\n\x1A\n", 8) + "rest", true, false, false, false, false},
      {"png cut short", std::string("\x89PNG\r\n\x1A", 7), false, false, false, false, false},
      {"png with LF for CR", std::string("\x89PNG\n\n\x1A\n", 8), false, false, false, false, false},
      {"bmp of its stated size", Bmp(44, 44), false, true, false, false, false},
      {"bmp larger than stated", Bmp(60, 59), false, false, false, false, false},
      {"bmp below 44 bytes", Bmp(43, 43), false, false, false, false, false},
      {"bmp with reserved bytes set",
       [] {
         std::string s = Bmp(50, 50);
         // Offset 8 lies in the range that must be zero, so this row fails although its stated
         // size of 50 is right.
         s[8] = 1;
         return s;
       }(),
       false, false, false, false, false},
      {"gif 14 bytes", "GIF89a" + std::string(8, 'x'), false, false, true, false, false},
      {"gif only 13 bytes", "GIF89a" + std::string(7, 'x'), false, false, false, false, false},
      {"gif version with a dot", "GIF8.a" + std::string(8, 'x'), false, false, false, false, false},
      {"jpeg 5 bytes", std::string("\xFF\xD8\xFF\xE0\x00", 5), false, false, false, true, false},
      {"jpeg only 4 bytes", std::string("\xFF\xD8\xFF\xE0", 4), false, false, false, false, false},
      {"pdf", "%PDF-1.4", false, false, false, false, true},
      {"pdf lower case", "%pdf-1.4", false, false, false, false, false},
      {"empty", "", false, false, false, false, false},
  };
  for (const SignatureCase& c : cases) {
    CByteString data = Bytes(c.bytes);
    // BOOL is an integer type, so the comparison with 0 makes it a bool like the expected value.
    EXPECT_EQ(IsPngData(data) != 0, c.png) << c.name;
    EXPECT_EQ(IsBmpData(data) != 0, c.bmp) << c.name;
    EXPECT_EQ(IsGifData(data) != 0, c.gif) << c.name;
    EXPECT_EQ(IsJpegData(data) != 0, c.jpeg) << c.name;
    EXPECT_EQ(IsPdfData(data) != 0, c.pdf) << c.name;
  }
}

}  // namespace
