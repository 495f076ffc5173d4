// State of the call that one subsystem owns and others read: the status line shows it, and the
// conversation steps around a real chat by it.
#pragma once

namespace zarn {

// On exactly while the log file is open; only the log switches it.
extern bool log_on;
// On while the sysop chats in person; only the sysop's keys switch it.
extern bool real_chat_active;
// In real chat: on after a key of the sysop, off after a key of the caller.
extern bool typing_interrupted;

// All three off, as before a call.
void call_state_reset();

}  // namespace zarn
