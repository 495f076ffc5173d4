#include "terminal/local_screen.h"

#include "platform/process.h"

namespace zarn {

// Until the PC screen exists, the sysop's notices go to standard output.
uint8_t status_row = 25;

void local_put_char(unsigned char ch) {
  char text[2] = {static_cast<char>(ch), '\0'};
  stdout_print(text);
}

void local_print(const char* text) { stdout_print(text); }

void draw_status_line() {}

void clear_status_row() { status_row = 25; }

}  // namespace zarn
