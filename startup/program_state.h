// The whole program's state, as one.
#pragma once

namespace zarn {

// Puts back every piece of the program's state as a program starts, each through the reset of
// the unit that holds it: for the tests, the fuzz targets and the benchmarks, which run one
// program after another in a process. What a test put in place of a part of the platform (a
// clock, a link, a keyboard, a way out) is its own, and goes with it.
void reset_program_state();

}  // namespace zarn
