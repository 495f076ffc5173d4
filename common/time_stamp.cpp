/*
 * Builds the stamp piece by piece in the caller's buffer through a Writer that drops whatever
 * would pass TimeStampSize - 1 characters. Nothing is allocated on the way; time_stamp only adds
 * the reading of the clock.
 */
#include "common/time_stamp.h"

#include "platform/system/clock.h"

namespace zarn {

namespace {

constexpr char DayNames[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char MonthNames[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Writer {
  char* at;
  char* end;  // room for the terminator stays behind it
  void text(const char* s) {
    while (*s != '\0' && at < end) *at++ = *s++;
  }
  // At least digits digits, more when the number needs them.
  void number(int value, int digits = 1) {
    char reversed[12];
    int n = 0;
    unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
    do {
      reversed[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 11);
    while (n < digits && n < 11) reversed[n++] = '0';
    while (n > 0 && at < end) *at++ = reversed[--n];
  }
};

}  // namespace

char* time_stamp_of(const LocalTime& t, char* buffer) {
  int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  // A stamp such as "Wed, Sep 30, 1992 12:05:09 pm" has 29 characters and just fills the room
  // before the terminator.
  Writer w{buffer, buffer + TimeStampSize - 1};
  // The second remainder brings a negative weekday into range too: -1 gives -1 + 7 = 6, "Sat".
  w.text(DayNames[(t.weekday % 7 + 7) % 7]);
  w.text(", ");
  w.text(MonthNames[((t.month - 1) % 12 + 12) % 12]);
  w.text(" ");
  w.number(t.day);
  w.text(", ");
  w.number(t.year);
  w.text(" ");
  w.number(hour12);
  w.text(":");
  w.number(t.minute, 2);
  w.text(":");
  w.number(t.second, 2);
  w.text(t.hour < 12 ? " am" : " pm");
  *w.at = '\0';
  return buffer;
}

char* time_stamp(char* buffer) { return time_stamp_of(clock().local_time(), buffer); }

}  // namespace zarn
