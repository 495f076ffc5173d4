#include "startup/shutdown.h"

#include "language/database.h"
#include "platform/language_file.h"
#include "platform/process.h"
#include "startup/settings.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

void shutdown(int exit_code) {
  if (language_file_is_open()) language_file_close();
  free_database();
  set_colour(settings.highlight_colour);
  local_print("*** ZARN: Done.\n");
  set_colour(7);
  local_print(" ");
  platform_exit(exit_code);
}

}  // namespace zarn
