// The simulated sysop's typing, at a wandering human pace with errors that are mostly erased.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

// The current delay unit in milliseconds; smaller is faster.
extern int16_t typing_delay;

// Fills in the name macros of text in place (room for capacity bytes), types it and logs it.
void say(char* text, std::size_t capacity);

// The delay unit as a program starts: the default starting speed.
void typing_reset();

}  // namespace zarn
