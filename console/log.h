// The conversation log: plain text, CR LF line ends, only ever appended to.
#pragma once

#include <cstddef>

namespace zarn {

// On exactly while the log file is open.
extern bool log_on;

void open_log();
void close_log();

// Writers put their entries here, only while log_on is set; each entry reaches the file at once.
void log_write(const char* text);
void log_write_char(unsigned char ch);

}  // namespace zarn
