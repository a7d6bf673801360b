// Code the program loads only when it needs it, from a shared object: the
// window's code and the libraries it brings, which a run without a window
// never maps. An object once loaded stays loaded until the process ends;
// its undefined symbols are bound to the program's own when it is loaded,
// so a missing one is an error here and not a crash later.
#pragma once

#include <string>

// The address of the named symbol of the shared object at path, the object
// loaded first when it is not loaded yet; null with the reason in error
// when the object cannot be loaded or lacks the symbol.
void* FindLoadableSymbol(const std::string& path, const char* symbol, std::string& error);
