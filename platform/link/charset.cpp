/*
 * Converts between the caller's UTF-8 and the code-page bytes used inside the program. utf8_decode
 * keeps a half-received character in the Utf8Decoder, so a sequence may be split over calls, and
 * utf8_give_up_stale clears one whose rest does not come. Both directions rest on codepage_glyph:
 * codepage_byte searches its upper half backwards, and encode_codepage_byte asks it directly.
 */
#include "platform/link/charset.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "platform/screen/glyphs.h"

namespace zarn {

namespace {

void broken(Utf8Decoder& decoder, std::string& out) {
  decoder.needed = 0;
  ++decoder.broken;
  out += '?';
}

void complete(uint32_t code, std::string& out) { out += static_cast<char>(codepage_byte(code)); }

// Starts a character at its first byte; false for a byte that cannot begin one.
bool begin(Utf8Decoder& decoder, uint8_t b, int64_t now_us) {
  decoder.low = 0x80;
  decoder.high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b >= 0xC2 && b <= 0xDF) {
    decoder.needed = 1;
    decoder.code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    decoder.needed = 2;
    decoder.code = b & 0x0Fu;
    if (b == 0xE0) decoder.low = 0xA0;   // no overlong forms
    if (b == 0xED) decoder.high = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    decoder.needed = 3;
    decoder.code = b & 0x07u;
    // A lower second byte would give a code below U+10000, which fits in three bytes.
    if (b == 0xF0) decoder.low = 0x90;
    if (b == 0xF4) decoder.high = 0x8F;  // nothing above U+10FFFF
  } else {
    return false;
  }
  decoder.begun_us = now_us;
  return true;
}

}  // namespace

bool charset_from_environment(bool& ok) {
  ok = true;
  // Unset and empty both mean CP437 and leave ok true.
  const char* value = std::getenv("ZARN_CHARSET");
  if (value == nullptr || *value == '\0' || strcasecmp(value, "cp437") == 0) return false;
  if (strcasecmp(value, "utf-8") == 0 || strcasecmp(value, "utf8") == 0) return true;
  ok = false;
  return false;
}

void utf8_decode(Utf8Decoder& decoder, const uint8_t* bytes, std::size_t length, int64_t now_us,
                 std::string& out) {
  for (std::size_t i = 0; i < length; ++i) {
    uint8_t b = bytes[i];
    if (decoder.needed > 0) {
      if (b >= decoder.low && b <= decoder.high) {
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, stored
        // as code-page byte 0x82.
        decoder.code = (decoder.code << 6) | (b & 0x3Fu);
        // The narrowed range holds for the second byte alone; later ones may use the full range.
        decoder.low = 0x80;
        decoder.high = 0xBF;
        if (--decoder.needed == 0) complete(decoder.code, out);
        continue;
      }
      // The sequence broke off: it counts once, and this byte starts afresh.
      broken(decoder, out);
    }
    // A byte that broke a sequence arrives here as well, so C3 41 gives '?' and then 'A'.
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (!begin(decoder, b, now_us)) {
      ++decoder.broken;
      out += '?';
    }
  }
}

void utf8_give_up_stale(Utf8Decoder& decoder, int64_t now_us, std::string& out) {
  if (decoder.needed > 0 && now_us - decoder.begun_us >= Utf8StaleUs) broken(decoder, out);
}

unsigned char codepage_byte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  static unsigned char table_built = 0;
  static char32_t upper[128];
  // The 128 glyphs are looked up once, on first use, and kept for later calls.
  if (!table_built) {
    for (int i = 0; i < 128; ++i) upper[i] = codepage_glyph(static_cast<unsigned char>(0x80 + i));
    table_built = 1;
  }
  for (int i = 0; i < 128; ++i)
    if (upper[i] == c) return static_cast<unsigned char>(0x80 + i);
  // The code page's sharp s doubles as the Greek beta.
  if (c == 0x03B2) return 0xE1;
  return '?';
}

std::string board_text_in_codepage(const char* text) {
  std::size_t length = std::strlen(text);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  bool above_127 = false;
  for (std::size_t i = 0; i < length && !above_127; ++i) above_127 = bytes[i] >= 0x80;
  if (!above_127) return text;
  Utf8Decoder decoder;
  std::string converted;
  utf8_decode(decoder, bytes, length, 0, converted);
  // needed catches a text that ends in the middle of a character, which broken does not count.
  if (decoder.broken != 0 || decoder.needed != 0) return text;
  return converted;
}

void encode_codepage_byte(unsigned char ch, std::string& out) {
  if (ch < 0x80) out += static_cast<char>(ch);
  else append_utf8(out, codepage_glyph(ch));
}

}  // namespace zarn
