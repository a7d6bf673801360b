/*
 * Checks the property table through its public functions: name lookup, setting a value from text,
 * reading it back, suggesting a near name and describing a range. Most tests find a row with Info,
 * apply SetPropertyText to a new record and compare what GetPropertyText returns. Where one test
 * runs many inputs, SCOPED_TRACE names the row or case that failed.
 */
#include "model/propertytable.h"

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Throws for a missing row, so a misspelt name in a test fails with that name in the message
// instead of dereferencing null.
const CPropertyInfo& Info(const char* name) {
  const CPropertyInfo* info = FindProjectProperty(name);
  if (!info) throw std::runtime_error(std::string("no property ") + name);
  return *info;
}

TEST(PropertyTable, RowsAreDistinctAndNewDefaultsLieInTheirRanges) {
  const CProjectProperties defaults;
  std::set<std::string> names;
  for (const CPropertyInfo& info : ProjectPropertyTable()) {
    SCOPED_TRACE(info.Name);
    EXPECT_TRUE(names.insert(info.Name).second);
    // Texts kept outside the block have offset 0 and size 0, so they pass this check too.
    EXPECT_LE(info.Offset + info.Size, kPropertiesBlockSize);
    if (info.Kind == PropertyKind::Flag || info.Kind == PropertyKind::Number ||
        info.Kind == PropertyKind::Choice) {
      // Only numeric kinds get here, because stoll throws on text that does not start with a
      // number.
      const long long value = std::stoll(GetPropertyText(defaults, info).c_str());
      EXPECT_TRUE(info.Range.Contains(value)) << value;
    }
  }
}

TEST(PropertyTable, ValuesAreReadByKindAndRange) {
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
    // For a refused value this is the default, as each case starts from a new record.
    const char* stored;  // GetPropertyText afterwards
  };
  // The cases sit on both sides of a limit. 4294967295 is the largest 32-bit number; one more must
  // be refused, not wrapped to 0. As 0 is also the default there, only the accepted flag tells the
  // two apart.
  const Case cases[] = {
      {"ReplicateDirectories", "yes", true, "1"},
      {"ReplicateDirectories", "TRUE", true, "1"},
      {"ReplicateDirectories", "on", true, "1"},
      {"ReplicateDirectories", "1", true, "1"},
      {"LocalizeLinks", "no", true, "0"},
      {"LocalizeLinks", "Off", true, "0"},
      {"LocalizeLinks", "false", true, "0"},
      {"LocalizeLinks", "0", true, "0"},
      {"LocalizeLinks", "2", false, "1"},
      {"LocalizeLinks", "maybe", false, "1"},
      {"LocalizeLinks", "", false, "1"},
      {"ThreadCount", "1", true, "1"},
      {"ThreadCount", "10", true, "10"},
      {"ThreadCount", "0", false, "10"},
      {"ThreadCount", "11", false, "10"},
      {"ThreadCount", "-1", false, "10"},
      {"ThreadCount", "4x", false, "10"},
      {"ThreadCount", "yes", false, "10"},  // words are for flags only
      {"RequestDelay", "600", true, "600"},
      {"RequestDelay", "601", false, "1"},
      {"IdleTimeout", "59", false, "360"},
      {"SizeLimitKB", "0x10", true, "16"},
      {"SizeLimitKB", "4294967295", true, "4294967295"},
      {"SizeLimitKB", "4294967296", false, "0"},
      {"AgentIdentity", "4", true, "4"},
      {"AgentIdentity", "5", false, "2"},
      {"MsieVersion", "12345678901", true, "12345678901"},
      {"MsieVersion", "123456789012", false, "7.0"},
      {"ExcludedNames", "*.zip;*.iso", true, "*.zip;*.iso"},
      {"ExtraHeaders", "X-A: 1\r\nX-B: 2", true, "X-A: 1\r\nX-B: 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.text);
    CProjectProperties p;
    CByteString error;
    EXPECT_EQ(SetPropertyText(p, Info(c.name), c.text, error) != FALSE, c.accepted);
    // The error text must be empty exactly when the value is accepted.
    EXPECT_EQ(error.IsEmpty(), c.accepted) << error.c_str();
    EXPECT_STREQ(GetPropertyText(p, Info(c.name)).c_str(), c.stored);
  }
}

TEST(PropertyTable, SettingsLandInTheirFieldsAndNowhereElse) {
  CProjectProperties p;
  const CProjectProperties before;
  CByteString error;
  // The lower-case name shows that lookup ignores case. 513 is 2 * 256 + 1, so a write of the low
  // byte alone would leave 1 and fail the next check.
  ASSERT_TRUE(SetPropertyText(p, Info("requestdelay"), "513", error));
  EXPECT_EQ(p.RequestDelay, 513);
  // With this field put back, any difference left in the block is a byte the setting should not
  // have touched.
  p.RequestDelay = before.RequestDelay;
  EXPECT_EQ(std::memcmp(p.GetBlockBytes(), before.GetBlockBytes(), kPropertiesBlockSize), 0);

  // A keyword text too long for its field is kept outside the block.
  const std::string keywords(300, 'k');
  ASSERT_TRUE(SetPropertyText(p, Info("Keywords"), keywords.c_str(), error));
  EXPECT_TRUE(p.HasLongKeywords());
  EXPECT_EQ(GetPropertyText(p, Info("Keywords")).GetSize(), 300u);
}

TEST(PropertyTable, NearestNameIsSuggested) {
  struct Case {
    const char* given;
    const char* nearest;  // null: nothing near enough
  };
  // "Threads" is five edits from "ThreadCount" (one letter replaced, four added) and still counts
  // as near.
  const Case cases[] = {
      {"ThreadCont", "ThreadCount"},
      {"threadcount", "ThreadCount"},
      {"Threads", "ThreadCount"},
      {"ReplicateDirectory", "ReplicateDirectories"},
      {"RequestDelays", "RequestDelay"},
      {"Depth", nullptr},
      {"xyz", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const CPropertyInfo* found = NearestProjectProperty(c.given);
    if (!c.nearest) {
      // The message is built only when the check fails, which is when found is not null.
      EXPECT_EQ(found, nullptr) << found->Name;
      continue;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->Name, c.nearest);
  }
}

TEST(PropertyTable, RangesDescribeThemselves) {
  EXPECT_STREQ(DescribePropertyRange(Info("ThreadCount")).c_str(), "1..10");
  EXPECT_STREQ(DescribePropertyRange(Info("AutoRun")).c_str(), "yes/no");
  // The limit is the field's size less its NUL, so 79 means an 80-byte field.
  EXPECT_STREQ(DescribePropertyRange(Info("CustomAgent")).c_str(), "at most 79 characters");
}

}  // namespace
