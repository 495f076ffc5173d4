/*
 * Builds an automaton that finds many blank-framed patterns in one pass, stepping by whole words
 * instead of characters. Each distinct word gets a number, the patterns become a trie over those
 * numbers, and failure links then tell where to go on when a word does not fit. State 0 is the
 * root; as no edge leads back to it, 0 also serves as "no child". The links can be made only once
 * all patterns are in the trie.
 */
#include "conversation/word_automaton.h"

#include <algorithm>
#include <bit>

namespace zarn {

namespace {

// A power of two at least twice count, so that probes stay short.
uint64_t table_size(std::size_t count) {
  // 20 words give 40, rounded up to 64; the power of two lets size - 1 serve as the mask.
  return std::bit_ceil(std::max<uint64_t>(16, 2 * static_cast<uint64_t>(count)));
}

// The probe ends only at an empty slot, so make_displaced_room must run before a word is added.
void put_displaced(WordAutomaton& a, const WordAutomaton::WordSlot& slot, uint64_t h) {
  uint64_t at = h & a.displaced_mask;
  while (a.displaced_slots[at].word != 0) at = (at + 1) & a.displaced_mask;
  a.displaced_slots[at] = slot;
}

// Room for one more displaced word, at most half the table filled.
void make_displaced_room(WordAutomaton& a) {
  // 16 slots take 8 words; the ninth doubles the table to 32. The old slots are placed afresh,
  // because a new mask changes where each belongs.
  if (2 * (a.displaced_count + 1) <= a.displaced_slots.size()) return;
  std::vector<WordAutomaton::WordSlot> old = std::move(a.displaced_slots);
  a.displaced_slots.assign(std::max<std::size_t>(16, 2 * old.size()), WordAutomaton::WordSlot{0, 0, 0});
  a.displaced_mask = a.displaced_slots.size() - 1;
  for (const WordAutomaton::WordSlot& slot : old)
    if (slot.word != 0) put_displaced(a, slot, word_detail::word_slot_of(slot.key, slot.length));
}

int32_t find_or_add_word(WordAutomaton& a, const char* p, std::size_t n, const char* end) {
  const int32_t found = word_detail::find_word(a, p, n, end);
  if (found >= 0) return found;
  const uint64_t key = word_detail::word_key(p, n, end);
  const uint64_t h = word_detail::word_slot_of(key, n);
  // word_start begins with one entry and gains one per word, so its size less one is the next free
  // number. Slots store the number plus one, leaving 0 to mean empty.
  const uint32_t word = static_cast<uint32_t>(a.word_start.size() - 1);
  const uint64_t bit = (h >> 40) & a.filter_mask;
  // The bit is set for each word added, so a clear bit proves a word absent; a set bit proves
  // nothing, as words can share it.
  a.filter[bit / 64] |= uint64_t{1} << (bit % 64);
  const WordAutomaton::WordSlot slot{key, static_cast<uint32_t>(n), word + 1};
  WordAutomaton::WordSlot& home = a.word_slots[h & a.word_slot_mask];
  if (home.word == 0) {
    home = WordAutomaton::WordSlot{key, static_cast<uint32_t>(n) | (home.length & WordAutomaton::Displaced),
                                   word + 1};
  } else {
    // The home slot keeps its first word; the flag on it records that another word with the same
    // home went to the displaced table.
    home.length |= WordAutomaton::Displaced;
    make_displaced_room(a);
    put_displaced(a, slot, h);
    ++a.displaced_count;
  }
  // Short words add no text, so their start and end in word_text are equal.
  if (n > word_detail::ShortWord) a.word_text.insert(a.word_text.end(), p, p + n);
  a.word_start.push_back(static_cast<uint32_t>(a.word_text.size()));
  // Must grow with each word: root_child is indexed by word number plus one, and entry 0 belongs
  // to -1, the unknown word.
  a.root_child.push_back(0);
  return static_cast<int32_t>(word);
}

void add_edge(WordAutomaton& a, int32_t from, int32_t word, int32_t to) {
  const uint64_t home = (word_detail::edge_hash(from, word) >> 32) & a.edge_mask;
  uint64_t slot = home;
  while (a.edges[slot].from >= 0) slot = (slot + 1) & a.edge_mask;
  a.edges[slot].from = from;
  a.edges[slot].word = word;
  a.edges[slot].to = to;
  // The mark goes on the home slot, not on the slot used, to show that an edge belonging there
  // lies further along.
  if (slot != home) a.edges[home].displaced = 1;
}

int32_t add_state(WordAutomaton& a, std::vector<int32_t>& depth, int32_t parent) {
  const int32_t state = static_cast<int32_t>(a.pattern_ending.size());
  a.pattern_ending.push_back(-1);
  depth.push_back(depth[static_cast<std::size_t>(parent)] + 1);
  return state;
}

// Failure and output links by depth, so that a state's failure state is complete before the state
// itself. The root's children fail to the root; every deeper state is reached by exactly one edge.
void link_failures(WordAutomaton& a, const std::vector<int32_t>& depth) {
  const std::size_t states = a.pattern_ending.size();
  a.failure.assign(states, 0);
  a.output_link.assign(states, -1);
  int32_t deepest = 0;
  for (int32_t d : depth) deepest = std::max(deepest, d);
  // A counting sort of edges by the depth of the state they reach. Two edges to depth 2 and one to
  // depth 3 give starts 0 and 2. Edges from the root are not in this table, so the depths here
  // begin at 2.
  std::vector<uint32_t> by_depth_begin(static_cast<std::size_t>(deepest) + 2, 0);
  for (const WordAutomaton::Edge& e : a.edges)
    if (e.from >= 0) ++by_depth_begin[static_cast<std::size_t>(depth[static_cast<std::size_t>(e.to)]) + 1];
  for (std::size_t d = 1; d < by_depth_begin.size(); ++d) by_depth_begin[d] += by_depth_begin[d - 1];
  std::vector<uint32_t> by_depth(by_depth_begin.back());
  for (uint32_t slot = 0; slot < a.edges.size(); ++slot)
    if (a.edges[slot].from >= 0)
      by_depth[by_depth_begin[static_cast<std::size_t>(
          depth[static_cast<std::size_t>(a.edges[slot].to)])]++] = slot;
  for (uint32_t slot : by_depth) {
    const WordAutomaton::Edge& e = a.edges[slot];
    // With patterns " A B " and " B ", the state for A fails to the root, which steps on B to the
    // state of " B ". That becomes the failure state of "A B", and its output link too, so both
    // patterns are found there.
    const int32_t fail =
        word_detail::step_through_failures(a, a.failure[static_cast<std::size_t>(e.from)], e.word);
    a.failure[static_cast<std::size_t>(e.to)] = fail;
    a.output_link[static_cast<std::size_t>(e.to)] = a.pattern_ending[static_cast<std::size_t>(fail)] >= 0
                                                        ? fail
                                                        : a.output_link[static_cast<std::size_t>(fail)];
  }
}

}  // namespace

namespace word_detail {

// Ends because each failure state is shallower than the one before, down to the root, where a word
// without a child gives 0 again.
int32_t step_through_failures(const WordAutomaton& a, int32_t state, int32_t word) {
  if (word < 0) return 0;
  for (;;) {
    if (state == 0) return a.root_child[static_cast<std::size_t>(word) + 1];
    if (int32_t to = find_edge(a, state, word)) return to;
    state = a.failure[static_cast<std::size_t>(state)];
  }
}

int32_t find_displaced_word(const WordAutomaton& a, uint64_t key, uint64_t h, const char* p, std::size_t n) {
  // Without this test an empty table would be read at slot 0; in a filled one, the half left free
  // ends the loop.
  if (a.displaced_slots.empty()) return -1;
  for (uint64_t at = h & a.displaced_mask;; at = (at + 1) & a.displaced_mask) {
    const WordAutomaton::WordSlot& slot = a.displaced_slots[at];
    if (slot.word == 0) return -1;
    if (same_word(a, slot, key, p, n)) return static_cast<int32_t>(slot.word - 1);
  }
}

}  // namespace word_detail

bool build_word_automaton(WordAutomaton& a, const std::vector<std::string_view>& patterns) {
  a = WordAutomaton{};
  // Every pattern holds one word more than it holds blanks less one; the tables are sized once
  // from that, the word trie below the root from the words behind each first one.
  std::size_t words = 0;
  for (std::string_view p : patterns) {
    // The blanks at both ends are needed below: the first is skipped and the last ends the final
    // word. One bad pattern refuses the whole build before any table is sized.
    if (p.size() < 2 || p.front() != ' ' || p.back() != ' ') return false;
    std::size_t blanks = 0;
    for (char c : p) blanks += c == ' ';
    // " GOOD DAY " has 3 blanks and 2 words. Two blanks side by side count as holding an empty
    // word, just as the loop below splits them.
    words += blanks - 1;
  }
  a.word_slot_mask = table_size(words) - 1;
  a.filter_mask = std::bit_ceil(std::max<uint64_t>(512, 8 * static_cast<uint64_t>(words))) - 1;
  a.filter.assign((a.filter_mask + 1) / 64, 0);
  a.word_slots.assign(a.word_slot_mask + 1, WordAutomaton::WordSlot{0, 0, 0});
  a.filtered = a.word_slots.size() * sizeof(WordAutomaton::WordSlot) > 256 * 1024;
  a.word_start.reserve(words + 1);
  a.word_start.push_back(0);
  // Each pattern's first word hangs on root_child, so at most the remaining words need an edge and
  // the table stays at least half empty.
  a.edge_mask = table_size(words - patterns.size()) - 1;
  a.edges.assign(a.edge_mask + 1, WordAutomaton::Edge{-1, -1, 0, 0});
  a.root_child.assign(1, 0);
  a.pattern_ending.reserve(words + 1);
  a.pattern_ending.push_back(-1);
  std::vector<int32_t> depth;
  depth.reserve(words + 1);
  depth.push_back(0);
  a.pattern_length.resize(patterns.size());
  a.same_as.resize(patterns.size());

  for (std::size_t i = 0; i < patterns.size(); ++i) {
    std::string_view p = patterns[i];
    int32_t state = 0;
    for (std::size_t from = 1; from < p.size();) {
      const std::size_t blank = p.find(' ', from);
      const int32_t word = find_or_add_word(a, p.data() + from, blank - from, p.data() + p.size());
      int32_t child = state == 0 ? a.root_child[static_cast<std::size_t>(word) + 1]
                                 : word_detail::find_edge(a, state, word);
      if (child == 0) {
        child = add_state(a, depth, state);
        if (state == 0) a.root_child[static_cast<std::size_t>(word) + 1] = child;
        else add_edge(a, state, word, child);
      }
      state = child;
      from = blank + 1;
    }
    int32_t& ending = a.pattern_ending[static_cast<std::size_t>(state)];
    // The first of several equal patterns owns the state: if 2 and 5 are the same, the ending
    // stays 2 and same_as[5] is 2.
    if (ending < 0) ending = static_cast<int32_t>(i);
    a.same_as[i] = ending;
    a.pattern_length[i] = static_cast<int32_t>(p.size());
  }

  link_failures(a, depth);
  const std::size_t states = a.pattern_ending.size();
  a.first_output.resize(states);
  // The state itself if a pattern ends there, else the nearest one along its failures, or -1;
  // output_link leads on from it to the shorter patterns.
  for (std::size_t s = 0; s < states; ++s)
    a.first_output[s] = a.pattern_ending[s] >= 0 ? static_cast<int32_t>(s) : a.output_link[s];
  a.usable = true;
  return true;
}

}  // namespace zarn
