// Settings files are read from the user's folder and may be edited by hand:
// whatever they hold, reading must not crash, and what was read must write
// back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

namespace {

bool SameKey(const CRegKey& a, const CRegKey& b) {
  if (a.Values.size() != b.Values.size() || a.SubKeys.size() != b.SubKeys.size()) return false;
  for (auto ia = a.Values.begin(), ib = b.Values.begin(); ia != a.Values.end(); ++ia, ++ib)
    if (ia->first != ib->first || !(ia->second == ib->second)) return false;
  for (auto ia = a.SubKeys.begin(), ib = b.SubKeys.begin(); ia != a.SubKeys.end(); ++ia, ++ib)
    if (ia->first != ib->first || !SameKey(*ia->second, *ib->second)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  CRegTree tree = ParseRegTree(text);
  std::string written = FormatRegTree(tree);
  int bad = 0;
  CRegTree again = ParseRegTree(written, &bad);
  if (bad != 0 || !SameKey(tree.CurrentUser, again.CurrentUser) ||
      !SameKey(tree.LocalMachine, again.LocalMachine) || !SameKey(tree.ClassesRoot, again.ClassesRoot))
    std::abort();
  return 0;
}
