#include "platform/loadable.h"

#include <dlfcn.h>

void* FindLoadableSymbol(const std::string& path, const char* symbol, std::string& error) {
  // RTLD_NOW: every reference is bound here, where a failure can still be
  // reported; RTLD_LOCAL keeps the object's own names out of later lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = why ? why : path + ": cannot be loaded";
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(handle, symbol);
  if (!address) {
    const char* why = ::dlerror();
    error = why ? why : path + ": no symbol " + symbol;
  }
  return address;
}
