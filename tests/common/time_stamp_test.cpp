/*
 * Checks the written time stamp at fixed moments, its greatest length, and the variant made for a
 * signal handler. The first two tests put a VirtualClock in place at a moment built by utc; the
 * last compares two stamps of the current time.
 */
#include "common/time_stamp.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstring>

#include "support/virtual_clock.h"

namespace zarn {
namespace {

// tm counts years from 1900 and months from 0, so January 1992 is 92 and 0. timegm reads the
// fields as UTC, whatever the machine's time zone.
int64_t utc(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<int64_t>(timegm(&t));
}

TEST(TimeStamp, WritesDateAndTwelveHourTime) {
  // The cases surround the changes of a twelve-hour clock: hour 0 is 12 am, 12 is 12 pm and 13 is
  // 1 pm. Day and hour have no leading zero, minutes and seconds do.
  struct Case {
    int year, month, day, hour, minute, second;
    const char* expected;
  } cases[] = {
      {1992, 1, 1, 15, 5, 9, "Wed, Jan 1, 1992 3:05:09 pm"},
      {1992, 1, 1, 0, 0, 5, "Wed, Jan 1, 1992 12:00:05 am"},
      {1992, 1, 1, 0, 5, 9, "Wed, Jan 1, 1992 12:05:09 am"},
      {1992, 1, 1, 9, 59, 59, "Wed, Jan 1, 1992 9:59:59 am"},
      {1992, 1, 1, 11, 59, 59, "Wed, Jan 1, 1992 11:59:59 am"},
      {1992, 1, 1, 12, 0, 0, "Wed, Jan 1, 1992 12:00:00 pm"},
      {1992, 1, 1, 12, 30, 0, "Wed, Jan 1, 1992 12:30:00 pm"},
      {1992, 1, 1, 13, 7, 0, "Wed, Jan 1, 1992 1:07:00 pm"},
      {1992, 1, 1, 23, 59, 59, "Wed, Jan 1, 1992 11:59:59 pm"},
      {1992, 9, 30, 12, 59, 59, "Wed, Sep 30, 1992 12:59:59 pm"},
      {2024, 2, 29, 10, 10, 10, "Thu, Feb 29, 2024 10:10:10 am"},
      {1999, 12, 26, 8, 0, 0, "Sun, Dec 26, 1999 8:00:00 am"},
      {2000, 7, 15, 18, 1, 2, "Sat, Jul 15, 2000 6:01:02 pm"},
  };
  for (const Case& c : cases) {
    testing::VirtualClock clock(utc(c.year, c.month, c.day, c.hour, c.minute, c.second));
    char buffer[TimeStampSize];
    // Filled with x, so a missing terminator would show in the comparison.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(time_stamp(buffer), buffer);
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(TimeStamp, TheLongestStampFillsTheBufferExactly) {
  // A two-digit day and a two-digit hour together give the longest text, 29 characters before the
  // terminator.
  testing::VirtualClock clock(utc(1992, 9, 30, 12, 59, 59));
  char buffer[TimeStampSize + 1];
  buffer[TimeStampSize] = 'g';  // a guard that must stay
  time_stamp(buffer);
  EXPECT_EQ(std::strlen(buffer), 29u);
  EXPECT_EQ(buffer[TimeStampSize], 'g');
}

// A crash's closing stamp is made without the time zone's functions, from the offset read last:
// the same stamp as the local time's, here and now.
TEST(TimeStamp, TheStampInAHandlerIsTheLocalTimes) {
  // Must come first, since the handler's stamp is computed from the offset noted here.
  note_local_time_offset();
  char in_handler[TimeStampSize], local[TimeStampSize];
  // Trying again covers a second that turns between the two stamps; a real difference persists
  // through all three attempts.
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_stamp_of(local_time_in_handler(), in_handler);
    time_stamp(local);
    if (std::strcmp(in_handler, local) == 0) break;  // else a second turned between the two
  }
  EXPECT_STREQ(in_handler, local);
}

}  // namespace
}  // namespace zarn
