// A multi-pattern automaton: every occurrence of every pattern in a text, overlapping ones
// included, in one pass over the text. For a few patterns it is a table of a row per state and a
// column per byte class, one load per byte of the text; patterns so many that the table would
// outgrow DenseTableBytes go into the word automaton instead, which keeps a few bytes per byte of
// pattern text.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/byte_masks.h"
#include "conversation/word_automaton.h"

namespace zarn {

inline constexpr std::size_t DenseTableBytes = 1024 * 1024;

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
  std::vector<int32_t> state_depth;  // per state: the length of the text it stands for
  std::vector<int32_t> same_as;      // per pattern given: the first one of the same text
  // Used in the table's place when by_words is set.
  bool by_words = false;
  WordAutomaton words;
};

// Builds over the patterns, none empty, a pattern's number being its place in the list; a pattern
// equal to an earlier one is reported under the earlier one's number, as same_as tells. False, and
// nothing is found, when the patterns are too many for a table and not all framed by blanks.
bool build_pattern_automaton(PatternAutomaton& automaton, const std::vector<std::string_view>& patterns);

// The pattern numbers of a built automaton, per pattern given, as same_as above.
const std::vector<int32_t>& same_patterns(const PatternAutomaton& automaton);

inline int32_t pattern_length(const PatternAutomaton& a, int32_t pattern) {
  return (a.by_words ? a.words.pattern_length : a.pattern_length)[static_cast<std::size_t>(pattern)];
}

namespace detail {

// Reports the patterns that end at end (the index of their last byte) and start before before.
template <typename Found>
inline void report_endings(const PatternAutomaton& a, uint32_t row, int32_t end, int32_t before,
                           Found& found) {
  const int32_t* ending = a.pattern_ending.data();
  const int32_t* link = a.output_link.data();
  int32_t state = static_cast<int32_t>((static_cast<uint64_t>(row) * a.row_divisor) >> 32);
  for (int32_t out = ending[state] >= 0 ? state : link[state]; out >= 0; out = link[out]) {
    int32_t p = ending[out];
    int32_t start = end + 1 - a.pattern_length[static_cast<std::size_t>(p)];
    if (start < before) found(p, start);
  }
}

// The first place from i before end that holds the byte lead, or end; eight bytes at a time, as
// the words between leads are short and a byte loop would guess its end wrong at each.
inline int32_t next_lead(const char* text, int32_t i, int32_t end, int32_t lead) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t leads = EveryByte * static_cast<unsigned char>(lead);
    for (; i + 8 <= end; i += 8) {
      uint64_t x;
      std::memcpy(&x, text + i, 8);
      const uint64_t zero = zero_bytes(x ^ leads);
      if (zero) return i + std::countr_zero(zero) / 8;
    }
  }
  while (i < end && static_cast<unsigned char>(text[i]) != lead) ++i;
  return i;
}

// One walk from byte i of text (length bytes) in the given row, to the end.
template <typename Entry, typename Found>
void walk_alone(const PatternAutomaton& a, const Entry* transitions, const char* text, int32_t length,
                int32_t i, uint32_t row, Found& found) {
  const uint8_t* byte_class = a.byte_class;
  const uint32_t output_rows = a.output_rows;
  const int32_t lead = a.common_first_byte;
  for (; i < length; ++i) {
    if (row == 0 && lead >= 0) {
      i = next_lead(text, i, length, lead);
      if (i == length) return;
    }
    row = transitions[row + byte_class[static_cast<unsigned char>(text[i])]];
    if (row >= output_rows) report_endings(a, row, i, INT32_MAX, found);
  }
}

// The walk is one chain of dependent loads, a table row per byte. A longer text is therefore
// walked from its start and from a lead byte near its middle at once, two chains in flight: the
// first walk reports what starts before that byte and stops once all it could still find starts
// there or later; the second one's findings are held until the first is done, so that each
// pattern's occurrences still come in order.
template <typename Entry, typename Found>
void walk_occurrences(const PatternAutomaton& a, const Entry* transitions, const char* text, int32_t length,
                      Found& found) {
  constexpr int32_t SplitFrom = 32;
  const int32_t lead = a.common_first_byte;
  const void* middle =
      lead >= 0 && length >= SplitFrom
          ? std::memchr(text + length / 2, lead, static_cast<std::size_t>(length - length / 2))
          : nullptr;
  if (!middle) {
    walk_alone(a, transitions, text, length, 0, 0, found);
    return;
  }
  const int32_t split = static_cast<int32_t>(static_cast<const char*>(middle) - text);
  const uint8_t* byte_class = a.byte_class;
  const uint32_t output_rows = a.output_rows;
  constexpr int32_t Held = 64;
  uint32_t held_row[Held];
  int32_t held_end[Held];
  int32_t held = 0;
  uint32_t first = 0, second = 0;
  int32_t i = 0, j = split;
  // The first walk cannot be done before it reaches the split, and the second one is no longer.
  for (; j < length && held < Held; ++i, ++j) {
    first = transitions[first + byte_class[static_cast<unsigned char>(text[i])]];
    second = transitions[second + byte_class[static_cast<unsigned char>(text[j])]];
    if (first >= output_rows) report_endings(a, first, i, split, found);
    if (second >= output_rows) {
      held_row[held] = second;
      held_end[held++] = j;
    }
  }
  const int32_t* depth = a.state_depth.data();
  for (; i < length; ++i) {
    if (i >= split) {
      int32_t state = static_cast<int32_t>((static_cast<uint64_t>(first) * a.row_divisor) >> 32);
      if (i - depth[state] >= split) break;
    } else if (first == 0) {
      i = next_lead(text, i, split, lead);
      if (i == split) break;
    }
    first = transitions[first + byte_class[static_cast<unsigned char>(text[i])]];
    if (first >= output_rows) report_endings(a, first, i, split, found);
  }
  for (int32_t k = 0; k < held; ++k) report_endings(a, held_row[k], held_end[k], INT32_MAX, found);
  walk_alone(a, transitions, text, length, j, second, found);
}

}  // namespace detail

// Calls found(pattern, start) for each occurrence; each pattern's occurrences come in the order
// of their starts.
// The text is length bytes long, or NUL-terminated in the second form.
template <typename Found>
void for_each_occurrence(const PatternAutomaton& a, const char* text, std::size_t length, Found&& found) {
  const int32_t n = static_cast<int32_t>(length);
  if (a.by_words) for_each_word_occurrence(a.words, text, length, found);
  else if (!a.narrow_transitions.empty())
    detail::walk_occurrences(a, a.narrow_transitions.data(), text, n, found);
  else if (!a.wide_transitions.empty())
    detail::walk_occurrences(a, a.wide_transitions.data(), text, n, found);
}

template <typename Found>
void for_each_occurrence(const PatternAutomaton& a, const char* text, Found&& found) {
  for_each_occurrence(a, text, std::strlen(text), found);
}

}  // namespace zarn
