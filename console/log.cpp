#include "console/log.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "common/time_stamp.h"
#include "platform/system/clock.h"
#include "platform/system/log_file.h"
#include "platform/system/signals.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

namespace {

constexpr int64_t SyncDelayUs = 1000000;
constexpr int64_t NothingUnsynced = -1;

// When the oldest key not yet on the disk was written.
int64_t unsynced_since_us = NothingUnsynced;

// The file takes no more (a full disk, the file-size limit): the sysop is told once, and the
// call goes on without a log, as if the log could not be opened.
void log_failed() {
  log_file_close();
  log_on = false;
  unsynced_since_us = NothingUnsynced;
  local_notice("*** Unable to write log file - disk full?\"");
  local_print(settings.log_file_name);
  local_print("\".\n");
}

void write_entry(const char* text, std::size_t length) {
  // Entries come seconds apart, so each is put on the disk at once; keys wait for log_sync_due.
  bool written = log_file_write(text, length) && log_file_sync();
  unsynced_since_us = NothingUnsynced;
  if (!written) log_failed();
}

// A log removed or moved away during the call would take the rest of it out of sight: the
// sysop is told and the log is made anew under its name, with the opening stamp it begins with.
void keep_log_named() {
  if (!log_on || log_file_still_named(settings.log_file_name)) return;
  log_file_close();
  log_on = false;
  unsynced_since_us = NothingUnsynced;
  local_notice("*** Log file \"");
  local_print(settings.log_file_name);
  local_print("\" was moved or removed - opened anew\n");
  open_log();
}

// A crash closes the log as well as it can from its signal handler: the closing stamp, made from
// what the handler may ask, in the bytes the file stores.
void close_in_crash() {
  if (!log_on) return;
  char line[TimeStampSize + 32];
  char stamp[TimeStampSize];
  std::size_t n = 0;
  auto add = [&](const char* text) {
    while (*text != '\0' && n < sizeof line) line[n++] = *text++;
  };
  add("\r\n*** Log closed: ");
  add(time_stamp_of(local_time_in_handler(), stamp));
  add("\r\n\r\n");
  log_file_write_in_handler(line, n);
}

void write_stamp(const char* heading) {
  char stamp[TimeStampSize];
  std::string entry = heading;
  entry += time_stamp(stamp);
  entry += "\n\n";
  write_entry(entry.data(), entry.size());
}

}  // namespace

void open_log() {
  if (!log_file_open(settings.log_file_name)) {
    local_notice("*** Unable to open log file - open on other node?\"");
    local_print(settings.log_file_name);
    local_print("\".\n");
    return;
  }
  log_on = true;
  add_crash_cleanup(close_in_crash);
  write_stamp("\n*** Log opened: ");
  if (log_on) local_notice("*** Log file opened\n");
}

void close_log() {
  keep_log_named();
  if (!log_on) return;
  local_notice("*** Log file closed\n");
  write_stamp("\n*** Log closed: ");
  log_file_close();
  log_on = false;
}

void log_write(const char* text) {
  keep_log_named();
  if (log_on) write_entry(text, std::strlen(text));
}

void log_write_char(unsigned char ch) {
  keep_log_named();
  if (!log_on) return;
  char byte = static_cast<char>(ch);
  if (!log_file_write(&byte, 1)) {
    log_failed();
    return;
  }
  if (unsynced_since_us == NothingUnsynced) unsynced_since_us = clock().now_us();
}

void log_reset() {
  if (log_file_is_open()) log_file_close();
  unsynced_since_us = NothingUnsynced;
}

void log_sync_due() {
  if (!log_on || unsynced_since_us == NothingUnsynced) return;
  if (clock().now_us() - unsynced_since_us < SyncDelayUs) return;
  unsynced_since_us = NothingUnsynced;
  if (!log_file_sync()) log_failed();
}

}  // namespace zarn
