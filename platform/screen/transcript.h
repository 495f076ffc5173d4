// Shows the PC screen where there is no terminal: a plain-text transcript of the teletype.
#pragma once

namespace zarn {

// Copies everything the teletype writes to fd as UTF-8 lines (no colours, no status line).
void transcript_open(int fd);
// Writes out the line in progress, if it holds any text, and stops copying.
void transcript_close();

}  // namespace zarn
