/*
 * Turns a list of texts into one automaton that finds them all in a single pass over a line. Bytes
 * are first mapped to classes, then a trie is built, its gaps are filled from failure states, and
 * the result is renumbered and packed. These steps must run in that order, as each reads what the
 * one before left. When the table could grow past DenseTableBytes, an automaton by words is built
 * instead.
 */
#include "conversation/pattern_automaton.h"

#include <cstring>

namespace zarn {

namespace {

void assign_byte_classes(PatternAutomaton& a, const std::vector<std::string_view>& patterns) {
  bool used[256] = {};
  for (std::string_view p : patterns)
    for (char c : p) used[static_cast<unsigned char>(c)] = true;
  std::memset(a.byte_class, 0, sizeof a.byte_class);
  // Class 0 is kept for bytes that no pattern uses, so rows stay short: "HI" and "HO" give H 1, I
  // 2, O 3 and four classes in all.
  a.class_count = 1;
  for (int b = 1; b < 256; ++b)
    if (used[b]) a.byte_class[b] = static_cast<uint8_t>(a.class_count++);
}

// The trie of the patterns: goto_table holds a row of classes per state, -1 where no pattern goes
// on; depth the length of the text each state stands for.
void build_trie(PatternAutomaton& a, const std::vector<std::string_view>& patterns,
                std::vector<int32_t>& goto_table, std::vector<int32_t>& depth) {
  const std::size_t classes = static_cast<std::size_t>(a.class_count);
  goto_table.assign(classes, -1);
  depth.assign(1, 0);
  a.pattern_ending.assign(1, -1);
  a.pattern_length.clear();
  a.same_as.resize(patterns.size());
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    a.pattern_length.push_back(static_cast<int32_t>(patterns[p].size()));
    int32_t state = 0;
    for (char c : patterns[p]) {
      std::size_t slot =
          static_cast<std::size_t>(state) * classes + a.byte_class[static_cast<unsigned char>(c)];
      // A new state takes the next free number and its row is appended at once, so row and number
      // stay in step. The slot is an index, which stays good when the table grows.
      if (goto_table[slot] < 0) {
        goto_table[slot] = static_cast<int32_t>(a.pattern_ending.size());
        a.pattern_ending.push_back(-1);
        depth.push_back(depth[static_cast<std::size_t>(state)] + 1);
        goto_table.resize(goto_table.size() + classes, -1);
      }
      state = goto_table[slot];
    }
    int32_t& ending = a.pattern_ending[static_cast<std::size_t>(state)];
    // The first pattern with a text keeps the state, and later equal ones point to it: the same
    // text at 3 and 7 gives same_as[7] = 3.
    if (ending < 0) ending = static_cast<int32_t>(p);
    a.same_as[p] = ending;
  }
}

// Completes goto_table into the automaton's transitions and sets the output links; gives the
// states below the root in breadth-first order, so that a state's failure state is complete
// before the state itself.
std::vector<int32_t> link_failures(PatternAutomaton& a, std::vector<int32_t>& goto_table) {
  const std::size_t classes = static_cast<std::size_t>(a.class_count);
  const std::size_t states = a.pattern_ending.size();
  std::vector<int32_t> failure(states, 0);
  a.output_link.assign(states, -1);
  std::vector<int32_t> queue;
  queue.reserve(states);
  for (std::size_t c = 0; c < classes; ++c) {
    int32_t& next = goto_table[c];
    // At the root a byte that starts no pattern stays at the root. Its children keep failure state
    // 0 and no output link.
    if (next < 0) next = 0;
    else queue.push_back(next);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    std::size_t state = static_cast<std::size_t>(queue[head]);
    std::size_t fail = static_cast<std::size_t>(failure[state]);
    for (std::size_t c = 0; c < classes; ++c) {
      int32_t via_fail = goto_table[fail * classes + c];
      int32_t& next = goto_table[state * classes + c];
      // A gap takes over the failure state's transition, so a search never has to step back. That
      // row is already filled, since a failure state is always shallower.
      if (next < 0) {
        next = via_fail;
        continue;
      }
      std::size_t child = static_cast<std::size_t>(next);
      failure[child] = via_fail;
      // Links to the nearest shorter pattern ending at the same place. With "she" and "he", the
      // state for "she" fails to the one for "he" and links to it, so both are found.
      a.output_link[child] = a.pattern_ending[static_cast<std::size_t>(via_fail)] >= 0
                                 ? via_fail
                                 : a.output_link[static_cast<std::size_t>(via_fail)];
      queue.push_back(next);
    }
  }
  return queue;
}

// Numbers the states breadth first, plain states before those where a pattern ends (the root
// stays 0), and packs the transitions into rows of the narrowest width that holds them.
void pack_rows(PatternAutomaton& a, const std::vector<int32_t>& goto_table, const std::vector<int32_t>& depth,
               const std::vector<int32_t>& queue) {
  const std::size_t classes = static_cast<std::size_t>(a.class_count);
  const std::size_t states = a.pattern_ending.size();
  std::vector<int32_t> renumbered(states, -1);
  int32_t count = 0;
  auto has_output = [&a](std::size_t state) {
    return a.pattern_ending[state] >= 0 || a.output_link[state] >= 0;
  };
  renumbered[0] = count++;
  // With output states last, one comparison against output_rows tells whether a state has anything
  // to report.
  for (bool output : {false, true})
    for (int32_t state : queue)
      if (has_output(static_cast<std::size_t>(state)) == output)
        renumbered[static_cast<std::size_t>(state)] = count++;
  std::size_t plain_states = 1;
  for (int32_t state : queue)
    if (!has_output(static_cast<std::size_t>(state))) ++plain_states;

  // The arrays are filled anew because renumbering shuffles the states, and has_output above still
  // reads them by their old numbers.
  std::vector<int32_t> ending(states), link(states);
  a.state_depth.assign(states, 0);
  for (std::size_t s = 0; s < states; ++s) {
    std::size_t to = static_cast<std::size_t>(renumbered[s]);
    a.state_depth[to] = depth[s];
    ending[to] = a.pattern_ending[s];
    link[to] = a.output_link[s] < 0 ? -1 : renumbered[static_cast<std::size_t>(a.output_link[s])];
  }
  a.pattern_ending = std::move(ending);
  a.output_link = std::move(link);
  a.output_rows = static_cast<uint32_t>(plain_states * classes);
  // Rounded up so that row start * row_divisor >> 32 gives the state number back: with 5 classes
  // it is 858993460, and row start 15 yields 3.
  a.row_divisor = ((uint64_t{1} << 32) + classes - 1) / classes;

  const std::size_t slots = goto_table.size();
  std::vector<uint32_t> rows(slots);
  // A transition holds the start of the next state's row, not its number, which saves a
  // multiplication per byte.
  for (std::size_t s = 0; s < states; ++s)
    for (std::size_t c = 0; c < classes; ++c)
      rows[static_cast<std::size_t>(renumbered[s]) * classes + c] = static_cast<uint32_t>(
          static_cast<std::size_t>(renumbered[static_cast<std::size_t>(goto_table[s * classes + c])]) *
          classes);
  a.narrow_transitions.clear();
  a.wide_transitions.clear();
  // Row starts are below slots, so up to 65536 slots they fit in 16 bits.
  if (slots <= 0x10000) a.narrow_transitions.assign(rows.begin(), rows.end());
  else a.wide_transitions = std::move(rows);
}

}  // namespace

