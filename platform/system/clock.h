// Time for the program: a monotonic clock for pauses, the local date and time for stamps, and the
// wait that gives the processor back. Tests put a virtual clock in place of the system's.
#pragma once

#include <cstdint>

namespace zarn {

struct LocalTime {
  int year;     // e.g. 1992
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour;     // 0 to 23
  int minute;
  int second;
};

// What a wait watches besides its deadline. Signals always end a wait, and so does room on the
// link while output to the caller is waiting.
inline constexpr unsigned WatchKeyboard = 1;
inline constexpr unsigned WatchLinkInput = 2;

class Clock {
 public:
  virtual ~Clock() = default;
  // Microseconds on a monotonic clock.
  virtual int64_t now_us() = 0;
  // The same to a few milliseconds, for what must look at the time very often and cheaply.
  virtual int64_t coarse_now_us() { return now_us(); }
  // Waits until the deadline; neither polls nor returns early.
  virtual void sleep_until_us(int64_t deadline_us) = 0;
  // Waits until input is waiting at the keyboard or on the link, or the deadline has come.
  virtual void wait_input_until_us(int64_t deadline_us) = 0;
  // Waits until the deadline or until what watch names is ready; a clock that cannot tell the
  // inputs apart waits for either.
  virtual void wait_until_us(int64_t deadline_us, unsigned watch) {
    if (watch != 0) wait_input_until_us(deadline_us);
    else sleep_until_us(deadline_us);
  }
  // The time on now_us() at which the next second of the local time begins.
  virtual int64_t next_second_us() { return now_us() + 1000000; }
  virtual LocalTime local_time() = 0;
  // Seconds since 1 January 1970.
  virtual int64_t unix_seconds() = 0;
};

// The system's local time for a signal handler, which may not ask for the time zone: the offset
// from universal time is the one the last reading of the local time found (note_local_time_offset
// reads it once).
LocalTime local_time_in_handler();
void note_local_time_offset();

// The clock in use: the system's unless a test has put another in its place.
Clock& clock();
void set_clock(Clock* replacement);  // nullptr restores the system's

// Descriptors whose input ends the system clock's wait (the keyboard's, the link's, the one the
// signal handlers write to); -1 for none.
void set_input_descriptor(int slot, int fd);
inline constexpr int KeyboardSlot = 0;
inline constexpr int LinkSlot = 1;
inline constexpr int SignalSlot = 2;
inline constexpr int ConsoleSlot = 3;  // 3 to 8: the console socket and its watchers
inline constexpr int InputSlots = 9;
// The link's descriptor while output waits for room on it; -1 while nothing waits.
void set_output_descriptor(int fd);

// Runs before every wait of the system clock, given the wait's deadline, so that what the sysop's
// screen, the caller and the console's watchers are owed goes out before the program sleeps.
// Each is registered once, however often it is added.
void add_wait_hook(void (*hook)(int64_t deadline_us));
// Runs them: for a clock of another kind, before each of its waits.
void run_wait_hooks(int64_t deadline_us);

}  // namespace zarn
