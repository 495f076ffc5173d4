#include "platform/screen/renderer.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/screen/glyphs.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"

// The terminfo layer of ncursesw: the curses window layer would clear the terminal or switch to
// its alternate screen, and the sysop is to keep seeing what was there before and after.
#include <curses.h>
#include <term.h>

namespace zarn {

namespace {

constexpr int Cells = ScreenRows * ScreenColumns;
constexpr int64_t FrameUs = 16667;  // about 60 redraws a second

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) as ANSI colour numbers.
constexpr int AnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Two cells look alike: the same glyph in the same colours, or blanks on the same background.
bool same_look(uint8_t c1, uint8_t a1, uint8_t c2, uint8_t a2) {
  if (blank_glyph(c1) && blank_glyph(c2)) return ((a1 >> 4) & 7) == ((a2 >> 4) & 7);
  return c1 == c2 && (a1 & 0x7F) == (a2 & 0x7F);
}

struct Terminal {
  bool open = false;
  int fd = -1;
  int rows = 0;
  int cols = 0;
  int offset = 0;  // terminal row of screen row 0 (negative on a terminal of fewer than 25 rows)
  bool bright = false;
  uint8_t shown[VideoBytes];
  bool known[Cells];   // false: the terminal shows what was there before us
  int attribute = -1;  // attribute the terminal draws in; -1 after a reset
  // Where the last flush left the terminal's cursor; -1 when something else has moved it since.
  int cursor_row = -1;
  int cursor_column = -1;
  int64_t last_flush_us = 0;
  int changes = 0;  // since the clock was last read
  bool dirty = false;
  // The video memory as the last drawing found it: a row that is still the same needs nothing.
  uint8_t drawn[VideoBytes];
  std::string out;
  const char* cup = nullptr;
  const char* csr = nullptr;
  const char* ind = nullptr;
  const char* ri = nullptr;
  const char* ed = nullptr;
  const char* sgr0 = nullptr;
  const char* setaf = nullptr;
  const char* setab = nullptr;
  const char* bold = nullptr;
  const char* cnorm = nullptr;
  const char* clear = nullptr;
  // Smaller than the PC screen: only a notice is shown until the terminal grows again.
  bool too_small = false;
};

volatile sig_atomic_t resized = 0;

void on_resize_signal(int) { resized = 1; }

Terminal term;
char emergency_text[128];
std::size_t emergency_length = 0;
int emergency_fd = -1;

const char* capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

int put_byte(int c) {
  term.out += static_cast<char>(c);
  return c;
}

void emit(const char* s) {
  if (s) tputs(s, 1, put_byte);
}

void emit_cup(int row, int column) { emit(tiparm(term.cup, row, column)); }

void set_attribute(uint8_t attribute) {
  attribute &= 0x7F;  // blinking is not shown
  if (term.attribute == attribute) return;
  emit(term.sgr0);
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  if (term.setaf) {
    if ((fg & 8) && term.bright) {
      emit(tiparm(term.setaf, 8 + AnsiOfPc[fg & 7]));
    } else {
      emit(tiparm(term.setaf, AnsiOfPc[fg & 7]));
      if (fg & 8) emit(term.bold);
    }
    // A black background is the terminal's own, so that blanks look as they did before.
    if (bg != 0 && term.setab) emit(tiparm(term.setab, AnsiOfPc[bg]));
  } else if (fg & 8) {
    emit(term.bold);
  }
  term.attribute = attribute;
}

void reset_attribute() {
  emit(term.sgr0);
  term.attribute = -1;
}

bool needs_drawing(int index) {
  uint8_t c = video.memory[index * 2];
  uint8_t a = video.memory[index * 2 + 1];
  if (term.known[index]) return !same_look(term.shown[index * 2], term.shown[index * 2 + 1], c, a);
  return !same_look(' ', BlankAttribute, c, a);
}

void write_out() {
  if (!term.out.empty()) write_all(term.fd, term.out.data(), term.out.size());
  term.out.clear();
}

void place_cursor() {
  if (term.too_small) return;
  int row = std::clamp(term.offset + video.cursor_row, 0, term.rows - 1);
  int column = std::clamp(video.cursor_column, 0, term.cols - 1);
  // A flush with nothing new writes nothing: the status line is redrawn at every poll.
  if (term.out.empty() && row == term.cursor_row && column == term.cursor_column) return;
  emit_cup(row, column);
  term.cursor_row = row;
  term.cursor_column = column;
}

void draw_changes() {
  if (term.too_small) return;
  for (int row = 0; row < ScreenRows; ++row) {
    int trow = term.offset + row;
    if (trow < 0 || trow >= term.rows) continue;
    int limit = std::min(ScreenColumns, term.cols);
    // A row the terminal shows as it stands, byte for byte, needs nothing: most rows, most times;
    // nor does one that has not changed since it was last drawn.
    const int first = row * ScreenColumns;
    uint8_t* drawn = &term.drawn[first * 2];
    if (std::memcmp(&video.memory[first * 2], drawn, RowBytes) == 0) continue;
    std::memcpy(drawn, &video.memory[first * 2], RowBytes);
    if (std::memcmp(&video.memory[first * 2], &term.shown[first * 2], static_cast<std::size_t>(limit) * 2) ==
            0 &&
        std::memchr(&term.known[first], false, static_cast<std::size_t>(limit)) == nullptr)
      continue;
    int column = 0;
    while (column < limit) {
      int index = row * ScreenColumns + column;
      if (!needs_drawing(index)) {
        ++column;
        continue;
      }
      emit_cup(trow, column);
      while (column < limit && needs_drawing(row * ScreenColumns + column)) {
        index = row * ScreenColumns + column;
        uint8_t c = video.memory[index * 2];
        uint8_t a = video.memory[index * 2 + 1];
        set_attribute(a);
        append_utf8(term.out, shown_glyph(c));
        term.shown[index * 2] = c;
        term.shown[index * 2 + 1] = a;
        term.known[index] = true;
        ++column;
      }
    }
  }
}

void redraw_after_resize();

void flush_now() {
  if (resized) redraw_after_resize();
  draw_changes();
  place_cursor();
  write_out();
  term.dirty = false;
  term.last_flush_us = clock().now_us();
}

// The screen goes out before every wait; in between, at most once a frame, so that a flood of
// the caller's keys does not cost a write to the terminal for each line.
void on_changed(bool) {
  term.dirty = true;
  if (resized) {
    flush_now();
    return;
  }
  // The clock is read once in a few changes: a character is several.
  if (++term.changes < 32) return;
  term.changes = 0;
  if (clock().now_us() - term.last_flush_us >= FrameUs) flush_now();
}

// The terminal scrolls with the screen, so that what stood there before moves up with it.
void on_scrolling(int count, int top, int left, int bottom, int right, bool) {
  if (resized) redraw_after_resize();
  if (term.too_small) return;
  if (term.dirty) draw_changes();
  if (left != 0 || right != ScreenColumns - 1) return;  // drawn cell by cell instead
  int ttop = top == 0 ? 0 : term.offset + top;
  int tbottom = term.offset + bottom;
  if (ttop < 0 || tbottom >= term.rows || ttop > tbottom) return;
  bool whole = ttop == 0 && tbottom == term.rows - 1;
  if (!whole && !term.csr) return;
  reset_attribute();
  term.cursor_row = term.cursor_column = -1;
  if (!whole) emit(tiparm(term.csr, ttop, tbottom));
  emit_cup(tbottom, 0);
  for (int i = 0; i < count; ++i) emit(term.ind);
  if (!whole) emit(tiparm(term.csr, 0, term.rows - 1));
  // Goes out with the next drawing, in order.
  term.dirty = true;
  for (int row = top; row <= bottom; ++row) {
    for (int column = 0; column < ScreenColumns; ++column) {
      int index = row * ScreenColumns + column;
      if (row + count <= bottom) {
        int from = index + count * ScreenColumns;
        term.shown[index * 2] = term.shown[from * 2];
        term.shown[index * 2 + 1] = term.shown[from * 2 + 1];
        term.known[index] = term.known[from];
        term.drawn[index * 2] = term.drawn[from * 2];
        term.drawn[index * 2 + 1] = term.drawn[from * 2 + 1];
      } else {
        term.shown[index * 2] = ' ';
        term.shown[index * 2 + 1] = BlankAttribute;
        term.known[index] = true;
        term.drawn[index * 2] = term.drawn[index * 2 + 1] = 0xFF;  // looked at anew
      }
    }
  }
}

bool terminal_size(int fd, int& rows, int& cols) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

void show_too_small_notice() {
  std::string notice = "Zarn: the sysop's screen needs 80x25; this terminal is " + std::to_string(term.cols) +
                       "x" + std::to_string(term.rows) + ".";
  if (static_cast<int>(notice.size()) > term.cols) notice.resize(static_cast<std::size_t>(term.cols));
  term.out += notice;
}

// The terminal changed its size: everything is drawn again from the screen in memory, the PC
// screen at the top left, or only the notice when it no longer fits.
void redraw_after_resize() {
  resized = 0;
  int rows = 0, cols = 0;
  if (!terminal_size(term.fd, rows, cols)) return;
  term.rows = rows;
  term.cols = cols;
  term.offset = 0;
  term.too_small = rows < ScreenRows || cols < ScreenColumns;
  reset_attribute();
  if (term.csr) emit(tiparm(term.csr, 0, term.rows - 1));
  if (term.clear) {
    emit(term.clear);
  } else {
    emit_cup(0, 0);
    emit(term.ed);
  }
  emit_cup(0, 0);
  term.cursor_row = term.cursor_column = -1;
  for (int i = 0; i < Cells; ++i) {
    term.known[i] = true;
    term.shown[i * 2] = ' ';
    term.shown[i * 2 + 1] = BlankAttribute;
  }
  std::memset(term.drawn, 0xFF, sizeof term.drawn);
  if (term.too_small) show_too_small_notice();
  else draw_changes();
  place_cursor();
  write_out();
}

const VideoHooks renderer_hooks{nullptr, on_scrolling, on_changed};

// The sysop sees what the caller sees before the program sleeps, not a frame later.
void flush_before_waiting(int64_t) {
  if (term.open && (term.dirty || resized)) flush_now();
}

// Asks the terminal where its cursor is (row and column from 0).
bool query_cursor(int out_fd, int query_fd, int& row, int& column, std::string& typeahead) {
  if (query_fd < 0) return false;
  write_all(out_fd, "\x1b[6n", 4);
  std::string answer;
  int64_t deadline = clock().now_us() + 500000;
  while (true) {
    int64_t left = deadline - clock().now_us();
    if (left <= 0) break;
    pollfd p{query_fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left / 1000) + 1) <= 0) break;
    char c;
    if (::read(query_fd, &c, 1) != 1) break;
    if (answer.empty() && c != '\x1b') {
      typeahead += c;
      continue;
    }
    answer += c;
    if (c == 'R') {
      int r = 0, k = 0;
      if (std::sscanf(answer.c_str(), "\x1b[%d;%dR", &r, &k) == 2 && r >= 1 && k >= 1) {
        row = r - 1;
        column = k - 1;
        return true;
      }
      typeahead += answer;
      answer.clear();
    } else if (answer.size() > 32) {
      typeahead += answer;
      answer.clear();
    }
  }
  typeahead += answer;
  return false;
}

}  // namespace

