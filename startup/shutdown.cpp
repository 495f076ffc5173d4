/*
 * Brings the program to its end along one path. A lost carrier or the sysop's exit first gives its
 * reason to the console socket and the local screen, then joins shutdown, which closes link, files
 * and log before its last local line and the exit code.
 */
#include "startup/shutdown.h"

#include "common/settings.h"
#include "console/log.h"
#include "language/database.h"
#include "language/reader.h"
#include "platform/remote/console_socket.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

void shutdown(int exit_code) {
  // From here on nothing reaches the driver: the colour changes below stay on the local screen.
  link_close();
  close_language_file();
  close_log();
  free_database();
  set_colour(settings.highlight_colour);
  clear_status_row();
  local_print("*** ZARN: Done.\n");
  set_colour(7);
  local_print(" ");
  platform_exit(exit_code);
}

void carrier_lost() {
  console_socket_ending(termination_signalled() ? "a signal stopped the door" : "the caller hung up");
  // With the port at -1, link_close skips the driver's deinitialise.
  settings.port = -1;
  local_notice("*** CARRIER DROPPED\n\n");
  if (log_on) {
    log_write("*** CARRIER DROPPED\n\n");
    close_log();
  }
  shutdown(1);
}

void exit_requested() {
  console_socket_ending("the sysop pressed Esc");
  settings.port = -1;
  local_notice("*** Exit requested\n");
  shutdown(0);
}

}  // namespace zarn
