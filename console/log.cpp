#include "console/log.h"

#include <cstring>
#include <string>

#include "console/time_stamp.h"
#include "platform/log_file.h"
#include "startup/settings.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

bool log_on = false;

namespace {

void write_stamp(const char* heading) {
  char stamp[60];
  std::string entry = heading;
  entry += time_stamp(stamp);
  entry += "\n\n";
  log_file_write(entry.data(), entry.size());
}

}  // namespace

void open_log() {
  if (!log_file_open(settings.log_file_name)) {
    set_colour(settings.highlight_colour);
    local_print("*** Unable to open log file - open on other node?\"");
    local_print(settings.log_file_name);
    local_print("\".\n");
    return;
  }
  log_on = true;
  write_stamp("\n*** Log opened: ");
  set_colour(settings.highlight_colour);
  local_print("*** Log file opened\n");
}

void close_log() {
  if (!log_on) return;
  set_colour(settings.highlight_colour);
  local_print("*** Log file closed\n");
  write_stamp("\n*** Log closed: ");
  log_file_close();
  log_on = false;
}

void log_write(const char* text) {
  if (log_on) log_file_write(text, std::strlen(text));
}

void log_write_char(unsigned char ch) {
  char byte = static_cast<char>(ch);
  if (log_on) log_file_write(&byte, 1);
}

}  // namespace zarn
