#include "language/reader.h"

#include <cstdio>
#include <cstring>

#include "common/settings.h"
#include "platform/system/language_file.h"
#include "startup/shutdown.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

char LineBuffer[LineBufferSize] = "";
int32_t line_number = 0;
int32_t line_offset = 0;

namespace {

LanguageErrorReport error_report = nullptr;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool only_blanks(const char* text) {
  for (; *text; ++text)
    if (!is_blank(*text)) return false;
  return true;
}

// Reads one physical line into LineBuffer without its line end (LF, or CR LF). A line too long
// for the buffer gives its first LineTextMax characters; the rest is left for the next read.
bool read_physical_line() {
  std::size_t n = language_file_read_line(LineBuffer, LineTextMax + 2);
  if (n == 0) return false;
  if (LineBuffer[n - 1] == '\n') {
    --n;
    if (n > 0 && LineBuffer[n - 1] == '\r') --n;
  } else if (n > LineTextMax) {
    // The buffer filled up. A CR there may be the first half of a CR LF that the buffer cut.
    int32_t last_byte = language_file_tell() - 1;
    char next[2];
    bool crlf =
        LineBuffer[n - 1] == '\r' && language_file_read_line(next, sizeof next) == 1 && next[0] == '\n';
    if (!crlf) language_file_seek(last_byte);
    n = LineTextMax;
  }
  LineBuffer[n] = '\0';
  return true;
}

}  // namespace

char* next_line() {
  for (;;) {
    ++line_number;
    line_offset = language_file_tell();
    if (!read_physical_line()) language_error("Abnormal end of file");
    if (LineBuffer[0] == ';') continue;
    if (only_blanks(LineBuffer)) continue;
    return LineBuffer;
  }
}

char* word_at(uint16_t n) {
  char* p = LineBuffer;
  for (uint16_t i = 0; i < n; ++i) {
    while (*p && !is_blank(*p)) ++p;
    while (is_blank(*p)) ++p;
  }
  return p;
}

void language_error(const char* message) {
  if (error_report) error_report(line_number, message);
  settings.port = -1;
  set_colour(settings.highlight_colour);
  char number[16];
  std::snprintf(number, sizeof number, "%ld", static_cast<long>(line_number));
  local_print("\nERROR: On line ");
  local_print(number);
  local_print(" of language file \"");
  local_print(settings.language_file_name);
  local_print("\": ");
  local_print(message);
  local_print("!\n");
  shutdown(1);
}

void set_language_error_report(LanguageErrorReport report) { error_report = report; }

bool open_language_file(const char* path) { return language_file_open(path); }

void close_language_file() {
  if (language_file_is_open()) language_file_close();
}

void reader_reset() {
  std::memset(LineBuffer, 0, sizeof LineBuffer);
  line_number = 0;
  line_offset = 0;
}

}  // namespace zarn
