#include "common/text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/byte_masks.h"
#include "common/codepage.h"
#include "platform/link/charset.h"

namespace zarn {

void copy_text(char* dst, std::size_t capacity, const char* src) {
  if (capacity == 0) return;
  std::size_t length = std::strlen(src);
  if (length >= capacity) length = capacity - 1;
  std::memmove(dst, src, length);
  dst[length] = '\0';
}

void copy_board_text(char* dst, std::size_t capacity, const char* src) {
  copy_text(dst, capacity, board_text_in_codepage(src).c_str());
}

void append_text(char* dst, std::size_t capacity, const char* src) {
  std::size_t used = strnlen(dst, capacity);
  if (used >= capacity) return;
  copy_text(dst + used, capacity - used, src);
}

void upper_case_text(char* text) { upper_case_text(text, std::strlen(text)); }

void upper_case_text(char* text, std::size_t length) {
  // Eight bytes of plain ASCII at once, where the capitals are A to Z; a text that is upper case
  // already, as most are, is only read.
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, text + i, 8);
    if (bytes & HighBits) {
      for (std::size_t k = i; k < i + 8; ++k)
        text[k] = static_cast<char>(codepage_upper(static_cast<unsigned char>(text[k])));
      continue;
    }
    const uint64_t upper = upper_case_ascii(bytes);
    if (upper != bytes) std::memcpy(text + i, &upper, 8);
  }
  for (; i < length; ++i) text[i] = static_cast<char>(codepage_upper(static_cast<unsigned char>(text[i])));
}

const char* find_text(const char* text, std::size_t length, const char* word, std::size_t word_length) {
  if (word_length == 0) return text;
  if (word_length > length) return nullptr;
  if (word_length == 1) return static_cast<const char*>(std::memchr(text, word[0], length));
  const std::size_t starts = length - word_length + 1;
  const unsigned char first = static_cast<unsigned char>(word[0]);
  const unsigned char second = static_cast<unsigned char>(word[1]);
  std::size_t i = 0;
  // Sixteen starts at a time: where the word's first two bytes stand side by side, which in a line
  // of words is rare enough that each such place can be compared whole.
  for (; i < starts && i + 17 <= length; i += 16) {
    for (uint32_t both = equal_mask16(text + i, first) & equal_mask16(text + i + 1, second); both;
         both &= both - 1) {
      const std::size_t start = i + static_cast<std::size_t>(std::countr_zero(both));
      if (start >= starts) return nullptr;
      if (std::memcmp(text + start, word, word_length) == 0) return text + start;
    }
  }
  // The last starts in one more block, which overlaps the ones before.
  if (i < starts && length >= 17) {
    const std::size_t at = length - 17;
    uint32_t both = equal_mask16(text + at, first) & equal_mask16(text + at + 1, second);
    both &= ~uint32_t{0} << (i - at);
    for (; both; both &= both - 1) {
      const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(both));
      if (start >= starts) return nullptr;
      if (std::memcmp(text + start, word, word_length) == 0) return text + start;
    }
    return nullptr;
  }
  for (; i < starts; ++i)
    if (static_cast<unsigned char>(text[i]) == first && static_cast<unsigned char>(text[i + 1]) == second &&
        std::memcmp(text + i, word, word_length) == 0)
      return text + i;
  return nullptr;
}

void lower_case_text(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

}  // namespace zarn
