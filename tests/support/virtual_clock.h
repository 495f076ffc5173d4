// A clock for tests: time moves only when the program waits, so pauses of minutes take no time.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace zarn::testing {

class VirtualClock final : public Clock {
 public:
  // unix_start: the wall time at virtual time 0, read as local time in UTC.
  explicit VirtualClock(int64_t unix_start = 694278309) : unix_start_(unix_start) { set_clock(this); }
  ~VirtualClock() override { set_clock(nullptr); }

  int64_t now_us() override { return now_; }
  void sleep_until_us(int64_t deadline_us) override { advance_to(deadline_us); }

  // Input that a fake keyboard or link will deliver at a known time ends the wait there.
  void wait_input_until_us(int64_t deadline_us) override {
    int64_t until = deadline_us;
    for (auto& next : event_sources_) until = std::min(until, std::max(now_, next()));
    advance_to(until);
  }

  LocalTime local_time() override {
    time_t t = static_cast<time_t>(unix_seconds());
    tm parts{};
    gmtime_r(&t, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  }
  int64_t unix_seconds() override { return unix_start_ + now_ / 1000000; }

  int64_t now_ms() const { return now_ / 1000; }
  void advance_ms(int64_t ms) { advance_to(now_ + ms * 1000); }
  // Each source tells the time (us) of its next input, or INT64_MAX for none.
  void add_event_source(std::function<int64_t()> next) { event_sources_.push_back(std::move(next)); }

 private:
  void advance_to(int64_t t) { now_ = std::max(now_, t); }

  int64_t unix_start_;
  int64_t now_ = 0;
  std::vector<std::function<int64_t()>> event_sources_;
};

}  // namespace zarn::testing
