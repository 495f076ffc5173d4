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
  // Per state and class: the next state's row (its number times class_count) shifted left by
  // one, with the low bit set when some pattern ends in that state; one load per byte.
  std::vector<uint32_t> transitions;
  std::vector<int32_t> pattern_ending;  // per state: the pattern that ends there, or -1
  std::vector<int32_t> output_link;     // per state: the nearest suffix state where one ends, or -1
  std::vector<int32_t> pattern_length;
};

// Patterns must be distinct and not empty; a pattern's number is its place in the list.
void build_pattern_automaton(PatternAutomaton& automaton, const std::vector<std::string_view>& patterns);

// Calls found(pattern, start) for each occurrence, by the position of its end.
template <typename Found>
void for_each_occurrence(const PatternAutomaton& a, const char* text, Found&& found) {
  const uint32_t* transitions = a.transitions.data();
  const int32_t* ending = a.pattern_ending.data();
  const int32_t* link = a.output_link.data();
  const uint32_t classes = static_cast<uint32_t>(a.class_count);
  uint32_t row = 0;
  for (int32_t i = 0; text[i]; ++i) {
    uint32_t next = transitions[row + a.byte_class[static_cast<unsigned char>(text[i])]];
    row = next >> 1;
    if (!(next & 1)) continue;
    int32_t state = static_cast<int32_t>(row / classes);
    for (int32_t out = ending[state] >= 0 ? state : link[state]; out >= 0; out = link[out]) {
      int32_t p = ending[out];
      found(p, i + 1 - a.pattern_length[static_cast<std::size_t>(p)]);
    }
  }
}

}  // namespace zarn
