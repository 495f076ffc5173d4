/*
 * Passes characters through one path, put_char, which updates the current line, selects the role's
 * colour, and then writes to the local screen and the link. OutputLine and output_column mirror
 * the line being typed, and wrap_line uses them to move a partial word down by calling put_char
 * again. set_colour sends a code only on a change, so current_colour must stay in step with what
 * the caller's terminal was last told.
 */
#include "terminal/output.h"

#include <cstring>

#include "common/settings.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"

namespace zarn {

// 255 equals no colour below 16, so the first real selection always counts as a change.
uint8_t current_colour = 255;
char OutputLine[TextSize] = "";
int16_t output_column = 0;

// The longest code, such as 0;30;1 with its escape, bracket and final m, is 9 bytes; with the
// terminator it fills the 10 bytes of ColourCode.
#define ZARN_ANSI(code) \
  { sizeof("\x1b[" code "m") - 1, "\x1b[" code "m" }
#define ZARN_AVATAR(colour)   \
  {                           \
    3, { 0x16, 0x01, colour } \
  }

// The index is the PC colour number, whose order differs from ANSI's: 1 is blue and gives 34, 4 is
// red and gives 31. Colours 8 to 15 add the bold attribute. The empty first row has length 0.
const ColourCode ColourCodeTable[3][16] = {
    {},
    {ZARN_ANSI("0;30"), ZARN_ANSI("0;34"), ZARN_ANSI("0;32"), ZARN_ANSI("0;36"), ZARN_ANSI("0;31"),
     ZARN_ANSI("0;35"), ZARN_ANSI("0;33"), ZARN_ANSI("0;37"), ZARN_ANSI("0;30;1"), ZARN_ANSI("0;34;1"),
     ZARN_ANSI("0;32;1"), ZARN_ANSI("0;36;1"), ZARN_ANSI("0;31;1"), ZARN_ANSI("0;35;1"), ZARN_ANSI("0;33;1"),
     ZARN_ANSI("0;37;1")},
    {ZARN_AVATAR(0), ZARN_AVATAR(1), ZARN_AVATAR(2), ZARN_AVATAR(3), ZARN_AVATAR(4), ZARN_AVATAR(5),
     ZARN_AVATAR(6), ZARN_AVATAR(7), ZARN_AVATAR(8), ZARN_AVATAR(9), ZARN_AVATAR(10), ZARN_AVATAR(11),
     ZARN_AVATAR(12), ZARN_AVATAR(13), ZARN_AVATAR(14), ZARN_AVATAR(15)},
};

#undef ZARN_ANSI
#undef ZARN_AVATAR

namespace {

constexpr int WrapColumn = 79;
constexpr int WrapFrom = 40;

// Breaks the line that has just reached 79 characters after its last blank from position 40 on
// (or at 40), erases the partial word and types it again at the start of a new line.
void wrap_line(int role) {
  int break_point = WrapFrom;
  for (int i = WrapColumn - 1; i >= WrapFrom; --i)
    if (OutputLine[i] == ' ') {
      break_point = i + 1;
      break;
    }
  // The copy is needed because the backspaces and the line feed below erase OutputLine.
  char partial[WrapColumn + 1];
  int length = WrapColumn - break_point;
  std::memcpy(partial, OutputLine + break_point, static_cast<std::size_t>(length));
  // The 79th character is in OutputLine but not yet on any screen, so one backspace fewer is sent.
  // With the last blank at 70, break_point is 71, length 8: seven backspaces, then eight
  // characters. At most 39 are retyped, so the new line cannot wrap again.
  for (int i = 0; i + 1 < length; ++i) put_char('\b', role);
  put_char('\n', role);
  for (int i = 0; i < length; ++i) put_char(static_cast<unsigned char>(partial[i]), role);
}

}  // namespace

uint8_t role_colour(int role) {
  if (role == RoleSysop) return settings.sysop_colour;
  if (role == RoleUser) return settings.user_colour;
  return settings.highlight_colour;
}

void set_colour(uint8_t colour) {
  if (colour == current_colour) return;
  if (settings.port != -1 && settings.graphics_mode >= 0 && settings.graphics_mode <= 2 && colour < 16) {
    const ColourCode& code = ColourCodeTable[settings.graphics_mode][colour];
    link_send_raw(code.bytes, code.length);
  }
  // Recorded even when no code was sent, because the local screen draws in this colour.
  current_colour = colour;
}

void put_char(unsigned char ch, int role) {
  // A bell is never shown; a NUL would end OutputLine early, so it goes the same way.
  if (ch == 0x07 || ch == 0x00) return;
  if (ch == '\r') ch = '\n';
  if (ch == '\n') {
    output_column = 0;
    OutputLine[0] = '\0';
  } else if (ch == '\b') {
    if (output_column > 0) OutputLine[--output_column] = '\0';
  } else if (output_column < static_cast<int16_t>(TextSize) - 1) {
    OutputLine[output_column++] = static_cast<char>(ch);
    OutputLine[output_column] = '\0';
  }
  // Comes before both outputs, so the colour code reaches the caller ahead of its character.
  set_colour(role_colour(role));
  if (ch == '\b') {
    // The local screen gets backspace, blank, backspace to wipe the cell; the link gets the one
    // backspace sent below.
    local_put_char('\b');
    local_put_char(' ');
  }
  if (ch != '\n' && ch != '\b' && output_column == WrapColumn) {
    // The character is not shown here: wrap_line types it again on the new line, or drops it if it
    // is the blank at the break.
    wrap_line(role);
    return;
  }
  local_put_char(ch);
  link_send_char(ch);
}

void put_text(const char* text, int role) {
  while (*text != '\0') put_char(static_cast<unsigned char>(*text++), role);
}

void output_reset() {
  current_colour = 255;
  std::memset(OutputLine, 0, sizeof OutputLine);
  output_column = 0;
}

void local_notice(const char* text) {
  set_colour(settings.highlight_colour);
  local_print(text);
}

}  // namespace zarn
