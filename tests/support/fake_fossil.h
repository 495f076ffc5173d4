// A serial driver for tests: records what is sent, delivers what the test queues, now or at a
// virtual time, and can lose the carrier at a virtual time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/link/fossil.h"
#include "platform/system/clock.h"
#include "virtual_clock.h"

namespace zarn::testing {

class FakeFossil final : public FossilDriver {
 public:
  FakeFossil() { set_fossil(this); }
  ~FakeFossil() override { set_fossil(nullptr); }

  uint16_t initialise(int) override {
    ++calls;
    ++initialised;
    if (on_initialise) on_initialise();  // e.g. a signal while a tcp: port waits for its caller
    return present ? FossilSignature : 0;
  }
  void deinitialise(int) override {
    ++calls;
    ++deinitialised;
  }
  void set_parameters(int, uint8_t parameters) override {
    ++calls;
    parameter_bytes += static_cast<char>(parameters);
  }
  void transmit(int, uint8_t ch) override {
    ++calls;
    sent += static_cast<char>(ch);
    sent_at_us.push_back(zarn::clock().now_us());
  }
  uint8_t receive(int) override {
    ++calls;
    release_due();
    if (incoming.empty()) return 0;
    uint8_t ch = static_cast<uint8_t>(incoming.front());
    incoming.pop_front();
    return ch;
  }
  uint16_t status(int) override {
    ++calls;
    if (on_status) on_status();
    release_due();
    return static_cast<uint16_t>((incoming.empty() ? 0 : StatusDataReady) | (carrier ? StatusCarrier : 0));
  }

  void queue(const std::string& bytes) { incoming.insert(incoming.end(), bytes.begin(), bytes.end()); }

  // Bytes that arrive, or the carrier that goes, at a virtual time. attach() lets the clock's
  // waits end when they are due, as a real link's input ends a wait.
  void queue_at_ms(int64_t ms, const std::string& bytes) { queue_at_us(ms * 1000, bytes); }
  void queue_at_us(int64_t us, const std::string& bytes) { scheduled.push_back({us, bytes, false}); }
  void drop_carrier_at_ms(int64_t ms) { scheduled.push_back({ms * 1000, "", true}); }
  void attach(VirtualClock& clock) {
    clock.add_event_source(
        [this] {
          int64_t next = std::numeric_limits<int64_t>::max();
          for (const auto& s : scheduled) next = std::min(next, s.at_us);
          return next;
        },
        WatchLinkInput);
    clock.add_event_source(
        [this] { return stalled_until_us > zarn::clock().now_us() ? stalled_until_us : INT64_MAX; }, 0);
  }

  // The line takes nothing until the virtual time (INT64_MAX: never): the output buffer is full.
  void stall_output_until_ms(int64_t ms) { stalled_until_us = ms == INT64_MAX ? INT64_MAX : ms * 1000; }
  uint16_t output_free(int) override { return stalled_until_us > zarn::clock().now_us() ? 0 : 0xFFFF; }

  bool present = true;
  bool carrier = true;
  int calls = 0;
  int initialised = 0;
  int deinitialised = 0;
  std::string parameter_bytes;
  std::string sent;
  std::vector<int64_t> sent_at_us;  // the clock's time of each byte of sent
  std::deque<char> incoming;
  std::function<void()> on_status;
  std::function<void()> on_initialise;  // runs at every status request, e.g. to let time pass
  int64_t stalled_until_us = 0;

 private:
  struct Scheduled {
    int64_t at_us;
    std::string bytes;
    bool carrier_drop;
  };
  void release_due() {
    int64_t now = zarn::clock().now_us();
    for (auto it = scheduled.begin(); it != scheduled.end();) {
      if (it->at_us > now) {
        ++it;
        continue;
      }
      if (it->carrier_drop) carrier = false;
      else queue(it->bytes);
      it = scheduled.erase(it);
    }
  }
  std::vector<Scheduled> scheduled;
};

}  // namespace zarn::testing
