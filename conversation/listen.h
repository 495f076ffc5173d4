// Collecting the caller's keys into lines.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace zarn {

// The caller's line being collected, always terminated right after the last stored character.
extern char InputBuffer[TextSize];
// Characters stored, 0 to 2046; -1 once two Enters have finished the line.
extern int16_t input_length;

// Takes one key from the link, echoes it in the user colour and stores it; 0 for a dropped NUL.
unsigned char take_key();

// Waits for the caller's next line and leaves it in InputBuffer without its line end.
void listen();

// No line collected, as a program starts.
void listen_reset();

}  // namespace zarn
