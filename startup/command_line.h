// The command line: the switches read into the settings.
#pragma once

#include <string>

#include "common/settings.h"

namespace zarn {

// Reads the arguments (without the program's name) into s, in order. Stops at the first error and
// leaves its whole message, ".  Type ZARN alone for help.\n" included, in error. port_given tells
// whether a valid /p was seen.
bool parse_command_line(int argc, const char* const* argv, Settings& s, bool& port_given, std::string& error);

}  // namespace zarn
