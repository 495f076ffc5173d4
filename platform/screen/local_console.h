// The sysop's console: the PC screen shown on the terminal (or copied to standard output as a
// transcript when that is no terminal) and the local keyboard.
#pragma once

namespace zarn {

// Opened once by start-up, before anything is written to the local screen that the sysop should
// see (the language file's notices). The keyboard: standard input when it is a terminal; in local
// mode piped standard input too, whose end acts as Esc; in remote mode none without a terminal.
// keyboard_wanted false leaves the keyboard out (tools that only show the screen).
// From here on stdout_print writes through the screen. Closed on every way out.
void platform_console_open(bool local_mode, bool keyboard_wanted = true);
void platform_console_close();
// The screen is drawn on a terminal (not copied as a transcript).
bool platform_console_rendering();

}  // namespace zarn
