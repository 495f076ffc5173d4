/*
 * Measures one call against its time limit and its silence limit. Both run on a counted clock:
 * microseconds since the start, less all time held. Holding marks a moment; releasing adds the
 * stretch to a total and restarts the silence. Before a start and during a hold no limit passes.
 */
#include "common/call_limits.h"

#include <algorithm>

#include "common/fresh_state.h"
#include "common/settings.h"
#include "platform/system/clock.h"

namespace zarn {

namespace {

constexpr int64_t Second = 1000000;
constexpr int64_t ShownBeforeEnd = 120 * Second;

struct CallLimits {
  bool started = false;
  int64_t start_us = 0;
  int64_t held_since_us = -1;  // -1 while not held
  int64_t held_total_us = 0;
  int64_t silence_from_us = 0;  // on the counted clock
};

CallLimits limits;

// The clock without the time spent in real chat.
int64_t counted_now() {
  int64_t now = clock().now_us();
  int64_t held = limits.held_total_us;
  // A hold still open is subtracted too, so the result stands still: held at 10 s and read at 15
  // s, it stays 10 s.
  if (limits.held_since_us >= 0) held += now - limits.held_since_us;
  return now - limits.start_us - held;
}

int64_t time_left_us() { return static_cast<int64_t>(settings.time_limit_seconds) * Second - counted_now(); }

}  // namespace

void start_call_limits() {
  renew(limits);
  limits.started = true;
  limits.start_us = clock().now_us();
}

void call_limits_reset() { renew(limits); }

void hold_call_limits() {
  if (limits.started && limits.held_since_us < 0) limits.held_since_us = clock().now_us();
}

void release_call_limits() {
  if (!limits.started || limits.held_since_us < 0) return;
  // The hold must be closed before the silence restarts, or counted_now would subtract this
  // stretch twice.
  limits.held_total_us += clock().now_us() - limits.held_since_us;
  limits.held_since_us = -1;
  restart_silence();
}

void restart_silence() {
  if (limits.started) limits.silence_from_us = counted_now();
}

bool call_limit_passed() {
  if (!limits.started || limits.held_since_us >= 0) return false;
  if (settings.time_limit_seconds > 0 && time_left_us() <= 0) return true;
  return settings.silence_minutes > 0 && counted_now() - limits.silence_from_us >=
                                             static_cast<int64_t>(settings.silence_minutes) * 60 * Second;
}

int64_t call_limit_due_us() {
  if (!limits.started || limits.held_since_us >= 0) return INT64_MAX;
  int64_t now = clock().now_us();
  int64_t due = INT64_MAX;
  if (settings.time_limit_seconds > 0) due = now + time_left_us();
  if (settings.silence_minutes > 0) {
    int64_t silence = static_cast<int64_t>(settings.silence_minutes) * 60 * Second;
    // Moves the silence's end from counted to real time: silence from 100 s, one minute allowed,
    // 130 s counted and the clock at 500 s give 530 s.
    due = std::min(due, now + limits.silence_from_us + silence - counted_now());
  }
  return due;
}

int call_minutes_left_shown() {
  if (!limits.started || settings.time_limit_seconds <= 0) return -1;
  int64_t left = time_left_us();
  if (left > ShownBeforeEnd) return -1;
  if (left <= 0) return 0;
  // Rounds up: 61 s left gives 2, 60 s gives 1.
  return static_cast<int>((left + 60 * Second - 1) / (60 * Second));
}

}  // namespace zarn
