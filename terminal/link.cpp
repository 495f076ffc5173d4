#include "terminal/link.h"

#include <cstdint>
#include <string>

#include "common/settings.h"
#include "console/sysop_keys.h"
#include "platform/clock.h"
#include "platform/console_socket.h"
#include "platform/fossil.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "startup/shutdown.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {

unsigned char pending_key = 0;

namespace {

// The longest a waiting poll sleeps when no input comes: keys, the caller's bytes, a hang-up and
// a signal all end the wait at once, so the slice only paces the status line's clock and a serial
// line's DCD. Short slices cost more than they give: a hundred idle nodes waking every 10 ms take
// a third of a core between them.
constexpr int64_t TimeSliceUs = 250000;

constexpr std::size_t NoticeWidth = 79;  // clear of the last column, which would wrap

const uint16_t speed_table[8] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

bool remote() { return settings.port != -1; }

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

void release_time_slice_until(int64_t deadline_us, const InputSeen& seen) {
  if (input_waiting(seen)) return;
  int64_t now = clock().now_us();
  int64_t until = deadline_us - now < TimeSliceUs ? deadline_us : now + TimeSliceUs;
  if (until > now) clock().wait_input_until_us(until);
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

void link_open() {
  install_signal_handlers();
  if (!remote()) {
    local_notice("*** Local Mode Established\n");
    return;
  }
  set_listen_notice(on_listening);
  uint16_t answer = fossil().initialise(settings.port);
  set_listen_notice(nullptr);
  if (answer == FossilSignature) {
    // The caller's terminal has none of the colours chosen so far: the next one is sent to it,
    // or text meant to stand out (the highlighted text in the highlight colour) would not.
    current_colour = 255;
    return;
  }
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
  for (std::size_t i = 0; i < length; ++i) fossil().transmit(settings.port, bytes[i]);
}

bool link_ready() {
  if (remote()) return (fossil().status(settings.port) & StatusDataReady) != 0;
  return keyboard_ready() || pending_key != 0;
}

unsigned char link_read() {
  if (remote()) return fossil().receive(settings.port);
  return sysop_key();
}

// A pause hands its own end here; the polls of a real chat nested inside still give the
// processor back after it is up.
void poll_until(int64_t deadline) {
  // Inside real chat the keys belong to the chat loop; an interrupt waits until it is over.
  // An interrupt from the sysop's terminal is the sysop's Esc.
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

  release_time_slice_until(deadline, seen);
  draw_status_line();
}

void poll() { poll_until(NoDeadline); }

void pause_ms(int32_t ms) {
  int64_t end = clock().now_us() + static_cast<int64_t>(ms) * 1000;
  poll_until(end);
  // What the poll took is already behind us: the rest is waited out to the deadline.
  if (clock().now_us() < end) clock().sleep_until_us(end);
}

void release_time_slice() { release_time_slice_until(NoDeadline, InputSeen{}); }

}  // namespace zarn
