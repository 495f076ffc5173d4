// The caller's character set on the link. The program works in code page 437 throughout; a caller
// on a UTF-8 terminal (ZARN_CHARSET=utf-8) has each character decoded into one code-page byte as
// it arrives and every byte sent encoded back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn {

// Bytes of a character begun but not yet complete.
struct Utf8Decoder {
  uint32_t code = 0;
  int needed = 0;      // continuation bytes still to come
  uint8_t low = 0x80;  // the range the next continuation byte must lie in
  uint8_t high = 0xBF;
  int64_t begun_us = 0;  // when the unfinished character's first byte came
  uint32_t broken = 0;   // broken sequences met so far
};

// A character left unfinished this long is given up as one '?': a caller's terminal sends a
// character's bytes together, so the rest is not coming.
inline constexpr int64_t Utf8StaleUs = 500000;

// True when ZARN_CHARSET asks for UTF-8; false for CP437 or unset. ok is false for any other value.
bool charset_from_environment(bool& ok);

// Decodes the caller's bytes into code-page bytes appended to out: one per character, '?' for a
// character the code page lacks and for each broken sequence.
void utf8_decode(Utf8Decoder& decoder, const uint8_t* bytes, std::size_t length, int64_t now_us,
                 std::string& out);
// Gives up an unfinished character begun before now_us - Utf8StaleUs: appends one '?'.
void utf8_give_up_stale(Utf8Decoder& decoder, int64_t now_us, std::string& out);

// The code-page byte for a character, or '?' when the code page has none (controls stay ASCII).
unsigned char codepage_byte(char32_t c);
// A text from the board (a switch's text, a drop file's field) in the code page. Well-formed UTF-8
// that holds a byte above 127 can only be meant as UTF-8 and is converted, '?' for a character the
// code page lacks; anything else is taken as code-page bytes already and kept as it is.
std::string board_text_in_codepage(const char* text);
// Appends a code-page byte as UTF-8: ASCII as it is, the upper half as the glyphs the PC shows.
void encode_codepage_byte(unsigned char ch, std::string& out);

}  // namespace zarn
