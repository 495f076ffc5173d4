// The program's one random generator: every draw of the conversation comes from here,
// so one seed gives one conversation.
#pragma once

#include <cstdint>

namespace zarn {

// Starts the sequence; start-up uses the low 16 bits of the time in seconds.
void seed_random(uint32_t seed);
// The sequence as a program starts, before start-up seeds it: the seed 1.
void random_reset();

// A number from 0 to n - 1, as (n * r) / 32768 of the next 15-bit value r; 0 for n of 0.
int32_t rand_below(int32_t n);

}  // namespace zarn
