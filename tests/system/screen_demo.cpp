// Drives the local screen the way the program does, for looking at it in a terminal and for the
// tmux test: a banner on standard output, notices, the status line, text through put_char with
// glyphs, colours and a word wrap, the sysop's keys echoed until Esc, and the last notice.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/settings.h"
#include "common/text.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/local_console.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

using namespace zarn;

int main(int argc, char** argv) {
  stdout_print("Zarn screen demo\nbanner line two\n\n");
  platform_console_open(true);
  copy_text(settings.user_name, NameSize, argc > 1 ? argv[1] : "Guest Caller");

  set_colour(settings.highlight_colour);
  local_print("*** Local Mode Established\n");
  setup_status_row();
  put_text("Boxes \xC9\xCD\xCD\xBB and a square \xFE, a face \x01 and a heart \x03.\n", RoleMessage);
  put_text("A caller's escape: \x1b[2J\x1b[31m stays on the screen as glyphs.\n", RoleUser);
  put_text(
      "This line is long enough to be wrapped by the output channel at a word boundary, "
      "so that the last word moves.\n",
      RoleSysop);

  // The sysop's keys are echoed until Esc (or twenty seconds without one).
  int64_t deadline = clock().now_us() + 20'000'000;
  while (clock().now_us() < deadline) {
    draw_status_line();
    if (keyboard_ready()) {
      unsigned char code = keyboard_read();
      if (code == 27) break;
      if (code == 0) {
        unsigned char scan = keyboard_read();
        char text[32];
        std::snprintf(text, sizeof text, "<0,%d>", scan);
        put_text(text, RoleUser);
      } else {
        put_char(code, RoleUser);
      }
      continue;
    }
    clock().wait_input_until_us(std::min(deadline, clock().now_us() + 200'000));
  }

  clear_status_row();
  set_colour(settings.highlight_colour);
  local_print("\n*** ZARN: Done.\n");
  set_colour(7);
  local_print(" ");
  platform_exit(0);
}
