#include "startup/command_line.h"

#include <cstring>

namespace zarn {

namespace {

// Decimal as the switches read it: blanks, a sign, digits up to the first other character.
// Only the low bits are kept by the callers, so the sum wraps instead of overflowing.
uint32_t read_number(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t value = 0;
  while (*text >= '0' && *text <= '9') value = value * 10u + static_cast<uint32_t>(*text++ - '0');
  return negative ? 0u - value : value;
}

int16_t number16(const char* text) { return static_cast<int16_t>(read_number(text)); }

// The character at position i of arg, or NUL when arg is shorter.
char char_at(const char* arg, std::size_t i) { return std::strlen(arg) > i ? arg[i] : '\0'; }

// The text from position i on, or the empty text when arg is shorter.
const char* rest_at(const char* arg, std::size_t i) {
  std::size_t length = std::strlen(arg);
  return arg + (length > i ? i : length);
}

std::string quoted(const char* before, char c) {
  std::string message = before;
  if (c != '\0') message += c;
  return message + "'";
}

struct Reader {
  int argc;
  const char* const* argv;
  int next;  // the argument after the one being read

  // A text switch's text: the rest of its own argument, or else the following argument.
  const char* text_after(const char* arg, std::size_t letters) {
    if (std::strlen(arg) > letters) return arg + letters;
    if (next < argc) return argv[next++];
    return "";
  }
};

}  // namespace

bool parse_command_line(int argc, const char* const* argv, Settings& s, bool& port_given,
                        std::string& error) {
  Reader reader{argc, argv, 0};
  port_given = false;
  error.clear();
  while (reader.next < argc) {
    const char* arg = argv[reader.next++];
    if (arg[0] != '/' && arg[0] != '-') {
      error = quoted("ERROR: '", arg[0]) + " is not a valid switch delimiter";
      break;
    }
    char letter = char_at(arg, 1);
    char type = char_at(arg, 2);
    switch (letter) {
      case 'P':
      case 'p': {
        const char* digits = (type == 'C' || type == 'c') ? rest_at(arg, 5) : rest_at(arg, 2);
        int port = number16(digits) - 1;
        if (port > 7 || port < -1) {
          error = "ERROR: Invalid port";
        } else {
          s.port = static_cast<int16_t>(port);
          port_given = true;
        }
        break;
      }
      case 'B':
      case 'b': s.forced_baud = static_cast<uint16_t>(read_number(rest_at(arg, 2))); break;
      case 'G':
      case 'g': {
        int16_t mode = number16(rest_at(arg, 2));
        if (mode < 0 || mode > 2) error = "ERROR: Invalid graphics mode";
        else s.graphics_mode = mode;
        break;
      }
      case 'C':
      case 'c': {
        uint8_t colour = static_cast<uint8_t>(read_number(rest_at(arg, 3)));
        uint8_t* target = nullptr;
        const char* complaint = nullptr;
        switch (type) {
          case 'S':
          case 's':
            target = &s.sysop_colour;
            complaint = "ERROR: Invalid sysop colour";
            break;
          case 'U':
          case 'u':
            target = &s.user_colour;
            complaint = "ERROR: Invalid user colour";
            break;
          case 'M':
          case 'm':
            target = &s.highlight_colour;
            complaint = "ERROR: Invalid message colour";
            break;
          default: error = quoted("ERROR: Unknown colour option: '", type); break;
        }
        if (target && colour > 15) error = complaint;
        else if (target) *target = colour;
        break;
      }
      case 'J':
      case 'j': copy_text(s.jam_sentence, sizeof s.jam_sentence, reader.text_after(arg, 2)); break;
      case 'H':
      case 'h': copy_text(s.highlight_text, sizeof s.highlight_text, reader.text_after(arg, 2)); break;
      case 'F':
      case 'f':
        copy_text(s.language_file_name, sizeof s.language_file_name, reader.text_after(arg, 2));
        break;
      case 'L':
      case 'l': {
        std::size_t letters = 2;
        if (type == '+' || type == '-') {
          s.log_at_start = type == '+';
          letters = 3;
        }
        if (std::strlen(arg) > letters) {
          copy_text(s.log_file_name, sizeof s.log_file_name, arg + letters);
        } else if (reader.next < argc && argv[reader.next][0] != '/' && argv[reader.next][0] != '-') {
          copy_text(s.log_file_name, sizeof s.log_file_name, argv[reader.next++]);
        }
        break;
      }
      case 'N':
      case 'n': {
        char* target = nullptr;
        switch (type) {
          case 'U':
          case 'u': target = s.user_name; break;
          case 'S':
          case 's': target = s.sysop_name; break;
          case 'B':
          case 'b': target = s.board_name; break;
          default: error = quoted("ERROR: Unknown name option: '", type); break;
        }
        if (target) {
          copy_text(target, NameSize, reader.text_after(arg, 3));
          for (char* p = target; *p; ++p)
            if (*p == '_') *p = ' ';
        }
        break;
      }
      case 'S':
      case 's': {
        int16_t value = number16(rest_at(arg, 3));
        switch (type) {
          case 'S':
          case 's': s.starting_speed = value; break;
          case 'M':
          case 'm': s.minimum_speed = value; break;
          case 'X':
          case 'x': s.maximum_speed = value; break;
          default: error = quoted("ERROR: Unknown speed option: '", type); break;
        }
        break;
      }
      case 'X':
      case 'x': copy_text(s.drop_file_name, sizeof s.drop_file_name, reader.text_after(arg, 2)); break;
      case 'T':
      case 't': {
        int16_t minutes = number16(rest_at(arg, 2));
        s.time_limit_seconds = minutes > 0 ? minutes * 60 : 0;
        break;
      }
      case 'W':
      case 'w': {
        int16_t minutes = number16(rest_at(arg, 2));
        s.silence_minutes = minutes > 0 ? minutes : 0;
        break;
      }
      case 'O':
      case 'o': copy_text(s.console_path, sizeof s.console_path, reader.text_after(arg, 2)); break;
      case 'D':
      case 'd':
        if (type == '+' || type == '-') s.backspace_type = type == '+';
        break;
      default: error = quoted("ERROR Unknown option: '", letter); break;
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) {
    port_given = false;
    error += ".  Type ZARN alone for help.\n";
    return false;
  }
  return true;
}

}  // namespace zarn
