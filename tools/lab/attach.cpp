#include <cstdio>
#include <cstring>
#include <string>

#include "platform/remote/console_attach.h"
#include "platform/screen/glyphs.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/local_console.h"
#include "platform/screen/renderer.h"
#include "platform/screen/video.h"
#include "platform/system/clock.h"
#include "platform/system/shown_text.h"
#include "platform/system/signals.h"
#include "terminal/local_screen.h"
#include "tools/lab/lab.h"

namespace zarn::lab {

namespace {

// Ctrl-]: the telnet habit. The program itself gives the code no meaning; only real chat would
// type it.
constexpr unsigned char DetachKey = 0x1D;
constexpr int64_t WaitUs = 250000;
constexpr char ViewOnlyTag[] = "VIEW ONLY";

// What a console says (the caller's name, how the call ended) in the code page, as this terminal
// may be sent it: control characters in caret form, as the log stores them, the code page's
// letters as their glyphs.
std::string shown_text(const std::string& text) {
  std::string shown;
  for (char c : text) {
    unsigned char code = static_cast<unsigned char>(c);
    if (code < 0x80) append_caret_form(shown, code);
    else append_utf8(shown, shown_glyph(code));
  }
  return shown;
}

// The length of the UTF-8 character at text[i], or 0 when no whole one stands there.
std::size_t utf8_length(const std::string& text, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  std::size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

// A file name (anyone who may write in the folder chooses it) as this terminal may be sent it:
// in UTF-8, with control characters in caret form, and C1 ones and bytes of no character as
// "M-" and the caret form of their low seven bits ("M-^[" for 9Bh).
std::string shown_path(const std::string& path) {
  std::string shown;
  for (std::size_t i = 0; i < path.size();) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    std::size_t length = b < 0x80 ? 1 : utf8_length(path, i);
    bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(path[i + 1]) < 0xA0;
    if (length == 1) {
      append_caret_form(shown, b);
    } else if (length > 1 && !c1) {
      shown.append(path, i, length);
    } else {
      shown += "M-";
      append_caret_form(shown, (c1 ? static_cast<unsigned char>(path[i + 1]) : b) & 0x7F);
      length = c1 ? 2 : 1;
    }
    i += length;
  }
  return shown;
}

// Short enough that the notice above the screen fits on one line.
std::string node_name(const AttachedConsole& console, const std::string& path) {
  if (console.node >= 0) return "node " + std::to_string(console.node);
  std::size_t slash = path.rfind('/');
  return shown_path(slash == std::string::npos ? path : path.substr(slash + 1));
}

// A watcher without the keys sees it at the right end of the status line, its own copy only.
void tag_view_only(const AttachedConsole& console) {
  if (console.keys || video_attribute_at(ScreenRows - 1, 0) != StatusAttribute) return;
  uint8_t* row = video_memory() + (ScreenRows - 1) * RowBytes;
  int column = ScreenColumns - 1 - static_cast<int>(std::strlen(ViewOnlyTag));
  for (const char* c = ViewOnlyTag; *c != '\0'; ++c, ++column) {
    row[column * 2] = static_cast<uint8_t>(*c);
    row[column * 2 + 1] = StatusAttribute;
  }
  video_memory_written();
}

int list_consoles(const std::string& directory) {
  auto found = console_find(directory.c_str());
  if (found.empty()) {
    std::printf("No console answers in %s.\n", shown_path(directory).c_str());
    return 1;
  }
  for (const FoundConsole& f : found) {
    std::string path = shown_path(f.path);
    if (f.refused_user >= 0) {
      std::printf("%s  refused: served by user id %ld, neither you nor root\n", path.c_str(), f.refused_user);
      continue;
    }
    std::string node = f.node >= 0 ? "node " + std::to_string(f.node) : "no node";
    std::string caller = f.caller.empty() ? "unknown" : shown_text(f.caller);
    std::printf("%s  %s, caller %s, %s\n", path.c_str(), node.c_str(), caller.c_str(),
                f.keys_free ? "keys free" : "a sysop has the keys");
  }
  return 0;
}

// Without a terminal to draw on, the screen as it was at the end, as text.
void print_screen() {
  for (int row = 0; row < ScreenRows; ++row) {
    std::string line;
    int end = ScreenColumns;
    while (end > 0 && blank_glyph(video_char_at(row, end - 1))) --end;
    for (int column = 0; column < end; ++column) append_utf8(line, shown_glyph(video_char_at(row, column)));
    std::printf("%s\n", line.c_str());
  }
}

enum class Outcome { Detached, Ended, Lost };

Outcome watch(AttachedConsole& console) {
  set_input_descriptor(ConsoleSlot, console.fd);
  for (;;) {
    bool changed = false;
    for (AttachEvent event; (event = console_attach_receive(console)) != AttachEvent::Nothing;) {
      if (event == AttachEvent::Ended) {
        renderer_flush();
        return Outcome::Ended;
      }
      if (event == AttachEvent::Lost) return Outcome::Lost;
      tag_view_only(console);
      changed = true;
    }
    if (changed) renderer_flush();
    if (termination_signalled()) return Outcome::Detached;
    if (take_interrupt_signal() && console.keys) console_attach_send_interrupt(console);
    while (keyboard_ready()) {
      uint8_t codes[2] = {keyboard_read(), 0};
      if (codes[0] == DetachKey) return Outcome::Detached;
      std::size_t count = 1;
      if (codes[0] == 0) codes[count++] = keyboard_read();
      if (console.keys) console_attach_send_keys(console, codes, count);
    }
    clock().wait_input_until_us(clock().now_us() + WaitUs);
  }
}

}  // namespace

int run_attach(int argc, char** argv) {
  std::string path;
  std::string directory;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      directory = argv[++i];
    } else if (path.empty() && !arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      std::fprintf(stderr, "zarn-lab attach: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (path.empty() && directory.empty()) {
    std::fprintf(stderr, "zarn-lab attach: give a console's path, or --dir to list them\n");
    return 2;
  }
  if (path.empty()) return list_consoles(directory);
  if (!directory.empty() && path.find('/') == std::string::npos) path = directory + "/" + path;

  AttachedConsole console;
  std::string error;
  if (!console_attach(path.c_str(), console, error)) {
    std::fprintf(stderr, "zarn-lab attach: %s: %s\n", shown_path(path).c_str(), error.c_str());
    return 1;
  }
  std::string node = node_name(console, path);
  if (console.keys) std::printf("Attached to %s with the sysop's keys. Ctrl-] detaches.\n", node.c_str());
  else std::printf("Watching %s only: another sysop has the keys. Ctrl-] detaches.\n", node.c_str());
  std::fflush(stdout);

  // Before the console: an interrupt is taken as a note and handed to the copy, not obeyed here.
  install_signal_handlers();
  platform_console_open(false);
  if (platform_console_rendering()) renderer_claim_screen();
  bool drawn = platform_console_rendering();
  Outcome outcome = watch(console);
  // The call's last words stand below its last line; otherwise the terminal goes on below the screen.
  if (outcome != Outcome::Ended) video_set_cursor(ScreenRows - 1, ScreenColumns - 1);
  platform_console_close();
  if (!drawn) print_screen();
  switch (outcome) {
    case Outcome::Detached:
      console_attach_close(console);
      std::printf("Detached from %s; the call goes on.\n", node.c_str());
      return 0;
    case Outcome::Ended:
      std::printf("The call on %s is over: %s (exit code %d).\n", node.c_str(),
                  shown_text(console.how).c_str(), console.exit_code);
      return 0;
    case Outcome::Lost: break;
  }
  std::printf("The connection to %s was lost.\n", node.c_str());
  return 1;
}

}  // namespace zarn::lab
