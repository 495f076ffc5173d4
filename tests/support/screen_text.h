// What the program showed the sysop on the local screen, as one text, while an ExitTrap lives.
#pragma once

#include <string>

#include "exit_trap.h"

namespace zarn::testing {

inline std::string local_screen_text() { return ExitTrap::screen(); }

}  // namespace zarn::testing
