// The date and time as one line of text: "Wed, Jan 1, 1992 3:05:09 pm".
#pragma once

#include <cstddef>

#include "platform/system/clock.h"

namespace zarn {

inline constexpr std::size_t TimeStampSize = 30;

// Writes the current local date and time into buffer (at least TimeStampSize bytes) and returns it.
char* time_stamp(char* buffer);
// The same for a given time; touches nothing but buffer, so that a signal handler may call it.
char* time_stamp_of(const LocalTime& t, char* buffer);

}  // namespace zarn
