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

// The arguments being read, and where what they say goes.
struct Reader {
  int argc;
  const char* const* argv;
  int next;  // the argument after the one being read
  Settings& s;
  bool& port_given;
  std::string& error;

  // A text switch's text: the rest of its own argument, or else the following argument.
  const char* text_after(const char* arg, std::size_t letters) {
    if (std::strlen(arg) > letters) return arg + letters;
    if (next < argc) return argv[next++];
    return "";
  }
};

// The letters of the switches in either case.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void read_port(Reader& r, const char* arg, char type) {
  const char* digits = upper(type) == 'C' ? rest_at(arg, 5) : rest_at(arg, 2);
  int port = number16(digits) - 1;
  if (port > 7 || port < -1) {
    r.error = "ERROR: Invalid port";
  } else {
    r.s.port = static_cast<int16_t>(port);
    r.port_given = true;
  }
}

void read_graphics(Reader& r, const char* arg) {
  int16_t mode = number16(rest_at(arg, 2));
  if (mode < 0 || mode > 2) r.error = "ERROR: Invalid graphics mode";
  else r.s.graphics_mode = mode;
}

void read_colour(Reader& r, const char* arg, char type) {
  uint8_t colour = static_cast<uint8_t>(read_number(rest_at(arg, 3)));
  uint8_t* target = nullptr;
  const char* complaint = nullptr;
  switch (upper(type)) {
    case 'S':
      target = &r.s.sysop_colour;
      complaint = "ERROR: Invalid sysop colour";
      break;
    case 'U':
      target = &r.s.user_colour;
      complaint = "ERROR: Invalid user colour";
      break;
    case 'M':
      target = &r.s.highlight_colour;
      complaint = "ERROR: Invalid message colour";
      break;
    default: r.error = quoted("ERROR: Unknown colour option: '", type); return;
  }
  if (colour > 15) r.error = complaint;
  else *target = colour;
}

// /l+, /l- and a file name, joined or, when it does not look like a switch, the next argument.
void read_log(Reader& r, const char* arg, char type) {
  std::size_t letters = 2;
  if (type == '+' || type == '-') {
    r.s.log_at_start = type == '+';
    letters = 3;
  }
  if (std::strlen(arg) > letters) {
    copy_text(r.s.log_file_name, sizeof r.s.log_file_name, arg + letters);
  } else if (r.next < r.argc && r.argv[r.next][0] != '/' && r.argv[r.next][0] != '-') {
    copy_text(r.s.log_file_name, sizeof r.s.log_file_name, r.argv[r.next++]);
  }
}

void read_name(Reader& r, const char* arg, char type) {
  char* target = nullptr;
  switch (upper(type)) {
    case 'U': target = r.s.user_name; break;
    case 'S': target = r.s.sysop_name; break;
    case 'B': target = r.s.board_name; break;
    default: r.error = quoted("ERROR: Unknown name option: '", type); return;
  }
  copy_board_text(target, NameSize, r.text_after(arg, 3));
  for (char* p = target; *p; ++p)
    if (*p == '_') *p = ' ';
}

void read_speed(Reader& r, const char* arg, char type) {
  int16_t value = number16(rest_at(arg, 3));
  switch (upper(type)) {
    case 'S': r.s.starting_speed = value; break;
    case 'M': r.s.minimum_speed = value; break;
    case 'X': r.s.maximum_speed = value; break;
    default: r.error = quoted("ERROR: Unknown speed option: '", type); break;
  }
}

// One switch, its letter in either case; an error is left in r.error.
void read_switch(Reader& r, const char* arg) {
  const char letter = char_at(arg, 1);
  const char type = char_at(arg, 2);
  Settings& s = r.s;
  switch (upper(letter)) {
    case 'P': read_port(r, arg, type); break;
    case 'B': s.forced_baud = static_cast<uint16_t>(read_number(rest_at(arg, 2))); break;
    case 'G': read_graphics(r, arg); break;
    case 'C': read_colour(r, arg, type); break;
    case 'J': copy_board_text(s.jam_sentence, sizeof s.jam_sentence, r.text_after(arg, 2)); break;
    case 'H': copy_board_text(s.highlight_text, sizeof s.highlight_text, r.text_after(arg, 2)); break;
    case 'F': copy_text(s.language_file_name, sizeof s.language_file_name, r.text_after(arg, 2)); break;
    case 'L': read_log(r, arg, type); break;
    case 'N': read_name(r, arg, type); break;
    case 'S': read_speed(r, arg, type); break;
    case 'X': copy_text(s.drop_file_name, sizeof s.drop_file_name, r.text_after(arg, 2)); break;
    case 'T': {
      int16_t minutes = number16(rest_at(arg, 2));
      s.time_limit_seconds = minutes > 0 ? minutes * 60 : 0;
      break;
    }
    case 'W': {
      int16_t minutes = number16(rest_at(arg, 2));
      s.silence_minutes = minutes > 0 ? minutes : 0;
      break;
    }
    case 'O': copy_text(s.console_path, sizeof s.console_path, r.text_after(arg, 2)); break;
    case 'D':
      if (type == '+' || type == '-') s.backspace_type = type == '+';
      break;
    default: r.error = quoted("ERROR Unknown option: '", letter); break;
  }
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, Settings& s, bool& port_given,
                        std::string& error) {
  Reader reader{argc, argv, 0, s, port_given, error};
  port_given = false;
  error.clear();
  while (reader.next < argc && error.empty()) {
    const char* arg = argv[reader.next++];
    if (arg[0] != '/' && arg[0] != '-') {
      error = quoted("ERROR: '", arg[0]) + " is not a valid switch delimiter";
      break;
    }
    read_switch(reader, arg);
  }
  if (!error.empty()) {
    port_given = false;
    error += ".  Type ZARN alone for help.\n";
    return false;
  }
  return true;
}

}  // namespace zarn