bool renderer_open(int out_fd, int query_fd, std::string& typeahead) {
  if (term.open) return true;
  int error = 0;
  if (setupterm(nullptr, out_fd, &error) != OK) return false;
  term.cup = capability("cup");
  term.csr = capability("csr");
  term.ind = capability("ind");
  term.ri = capability("ri");
  term.ed = capability("ed");
  term.sgr0 = capability("sgr0");
  term.setaf = capability("setaf");
  term.setab = capability("setab");
  term.bold = capability("bold");
  term.cnorm = capability("cnorm");
  term.clear = capability("clear");
  if (!term.ind) term.ind = "\n";
  if (!term.cup) return false;
  int colours = tigetnum(const_cast<char*>("colors"));
  term.bright = colours >= 16;

  if (!terminal_size(out_fd, term.rows, term.cols)) {
    term.rows = tigetnum(const_cast<char*>("lines"));
    term.cols = tigetnum(const_cast<char*>("cols"));
  }
  if (term.rows <= 0 || term.cols <= 0) return false;
  term.fd = out_fd;
  term.out.clear();

  int row = term.rows - 1, column = 0;
  bool found = query_cursor(out_fd, query_fd, row, column, typeahead);
  // The screen takes the bottom 25 rows (fewer on a small terminal: its top rows are not shown).
  term.offset = term.rows - ScreenRows;
  if (!found) {
    // Without an answer, start on a fresh line at the bottom.
    emit("\r\n");
    row = term.rows - 1;
    column = 0;
  }
  // What follows the cursor is ours; what stands before it is kept.
  emit_cup(row, column);
  emit(term.ed);
  if (row < term.offset && term.ri) {
    // On a tall terminal the screen takes the bottom rows; what was above comes down to meet it.
    emit_cup(0, 0);
    for (int i = row; i < term.offset; ++i) emit(term.ri);
    row = term.offset;
  } else if (row < term.offset) {
    row = term.offset;
  }
  int screen_row = std::clamp(row - term.offset, 0, ScreenRows - 1);
  int screen_column = std::clamp(column, 0, ScreenColumns - 1);
  for (int i = 0; i < Cells; ++i) {
    term.known[i] = i >= screen_row * ScreenColumns + screen_column;
    term.shown[i * 2] = ' ';
    term.shown[i * 2 + 1] = BlankAttribute;
  }
  std::memset(term.drawn, 0xFF, sizeof term.drawn);
  term.attribute = -1;
  term.cursor_row = term.cursor_column = -1;
  emit_cup(term.offset + screen_row, screen_column);
  write_out();

  std::string restore;
  if (term.sgr0) restore += term.sgr0;
  if (term.csr) restore += tiparm(term.csr, 0, term.rows - 1);
  // Setting the scroll region sends the cursor home: the shell is to go on below everything.
  restore += tiparm(term.cup, term.rows - 1, 0);
  if (term.cnorm) restore += term.cnorm;
  restore += "\r\n";
  emergency_length = std::min(restore.size(), sizeof emergency_text);
  std::memcpy(emergency_text, restore.data(), emergency_length);
  emergency_fd = out_fd;

  term.open = true;
  term.too_small = term.rows < ScreenRows || term.cols < ScreenColumns;
  if (term.too_small) {
    // Nothing of the screen is drawn on a terminal too small for it; the notice stands on a line of its own.
    if (screen_column > 0) emit("\r\n");
    show_too_small_notice();
    write_out();
  }
  video_set_cursor(screen_row, screen_column);
  set_video_hooks(&renderer_hooks);
  add_wait_hook(flush_before_waiting);
  struct sigaction action {};
  action.sa_handler = on_resize_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a redraw can wait for the next pass; a write must not break off
  sigaction(SIGWINCH, &action, nullptr);
  flush_now();
  return true;
}

