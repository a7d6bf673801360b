/*
 * Loads a real system library and calls into it, then provokes failures of both steps, the loading
 * and the symbol lookup.
 */
#include "platform/loadable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/tempdir.h"

namespace {

TEST(Loadable, FindsASymbolOfALoadedObject) {
  std::string error;
  // A name without '/' is searched for in the loader's usual library folders.
  void* cosine = FindLoadableSymbol("libm.so.6", "cos", error);
  ASSERT_NE(cosine, nullptr) << error;
  EXPECT_DOUBLE_EQ(reinterpret_cast<double (*)(double)>(cosine)(0.0), 1.0);
}

// Each failure is a null address and a reason that names what is missing.
TEST(Loadable, FailuresSayWhy) {
  CTempDir dir;
  // This object exists but is no ELF file, so loading fails at its contents rather than its path.
  const std::string notElf = dir.Sub("window.so");
  WriteFileText(notElf, "not a shared object\n");
  struct Case {
    std::string path;
    const char* symbol;
    std::string named;  // in the reason
  } cases[] = {
      {dir.Sub("missing.so"), "entry", "missing.so"},
      {notElf, "entry", "window.so"},
      {"libm.so.6", "no_such_symbol_here", "no_such_symbol_here"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(FindLoadableSymbol(c.path, c.symbol, error), nullptr) << c.path;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

}  // namespace
