// The PC's code page: the country-dependent capitals and the glyphs of the 256 codes.
#pragma once

#include <cstdint>

namespace zarn {

// The capital of a code in the code page in use (code page 437); codes without one are returned unchanged.
unsigned char codepage_upper(unsigned char code);

// The Unicode character that the PC's screen shows for a code of code page 437.
char32_t codepage_glyph(unsigned char code);

}  // namespace zarn
