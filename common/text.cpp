#include "common/text.h"

#include <cstring>

#include "platform/codepage.h"

namespace zarn {

void copy_text(char* dst, std::size_t capacity, const char* src) {
  if (capacity == 0) return;
  std::size_t length = std::strlen(src);
  if (length >= capacity) length = capacity - 1;
  std::memmove(dst, src, length);
  dst[length] = '\0';
}

void append_text(char* dst, std::size_t capacity, const char* src) {
  std::size_t used = strnlen(dst, capacity);
  if (used >= capacity) return;
  copy_text(dst + used, capacity - used, src);
}

void upper_case_text(char* text) {
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) *p = codepage_upper(*p);
}

void lower_case_text(char* text) {
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

}  // namespace zarn
