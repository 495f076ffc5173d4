#include "platform/screen/renderer.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/screen/key_codes.h"
#include "platform/screen/terminal_frame.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"

// The terminfo layer of ncursesw: the curses window layer would clear the terminal or switch to
// its alternate screen, and the sysop is to keep seeing what was there before and after.
#include <curses.h>
#include <term.h>

namespace zarn {

namespace {

constexpr int64_t FrameUs = 16667;  // about 60 redraws a second

struct Renderer {
  bool open = false;
  int fd = -1;
  TerminalCaps caps;
  ShownFrame frame;
  int64_t last_flush_us = 0;
  int changes = 0;  // since the clock was last read
  bool dirty = false;
  std::string out;
};

// The descriptions the terminal's capabilities were filled from, for those sent with arguments.
struct Terminfo {
  const char* cup = nullptr;
  const char* csr = nullptr;
};

volatile sig_atomic_t resized = 0;

void on_resize_signal(int) { resized = 1; }

Renderer term;
Terminfo terminfo;
char emergency_text[128];
std::size_t emergency_length = 0;
int emergency_fd = -1;

const char* capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

std::string* padded_into = nullptr;

int put_byte(int c) {
  *padded_into += static_cast<char>(c);
  return c;
}

// A capability as it is sent, its padding expanded; empty when there is none.
std::string padded(const char* s) {
  std::string sent;
  if (s == nullptr) return sent;
  padded_into = &sent;
  tputs(s, 1, put_byte);
  padded_into = nullptr;
  return sent;
}

std::string move_cursor(int row, int column) { return padded(tiparm(terminfo.cup, row, column)); }
std::string scroll_region(int top, int bottom) { return padded(tiparm(terminfo.csr, top, bottom)); }

// Fills the capabilities in from the terminal's description; false when it cannot place the cursor.
bool load_capabilities(TerminalCaps& caps) {
  caps = TerminalCaps{};
  terminfo.cup = capability("cup");
  terminfo.csr = capability("csr");
  if (!terminfo.cup) return false;
  caps.cup = move_cursor;
  caps.csr = terminfo.csr ? scroll_region : nullptr;
  if (const char* ind = capability("ind")) caps.ind = padded(ind);
  caps.ri = padded(capability("ri"));
  caps.ed = padded(capability("ed"));
  caps.clear = padded(capability("clear"));
  caps.sgr0 = padded(capability("sgr0"));
  caps.bold = padded(capability("bold"));
  caps.cnorm = padded(capability("cnorm"));
  const char* setaf = capability("setaf");
  const char* setab = capability("setab");
  caps.colours = setaf != nullptr;
  for (int n = 0; setaf && n < 16; ++n) caps.setaf[n] = padded(tiparm(setaf, n));
  for (int n = 0; setab && n < 8; ++n) caps.setab[n] = padded(tiparm(setab, n));
  caps.bright = tigetnum(const_cast<char*>("colors")) >= 16;
  return true;
}

void write_out() {
  if (!term.out.empty()) write_all(term.fd, term.out.data(), term.out.size());
  term.out.clear();
}

bool terminal_size(int fd, int& rows, int& cols) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  cols = size.ws_col;
  return true;
}

// The terminal changed its size: everything is drawn again from the screen in memory.
void redraw_after_resize() {
  resized = 0;
  if (!terminal_size(term.fd, term.caps.rows, term.caps.cols)) return;
  frame_redraw(term.caps, term.frame, video, term.out);
  write_out();
}

void flush_now() {
  if (resized) redraw_after_resize();
  frame_draw(term.caps, term.frame, video, term.out);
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

void on_scrolling(int count, int top, int left, int bottom, int right, bool) {
  if (resized) redraw_after_resize();
  if (term.dirty) frame_draw_cells(term.caps, term.frame, video, term.out);
  // Goes out with the next drawing, in order.
  if (frame_scroll(term.caps, term.frame, count, top, left, bottom, right, term.out)) term.dirty = true;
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

// What puts the terminal's modes back from a signal handler, made ready while nothing is on fire.
void prepare_emergency_restore(int out_fd) {
  std::string restore;
  if (const char* sgr0 = capability("sgr0")) restore += sgr0;
  if (terminfo.csr) restore += tiparm(terminfo.csr, 0, term.caps.rows - 1);
  // Setting the scroll region sends the cursor home: the shell is to go on below everything.
  restore += tiparm(terminfo.cup, term.caps.rows - 1, 0);
  if (const char* cnorm = capability("cnorm")) restore += cnorm;
  restore += "\r\n";
  emergency_length = std::min(restore.size(), sizeof emergency_text);
  std::memcpy(emergency_text, restore.data(), emergency_length);
  emergency_fd = out_fd;
}

void watch_resizes() {
  struct sigaction action {};
  action.sa_handler = on_resize_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a redraw can wait for the next pass; a write must not break off
  sigaction(SIGWINCH, &action, nullptr);
}

}  // namespace

bool renderer_open(int out_fd, int query_fd, std::string& typeahead) {
  if (term.open) return true;
  int error = 0;
  if (setupterm(nullptr, out_fd, &error) != OK) return false;
  TerminalCaps& caps = term.caps;
  if (!load_capabilities(caps)) return false;
  if (!terminal_size(out_fd, caps.rows, caps.cols)) {
    caps.rows = tigetnum(const_cast<char*>("lines"));
    caps.cols = tigetnum(const_cast<char*>("cols"));
  }
  if (caps.rows <= 0 || caps.cols <= 0) return false;
  term.fd = out_fd;
  term.out.clear();

  int row = caps.rows - 1, column = 0;
  bool found = query_cursor(out_fd, query_fd, row, column, typeahead);
  ScreenPosition start = frame_begin(caps, term.frame, found, row, column, term.out);
  write_out();
  prepare_emergency_restore(out_fd);
  term.open = true;
  video_set_cursor(start.row, start.column);
  set_video_hooks(&renderer_hooks);
  add_wait_hook(flush_before_waiting);
  watch_resizes();
  flush_now();
  return true;
}

void renderer_claim_screen() {
  if (!term.open || term.frame.too_small) return;
  frame_claim(term.caps, term.frame, video, term.out);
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
  frame_end(term.caps, term.frame, video, term.out);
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
      {"kcuu1", scan::Up},   {"kcud1", scan::Down},   {"kcuf1", scan::Right},   {"kcub1", scan::Left},
      {"khome", scan::Home}, {"kend", scan::End},     {"kich1", scan::Insert},  {"kdch1", scan::Delete},
      {"kpp", scan::PageUp}, {"knp", scan::PageDown}, {"kcbt", scan::ShiftTab}, {"kf1", scan::F1},
      {"kf2", scan::F2},     {"kf3", scan::F3},       {"kf4", scan::F4},        {"kf5", scan::F5},
      {"kf6", scan::F6},     {"kf7", scan::F7},       {"kf8", scan::F8},        {"kf9", scan::F9},
      {"kf10", scan::F10},   {"kf11", scan::F11},     {"kf12", scan::F12}};
  std::vector<std::pair<std::string, uint8_t>> sequences;
  if (cur_term == nullptr) return sequences;
  for (const auto& [name, code] : names) {
    const char* s = capability(name);
    if (s && s[0] == '\x1b' && s[1] != '\0') sequences.emplace_back(s + 1, code);
  }
  return sequences;
}

}  // namespace zarn
