#include "startup/startup.h"

#include <cstdlib>
#include <string>

#include "common/call_limits.h"
#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/conversation_loop.h"
#include "conversation/turn.h"
#include "conversation/typing.h"
#include "language/reader.h"
#include "platform/link/fossil.h"
#include "platform/remote/console_socket.h"
#include "platform/screen/local_console.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"
#include "startup/shutdown.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

namespace {

// The console for a sysop elsewhere, when asked for; the call goes on without it when it cannot be.
void offer_console() {
  if (settings.console_path[0] == '\0') return;
  std::string path = console_socket_path(settings.console_path, settings.node_number);
  std::string why;
  switch (console_socket_open(path.c_str(), settings.node_number, settings.user_name, why)) {
    case ConsoleOpening::Opened: break;
    case ConsoleOpening::InUse:
      local_notice(
          ("*** Console \"" + path + "\" is in use by another copy - running without one\n").c_str());
      break;
    case ConsoleOpening::Failed:
      local_notice(("*** Unable to offer console \"" + path + "\" - " + why + "\n").c_str());
      break;
  }
}

}  // namespace

void start(int argc, const char* const* argv) {
  seed_random(static_cast<uint32_t>(clock().unix_seconds()) & 0xFFFFu);
  set_colour(settings.highlight_colour);
  // The command line's /o, read next, takes its place.
  if (const char* console = std::getenv("ZARN_CONSOLE"))
    copy_text(settings.console_path, sizeof settings.console_path, console);
  if (!command_stage(argc, argv)) platform_exit(10);
  // Before anything of the program's own is opened on the numbers the board may have meant.
  if (settings.port != -1 && !port_descriptor_usable(settings.port)) {
    settings.port = -1;
    stdout_print(port_error().c_str());
    stdout_print("Error: No Fossil Installed!\n");
    platform_exit(1);
  }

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
  load_language();
  offer_console();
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
