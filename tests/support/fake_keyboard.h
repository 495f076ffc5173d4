// A keyboard for tests: codes queued by the test, each waiting from a virtual time on.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/screen/key_codes.h"
#include "platform/screen/keyboard.h"
#include "platform/system/clock.h"
#include "virtual_clock.h"

namespace zarn::testing {

class FakeKeyboard final : public Keyboard {
 public:
  FakeKeyboard() { set_keyboard(this); }
  // Waits on the virtual clock end when a code comes due, as a real key ends a wait.
  explicit FakeKeyboard(VirtualClock& clock) : FakeKeyboard() {
    clock.add_event_source([this] { return next_event_us(); }, WatchKeyboard);
  }
  ~FakeKeyboard() override { set_keyboard(nullptr); }

  bool key_waiting() override { return !codes.empty() && codes.front().at_us <= clock().now_us(); }
  // Returns the next code, waiting (on the clock in use) for its time when it is not yet due.
  unsigned char read_code() override {
    if (codes.empty()) return 0;
    if (codes.front().at_us > clock().now_us()) clock().sleep_until_us(codes.front().at_us);
    unsigned char code = codes.front().code;
    codes.pop_front();
    ++codes_read;
    return code;
  }

  // Codes waiting from at_ms on (the codes of one key, such as 0 and scan::AltL, belong together).
  void press(std::initializer_list<unsigned char> key, int64_t at_ms = 0) {
    for (unsigned char code : key) codes.push_back({code, at_ms * 1000});
  }
  void type(const std::string& text, int64_t at_ms = 0) {
    for (char c : text) codes.push_back({static_cast<unsigned char>(c), at_ms * 1000});
  }
  void press_esc(int64_t at_ms = 0) { press({KeyEsc}, at_ms); }
  void press_alt_l(int64_t at_ms = 0) { press({0, scan::AltL}, at_ms); }
  void press_alt_c(int64_t at_ms = 0) { press({0, scan::AltC}, at_ms); }

  // For VirtualClock::add_event_source: the time of the next code, so waits end there.
  int64_t next_event_us() const { return codes.empty() ? INT64_MAX : codes.front().at_us; }

  struct Code {
    unsigned char code;
    int64_t at_us;
  };
  std::deque<Code> codes;
  int codes_read = 0;
};

}  // namespace zarn::testing
