#include "scanning/entities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* in;
  const char* out;
};

std::string Named(const char* in) {
  CByteString s(in);
  DecodeHtmlEntities(s);
  return std::string(s.GetText(), s.GetSize());
}

std::string Numeric(const char* in) {
  CByteString s(in);
  DecodeNumericEntities(s);
  return std::string(s.GetText(), s.GetSize());
}

TEST(Entities, NamedReferences) {
  const Case cases[] = {
      {"a&amp;b", "a&b"},
      {"&amp;lt;", "&lt;"},  // a decoded '&' is not decoded again
      {"&lt;&gt;&quot;", "<>\""},
      {"&copy x", "\xA9 x"},
      {"&copyx", "&copyx"},
      {"&copy", "\xA9"},
      {"x&nbsp;y", "x y"},
      {"&eacute;&Eacute;&ETH;&eth;", "\xE9\xC9\xD0\xF0"},
      {"&AMP;", "&AMP;"},  // names compare with case
      {"&reg;&yuml;&szlig;", "\xAE\xFF\xDF"},
      {"&unknown;", "&unknown;"},
      {"&", "&"},
      {"path/a&b/c&amp;d&&e&lt", "path/a&b/c&d&&e<"},  // plain runs between references kept whole
  };
  for (const Case& c : cases) EXPECT_EQ(Named(c.in), c.out) << c.in;
}

TEST(Entities, NumericReferences) {
  const Case cases[] = {
      {"&#65;", "A"},
      {"a&#47b", "a/b"},
      {"&#x41;&#X2f;", "A/"},
      {"&#321;", "A"},  // the low 8 bits
      {"&#38;#65;", "A"},
      {"x&#0;y", "xy"},    // a NUL would cut the address: dropped
      {"x&#x0A;y", "xy"},  // as is any other control byte
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#", "&#"},
      {"a&#", "a&#"},
      {"&#99999999999999999999;", "\xFF"},
      {"a&b&#65;c&", "a&bAc&"},
      {"&#38;&#38;x", "&&x"},
  };
  for (const Case& c : cases) EXPECT_EQ(Numeric(c.in), c.out) << c.in;
}

}  // namespace
