/*
 * Types a text one character at a time, with random pauses that scale with one shared delay unit.
 * Slips of the finger raise the unit, and a small random drift after each character moves it
 * between the two speed settings. The unit outlives the call, so the next text starts at the pace
 * this one ended with.
 */
#include "conversation/typing.h"

#include <string>

#include "common/call_state.h"
#include "common/name_macros.h"
#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "conversation/listen.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace zarn {

int16_t typing_delay = 50;

namespace {

// Character classes cover 00h to 7Fh; the national letters above have none.
bool is_capital(unsigned char ch) { return ch >= 'A' && ch <= 'Z'; }
bool is_small(unsigned char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_letter(unsigned char ch) { return is_capital(ch) || is_small(ch); }
bool is_digit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
bool is_punctuation(unsigned char ch) { return ch >= 0x21 && ch <= 0x7E && !is_letter(ch) && !is_digit(ch); }
unsigned char to_upper(unsigned char ch) { return is_small(ch) ? static_cast<unsigned char>(ch - 32) : ch; }
unsigned char to_lower(unsigned char ch) { return is_capital(ch) ? static_cast<unsigned char>(ch + 32) : ch; }

// The delay unit is kept in 32 bits while it is worked on, so that large speed settings cannot wrap.
int unit() { return typing_delay; }
void set_unit(int u) { typing_delay = static_cast<int16_t>(u); }

void typing_error() {
  put_char(static_cast<unsigned char>('a' + rand_below(26)), RoleSysop);
  // A slip slows the typing: a unit of 50 becomes 70, unless minimum_speed, the largest delay
  // allowed, is lower.
  int u = unit() + 20;
  if (u > settings.minimum_speed) u = settings.minimum_speed;
  set_unit(u);
  // Three slips in four are noticed and erased after a longer pause; the rest stay, and say types
  // the right letter behind them.
  if (rand_below(4) != 0) {
    pause_ms(rand_below(7 * u) + 7 * u);
    put_char('\b', RoleSysop);
    pause_ms(rand_below(6 * u) + 2 * u);
  } else {
    pause_ms(rand_below(2 * u) + 2 * u);
  }
}

// Shift let go late makes "Hello" into "HEllo", one time in five for each further letter; pressed
// too late, also one in five, it gives "hello".
unsigned char shift_error(unsigned char ch, bool& shift_held) {
  if (shift_held) {
    shift_held = false;
    if (rand_below(5) == 0) {
      shift_held = true;
      ch = to_upper(ch);
    }
  } else if (is_capital(ch)) {
    shift_held = true;
    if (rand_below(5) == 0) {
      ch = to_lower(ch);
      shift_held = false;
    }
  }
  return ch;
}

void drift() {
  // The step runs from -5 to +4, so on average it wins back half a millisecond per character after
  // the slowdowns.
  int u = unit() + rand_below(10) - 5;
  if (u < settings.maximum_speed) u = settings.maximum_speed;
  if (u > settings.minimum_speed) u = settings.minimum_speed;
  set_unit(u);
}

}  // namespace

void typing_reset() { typing_delay = Settings{}.starting_speed; }

void say(char* text, std::size_t capacity) {
  expand_name_macros(text, capacity);
  bool shift_held = false;
  for (const char* p = text; *p; ++p) {
    unsigned char ch = static_cast<unsigned char>(*p);
    if (is_letter(ch) && rand_below(30) == 0) typing_error();
    ch = shift_error(ch, shift_held);
    put_char(ch, RoleSysop);
    pause_ms(rand_below(4 * unit()) + unit());
    if (is_punctuation(ch)) pause_ms(rand_below(unit()) + unit());
    drift();
    while (link_ready()) take_key();
    // Only the typing of the text stops here; the closing pauses, the line ends and the log entry
    // still follow.
    if (typing_interrupted) break;
  }
  pause_ms(rand_below(2 * unit()) + 2 * unit());
  put_char('\n', RoleSysop);
  pause_ms(rand_below(4 * unit()) + unit());
  put_char('\n', RoleSysop);
  if (log_on) {
    std::string entry = "Zarn: ";
    entry += text;
    entry += "\n\n";
    log_write(entry.c_str());
  }
}

}  // namespace zarn
