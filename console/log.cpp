#include "console/log.h"

#include "startup/settings.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

bool log_on = false;

void close_log() {
  if (!log_on) return;
  set_colour(settings.highlight_colour);
  local_print("*** Log file closed\n");
  log_on = false;
}

void log_write(const char*) {}

}  // namespace zarn
