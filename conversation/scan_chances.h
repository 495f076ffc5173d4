// The exact chances of the keyword scan on one working line. A match stops the scan on one draw
// in two and otherwise the scan goes on the same way whatever came before, so it has one way
// through that never stops: the matches along it are all that can win, the first with one
// chance in two, the next in four, and so on, the last with the chance of the one before it.
// They follow from the keyword list and the line alone, found with the scan's own searches.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn {

struct KeywordEntry;

struct ScanChances {
  struct Winner {
    const KeywordEntry* entry;
    int32_t index;     // in the keyword list, from 0
    int32_t position;  // where its keyword begins in the line
    int32_t halvings;  // its chance is one in 2 to this power
  };
  // A keyword that stands in the line and yet is never found, however the draws fall: an
  // earlier match moved the search position past every place of it.
  struct Shadowed {
    const KeywordEntry* entry;
    int32_t index;
    int32_t blocker;    // the index of the winner that matched last before its turn
    bool shares_blank;  // it stands right behind that match, on the blank between them
  };
  std::vector<Winner> winners;  // in list order
  bool random = false;          // no keyword matches: the random section answers, always
  std::vector<Shadowed> shadowed;
};

// The chances of the scan of the database's keyword list over the working line.
void scan_chances(const char* working_line, ScanChances& chances);

// One in 2 to the power, as a number.
double chance_value(int32_t halvings);

}  // namespace zarn
