// The link to the caller, local mode, and the program's one polling discipline.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarn {

// A local key read by poll in local mode and not yet taken as the caller's input; 0 for none.
extern unsigned char pending_key;

void link_open();
// Forgets the caller's pace learnt so far: a new call (link_open does it).
void link_forget_pace();
// No key pending and no pace learnt, as a program starts.
void link_reset();
void link_set_speed(uint16_t bits_per_second);
void link_close();
void link_send_char(unsigned char ch);
void link_send_raw(const unsigned char* bytes, std::size_t length);
bool link_ready();
unsigned char link_read();

// One polling pass: sysop keys, carrier, time slice, status line. Returns only while the carrier holds.
void poll();
// The same pass, its wait for input ending at deadline_us on the clock at the latest.
inline constexpr int64_t NoDeadline = INT64_MAX;
void poll_until(int64_t deadline_us);
// Waits about ms milliseconds, polling once on the way.
void pause_ms(int32_t ms);
void release_time_slice();

}  // namespace zarn
