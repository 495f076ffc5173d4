#include "platform/system/clock.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace zarn {

namespace {

// The local time's distance from universal time, as the last reading of the local time found it.
volatile long local_offset_seconds = 0;

int input_descriptors[InputSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
int output_descriptor = -1;

// Every part of the platform that owes output before a sleep has one: the screen, the keyboard,
// the stop and continue of the terminal, the links, the console socket. None may be lost.
std::vector<void (*)(int64_t deadline_us)> wait_hooks;

int64_t monotonic_us() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

timespec span(int64_t us) {
  if (us < 0) us = 0;
  return timespec{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
}

// A wake-up from a signal handler has done its work once the wait is over.
void drain_signal_descriptor() {
  int fd = input_descriptors[SignalSlot];
  if (fd < 0) return;
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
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
    run_wait_hooks(deadline_us);
    timespec until = span(deadline_us);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }

  void wait_input_until_us(int64_t deadline_us) override {
    wait_until_us(deadline_us, WatchKeyboard | WatchLinkInput);
  }

  void wait_until_us(int64_t deadline_us, unsigned watch) override {
    run_wait_hooks(deadline_us);
    pollfd fds[InputSlots + 1];
    nfds_t count = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    // The console's socket and its watchers are the sysop's keyboard too.
    if (watch & WatchKeyboard) {
      add(input_descriptors[KeyboardSlot], POLLIN);
      for (int slot = ConsoleSlot; slot < InputSlots; ++slot) add(input_descriptors[slot], POLLIN);
    }
    if (watch & WatchLinkInput) add(input_descriptors[LinkSlot], POLLIN);
    const nfds_t signal_index = count;
    add(input_descriptors[SignalSlot], POLLIN);
    add(output_descriptor, POLLOUT);
    int64_t left = deadline_us - monotonic_us();
    if (left <= 0) return;
    timespec timeout = span(left);
    // A signal ends the wait early, which is what the caller wants: it polls next. One that came
    // just before the wait has left a byte on the signal descriptor, so it is not slept through.
    // The descriptor is read only when it has something: an idle wake-up costs one call less.
    int ready = ppoll(fds, count, deadline_us == INT64_MAX ? nullptr : &timeout, nullptr);
    if (ready < 0 || (signal_index < count && fds[signal_index].fd == input_descriptors[SignalSlot] &&
                      (fds[signal_index].revents & POLLIN)))
      drain_signal_descriptor();
  }

  // The wall clock's seconds, from the same source as the stamps, so that the status line
  // changes as soon as the program wakes for it.
  int64_t next_second_us() override {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // A millisecond behind the turn of the second, so that the wake-up is never early.
    return monotonic_us() + (1000000000 - wall.tv_nsec) / 1000 + 1000;
  }

  LocalTime local_time() override {
    time_t now = static_cast<time_t>(unix_seconds());
    tm t{};
    localtime_r(&now, &t);
    local_offset_seconds = t.tm_gmtoff;
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
  }

  // time() reads a coarse clock that can lag the second by a tick; this one does not.
  int64_t unix_seconds() override {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    return static_cast<int64_t>(wall.tv_sec);
  }
};

SystemClock system_clock;
Clock* current_clock = &system_clock;

}  // namespace

void note_local_time_offset() { system_clock.local_time(); }

LocalTime local_time_in_handler() {
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  int64_t seconds = static_cast<int64_t>(wall.tv_sec) + local_offset_seconds;
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t of_day = seconds - days * 86400;
  // The civil date of a day count from 1 January 1970, in whole eras of 400 years.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;
  int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday
  return LocalTime{year,
                   month,
                   day,
                   weekday,
                   static_cast<int>(of_day / 3600),
                   static_cast<int>(of_day / 60 % 60),
                   static_cast<int>(of_day % 60)};
}

Clock& clock() { return *current_clock; }

void set_clock(Clock* replacement) { current_clock = replacement ? replacement : &system_clock; }

void set_input_descriptor(int slot, int fd) {
  if (slot >= 0 && slot < InputSlots) input_descriptors[slot] = fd;
}

void set_output_descriptor(int fd) { output_descriptor = fd; }

void run_wait_hooks(int64_t deadline_us) {
  for (auto hook : wait_hooks) hook(deadline_us);
}

void add_wait_hook(void (*hook)(int64_t deadline_us)) {
  if (std::find(wait_hooks.begin(), wait_hooks.end(), hook) == wait_hooks.end()) wait_hooks.push_back(hook);
}

}  // namespace zarn
