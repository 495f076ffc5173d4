// Reading the language file line by line; also serves the read-backs of the conversation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

inline constexpr std::size_t LineBufferSize = 512;
// The longest text a line holds; one more byte is room for the line end. A longer line of the
// file is read as several.
inline constexpr std::size_t LineTextMax = LineBufferSize - 2;

// The significant line read last, without its line end: at most LineTextMax characters.
extern char LineBuffer[LineBufferSize];
// Physical lines read so far, comments and skipped lines included; never reset.
extern int32_t line_number;
// Byte offset at which the physical line read last begins.
extern int32_t line_offset;

// The next significant line (the start of LineBuffer); ends the program at the end of the file.
char* next_line();

// The rest of LineBuffer after passing n times over a run of non-blanks and the blanks behind it.
char* word_at(uint16_t n);

// Reports the fault with the line read last and ends the program with exit code 1.
[[noreturn]] void language_error(const char* message);

// Where a fault is reported instead of the sysop's screen, with the line it was met on; the
// workbench collects faults this way. It must not return.
using LanguageErrorReport = void (*)(int32_t line, const char* message);
void set_language_error_report(LanguageErrorReport report);  // nullptr: the sysop's screen

// The language file stays open for the whole run: every reply is read from it when it is used.
bool open_language_file(const char* path);
void close_language_file();

// Clears the reader's state: the line and the count, as before the first read (tests, and a
// second parse in the workbench). The file is closed apart, by close_language_file.
void reader_reset();

}  // namespace zarn