void renderer_claim_screen() {
  if (!term.open || term.too_small) return;  // the notice stands until the terminal is resized
  // The rows from the screen's top down to the cursor hold the terminal's text: scrolled away.
  int used = video.cursor_row + (video.cursor_column > 0 ? 1 : 0);
  reset_attribute();
  if (used > 0) {
    emit_cup(term.rows - 1, 0);
    for (int i = 0; i < used; ++i) emit(term.ind);
  }
  emit_cup(std::max(term.offset, 0), 0);
  emit(term.ed);
  for (int i = 0; i < Cells; ++i) {
    term.known[i] = true;
    term.shown[i * 2] = ' ';
    term.shown[i * 2 + 1] = BlankAttribute;
  }
  term.cursor_row = term.cursor_column = -1;
  write_out();
  video_set_cursor(0, 0);
}

void renderer_flush() {
  if (term.open) flush_now();
}

// After a stop the terminal holds whatever the shell wrote, and may have another size.
void renderer_redraw() {
  if (term.open) redraw_after_resize();
}

void renderer_close() {
  if (!term.open) return;
  signal(SIGWINCH, SIG_DFL);
  set_video_hooks(nullptr);
  if (resized) redraw_after_resize();
  if (term.too_small) {
    reset_attribute();
    emit("\r\n");
    emit(term.cnorm);
    write_out();
    term.open = false;
    emergency_fd = -1;
    return;
  }
  draw_changes();
  reset_attribute();
  if (term.csr) emit(tiparm(term.csr, 0, term.rows - 1));
  // The cursor goes to the start of the line below the last text, or stays on its own line when
  // nothing but blanks stand before it.
  bool text_before = false;
  for (int column = 0; column < video.cursor_column; ++column)
    if (!blank_glyph(video_char_at(video.cursor_row, column))) text_before = true;
  int row = std::clamp(term.offset + video.cursor_row, 0, term.rows - 1);
  emit_cup(row, 0);
  if (text_before) emit("\r\n");
  emit(term.cnorm);
  write_out();
  term.open = false;
  emergency_fd = -1;
}

void renderer_emergency_restore() {
  if (emergency_fd >= 0) {
    ssize_t ignored = ::write(emergency_fd, emergency_text, emergency_length);
    (void)ignored;
  }
}

std::vector<std::pair<std::string, uint8_t>> renderer_key_sequences() {
  static const std::pair<const char*, uint8_t> names[] = {
      {"kcuu1", 72}, {"kcud1", 80}, {"kcuf1", 77}, {"kcub1", 75}, {"khome", 71}, {"kend", 79},
      {"kich1", 82}, {"kdch1", 83}, {"kpp", 73},   {"knp", 81},   {"kcbt", 15},  {"kf1", 59},
      {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},   {"kf7", 65},
      {"kf8", 66},   {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134}};
  std::vector<std::pair<std::string, uint8_t>> sequences;
  if (cur_term == nullptr) return sequences;
  for (const auto& [name, scan] : names) {
    const char* s = capability(name);
    if (s && s[0] == '\x1b' && s[1] != '\0') sequences.emplace_back(s + 1, scan);
  }
  return sequences;
}

}  // namespace zarn
