// The sysop's keys at the local keyboard: Esc, Alt-L, Alt-C, and real chat.
#pragma once

#include "common/call_state.h"

namespace zarn {

// Reads one local key and acts on the sysop's commands; returns an ordinary key or 0.
unsigned char sysop_key();
void real_chat();

}  // namespace zarn
