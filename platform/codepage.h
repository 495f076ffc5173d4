// The PC's code page: the country-dependent capitals and the glyphs of the 256 codes.
#pragma once

#include <cstdint>

namespace zarn {

// Capitals of the code page in use (code page 437), by code; codes without one map to themselves.
extern const unsigned char codepage_capitals[256];

// The capital of a code in the code page in use; inline, because every byte of a line passes here.
inline unsigned char codepage_upper(unsigned char code) { return codepage_capitals[code]; }

// The Unicode character that the PC's screen shows for a code of code page 437.
char32_t codepage_glyph(unsigned char code);

}  // namespace zarn
