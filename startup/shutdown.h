// The program's ordinary way out.
#pragma once

namespace zarn {

[[noreturn]] void shutdown(int exit_code);

// The ways out that a polling pass meets. The caller hung up (or a signal ended the program):
// logged as a dropped carrier, exit code 1.
[[noreturn]] void carrier_lost();
// The sysop's Esc, or an interrupt from the sysop's terminal: exit code 0.
[[noreturn]] void exit_requested();

}  // namespace zarn
