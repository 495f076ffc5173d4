#include <string>

#include "platform/link/fossil.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "startup/command_line.h"
#include "startup/drop_file.h"
#include "startup/startup.h"

#ifndef ZARN_BUILD_DATE
#define ZARN_BUILD_DATE __DATE__
#endif

namespace zarn {

namespace {

constexpr const char* banner =
    "Zarn - BBS Sysop Emulation - Version 1.00 beta/43\n"
    "Free software by the Zarn developers, for Linux; built " ZARN_BUILD_DATE
    ".\n"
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

namespace {

bool any_port_uses_standard_io() {
  for (int port = 0; port < 8; ++port)
    if (port_uses_standard_io(port)) return true;
  return false;
}

// With the caller on standard output, what is meant for the sysop goes to standard error; and
// nowhere when that is the caller's line too.
void choose_console(bool caller_on_standard_output) {
  if (!caller_on_standard_output) return;
  set_console_descriptor(same_open_file(2, 1) ? -1 : 2);
}

}  // namespace

bool command_stage(int argc, const char* const* argv) {
  if (argc == 0) {
    stdout_print(banner);
    stdout_print(usage);
    stdout_print("\n");
    return false;
  }
  // A first, silent reading finds the drop file and the port, so that the banner already goes
  // where the sysop's texts belong.
  Settings first;
  first.language_file_name[0] = '\0';
  bool first_port_given = false;
  std::string error;
  bool command_line_ok = parse_command_line(argc, argv, first, first_port_given, error);
  bool port_on_command_line = first_port_given || first.port != -1;
  bool have_drop = first.drop_file_name[0] != '\0';
  DropFile drop;
  std::string drop_error;
  bool drop_ok = !have_drop || read_drop_file(first.drop_file_name, drop, drop_error);

  bool caller_on_standard_output = false;
  if (port_on_command_line) caller_on_standard_output = port_uses_standard_io(first.port);
  // The reading stopped at a fault, and the port may stand behind it: any port on standard
  // output may be the caller's.
  else if (!command_line_ok) caller_on_standard_output = any_port_uses_standard_io();
  else if (have_drop && drop_ok)
    caller_on_standard_output = drop.link[0] == '\0' && port_uses_standard_io(drop.port);
  else if (have_drop) caller_on_standard_output = any_port_uses_standard_io();
  choose_console(caller_on_standard_output);

  stdout_print(banner);
  if (!drop_ok) {
    stdout_print(drop_error.c_str());
    return false;
  }
  // The drop file first, the command line over it: a switch wins wherever it stands.
  if (have_drop) apply_drop_file(drop, settings);
  bool port_given = false;
  if (!command_line_ok || !parse_command_line(argc, argv, settings, port_given, error)) {
    stdout_print(error.c_str());
    return false;
  }
  if (have_drop && !port_given && drop.link[0] != '\0') set_port_configuration(drop.port, drop.link);
  if (!port_given && !have_drop) {
    stdout_print("COM port must be specified.  Type ZARN alone for help.\n");
    return false;
  }
  // Without /f and without Zarn.Lng here, the one installed with the program.
  if (first.language_file_name[0] == '\0' && !file_exists(settings.language_file_name)) {
    std::string installed = installed_data_file(settings.language_file_name);
    if (!installed.empty() && file_exists(installed.c_str()))
      copy_text(settings.language_file_name, sizeof settings.language_file_name, installed.c_str());
  }
  return true;
}

}  // namespace zarn
