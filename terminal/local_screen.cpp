/*
 * Types characters at the video cursor and keeps a status line on the bottom row. status_row links
 * the two jobs: put_on_screen scrolls only the rows above it, and draw_status_line paints that row
 * while it lies on the screen. setup_status_row has to run before a status line appears, and
 * clear_status_row gives the row back to the teletype. The built text is remembered in
 * shown_status, so frequent redraws copy cells without composing the line again.
 */
#include "terminal/local_screen.h"

#include <cstring>
#include <string>

#include "common/call_limits.h"
#include "common/call_state.h"
#include "common/fresh_state.h"
#include "common/settings.h"
#include "common/text.h"
#include "common/time_stamp.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"
#include "terminal/output.h"

namespace zarn {

uint8_t status_row = 25;

namespace {

constexpr char Square = '\xFE';

// Before the first colour is chosen (255) the screen draws in the PC's plain grey.
uint8_t drawing_colour() { return current_colour > 0x0F ? BlankAttribute : current_colour; }

// Cuts text at capacity - 1 characters, so the terminator has a place even when the fields
// together are too long.
void append(char* line, std::size_t& length, std::size_t capacity, const char* text) {
  while (*text != '\0' && length + 1 < capacity) line[length++] = *text++;
  line[length] = '\0';
}

}  // namespace

namespace {
void (*screen_copy)(unsigned char ch) = nullptr;

// With status_row at 24 the last teletype row is 23. A line feed there, or a character due at
// column 79, scrolls rows 0 to 23 and leaves row 24 alone. The character at column 79 is then
// drawn at column 0 of the fresh row.
void put_on_screen(unsigned char ch) {
  int row = 0, column = 0;
  video_read_cursor(row, column);
  int last_row = status_row - 1;
  if ((ch == '\n' || column == 79) && row == last_row && ch != '\b') {
    video_scroll_up(1, 0, 0, last_row, 79, drawing_colour());
    video_set_cursor(last_row, 0);
    if (ch == '\n') return;
  } else if (ch == '\n') {
    // The line feed only moves down, so a carriage return goes first. It bypasses local_put_char,
    // and the copy therefore receives a single line feed.
    put_on_screen('\r');
  }
  uint16_t cell = video_read_cell();
  // video_teletype takes no colour, so the cell is first rewritten with its own character in the
  // drawing colour.
  video_write_cell(static_cast<uint8_t>(cell & 0xFF), drawing_colour(), 1);
  video_teletype(ch);
}
}  // namespace

void set_local_screen_copy(void (*copy)(unsigned char ch)) { screen_copy = copy; }

void local_put_char(unsigned char ch) {
  if (screen_copy) screen_copy(ch);
  put_on_screen(ch);
}

void local_print(const char* text) {
  while (*text != '\0') local_put_char(static_cast<unsigned char>(*text++));
}

// The line feed runs while status_row is still 25, so row 24 can scroll with the rest. A cursor
// left on row 24 must then move to 23, or text would be typed over the status line.
void setup_status_row() {
  status_row = 25;
  local_put_char('\n');
  status_row = 24;
  int row = 0, column = 0;
  video_read_cursor(row, column);
  if (row == 24) video_set_cursor(23, 0);
  draw_status_line();
}

namespace {

// The status line last built and what it was built from. The program redraws it at every poll,
// a hundred times a second, while its text changes once a second at most.
struct StatusLine {
  bool built = false;
  int64_t second = 0;
  bool chat = false;
  bool log = false;
  int minutes_left = -1;
  char user_name[sizeof settings.user_name] = "";
  char text[ScreenColumns];
};

StatusLine shown_status;

// The time field: the date and time, or in the call's last two minutes the minutes left.
const char* time_field(char* stamp, int minutes_left) {
  if (minutes_left < 0) return time_stamp(stamp);
  copy_text(stamp, TimeStampSize, std::to_string(minutes_left).c_str());
  append_text(stamp, TimeStampSize, minutes_left == 1 ? " minute left" : " minutes left");
  return stamp;
}

// Reads minutes_left from status but the other fields from the globals, so the caller must set
// minutes_left first. Both forms of the chat and log fields have equal width, which keeps the
// later fields from shifting.
void build_status_line(StatusLine& status) {
  char line[2 * ScreenColumns + 1];
  std::size_t length = 0;
  line[0] = '\0';
  char stamp[TimeStampSize];
  const char square_blank[] = {Square, ' ', '\0'};
  const char blank_square_blank[] = {' ', Square, ' ', '\0'};
  append(line, length, sizeof line, " ");
  append(line, length, sizeof line, settings.user_name);
  append(line, length, sizeof line, blank_square_blank);
  append(line, length, sizeof line, real_chat_active ? " CHAT  " : "NOCHAT ");
  append(line, length, sizeof line, square_blank);
  append(line, length, sizeof line, log_on ? " LOG  " : "NOLOG ");
  append(line, length, sizeof line, square_blank);
  append(line, length, sizeof line, time_field(stamp, status.minutes_left));
  while (length < ScreenColumns) line[length++] = ' ';
  // Exactly ScreenColumns characters are kept; the text has no terminator and must not be read as
  // a string.
  std::memcpy(status.text, line, ScreenColumns);
}

}  // namespace

// The text is rebuilt only when one of its sources has changed, but the cells are written on each
// call, which also repairs a row that something else has drawn over.
void draw_status_line() {
  // Before the set-up and after the clear there is no row to draw into.
  if (status_row >= ScreenRows) return;
  StatusLine& status = shown_status;
  int64_t second = clock().unix_seconds();
  int minutes_left = call_minutes_left_shown();
  if (!status.built || status.second != second || status.chat != real_chat_active ||
      status.minutes_left != minutes_left || status.log != log_on ||
      std::strncmp(status.user_name, settings.user_name, sizeof status.user_name) != 0) {
    status.minutes_left = minutes_left;
    build_status_line(status);
    status.built = true;
    status.second = second;
    status.chat = real_chat_active;
    status.log = log_on;
    std::memcpy(status.user_name, settings.user_name, sizeof status.user_name);
  }
  uint8_t* cells = video_memory() + status_row * RowBytes;
  for (int column = 0; column < ScreenColumns; ++column) {
    // A cell is two bytes, character then attribute: column 5 lies at offsets 10 and 11.
    cells[column * 2] = static_cast<uint8_t>(status.text[column]);
    cells[column * 2 + 1] = StatusAttribute;
  }
  video_memory_written();
}

void local_screen_reset() {
  status_row = 25;
  renew(shown_status);
}

// The row must be blanked before status_row changes, since its address is computed from it.
void clear_status_row() {
  if (status_row < ScreenRows) {
    std::memset(video_memory() + status_row * RowBytes, 0, RowBytes);
    video_memory_written();
  }
  status_row = 25;
}

}  // namespace zarn
