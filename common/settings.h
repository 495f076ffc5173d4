// Everything the command line sets, with its defaults; read by every subsystem.
#pragma once

#include <climits>
#include <cstdint>

#include "common/text.h"

namespace zarn {

// File names take a whole path: the DOS fields of 8 and 79 characters are too short for one.
inline constexpr std::size_t PathSize = PATH_MAX;

struct Settings {
  int16_t port = -1;  // -1 local mode, 0 to 7 COM1 to COM8
  uint16_t forced_baud = 0;
  int16_t graphics_mode = 1;  // 0 TTY, 1 ANSI, 2 AVATAR
  uint8_t sysop_colour = 14;
  uint8_t user_colour = 3;
  uint8_t highlight_colour = 15;
  char jam_sentence[NameSize] = "";
  char log_file_name[PathSize] = "Zarn.Log";
  bool log_at_start = true;
  char language_file_name[PathSize] = "Zarn.Lng";
  char highlight_text[NameSize] = "";
  char user_name[NameSize] = "";
  char sysop_name[NameSize] = "";
  char board_name[NameSize] = "";
  int16_t starting_speed = 50;
  int16_t minimum_speed = 80;  // the slowest delay unit
  int16_t maximum_speed = 35;  // the fastest delay unit
  bool backspace_type = true;
  // What a board hands a door besides the switches above: its drop file, the call's limits, the node
  // and the sysop's console elsewhere.
  char drop_file_name[PathSize] = "";  // /x: the board's drop file, read before the other switches
  int32_t time_limit_seconds = 0;      // /t or the drop file; 0: no limit
  int16_t silence_minutes = 0;         // /w; 0: no limit
  int16_t node_number = -1;            // from the drop file; -1: none given
  char console_path[PathSize] = "";    // /o or ZARN_CONSOLE: the console's socket; empty: none
};

extern Settings settings;

// Every setting back to its default, as before the command line is read.
void settings_reset();

}  // namespace zarn
