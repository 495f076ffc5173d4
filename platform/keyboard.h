// The sysop's keyboard in the PC's form: ordinary keys as codes 1 to 255, extended keys as 0
// followed by the scan code (Alt-L 0 38, Alt-C 0 46).
#pragma once

namespace zarn {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a code is waiting (the console input-status service).
  virtual bool key_waiting() = 0;
  // The next code, waiting for one if none is there (direct console input without echo).
  virtual unsigned char read_code() = 0;
};

// The keyboard in use; with none installed, no key is ever waiting.
Keyboard& keyboard();
void set_keyboard(Keyboard* replacement);  // nullptr: no keyboard

inline bool keyboard_ready() { return keyboard().key_waiting(); }
inline unsigned char keyboard_read() { return keyboard().read_code(); }

}  // namespace zarn
