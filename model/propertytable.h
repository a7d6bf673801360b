// The project properties a user sets by name: one row per property with its
// place in the block, what kind of value it takes, its range, its unit and
// what it means. The project tool's help and its NAME=VALUE settings read
// this table; the ranges are the ones the property pages and the run rules
// hold a value to (PropertyRange below), so each range is written once.
//
// Defaults are not repeated here: a property's default is what
// CProjectProperties::SetDefaults leaves in it (GetPropertyText of a new
// record).
//
// Left out: the statistics and the last run time (the engine writes them),
// the file-type table (16 categories of name and patterns), the date limits
// and the short-name counter.
#pragma once

#include <cstddef>
#include <span>

#include "foundation/bytestring.h"
#include "model/properties.h"
#include "platform/types.h"

struct CPropertyRange {
  long long Min = 0;
  long long Max = 0;
  constexpr bool Contains(long long value) const { return value >= Min && value <= Max; }
  // The value held at the range's ends.
  template <class T>
  constexpr T Clamp(long long value) const {
    return static_cast<T>(value < Min ? Min : value > Max ? Max : value);
  }
};

// The ranges of the properties that have one narrower than their field.
namespace PropertyRange {
inline constexpr CPropertyRange Flag{0, 1};
inline constexpr CPropertyRange RetrievalMode{0, 1};
inline constexpr CPropertyRange BusyRetries{0, 15};
inline constexpr CPropertyRange IdleTimeout{60, 1200};
inline constexpr CPropertyRange ThreadCount{1, 10};
inline constexpr CPropertyRange AgentIdentity{0, 4};
inline constexpr CPropertyRange UpdateMode{0, 2};
inline constexpr CPropertyRange ReceiveRetries{0, 15};
inline constexpr CPropertyRange UnretrievedLinks{0, 2};
inline constexpr CPropertyRange RequestDelay{0, 600};
inline constexpr CPropertyRange MapProbeStep{2, 600};
}  // namespace PropertyRange

enum class PropertyKind {
  Flag,          // a byte, 0 or 1; yes/no, true/false, on/off are taken too
  Number,        // an unsigned number of the field's width, within Range
  Choice,        // a number that picks one of a few meanings, within Range
  Text,          // a fixed-width text of the block (Size - 1 characters at most)
  Keywords,      // the keyword text (long texts are kept outside the block)
  ExtraHeaders,  // the extra request header lines, outside the block
};

struct CPropertyInfo {
  const char* Name;  // the field's name
  PropertyKind Kind;
  size_t Offset;         // in the block; 0 for the texts kept outside it
  size_t Size;           // width in bytes; 0 for the texts kept outside it
  CPropertyRange Range;  // numbers, choices and flags
  const char* Unit;      // "" when the value has none
  const char* Meaning;
};

std::span<const CPropertyInfo> ProjectPropertyTable();

// The row of a name, in any case; null when there is none.
const CPropertyInfo* FindProjectProperty(const char* name);
// The row whose name is nearest to the given one (fewest single-letter
// edits, case ignored); null when none is near enough to be meant.
const CPropertyInfo* NearestProjectProperty(const char* name);

// The value as the user writes it: a number in decimal, a flag as 0 or 1, a
// text as it stands.
CByteString GetPropertyText(const CProjectProperties& properties, const CPropertyInfo& info);

// What a number must lie within: the property's range, or only what its
// field can hold (for tests and tools that write damaged values on purpose).
enum class PropertyBounds { Range, Field };

// Sets the value from its text: numbers in decimal (or 0x hex) within the
// bounds, flags also as yes/no/true/false/on/off. FALSE, with the reason and
// nothing changed, for a value the property does not take.
BOOL SetPropertyText(CProjectProperties& properties, const CPropertyInfo& info, const char* text,
                     CByteString& error, PropertyBounds bounds = PropertyBounds::Range);

// "1..10", "0 or 1", "at most 79 characters" and the like, for help texts.
CByteString DescribePropertyRange(const CPropertyInfo& info);
