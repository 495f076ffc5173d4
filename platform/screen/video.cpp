/*
 * Keeps a text screen in memory and tells one set of followers about it. Output starts at the
 * cursor, which the functions here hold within the 25 rows and 80 columns, so cell() does no check
 * of its own. Scrolls by window and by teletype meet in scroll(). Hooks run before a teletype
 * character or a scroll takes effect, and again after a change.
 */
#include "platform/screen/video.h"

#include <algorithm>
#include <cstring>

namespace zarn {

VideoScreen video = [] {
  VideoScreen s{};
  for (std::size_t i = 0; i < VideoBytes; i += 2) {
    s.memory[i] = ' ';
    s.memory[i + 1] = BlankAttribute;
  }
  s.mode = ColourTextMode;
  return s;
}();

namespace {

const VideoHooks* hooks = nullptr;

uint8_t* cell(int row, int column) { return &video.memory[row * RowBytes + column * 2]; }

void notify_changed(bool line_ended) {
  if (hooks && hooks->changed) hooks->changed(line_ended);
}

void scroll(int lines, int top, int left, int bottom, int right, uint8_t fill, bool by_teletype) {
  top = std::clamp(top, 0, ScreenRows - 1);
  bottom = std::clamp(bottom, 0, ScreenRows - 1);
  left = std::clamp(left, 0, ScreenColumns - 1);
  right = std::clamp(right, 0, ScreenColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A count of 0 or beyond the window becomes its full height: for rows 5 to 9 that is 5, so no
  // row is copied and all five are blanked.
  if (lines <= 0 || lines > height) lines = height;
  if (hooks && hooks->scrolling) hooks->scrolling(lines, top, left, bottom, right, by_teletype);
  std::size_t width = static_cast<std::size_t>(right - left + 1) * 2;
  // Going down from the top reads each row before it is overwritten.
  for (int row = top; row + lines <= bottom; ++row)
    std::memmove(cell(row, left), cell(row + lines, left), width);
  for (int row = bottom - lines + 1; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      cell(row, column)[0] = ' ';
      cell(row, column)[1] = fill;
    }
  notify_changed(true);
}

void line_feed() {
  if (video.cursor_row < ScreenRows - 1) {
    ++video.cursor_row;
  } else {
    // The BIOS fills the new bottom line in the attribute under the cursor.
    uint8_t fill = cell(video.cursor_row, video.cursor_column)[1];
    scroll(1, 0, 0, ScreenRows - 1, ScreenColumns - 1, fill, true);
  }
}

}  // namespace

void video_reset() {
  for (std::size_t i = 0; i < VideoBytes; i += 2) {
    video.memory[i] = ' ';
    video.memory[i + 1] = BlankAttribute;
  }
  video.cursor_row = 0;
  video.cursor_column = 0;
  video.mode = ColourTextMode;
  notify_changed(false);
}

void video_set_cursor(int row, int column) {
  video.cursor_row = std::clamp(row, 0, ScreenRows - 1);
  video.cursor_column = std::clamp(column, 0, ScreenColumns - 1);
  notify_changed(false);
}

void video_read_cursor(int& row, int& column) {
  row = video.cursor_row;
  column = video.cursor_column;
}

void video_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill) {
  scroll(lines, top, left, bottom, right, fill, false);
}

uint16_t video_read_cell() {
  const uint8_t* c = cell(video.cursor_row, video.cursor_column);
  // 'A' in attribute 07h reads as 0741h.
  return static_cast<uint16_t>(c[0] | (c[1] << 8));
}

void video_write_cell(uint8_t ch, uint8_t attribute, int count) {
  std::size_t start = static_cast<std::size_t>(video.cursor_row) * RowBytes + video.cursor_column * 2;
  // The run goes on into the following rows but never scrolls: from row 24, column 79, start is
  // 3998, so one cell is written and 4000 ends the loop.
  for (int i = 0; i < count && start + 1 < VideoBytes; ++i, start += 2) {
    video.memory[start] = ch;
    video.memory[start + 1] = attribute;
  }
  notify_changed(false);
}

void video_teletype(uint8_t ch) {
  if (hooks && hooks->teletype) hooks->teletype(ch, video.cursor_row, video.cursor_column);
  // A wrap leaves this false; if it scrolls, scroll() has already reported true.
  bool line_ended = false;
  switch (ch) {
    case 0x07:  // the bell rings on the PC; the sysop's terminal is not rung
      return;
    case 0x08:
      if (video.cursor_column > 0) --video.cursor_column;
      break;
    case 0x0D: video.cursor_column = 0; break;
    case 0x0A:
      line_feed();
      line_ended = true;
      break;
    default:
      cell(video.cursor_row, video.cursor_column)[0] = ch;
      if (++video.cursor_column == ScreenColumns) {
        // Reset before line_feed(), so that a scroll takes its fill from column 0 of the bottom
        // row.
        video.cursor_column = 0;
        line_feed();
      }
      break;
  }
  notify_changed(line_ended);
}

uint8_t video_mode() { return video.mode; }

uint8_t* video_memory() { return video.memory; }

void video_memory_written() { notify_changed(false); }

// Only the pointer is kept, so the hooks must outlive their use here.
void set_video_hooks(const VideoHooks* replacement) { hooks = replacement; }

}  // namespace zarn
