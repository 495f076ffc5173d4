// The conversation log's file: opened for appending and locked against other copies of the
// program (another node of the board) while it is open.
#pragma once

#include <cstddef>

namespace zarn {

// Opens or creates (mode 0600) the file for appending and takes an exclusive lock on it.
// False when it cannot be opened, is not a regular file, or another process holds the lock.
bool log_file_open(const char* name);
bool log_file_is_open();
// False when name no longer stands for the open file: it was removed, or moved and perhaps
// replaced by another.
bool log_file_still_named(const char* name);
// Writes text as one entry: each line feed becomes CR LF, every other control character but CR,
// BS and TAB is stored as its caret form (ESC as "^["), so that showing the file on a terminal
// runs none of the caller's sequences; the entry reaches the system at once. False when the
// file took less than all of it (a full disk, the file-size limit).
bool log_file_write(const char* text, std::size_t length);
// Puts what was written on the disk, so that a crash of the machine cannot take it. False when
// the disk reports that written text was lost.
bool log_file_sync();
// Writes the bytes as they are, with nothing but write(): for a signal handler.
void log_file_write_in_handler(const char* bytes, std::size_t length);
void log_file_close();

}  // namespace zarn
