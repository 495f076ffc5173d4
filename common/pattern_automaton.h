// A multi-pattern automaton: every occurrence of every pattern in a text, overlapping ones
// included, in one pass over the text.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn {

struct PatternAutomaton {
  // Bytes that occur in no pattern share class 0, which keeps the table small.
  uint8_t byte_class[256] = {};
  int32_t class_count = 1;
  // Per state and class: the next state's row (its number times class_count); one load per
  // byte. States are numbered breadth first, those where no pattern ends before those where one
  // does, so that the rows most bytes visit lie close together and a row at or above
  // output_rows means a pattern ends there. The table is 16 bits wide when the rows fit, which
  // halves what the scan keeps in cache; otherwise 32.
  uint32_t output_rows = 0;
  std::vector<uint16_t> narrow_transitions;
  std::vector<uint32_t> wide_transitions;
  // A state's number from its row: (row * row_divisor) >> 32, exact for every row.
  uint64_t row_divisor = 0;
  std::vector<int32_t> pattern_ending;  // per state: the pattern that ends there, or -1
  std::vector<int32_t> output_link;     // per state: the nearest suffix state where one ends, or -1
  std::vector<int32_t> pattern_length;
  // The byte that every pattern begins with, or -1. Off it, the root is left only on that byte,
  // so the scan leaps from the root to its next occurrence without a table load per byte.
  int32_t common_first_byte = -1;
};

// Patterns must be distinct and not empty; a pattern's number is its place in the list.
void build_pattern_automaton(PatternAutomaton& automaton, const std::vector<std::string_view>& patterns);

namespace detail {

template <typename Entry, typename Found>
void walk_occurrences(const PatternAutomaton& a, const Entry* transitions, const char* text, Found& found) {
  const uint8_t* byte_class = a.byte_class;
  const int32_t* ending = a.pattern_ending.data();
  const int32_t* link = a.output_link.data();
  const int32_t* length = a.pattern_length.data();
  const uint32_t output_rows = a.output_rows;
  const uint64_t divisor = a.row_divisor;
  const int32_t lead = a.common_first_byte;
  uint32_t row = 0;
  for (int32_t i = 0; text[i]; ++i) {
    if (row == 0 && lead >= 0) {
      while (text[i] && static_cast<unsigned char>(text[i]) != lead) ++i;
      if (!text[i]) return;
    }
    row = transitions[row + byte_class[static_cast<unsigned char>(text[i])]];
    if (row < output_rows) continue;
    int32_t state = static_cast<int32_t>((static_cast<uint64_t>(row) * divisor) >> 32);
    for (int32_t out = ending[state] >= 0 ? state : link[state]; out >= 0; out = link[out]) {
      int32_t p = ending[out];
      found(p, i + 1 - length[p]);
    }
  }
}

}  // namespace detail

// Calls found(pattern, start) for each occurrence, by the position of its end.
template <typename Found>
void for_each_occurrence(const PatternAutomaton& a, const char* text, Found&& found) {
  if (!a.narrow_transitions.empty()) detail::walk_occurrences(a, a.narrow_transitions.data(), text, found);
  else if (!a.wide_transitions.empty()) detail::walk_occurrences(a, a.wide_transitions.data(), text, found);
}

}  // namespace zarn
