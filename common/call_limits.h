// The time a call may last and the silence it may hold, from the settings (/t, /w or the drop
// file). Time the sysop spends in real chat counts towards neither: the sysop is talking then.
#pragma once

#include <cstdint>

namespace zarn {

// The call begins: the limits count from now. Without it no limit ever passes.
void start_call_limits();
// No call: no limit passes, as before the call begins.
void call_limits_reset();
// Real chat begins and ends: the clock of both limits stands still in between.
void hold_call_limits();
void release_call_limits();
// The caller's silence counts from now: a key came, or the program began waiting for one.
void restart_silence();

// True once the call's time is up or the caller has been silent for too long.
bool call_limit_passed();
// When on the clock the first limit will pass if nothing changes; INT64_MAX when none will (no
// limits, none started, or held in real chat). A wait must not sleep past it.
int64_t call_limit_due_us();
// The call's minutes left, rounded up, while two or fewer remain; -1 otherwise.
int call_minutes_left_shown();

}  // namespace zarn
