#include "common/time_stamp.h"

#include <cstdio>

#include "platform/system/clock.h"

namespace zarn {

namespace {
constexpr char DayNames[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char MonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

char* time_stamp(char* buffer) {
  LocalTime t = clock().local_time();
  int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  const char* day = DayNames[(t.weekday % 7 + 7) % 7];
  const char* month = MonthNames[((t.month - 1) % 12 + 12) % 12];
  std::snprintf(buffer, TimeStampSize, "%s, %s %d, %d %d:%02d:%02d %s", day, month, t.day, t.year, hour12,
                t.minute, t.second, t.hour < 12 ? "am" : "pm");
  return buffer;
}

}  // namespace zarn
