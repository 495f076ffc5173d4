// The entry point and the start-up sequence.
#pragma once

namespace zarn {

// Steps up to the command line: seeds the generator, prints the banner, and the usage text or a
// command-line error. False when the program must end with exit code 10.
bool command_stage(int argc, const char* const* argv);

// The whole start-up sequence; never returns.
[[noreturn]] void start(int argc, const char* const* argv);

// The sequence from the parse of the opened language file to the end, once the settings are read
// and the console is open; never returns.
[[noreturn]] void run_door();

}  // namespace zarn
