// The sysop's keyboard in the PC's form: ordinary keys as codes 1 to 255, extended keys as 0
// followed by the scan code (platform/screen/key_codes.h names them).
#pragma once

namespace zarn {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a code is waiting (the console input-status service).
  virtual bool key_waiting() = 0;
  // The next code, waiting for one if none is there (direct console input without echo).
  virtual unsigned char read_code() = 0;
  // False when nobody is left who could type on it: none is installed, its input has ended, or
  // only watchers without the keys remain.
  virtual bool can_type() { return true; }
};

// The keyboard in use; with none installed, no key is ever waiting.
Keyboard& keyboard();
void set_keyboard(Keyboard* replacement);  // nullptr: no keyboard

inline bool keyboard_ready() { return keyboard().key_waiting(); }
inline unsigned char keyboard_read() { return keyboard().read_code(); }
inline bool keyboard_can_type() { return keyboard().can_type(); }

}  // namespace zarn

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zarn {

// Keys from the bytes of a descriptor: a terminal (in raw mode, set by the caller) or piped
// standard input. Enter 13 (a line feed too, and once for CR LF), Backspace 8 for 08h and 7Fh,
// Esc 27 when no byte follows within 50 ms, Esc and a letter or digit as Alt and it, the
// terminal's sequences for function and cursor keys as 0 and the PC scan code. At the end of a
// pipe every further read is Esc; the end of a terminal gives no more keys.
struct DescriptorKeyboardOptions {
  bool terminal = false;  // decodes UTF-8 into the code page; the end is not an Esc
  std::string typeahead;  // bytes already read from the descriptor, taken first
  std::vector<std::pair<std::string, uint8_t>> sequences;  // more key sequences after the Esc
};
Keyboard* open_descriptor_keyboard(int fd, const DescriptorKeyboardOptions& options);
void close_descriptor_keyboard();  // also takes it out of use if it was in use

// The PC scan code that Alt gives with a letter, digit, '-' or '='; 0 for none.
uint8_t alt_scan_code(unsigned char ch);

}  // namespace zarn
