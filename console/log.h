// The conversation log: plain text, CR LF line ends, only ever appended to.
#pragma once

#include <cstddef>

#include "common/call_state.h"

namespace zarn {

void open_log();
void close_log();

// Writers put their entries here, only while log_on is set; each entry reaches the file at once.
void log_write(const char* text);
// One key of real chat: it reaches the file at once and the disk within a second (log_sync_due).
void log_write_char(unsigned char ch);
// Puts keys written more than a second ago on the disk; the real-chat loop calls it every pass.
void log_sync_due();

// The file closed as it stands, without a stamp, and nothing waiting for the disk, as a program
// starts; log_on is the call's state, put back with it.
void log_reset();

}  // namespace zarn
