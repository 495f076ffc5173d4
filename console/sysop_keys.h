// The sysop's keys at the local keyboard: Esc, Alt-L, Alt-C, and real chat.
#pragma once

namespace zarn {

extern bool real_chat_active;
// In real chat: on after a key of the sysop, off after a key of the caller.
extern bool typing_interrupted;

// Reads one local key and acts on the sysop's commands; returns an ordinary key or 0.
unsigned char sysop_key();
void real_chat();

}  // namespace zarn
