/*
 * Turns control characters into visible pairs, one byte at a time.
 */
#include "platform/system/shown_text.h"

namespace zarn {

void append_caret_form(std::string& out, unsigned char ch) {
  if (ch < 0x20 || ch == 0x7F) {
    out += '^';
    // Flipping bit 6 gives the partner: 1Bh becomes 5Bh, 7Fh becomes 3Fh.
    out += static_cast<char>(ch ^ 0x40);
  } else {
    out += static_cast<char>(ch);
  }
}

std::string caret_form(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) append_caret_form(shown, static_cast<unsigned char>(c));
  return shown;
}

}  // namespace zarn
