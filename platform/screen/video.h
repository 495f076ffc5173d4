// The PC's text screen: 80 x 25 cells of character and attribute with a cursor, the handful of
// BIOS video services the local screen uses, and the video memory the status line is written
// into. It is plain memory; a renderer or a transcript follows it through hooks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int RowBytes = ScreenColumns * 2;
inline constexpr std::size_t VideoBytes = ScreenRows * RowBytes;  // 4000
inline constexpr uint8_t BlankAttribute = 0x07;                   // light grey on black
inline constexpr uint8_t ColourTextMode = 3;

struct VideoScreen {
  // Cell (row, column) is memory[row * 160 + column * 2] (character) and the byte after it (attribute).
  uint8_t memory[VideoBytes];
  int cursor_row;
  int cursor_column;
  uint8_t mode;
};

extern VideoScreen video;

// Blank cells in attribute 07h, cursor at the top left; the hooks are kept.
void video_reset();

// Set cursor position (02h); the position is kept on the screen.
void video_set_cursor(int row, int column);
// Read cursor position (03h).
void video_read_cursor(int& row, int& column);
// Scroll the window up (06h): lines 0 blanks the whole window; new lines are blanks in fill.
void video_scroll_up(int lines, int top, int left, int bottom, int right, uint8_t fill);
// Read character (low byte) and attribute (high byte) at the cursor (08h).
uint16_t video_read_cell();
// Write character and attribute count times from the cursor on (09h); the cursor stays.
void video_write_cell(uint8_t ch, uint8_t attribute, int count);
// Teletype output (0Eh): bell, backspace, carriage return and line feed act; anything else is
// written in the attribute already in the cell, and the cursor advances, wraps after column 79
// and scrolls the whole screen at the bottom.
void video_teletype(uint8_t ch);
// Get video mode (0Fh).
uint8_t video_mode();

// The text-mode video memory (what the status line is written into).
uint8_t* video_memory();
// Tells the hooks that cells were written straight into video_memory().
void video_memory_written();

inline uint8_t video_char_at(int row, int column) { return video.memory[row * RowBytes + column * 2]; }
inline uint8_t video_attribute_at(int row, int column) {
  return video.memory[row * RowBytes + column * 2 + 1];
}

// Followers of the screen. Each pointer may be null.
struct VideoHooks {
  // Before the teletype acts on ch with the cursor at (row, column).
  void (*teletype)(uint8_t ch, int row, int column);
  // Before rows top to bottom, columns left to right, move up by lines (0: blanked).
  // by_teletype: the teletype's own scroll after a line feed on the bottom row.
  void (*scrolling)(int lines, int top, int left, int bottom, int right, bool by_teletype);
  // After cells or the cursor changed; line_ended after a line feed or a scroll.
  void (*changed)(bool line_ended);
};
void set_video_hooks(const VideoHooks* hooks);  // nullptr: none

}  // namespace zarn
