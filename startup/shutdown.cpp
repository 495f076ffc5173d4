#include "startup/shutdown.h"

#include "console/log.h"
#include "language/database.h"
#include "platform/language_file.h"
#include "platform/process.h"
#include "startup/settings.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

void shutdown(int exit_code) {
  // From here on nothing reaches the driver: the colour changes below stay on the local screen.
  link_close();
  if (language_file_is_open()) language_file_close();
  close_log();
  free_database();
  set_colour(settings.highlight_colour);
  clear_status_row();
  local_print("*** ZARN: Done.\n");
  set_colour(7);
  local_print(" ");
  platform_exit(exit_code);
}

}  // namespace zarn
