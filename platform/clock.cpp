/*
 * Gives the program its time and its waits through a replaceable Clock. Deadlines are absolute
 * values on the monotonic clock, so a change of the system date does not move them, while stamps
 * come from the wall clock. Both waits run the before_wait hook first; the input wait then polls
 * whatever descriptors have been registered.
 */
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>

namespace zarn {

namespace {

// Each slot needs its -1 written out: a shorter list would leave zeros, and 0 is a valid
// descriptor.
int input_descriptors[InputSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
void (*before_wait)(int64_t deadline_us) = nullptr;

int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A time already past becomes zero; 1500000 gives 1 s and 500000000 ns.
timespec span(int64_t us) {
  if (us < 0) us = 0;
  return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

class SystemClock final : public Clock {
 public:
  int64_t now_us() override { return monotonic_us(); }
  int64_t coarse_now_us() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
  }

  void sleep_until_us(int64_t deadline_us) override {
    if (before_wait) before_wait(deadline_us);
    timespec until = span(deadline_us);
    // The deadline is absolute, so starting again after a signal does not lengthen the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  void wait_input_until_us(int64_t deadline_us) override {
    if (before_wait) before_wait(deadline_us);
    pollfd fds[InputSlots];
    nfds_t count = 0;
    for (int fd : input_descriptors)
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    // Measured after the hook has run, so the time it took comes off the wait.
    int64_t left = deadline_us - monotonic_us();
    if (left <= 0) return;
    timespec timeout = span(left);
    // A signal ends the wait early, which is what the caller wants: it polls next.
    ppoll(fds, count, &timeout, nullptr);
  }

  LocalTime local_time() override {
    time_t now = time(nullptr);
    tm t{};
    localtime_r(&now, &t);
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  }

  int64_t unix_seconds() override { return static_cast<int64_t>(time(nullptr)); }
};

SystemClock system_clock;
Clock* current_clock = &system_clock;

}  // namespace

Clock& clock() { return *current_clock; }

void set_clock(Clock* replacement) { current_clock = replacement ? replacement : &system_clock; }

void set_input_descriptor(int slot, int fd) {
  if (slot >= 0 && slot < InputSlots) input_descriptors[slot] = fd;
}

void set_before_wait(void (*before)(int64_t deadline_us)) { before_wait = before; }

}  // namespace zarn
