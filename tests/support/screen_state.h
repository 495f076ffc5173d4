// Puts the local screen, the output channel and what they read back as a program starts.
#pragma once

#include <string>

#include "common/call_limits.h"
#include "common/settings.h"
#include "console/log.h"
#include "console/sysop_keys.h"
#include "platform/screen/video.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn::testing {

inline void reset_screen_state() {
  set_video_hooks(nullptr);
  video_reset();
  status_row = 25;
  current_colour = 255;
  OutputLine[0] = '\0';
  output_column = 0;
  settings = Settings{};
  log_on = false;
  real_chat_active = false;
  typing_interrupted = false;
  stop_call_limits();
}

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
