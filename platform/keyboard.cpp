/*
 * Hands out the keyboard in use through a pointer that starts at, and falls back to, one that
 * never has a key.
 */
#include "platform/keyboard.h"

namespace zarn {

namespace {

class NoKeyboard final : public Keyboard {
 public:
  bool key_waiting() override { return false; }
  unsigned char read_code() override { return 0; }
};

NoKeyboard no_keyboard;
Keyboard* current_keyboard = &no_keyboard;

}  // namespace

Keyboard& keyboard() { return *current_keyboard; }

void set_keyboard(Keyboard* replacement) { current_keyboard = replacement ? replacement : &no_keyboard; }

}  // namespace zarn