bool build_pattern_automaton(PatternAutomaton& a, const std::vector<std::string_view>& patterns) {
  a = PatternAutomaton{};
  // An empty text would end at the root, which pack_rows counts as a plain state, and has no first
  // byte to read below. The automaton is left empty when this fails.
  for (std::string_view p : patterns)
    if (p.empty()) return false;
  assign_byte_classes(a, patterns);
  // The table's size at most: a state per byte of pattern text, and the root.
  std::size_t states_at_most = 1;
  for (std::string_view p : patterns) states_at_most += p.size();
  const std::size_t slots_at_most = states_at_most * static_cast<std::size_t>(a.class_count);
  // Judged by the worst case before anything is built; shared beginnings can only make the real
  // table smaller. An entry counts as 2 bytes in a narrow table and 4 in a wide one.
  if (slots_at_most * (slots_at_most <= 0x10000 ? 2 : 4) > DenseTableBytes) {
    a = PatternAutomaton{};
    a.by_words = build_word_automaton(a.words, patterns);
    return a.by_words;
  }
  a.common_first_byte = patterns.empty() ? -1 : static_cast<unsigned char>(patterns[0][0]);
  // Once set to -1 it stays so, because no byte equals -1.
  for (std::string_view p : patterns)
    if (static_cast<unsigned char>(p[0]) != a.common_first_byte) a.common_first_byte = -1;
  std::vector<int32_t> goto_table, depth;
  build_trie(a, patterns, goto_table, depth);
  const std::vector<int32_t> queue = link_failures(a, goto_table);
  pack_rows(a, goto_table, depth, queue);
  return true;
}

// The reference points into the automaton and holds only until that is rebuilt or destroyed.
const std::vector<int32_t>& same_patterns(const PatternAutomaton& a) {
  return a.by_words ? a.words.same_as : a.same_as;
}

}  // namespace zarn
