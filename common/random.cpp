#include "common/random.h"

namespace zarn {

namespace {
uint32_t random_state = 1;
}

void seed_random(uint32_t seed) { random_state = seed; }

void random_reset() { seed_random(1); }

int32_t rand_below(int32_t n) {
  random_state = random_state * 22695477u + 1u;
  int32_t r = static_cast<int32_t>((random_state >> 16) & 0x7FFF);
  // Widened so that a large n cannot overflow; the result is the same wherever 32 bits suffice.
  return static_cast<int32_t>(static_cast<int64_t>(n) * r / 32768);
}

}  // namespace zarn
