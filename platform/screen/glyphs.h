// The PC screen's character set: the glyph each code of code page 437 shows.
#pragma once

#include <string>

namespace zarn {

// The Unicode character that the PC's screen shows for a code of code page 437.
char32_t codepage_glyph(unsigned char code);

// The glyph as a terminal may be sent it: never one of its control characters.
char32_t shown_glyph(unsigned char code);

// Codes that the PC screen shows as nothing but background.
bool blank_glyph(unsigned char code);

void append_utf8(std::string& out, char32_t c);

}  // namespace zarn
