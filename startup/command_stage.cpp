#include <string>

#include "platform/process.h"
#include "startup/command_line.h"
#include "startup/startup.h"

#ifndef ZARN_BUILD_DATE
#define ZARN_BUILD_DATE __DATE__
#endif

namespace zarn {

namespace {

constexpr const char* banner =
    "Zarn - BBS Sysop Emulation - Version 1.00 beta/43\n"
    "Free software by the Zarn developers, for Linux; built " ZARN_BUILD_DATE ".\n"
    "\n";

constexpr const char* usage =
    "Usage:    ZARN <options>\n"
    "Where <options> is one or more of the following (seperated by spaces):\n"
    "    /p<port>      COM port to use (1-8) - 0 for local mode - MUST BE SPECIFIED\n"
    "    /b<rate>      Force certain baud rate\n"
    "    /g<mode>      Graphics mode for remote:\n"
    "                    0 - TTY (no colour), 1 - ANSI (default), 2 - AVATAR\n"
    "    /c<t><col>    Change colours, where <t> is\n"
    "                    s - Sysop colour, u - User colour, m - Highlight colour,\n"
    "                  and <col> is forground attribute, 0-15 inclusive.\n"
    "    /j\"<text>\"    Jam in computer's first sentence\n"
    "    /l\"<log>\"     Alternate log file\n"
    "    /l<+/->       Log on/off at start - defaults to on\n"
    "    /f\"<file>\"    Alternate language file\n"
    "    /h\"<text>\"    Display highlighted <text> to user at full speed\n"
    "    /n<t>\"<text>\" Change names, where <t> is\n"
    "                    u - user name, s - sysop name, b - board name\n"
    "    /s<t><val>    Change speed values, where <t> is\n"
    "                    s - starting (50), m - minimum (80),  x - maximum (35)\n"
    "                    (defaults in parenthesis) NOTE: smaller values are faster!\n"
    "    /d<+/->       Backspace type (+ adds an extra \" \\b\") Default: +\n";

}  // namespace

bool command_stage(int argc, const char* const* argv) {
  stdout_print(banner);
  if (argc == 0) {
    stdout_print(usage);
    stdout_print("\n");
    return false;
  }
  bool port_given = false;
  std::string error;
  if (!parse_command_line(argc, argv, settings, port_given, error)) {
    stdout_print(error.c_str());
    return false;
  }
  if (!port_given) {
    stdout_print("COM port must be specified.  Type ZARN alone for help.\n");
    return false;
  }
  return true;
}

}  // namespace zarn
