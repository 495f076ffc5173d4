// The sysop's keyboard for tests: codes that are pressed at virtual times.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "virtual_clock.h"

namespace zarn::testing {

class TimedKeyboard final : public Keyboard {
 public:
  explicit TimedKeyboard(VirtualClock& clock) {
    set_keyboard(this);
    clock.add_event_source([this] {
      return codes_.empty() ? std::numeric_limits<int64_t>::max() : codes_.front().at_us;
    });
  }
  ~TimedKeyboard() override { set_keyboard(nullptr); }

  // Codes pressed now, or at a virtual time (an extended key is 0 and its scan code).
  void press(const std::string& codes) { press_at_ms(zarn::clock().now_us() / 1000, codes); }
  void press_at_ms(int64_t ms, const std::string& codes) {
    for (char c : codes) codes_.push_back({ms * 1000, static_cast<unsigned char>(c)});
  }

  bool key_waiting() override { return !codes_.empty() && codes_.front().at_us <= zarn::clock().now_us(); }
  // Waits for the next code like the console service; with none pressed at all, gives 0.
  unsigned char read_code() override {
    if (codes_.empty()) return 0;
    zarn::clock().sleep_until_us(codes_.front().at_us);
    unsigned char code = codes_.front().code;
    codes_.pop_front();
    ++read;
    return code;
  }

  int read = 0;

 private:
  struct Code {
    int64_t at_us;
    unsigned char code;
  };
  std::deque<Code> codes_;
};

}  // namespace zarn::testing
