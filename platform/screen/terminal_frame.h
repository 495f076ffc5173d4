// The bytes that bring the sysop's terminal from what it shows to what the PC screen holds. Each
// function takes the terminal's description, the frame the terminal shows and the video model,
// appends the bytes to send to out and brings the frame up to date; none writes, reads the
// terminal's description or keeps anything of its own, so that a frame can be tested as text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/screen/video.h"

namespace zarn {

inline constexpr int ScreenCells = ScreenRows * ScreenColumns;
// The rows a terminal needs to show the screen: all but the PC screen's top row, so that the
// 80 x 24 of most terminals shows the status line and the conversation above it.
inline constexpr int TerminalRowsNeeded = ScreenRows - 1;

// The terminal as its description has it, each string ready to send (padding expanded). An empty
// string is a capability the terminal lacks.
struct TerminalCaps {
  int rows = 0;
  int cols = 0;
  std::string (*cup)(int row, int column) = nullptr;  // always there
  std::string (*csr)(int top, int bottom) = nullptr;  // null: no scroll region
  std::string ind = "\n";
  std::string ri;
  std::string ed;
  std::string clear;
  std::string sgr0;
  std::string bold;
  std::string cnorm;
  bool colours = false;   // setaf is there
  bool bright = false;    // sixteen colours or more: a bright one is sent as itself, not as bold
  std::string setaf[16];  // by ANSI colour number
  std::string setab[8];
};

// What the terminal shows of the PC screen, as far as the drawing knows it.
struct ShownFrame {
  int offset = 0;  // terminal row of screen row 0 (negative: the screen's top rows are not shown)
  // Smaller than the PC screen: only a notice is shown until the terminal grows again.
  bool too_small = false;
  uint8_t cells[VideoBytes] = {};  // character and attribute, laid out as video memory
  bool known[ScreenCells] = {};    // false: the terminal shows what was there before us
  int attribute = -1;              // the attribute the terminal draws in; -1 after a reset
  // Where the terminal's cursor was left; -1 when something else has moved it since.
  int cursor_row = -1;
  int cursor_column = -1;
  // The video memory as the last drawing found it: a row that is still the same needs nothing.
  uint8_t seen[VideoBytes] = {};
};

struct ScreenPosition {
  int row;
  int column;
};

// The screen starts at the terminal's cursor (found false: where it stands is not known) and
// keeps what stands before it. Returns where the screen's cursor is to start.
ScreenPosition frame_begin(const TerminalCaps& caps, ShownFrame& frame, bool found, int row, int column,
                           std::string& out);
// The cells that differ from what the terminal shows.
void frame_draw_cells(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen,
                      std::string& out);
// The terminal's cursor where the screen's stands; nothing when out is empty and it stands there.
void frame_place_cursor(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen,
                        std::string& out);
// A frame: the cells that changed, then the cursor.
void frame_draw(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out);
// The terminal scrolls with the screen's rows top to bottom, by lines, so that what stood there
// before moves up with them. False when it cannot (part of a row, or rows it does not show): the
// cells are drawn one by one instead.
bool frame_scroll(const TerminalCaps& caps, ShownFrame& frame, int lines, int top, int left, int bottom,
                  int right, std::string& out);
// Everything anew on a terminal of the size in caps: the PC screen at the top left (its top row
// above the terminal's on one of 24 rows), or only the notice when it does not fit.
void frame_redraw(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out);
// The screen's rows are taken wholly: the terminal's text above the cursor moves up out of them.
void frame_claim(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out);
// The last state drawn, the drawing modes back, the cursor on the line below the last text.
void frame_end(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out);

}  // namespace zarn
