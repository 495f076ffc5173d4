#include "terminal/link.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/call_limits.h"
#include "common/call_state.h"
#include "common/fresh_state.h"
#include "common/settings.h"
#include "console/sysop_keys.h"
#include "platform/link/fossil.h"
#include "platform/remote/console_socket.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/local_console.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/signals.h"
#include "startup/shutdown.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

unsigned char pending_key = 0;

namespace {

// How often a wait looks at a serial line whose carrier (DCD) can only be asked for. Everything
// else ends a wait by itself: keys, the caller's bytes, a hang-up, room for the output, a signal.
constexpr int64_t CarrierPollUs = 250000;

// A caller whose bytes come closer together than this (a paste, a flood) is served a few
// milliseconds' worth at a time: one read and one write for many bytes, not a wake-up for each.
// A typist's keys stand further apart and are echoed at once.
constexpr int64_t GatherUs = 2000;
struct CallerPace {
  int64_t last_byte_us = INT64_MIN / 2;
  int64_t gather_until_us = INT64_MIN / 2;
};
CallerPace pace;

constexpr std::size_t NoticeWidth = 79;  // clear of the last column, which would wrap

const uint16_t speed_table[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

bool remote() { return settings.port != -1; }

// What a pass waits for once it has served the keyboard and looked at the carrier.
enum class Waiting {
  Input,  // a key or the caller's input (or the deadline)
  Room,   // room in the driver's output buffer
  None,   // nothing: the pass only serves
};

// What a poll has just found out, so that the wait behind it does not ask again: the wait itself
// ends at once when input arrives on the keyboard's or the link's descriptor meanwhile.
struct InputSeen {
  bool keyboard_empty = false;  // the keyboard had nothing and nothing was read from it since
  bool link_checked = false;    // the link's status below is fresh
  uint16_t link_status = 0;
};

bool input_waiting(const InputSeen& seen) {
  if (!remote() && pending_key != 0) return true;
  if (!seen.keyboard_empty && keyboard_ready()) return true;
  if (!remote()) return false;
  uint16_t status = seen.link_checked ? seen.link_status : fossil().status(settings.port);
  return (status & StatusDataReady) != 0;
}

// A note that the next pass, or the real-chat loop around it, acts on: no wait may sleep through it.
bool signal_waiting() { return termination_signalled() || interrupt_signalled(); }

// The status line's clock shows seconds to whoever sees it: the sysop at the terminal or a
// watcher of the console, and in real chat the sysop is there. With nobody to see it a node
// sleeps until something comes or a deadline falls due: a limit of the call or the driver's own.
bool clock_seen() { return real_chat_active || platform_console_rendering() || console_socket_watched(); }

// When a wait ends though nothing comes. A limit of the call is acted on by the wait for the
// caller's input, at once when it has passed; a pause or a wait for room only ends early for it.
// A due time of the driver's that has passed was served by the pass's status request.
int64_t wake_at(int64_t deadline_us, bool for_input) {
  int64_t now = clock().now_us();
  int64_t next = NoDeadline;
  if (remote() && port_polls_carrier(settings.port)) next = now + CarrierPollUs;
  else if (clock_seen()) next = clock().next_second_us();
  if (for_input) next = std::min(next, call_limit_due_us());
  if (remote()) {
    int64_t due = fossil().wake_due_us(settings.port);
    if (due > now) next = std::min(next, due);
  }
  return std::min(deadline_us, next);
}

void release_time_slice_until(int64_t deadline_us, const InputSeen& seen) {
  if (input_waiting(seen) || signal_waiting()) return;
  if (remote()) {
    // A clock put in place of another may stand far behind the last byte: that one is not held.
    int64_t left = pace.gather_until_us - clock().now_us();
    if (left > 0 && left <= GatherUs) {
      // The pass behind this one finds what came meanwhile.
      clock().wait_until_us(deadline_us < pace.gather_until_us ? deadline_us : pace.gather_until_us,
                            WatchKeyboard);
      return;
    }
  }
  int64_t until = wake_at(deadline_us, true);
  if (until > clock().now_us()) clock().wait_until_us(until, WatchKeyboard | WatchLinkInput);
}

// Whether a wait that is not for input still watches the keyboard: the sysop's keys act from
// any wait, but in local mode a key already taken is the caller's, and in real chat the keys
// belong to the chat loop.
unsigned keys_to_watch() {
  if (real_chat_active) return 0;
  if (!remote() && pending_key != 0) return 0;
  return WatchKeyboard;
}

// Waits for room on the link, for the rest of a pause: what wakes it is served by a pass.
void wait_serving(int64_t deadline_us) {
  unsigned watch = keys_to_watch();
  if (signal_waiting() || (watch != 0 && keyboard_ready())) return;
  int64_t until = wake_at(deadline_us, false);
  if (until > clock().now_us()) clock().wait_until_us(until, watch);
}

void pass(int64_t deadline_us, Waiting waiting) {
  // An interrupt from the sysop's terminal is the sysop's Esc; inside real chat the chat loop
  // takes it, as it takes the keys.
  if (!real_chat_active && take_interrupt_signal()) exit_requested();
  console_socket_serve();
  InputSeen seen;
  if (keyboard_ready()) {
    unsigned char key = sysop_key();
    if (!remote()) pending_key = key;
  } else {
    seen.keyboard_empty = true;
  }

  if (termination_signalled()) carrier_lost();
  if (remote()) {
    seen.link_status = fossil().status(settings.port);
    seen.link_checked = true;
    if ((seen.link_status & StatusCarrier) == 0) carrier_lost();
  }

  if (waiting == Waiting::Input) release_time_slice_until(deadline_us, seen);
  else if (waiting == Waiting::Room) wait_serving(deadline_us);
  draw_status_line();
}

// Output goes into the driver's buffer only where it fits; while it does not, the program waits
// as anywhere else, so that the sysop's keys, signals and the carrier still act. A caller who
// takes nothing for a minute loses the carrier in the driver.
void wait_for_room(std::size_t bytes) {
  while (remote() && fossil().output_free(settings.port) < bytes) pass(NoDeadline, Waiting::Room);
}

// While a tcp: port waits for its caller, the sysop is told on which address.
void on_listening(const char* address, int stage) {
  if (stage == 1) {
    local_notice("*** A caller is connected\n");
  } else if (stage == 0) {
    std::string text = std::string("*** Waiting for a caller on ") + address;
    if (text.size() > NoticeWidth) text.resize(NoticeWidth);
    local_notice((text + "\n").c_str());
  }
}

}  // namespace

void link_forget_pace() { renew(pace); }

void link_reset() {
  pending_key = 0;
  link_forget_pace();
}

void link_open() {
  link_forget_pace();
  install_signal_handlers();
  if (!remote()) {
    local_notice("*** Local Mode Established\n");
    return;
  }
  set_listen_notice(on_listening);
  uint16_t answer = fossil().initialise(settings.port);
  set_listen_notice(nullptr);
  if (answer == FossilSignature) return;
  // The sysop who stops the wait for a caller ends the program as Esc does, and a hang-up signal
  // is the lost carrier it always is.
  if (take_interrupt_signal()) exit_requested();
  if (termination_signalled()) carrier_lost();
  if (!port_error().empty()) local_notice(port_error().c_str());
  local_notice("Error: No Fossil Installed!\n");
  set_colour(7);
  local_print(" ");
  platform_exit(1);
}

void link_set_speed(uint16_t bits_per_second) {
  if (!remote()) return;
  for (int i = 0; i < 8; ++i) {
    if (speed_table[i] != bits_per_second) continue;
    // Speed code in bits 7 to 5; 8 data bits, no parity, 1 stop bit below.
    uint8_t parameters = static_cast<uint8_t>((((i + 2) % 8) << 5) | 0x03);
    fossil().set_parameters(settings.port, parameters);
    return;
  }
}

void link_close() {
  if (remote()) fossil().deinitialise(settings.port);
  settings.port = -1;
}

void link_send_char(unsigned char ch) {
  if (!remote()) return;
  // The worst case on the line: a backspace's three bytes, each doubled by telnet.
  wait_for_room(6);
  if (!remote()) return;
  FossilDriver& driver = fossil();
  if (ch == '\n') {
    driver.transmit(settings.port, '\r');
    driver.transmit(settings.port, '\n');
  } else if (ch == '\b') {
    driver.transmit(settings.port, '\b');
    driver.transmit(settings.port, ' ');
    driver.transmit(settings.port, '\b');
  } else {
    driver.transmit(settings.port, ch);
  }
}

void link_send_raw(const unsigned char* bytes, std::size_t length) {
  if (!remote()) return;
  wait_for_room(2 * length);
  if (!remote()) return;
  for (std::size_t i = 0; i < length; ++i) fossil().transmit(settings.port, bytes[i]);
}

bool link_ready() {
  if (remote()) return (fossil().status(settings.port) & StatusDataReady) != 0;
  return keyboard_ready() || pending_key != 0;
}

unsigned char link_read() {
  if (remote()) {
    int64_t now = clock().now_us();
    if (now - pace.last_byte_us < GatherUs) pace.gather_until_us = now + GatherUs;
    pace.last_byte_us = now;
    return fossil().receive(settings.port);
  }
  return sysop_key();
}

// A pause hands its own end here; the polls of a real chat nested inside still give the
// processor back after it is up.
void poll_until(int64_t deadline) { pass(deadline, Waiting::Input); }

void poll() { poll_until(NoDeadline); }

void pause_ms(int32_t ms) {
  int64_t end = clock().now_us() + static_cast<int64_t>(ms) * 1000;
  poll_until(end);
  // What the poll took is already behind us: the rest is waited out to the deadline. The
  // caller's keys wait for its end; the sysop's keys, signals and the output do not.
  while (clock().now_us() < end) {
    wait_serving(end);
    if (clock().now_us() >= end) break;
    pass(end, Waiting::None);
  }
}

void release_time_slice() { release_time_slice_until(NoDeadline, InputSeen{}); }

}  // namespace zarn
