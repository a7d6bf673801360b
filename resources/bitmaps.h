// The program's bitmaps as packed device-independent bitmaps (header, colour
// table, bits), built into the program from the files beside this one.
#pragma once

#include <cstddef>
#include <span>

// The About box's picture (about.dib, drawn by scripts/make-about-bitmap.py).
std::span<const unsigned char> AboutBitmapBytes();
