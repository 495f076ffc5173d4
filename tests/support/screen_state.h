// The local screen for tests: its rows read as text, and text written into them.
#pragma once

#include <string>

#include "platform/screen/video.h"

namespace zarn::testing {

// The characters of a screen row, trailing blanks dropped (NUL cells read as blanks).
inline std::string screen_row_text(int row) {
  std::string text;
  for (int column = 0; column < ScreenColumns; ++column) {
    char c = static_cast<char>(video_char_at(row, column));
    text += c == '\0' ? ' ' : c;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Writes the text on row, from column 0, in attribute 07h; the cursor stays.
inline void fill_row(int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size() && i < 80; ++i) {
    video.memory[row * RowBytes + i * 2] = static_cast<uint8_t>(text[i]);
    video.memory[row * RowBytes + i * 2 + 1] = BlankAttribute;
  }
}

}  // namespace zarn::testing
