// The language file's read stream: opened once at start-up and kept open, because every reply is
// read back from it by its byte offset. Lines are served from a buffer without a system call when
// they lie inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zarn {

// Opens for reading; other programs may read and write the file meanwhile. False when it can't be
// opened or is not a regular file once links are followed.
bool language_file_open(const char* name);
// Why the last opening failed, in the system's words ("No such file or directory").
const std::string& language_file_open_error();
bool language_file_is_open();
void language_file_close();

// Drops the pages held from the opened file when its size or modification time changed. Another
// file that takes its name meanwhile is not read: the offsets are the opened file's. Looks at
// most once in CheckInterval of the clock, so that turns at machine speed do not each pay for it.
void language_file_check_identity();
inline constexpr int64_t LanguageFileCheckIntervalUs = 100 * 1000;

// Moves on whenever the pages held may change (a read from the file, a drop, another file):
// lines taken from them and kept elsewhere are good while it stands still.
uint64_t language_file_generation();

// Byte offset from the start of the file of the next byte to be read.
int32_t language_file_tell();
// Positions the stream; a position past the end makes the next read find nothing.
void language_file_seek(int32_t offset);

// Reads at most capacity - 1 bytes into buffer, stopping after a line feed, and terminates them.
// Returns the number of bytes read: 0 at the end of the file or on a read fault.
std::size_t language_file_read_line(char* buffer, std::size_t capacity);

}  // namespace zarn
