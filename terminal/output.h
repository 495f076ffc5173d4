// The output channel: every character the caller is meant to see, in the colour of its role,
// with the word wrap at 79 columns, to the local screen and then to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text.h"

namespace zarn {

enum ColourRole : int {
  RoleSysop = 0,    // the simulated or the real sysop, in the sysop colour
  RoleUser = 1,     // the echo of the caller's keys, in the user colour
  RoleMessage = 2,  // the highlighted start-up text, in the highlight colour
};

// The colour last selected; 255 before the first selection.
extern uint8_t current_colour;
// The characters written since the last line feed, and their count.
extern char OutputLine[TextSize];
extern int16_t output_column;

// The bytes that select a colour on the caller's terminal, per graphics mode (0 TTY, 1 ANSI,
// 2 AVATAR) and colour; held with their length, since an AVATAR code may contain a zero byte.
struct ColourCode {
  uint8_t length;
  unsigned char bytes[10];  // room for the ANSI text with its terminator
};
extern const ColourCode ColourCodeTable[3][16];

// The colour a role writes in, from the settings.
uint8_t role_colour(int role);

void put_char(unsigned char ch, int role);
void put_text(const char* text, int role);
void set_colour(uint8_t colour);

// A notice for the sysop alone: the local screen, in the highlight colour.
void local_notice(const char* text);

// No colour chosen and no line begun, as a program starts.
void output_reset();

}  // namespace zarn
