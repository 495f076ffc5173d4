// The multi-pattern automaton for many patterns framed by blanks (keywords, personal words): every
// occurrence of every pattern in a text, overlapping ones included, in one pass over the text.
//
// Such a pattern can only occur where a blank begins it and a blank ends it, so it is a run of the
// text's words, a word being what lies between two neighbouring blanks (empty between two blanks
// side by side). The automaton therefore steps from word to word, not from byte to byte: each word
// of the text is looked up once among the words of the patterns, and a transition is taken only
// for a word that some pattern holds. What it keeps grows with the number of distinct words and of
// word-prefixes of the patterns, a few bytes for each byte of pattern text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/byte_masks.h"

namespace zarn {

struct WordAutomaton {
  bool usable = false;  // built, every pattern framed by blanks
  // The words of the patterns. A word of up to eight bytes is told by its length and a key that
  // holds all its bytes; a longer one by a hash, checked against its bytes, which lie one after the
  // other in word_text. Each word sits in the slot its key points to, its home, or, when another
  // word took that, in a second table searched only for homes marked as having lent their place.
  struct WordSlot {
    uint64_t key;
    uint32_t length;  // with Displaced set: a word of this home lies in displaced_slots
    uint32_t word;    // its number + 1; 0: empty slot
  };
  static constexpr uint32_t Displaced = 0x80000000u;
  std::vector<WordSlot> word_slots;
  uint64_t word_slot_mask = 0;
  std::vector<WordSlot> displaced_slots;  // open-addressed, probed on from the key's slot
  uint64_t displaced_mask = 0;
  std::size_t displaced_count = 0;
  // One bit per hash of each word, about eight per word: most words of a text that no pattern holds
  // are turned away here, without a look into the table, which need not sit in the cache.
  std::vector<uint64_t> filter;
  uint64_t filter_mask = 0;  // of the bit number
  bool filtered = false;     // the table is too large for the cache; otherwise the filter is not asked
  std::vector<char> word_text;
  std::vector<uint32_t> word_start;  // per word, and one past the last
  // States of the word trie, the root 0. Its transitions are a table by word; those of every other
  // state are entries of an open-addressed table keyed by state and word, each in its home slot or,
  // with the home marked, in the first free one behind it.
  struct Edge {
    int32_t from;  // -1: empty slot
    int32_t word;
    int32_t to;
    int32_t displaced;  // an edge whose home this is lies further on
  };
  // Per word + 1: the state it leads to from the root, or 0; first 0, for a word no pattern holds.
  std::vector<int32_t> root_child;
  std::vector<Edge> edges;
  uint64_t edge_mask = 0;
  std::vector<int32_t> failure;         // per state: the longest proper suffix that is a state
  std::vector<int32_t> pattern_ending;  // per state: the pattern that ends there, or -1
  std::vector<int32_t> output_link;     // per state: the nearest suffix state where one ends, or -1
  std::vector<int32_t> first_output;    // per state: itself if one ends there, else its output_link
  std::vector<int32_t> pattern_length;  // per pattern given
  std::vector<int32_t> same_as;         // per pattern given: the first one of the same text
};

// Builds over the patterns, a pattern's number being its place in the list; a pattern equal to an
// earlier one is reported under the earlier one's number. False, and nothing is found, when a
// pattern does not begin and end with a blank.
bool build_word_automaton(WordAutomaton& automaton, const std::vector<std::string_view>& patterns);

namespace word_detail {

inline uint64_t load_bytes(const char* p, std::size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

inline uint64_t load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr std::size_t ShortWord = 8;

// A key of the word of n bytes at p, with readable bytes up to end: for a word of up to eight
// bytes its bytes themselves, which with its length tell it exactly; for a longer one a hash.
inline uint64_t word_key(const char* p, std::size_t n, const char* end) {
  if (n <= ShortWord) {
    if (end - p < 8) return load_bytes(p, n);
    static constexpr uint64_t Keep[9] = {
        0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF, ~uint64_t{0}};
    return load_bytes(p, 8) & Keep[n];
  }
  // Eight bytes at a time, and the last eight, which may overlap the ones before.
  const char* const last = p + n - 8;
  uint64_t h = 0x9E3779B97F4A7C15u;
  for (; p < last; p += 8) {
    h = (h ^ load_bytes(p, 8)) * 0xFF51AFD7ED558CCDu;
    h ^= h >> 32;
  }
  return (h ^ load_bytes(last, 8)) * 0xC4CEB9FE1A85EC53u;
}

inline uint64_t word_slot_of(uint64_t key, std::size_t n) {
  const uint64_t h = (key + n) * 0x9E3779B97F4A7C15u;
  return h ^ (h >> 29);
}

inline bool same_word(const WordAutomaton& a, const WordAutomaton::WordSlot& s, uint64_t key, const char* p,
                      std::size_t n) {
  const bool same = (s.key == key) & ((s.length & ~WordAutomaton::Displaced) == n) & (s.word != 0);
  return same && (n <= ShortWord || std::memcmp(a.word_text.data() + a.word_start[s.word - 1], p, n) == 0);
}

int32_t find_displaced_word(const WordAutomaton& a, uint64_t key, uint64_t h, const char* p, std::size_t n);

// The word's number, or -1 when no pattern holds it. Without a branch on the outcome in the usual
// case, as words of the patterns and other words come in no order that could be foreseen.
inline int32_t find_word(const WordAutomaton& a, const char* p, std::size_t n, const char* end) {
  const uint64_t key = word_key(p, n, end);
  const uint64_t h = word_slot_of(key, n);
  const uint64_t bit = (h >> 40) & a.filter_mask;
  if (a.filtered && !((a.filter[bit / 64] >> (bit % 64)) & 1)) return -1;
  const WordAutomaton::WordSlot& home = a.word_slots[h & a.word_slot_mask];
  bool same = (home.key == key) & ((home.length & ~WordAutomaton::Displaced) == n) & (home.word != 0);
  if (n > ShortWord) [[unlikely]]
    same = same && std::memcmp(a.word_text.data() + a.word_start[home.word - 1], p, n) == 0;
  // Masks rather than a choice, which the compiler would make a branch.
  const int32_t word = static_cast<int32_t>(home.word & (0u - static_cast<uint32_t>(same))) - 1;
  if (!same & ((home.length & WordAutomaton::Displaced) != 0)) [[unlikely]]
    return find_displaced_word(a, key, h, p, n);
  return word;
}

inline uint64_t edge_hash(int32_t from, int32_t word) {
  return ((static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(word)) *
         0x9E3779B97F4A7C15u;
}

inline int32_t find_edge(const WordAutomaton& a, int32_t from, int32_t word) {
  uint64_t slot = (edge_hash(from, word) >> 32) & a.edge_mask;
  if (!a.edges[slot].displaced)
    return a.edges[slot].from == from && a.edges[slot].word == word ? a.edges[slot].to : 0;
  for (;; slot = (slot + 1) & a.edge_mask) {
    const WordAutomaton::Edge& e = a.edges[slot];
    if (e.from < 0) return 0;
    if (e.from == from && e.word == word) return e.to;
  }
}

int32_t step_through_failures(const WordAutomaton& a, int32_t state, int32_t word);

// The state after word (or -1, a word no pattern holds), from state. From the root by the word
// alone, as the edge table need not sit in the cache; from another state without a branch on the
// outcome when it fails to the root.
inline int32_t step(const WordAutomaton& a, int32_t state, int32_t word) {
  if (state == 0) return a.root_child[static_cast<std::size_t>(word + 1)];
  const WordAutomaton::Edge& e = a.edges[(edge_hash(state, word) >> 32) & a.edge_mask];
  const bool hit = (e.from == state) & (e.word == word);
  const int32_t keep = -static_cast<int32_t>(hit);
  const int32_t to = (e.to & keep) | (a.root_child[static_cast<std::size_t>(word + 1)] & ~keep);
  const bool look_on = (e.displaced != 0) | (a.failure[static_cast<std::size_t>(state)] != 0);
  if (!hit & (word >= 0) & look_on) [[unlikely]]
    return step_through_failures(a, state, word);
  return to;
}

}  // namespace word_detail

namespace word_detail {

// Bit i set where byte base + i of the text (length bytes) is a blank, for 64 bytes.
inline uint64_t blanks_at(const char* text, std::size_t length, std::size_t base) {
  const std::size_t span = length - base < 64 ? length - base : 64;
  uint64_t mask = 0;
  std::size_t k = 0;
  for (; k + 16 <= span; k += 16) mask |= uint64_t{equal_mask16(text + base + k, ' ')} << k;
  // The last bytes in one block that ends with the text, when the text is that long.
  if (k < span && length >= 16) {
    const std::size_t at = length - 16;  // before base + k
    return mask | (uint64_t{equal_mask16(text + at, ' ')} >> (base + k - at) << k);
  }
  for (; k < span; ++k)
    if (text[base + k] == ' ') mask |= uint64_t{1} << k;
  return mask;
}

}  // namespace word_detail

// Calls found(pattern, start) for each occurrence in the length bytes of text; each pattern's
// occurrences come in the order of their starts.
template <typename Found>
void for_each_word_occurrence(const WordAutomaton& a, const char* text, std::size_t length, Found&& found) {
  if (!a.usable) return;
  const char* const end = text + length;
  const int32_t* first_output = a.first_output.data();
  const int32_t* ending = a.pattern_ending.data();
  const int32_t* link = a.output_link.data();
  int32_t state = 0;
  std::size_t blank = length;  // the last blank met, once there is one
  for (std::size_t base = 0; base < length; base += 64) {
    uint64_t blanks = word_detail::blanks_at(text, length, base);
    if (blank == length && blanks) {
      blank = base + static_cast<std::size_t>(std::countr_zero(blanks));
      blanks &= blanks - 1;
    }
    for (; blanks; blanks &= blanks - 1) {
      const std::size_t next = base + static_cast<std::size_t>(std::countr_zero(blanks));
      const int32_t w = word_detail::find_word(a, text + blank + 1, next - blank - 1, end);
      blank = next;
      state = word_detail::step(a, state, w);
      for (int32_t out = first_output[state]; out >= 0; out = link[out]) {
        const int32_t p = ending[out];
        found(p, static_cast<int32_t>(next) + 1 - a.pattern_length[static_cast<std::size_t>(p)]);
      }
    }
  }
}

template <typename Found>
void for_each_word_occurrence(const WordAutomaton& a, const char* text, Found&& found) {
  for_each_word_occurrence(a, text, std::strlen(text), found);
}

}  // namespace zarn
