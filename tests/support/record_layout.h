// Checks of byte-exact record layouts: a table of fields with their actual
// and expected offsets and widths, in record order, that must tile the
// record without gaps.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

struct CFieldLayout {
  const char* name;
  std::size_t offset, width;                  // as compiled
  std::size_t expectedOffset, expectedWidth;  // as the file format has it
};

// One row of the table for field f of record type R.
#define RECORD_FIELD(R, f, off, w) \
  CFieldLayout { #f, offsetof(R, f), sizeof(R::f), off, w }

inline void ExpectRecordLayout(std::initializer_list<CFieldLayout> fields, std::size_t recordSize) {
  std::size_t next = 0;
  for (const CFieldLayout& f : fields) {
    EXPECT_EQ(f.offset, f.expectedOffset) << f.name;
    EXPECT_EQ(f.width, f.expectedWidth) << f.name;
    EXPECT_EQ(f.offset, next) << f.name << " does not follow the field before it";
    next = f.offset + f.width;
  }
  EXPECT_EQ(next, recordSize);
}

// A packed field as a value: the test macros bind their arguments to
// references, which a packed field must never be bound to.
template <class T>
constexpr T Value(T v) {
  return v;
}
