#include "platform/screen/terminal_frame.h"

#include <algorithm>
#include <cstring>

#include "platform/screen/glyphs.h"

namespace zarn {

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) as ANSI colour numbers.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Two cells look alike: the same glyph in the same colours, or blanks on the same background.
bool same_look(uint8_t c1, uint8_t a1, uint8_t c2, uint8_t a2) {
  if (blank_glyph(c1) && blank_glyph(c2)) return ((a1 >> 4) & 7) == ((a2 >> 4) & 7);
  return c1 == c2 && (a1 & 0x7F) == (a2 & 0x7F);
}

void set_attribute(const TerminalCaps& caps, ShownFrame& frame, uint8_t attribute, std::string& out) {
  attribute &= 0x7F;  // blinking is not shown
  if (frame.attribute == attribute) return;
  out += caps.sgr0;
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  if (caps.colours) {
    if ((fg & 8) && caps.bright) {
      out += caps.setaf[8 + AnsiOfPc[fg & 7]];
    } else {
      out += caps.setaf[AnsiOfPc[fg & 7]];
      if (fg & 8) out += caps.bold;
    }
    // A black background is the terminal's own, so that blanks look as they did before.
    if (bg != 0) out += caps.setab[AnsiOfPc[bg]];
  } else if (fg & 8) {
    out += caps.bold;
  }
  frame.attribute = attribute;
}

void reset_attribute(const TerminalCaps& caps, ShownFrame& frame, std::string& out) {
  out += caps.sgr0;
  frame.attribute = -1;
}

// Blanks in the terminal's colours everywhere; known from the cell at from on.
void forget_cells(ShownFrame& frame, int from) {
  for (int i = 0; i < ScreenCells; ++i) {
    frame.known[i] = i >= from;
    frame.cells[i * 2] = ' ';
    frame.cells[i * 2 + 1] = BlankAttribute;
  }
}

bool needs_drawing(const ShownFrame& frame, const VideoScreen& screen, int index) {
  uint8_t c = screen.memory[index * 2];
  uint8_t a = screen.memory[index * 2 + 1];
  if (frame.known[index]) return !same_look(frame.cells[index * 2], frame.cells[index * 2 + 1], c, a);
  return !same_look(' ', BlankAttribute, c, a);
}

// A row the terminal shows as it stands, byte for byte, needs nothing: most rows, most times; nor
// does one that has not changed since it was last looked at.
bool row_unchanged(ShownFrame& frame, const VideoScreen& screen, int row, int limit) {
  const int first = row * ScreenColumns;
  const uint8_t* now = &screen.memory[first * 2];
  uint8_t* seen = &frame.seen[first * 2];
  if (std::memcmp(now, seen, RowBytes) == 0) return true;
  std::memcpy(seen, now, RowBytes);
  return std::memcmp(now, &frame.cells[first * 2], static_cast<std::size_t>(limit) * 2) == 0 &&
         std::memchr(&frame.known[first], false, static_cast<std::size_t>(limit)) == nullptr;
}

void draw_row(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, int row,
              int terminal_row, int limit, std::string& out) {
  int column = 0;
  while (column < limit) {
    if (!needs_drawing(frame, screen, row * ScreenColumns + column)) {
      ++column;
      continue;
    }
    out += caps.cup(terminal_row, column);
    for (; column < limit && needs_drawing(frame, screen, row * ScreenColumns + column); ++column) {
      int index = row * ScreenColumns + column;
      uint8_t c = screen.memory[index * 2];
      uint8_t a = screen.memory[index * 2 + 1];
      set_attribute(caps, frame, a, out);
      append_utf8(out, shown_glyph(c));
      frame.cells[index * 2] = c;
      frame.cells[index * 2 + 1] = a;
      frame.known[index] = true;
    }
  }
}

void show_too_small_notice(const TerminalCaps& caps, std::string& out) {
  std::string notice = "Zarn: the sysop's screen needs 80x24; this terminal is " + std::to_string(caps.cols) +
                       "x" + std::to_string(caps.rows) + ".";
  if (static_cast<int>(notice.size()) > caps.cols) notice.resize(static_cast<std::size_t>(caps.cols));
  out += notice;
}

bool too_small(const TerminalCaps& caps) {
  return caps.rows < TerminalRowsNeeded || caps.cols < ScreenColumns;
}

}  // namespace

ScreenPosition frame_begin(const TerminalCaps& caps, ShownFrame& frame, bool found, int row, int column,
                           std::string& out) {
  // The screen takes the bottom 25 rows (on a terminal of 24, its top row is not shown).
  frame.offset = caps.rows - ScreenRows;
  if (!found) {
    // Without an answer, start on a fresh line at the bottom.
    out += "\r\n";
    row = caps.rows - 1;
    column = 0;
  }
  // What follows the cursor is ours; what stands before it is kept.
  out += caps.cup(row, column);
  out += caps.ed;
  if (row < frame.offset && !caps.ri.empty()) {
    // On a tall terminal the screen takes the bottom rows; what was above comes down to meet it.
    out += caps.cup(0, 0);
    for (int i = row; i < frame.offset; ++i) out += caps.ri;
    row = frame.offset;
  } else if (row < frame.offset) {
    row = frame.offset;
  }
  ScreenPosition start{std::clamp(row - frame.offset, 0, ScreenRows - 1),
                       std::clamp(column, 0, ScreenColumns - 1)};
  forget_cells(frame, start.row * ScreenColumns + start.column);
  std::memset(frame.seen, 0xFF, sizeof frame.seen);
  frame.attribute = -1;
  frame.cursor_row = frame.cursor_column = -1;
  out += caps.cup(frame.offset + start.row, start.column);
  frame.too_small = too_small(caps);
  if (frame.too_small) {
    // Nothing of the screen is drawn on a terminal too small for it; the notice stands on a line of its own.
    if (start.column > 0) out += "\r\n";
    show_too_small_notice(caps, out);
  }
  return start;
}

