// A clock for tests: time moves only when the program waits, so pauses of minutes take no time.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/system/clock.h"

namespace zarn::testing {

class VirtualClock final : public Clock {
 public:
  // unix_start: the wall time at virtual time 0, read as local time in UTC.
  explicit VirtualClock(int64_t unix_start = 694278309) : unix_start_(unix_start) { set_clock(this); }
  ~VirtualClock() override { set_clock(nullptr); }

  int64_t now_us() override { return now_; }
  void sleep_until_us(int64_t deadline_us) override {
    run_wait_hooks(deadline_us);
    advance_to(deadline_us);
  }

  // Input that a fake keyboard or link will deliver at a known time ends the wait there.
  void wait_input_until_us(int64_t deadline_us) override {
    wait_until_us(deadline_us, WatchKeyboard | WatchLinkInput);
  }
  void wait_until_us(int64_t deadline_us, unsigned watch) override {
    ++waits;
    run_wait_hooks(deadline_us);
    int64_t until = deadline_us;
    for (auto& source : event_sources_)
      if (source.kind == 0 || (source.kind & watch) != 0)
        until = std::min(until, std::max(now_, source.next()));
    for (const auto& action : actions_) until = std::min(until, std::max(now_, action.at_us));
    // Nothing would ever end this wait: the program sleeps until a signal comes. Here a year
    // passes, so that a test that did not mean it sees it without the clock running out.
    if (until == INT64_MAX) {
      ++endless_waits;
      until = now_ + ForEverUs;
    }
    advance_to(until);
  }
  int64_t next_second_us() override { return (now_ / 1000000 + 1) * 1000000; }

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
  // Each source tells the time (us) of its next input, or INT64_MAX for none. kind says which
  // waits it ends: WatchKeyboard, WatchLinkInput, or 0 for every wait (room for the output).
  void add_event_source(std::function<int64_t()> next, unsigned kind = WatchKeyboard | WatchLinkInput) {
    event_sources_.push_back({std::move(next), kind});
  }
  // Runs action when the clock reaches at_us, in the wait that gets there, and ends that wait: an
  // event from outside, such as a connection that comes or goes.
  void at_us(int64_t at_us, std::function<void()> action) { actions_.push_back({at_us, std::move(action)}); }
  int waits = 0;          // waits for input or room, each a wake-up of a real program
  int endless_waits = 0;  // of them, waits that nothing was due to end
  static constexpr int64_t ForEverUs = 365LL * 24 * 3600 * 1000000;

 private:
  void advance_to(int64_t t) {
    now_ = std::max(now_, t);
    for (std::size_t i = 0; i < actions_.size();) {
      if (actions_[i].at_us > now_) {
        ++i;
        continue;
      }
      std::function<void()> run = std::move(actions_[i].run);
      actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
      run();
    }
  }

  struct Source {
    std::function<int64_t()> next;
    unsigned kind;
  };
  struct Action {
    int64_t at_us;
    std::function<void()> run;
  };
  std::vector<Action> actions_;
  int64_t unix_start_;
  int64_t now_ = 0;
  std::vector<Source> event_sources_;
};

}  // namespace zarn::testing
