// The sysop's local screen: a teletype above a status line on the bottom row.
#pragma once

#include <cstdint>

namespace zarn {

// Row of the status line: 25 while there is none, 24 while it is shown.
extern uint8_t status_row;
// The status line's colours: black on light grey, which tells it from the conversation above.
inline constexpr uint8_t StatusAttribute = 0x70;

void local_put_char(unsigned char ch);
// Every character written to the local screen is also handed to copy (a transcript); nullptr: none.
void set_local_screen_copy(void (*copy)(unsigned char ch));
void local_print(const char* text);
void setup_status_row();
void draw_status_line();
void clear_status_row();
// No status line and none remembered, as a program starts. The copy is left to whoever set it.
void local_screen_reset();

}  // namespace zarn