void frame_draw_cells(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen,
                      std::string& out) {
  if (frame.too_small) return;
  int limit = std::min(ScreenColumns, caps.cols);
  for (int row = 0; row < ScreenRows; ++row) {
    int terminal_row = frame.offset + row;
    if (terminal_row < 0 || terminal_row >= caps.rows) continue;
    if (row_unchanged(frame, screen, row, limit)) continue;
    draw_row(caps, frame, screen, row, terminal_row, limit, out);
  }
}

void frame_place_cursor(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen,
                        std::string& out) {
  if (frame.too_small) return;
  int row = std::clamp(frame.offset + screen.cursor_row, 0, caps.rows - 1);
  int column = std::clamp(screen.cursor_column, 0, caps.cols - 1);
  // A frame with nothing new sends nothing: the status line is redrawn at every poll.
  if (out.empty() && row == frame.cursor_row && column == frame.cursor_column) return;
  out += caps.cup(row, column);
  frame.cursor_row = row;
  frame.cursor_column = column;
}

void frame_draw(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out) {
  frame_draw_cells(caps, frame, screen, out);
  frame_place_cursor(caps, frame, screen, out);
}

bool frame_scroll(const TerminalCaps& caps, ShownFrame& frame, int lines, int top, int left, int bottom,
                  int right, std::string& out) {
  if (frame.too_small || left != 0 || right != ScreenColumns - 1) return false;
  int terminal_top = top == 0 ? 0 : frame.offset + top;
  int terminal_bottom = frame.offset + bottom;
  if (terminal_top < 0 || terminal_bottom >= caps.rows || terminal_top > terminal_bottom) return false;
  bool whole = terminal_top == 0 && terminal_bottom == caps.rows - 1;
  if (!whole && !caps.csr) return false;
  reset_attribute(caps, frame, out);
  frame.cursor_row = frame.cursor_column = -1;
  if (!whole) out += caps.csr(terminal_top, terminal_bottom);
  out += caps.cup(terminal_bottom, 0);
  for (int i = 0; i < lines; ++i) out += caps.ind;
  if (!whole) out += caps.csr(0, caps.rows - 1);
  for (int row = top; row <= bottom; ++row) {
    uint8_t* cells = &frame.cells[row * RowBytes];
    uint8_t* seen = &frame.seen[row * RowBytes];
    bool* known = &frame.known[row * ScreenColumns];
    if (row + lines <= bottom) {
      std::memcpy(cells, cells + lines * RowBytes, RowBytes);
      std::memcpy(seen, seen + lines * RowBytes, RowBytes);
      std::memcpy(known, known + lines * ScreenColumns, ScreenColumns);
    } else {
      for (int column = 0; column < ScreenColumns; ++column) {
        cells[column * 2] = ' ';
        cells[column * 2 + 1] = BlankAttribute;
        known[column] = true;
      }
      std::memset(seen, 0xFF, RowBytes);  // looked at anew
    }
  }
  return true;
}

void frame_redraw(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out) {
  frame.offset = std::min(caps.rows - ScreenRows, 0);
  frame.too_small = too_small(caps);
  reset_attribute(caps, frame, out);
  if (caps.csr) out += caps.csr(0, caps.rows - 1);
  if (!caps.clear.empty()) {
    out += caps.clear;
  } else {
    out += caps.cup(0, 0);
    out += caps.ed;
  }
  out += caps.cup(0, 0);
  frame.cursor_row = frame.cursor_column = -1;
  forget_cells(frame, 0);
  std::memset(frame.seen, 0xFF, sizeof frame.seen);
  if (frame.too_small) show_too_small_notice(caps, out);
  else frame_draw_cells(caps, frame, screen, out);
  frame_place_cursor(caps, frame, screen, out);
}

void frame_claim(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out) {
  if (frame.too_small) return;  // the notice stands until the terminal is resized
  // The rows from the screen's top down to the cursor hold the terminal's text: scrolled away.
  int used = std::min(frame.offset, 0) + screen.cursor_row + (screen.cursor_column > 0 ? 1 : 0);
  reset_attribute(caps, frame, out);
  if (used > 0) {
    out += caps.cup(caps.rows - 1, 0);
    for (int i = 0; i < used; ++i) out += caps.ind;
  }
  out += caps.cup(std::max(frame.offset, 0), 0);
  out += caps.ed;
  forget_cells(frame, 0);
  frame.cursor_row = frame.cursor_column = -1;
}

void frame_end(const TerminalCaps& caps, ShownFrame& frame, const VideoScreen& screen, std::string& out) {
  if (frame.too_small) {
    reset_attribute(caps, frame, out);
    out += "\r\n";
    out += caps.cnorm;
    return;
  }
  frame_draw_cells(caps, frame, screen, out);
  reset_attribute(caps, frame, out);
  if (caps.csr) out += caps.csr(0, caps.rows - 1);
  // The cursor goes to the start of the line below the last text, or stays on its own line when
  // nothing but blanks stand before it.
  bool text_before = false;
  for (int column = 0; column < screen.cursor_column; ++column)
    if (!blank_glyph(screen.memory[screen.cursor_row * RowBytes + column * 2])) text_before = true;
  out += caps.cup(std::clamp(frame.offset + screen.cursor_row, 0, caps.rows - 1), 0);
  if (text_before) out += "\r\n";
  out += caps.cnorm;
}

}  // namespace zarn
