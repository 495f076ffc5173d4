#include "startup/startup.h"

#include "common/call_limits.h"
#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/conversation_loop.h"
#include "conversation/turn.h"
#include "conversation/typing.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fossil.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "startup/shutdown.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

void start(int argc, const char* const* argv) {
  seed_random(static_cast<uint32_t>(clock().unix_seconds()) & 0xFFFFu);
  set_colour(settings.highlight_colour);
  if (!command_stage(argc, argv)) platform_exit(10);

  if (!open_language_file(settings.language_file_name)) {
    settings.port = -1;
    set_colour(settings.highlight_colour);
    stdout_print("ERROR: Language file \"");
    stdout_print(settings.language_file_name);
    stdout_print("\" not found.  Type ZARN alone for help.\n");
    platform_exit(10);
  }

  install_signal_handlers();
  // A caller on standard input and output: the screen goes to standard error, with no keyboard.
  platform_console_open(settings.port == -1);
  run_door();
}

void run_door() {
  typing_delay = settings.starting_speed;
  parse_language_file();
  prepare_conversation_engine();
  link_open();
  start_call_limits();
  if (settings.log_at_start) open_log();
  if (settings.forced_baud != 0) link_set_speed(settings.forced_baud);
  setup_status_row();
  if (settings.highlight_text[0] != '\0') {
    put_text(settings.highlight_text, RoleMessage);
    put_char('\n', RoleMessage);
  }
  run_conversation();
  shutdown(0);
}

}  // namespace zarn
