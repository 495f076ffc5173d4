#include "conversation/personal_words.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/fresh_state.h"
#include "common/text.h"
#include "conversation/pattern_automaton.h"
#include "language/database.h"

namespace zarn {

namespace {

struct PersonalMatcher {
  bool ready = false;
  const PersonalPair* built_from = nullptr;
  PatternAutomaton automaton;
  std::vector<int32_t> first_word;   // per pair: its first word's pattern, or -1
  std::vector<int32_t> second_word;  // likewise its second word
  std::vector<uint8_t> present;      // per pattern: it occurs in the echo as it stands
  bool words_hold_dot = false;       // a personal word holds '.'
  bool words_hold_bang = false;      // a personal word holds '!'
  std::vector<uint8_t> inner_blank;  // per pattern: a blank inside the word, between its frame
  std::size_t longest_word = 0;
  std::vector<std::size_t> pattern_reach;  // per pattern: its length and the longest word's
  std::vector<const PersonalPair*> pairs;  // the list as an array, walked without a pointer chase
  std::vector<uint8_t> pair_open;          // per pair: pair_is_open
  // The pairs that each pattern belongs to, and as bits the pairs with a word present: only
  // those are visited.
  std::vector<int32_t> pattern_pairs_begin;
  std::vector<int32_t> pattern_pairs;
  std::vector<uint64_t> live_pairs;
};

PersonalMatcher personal_matcher;

// Marks the words that occur in the length bytes of text (and the pairs they belong to); what was
// marked before stays marked.
void add_present(PersonalMatcher& m, const char* text, std::size_t length) {
  for_each_occurrence(m.automaton, text, length, [&m](int32_t p, int32_t) {
    const std::size_t at = static_cast<std::size_t>(p);
    if (m.present[at]) return;
    m.present[at] = 1;
    for (int32_t k = m.pattern_pairs_begin[at]; k < m.pattern_pairs_begin[at + 1]; ++k) {
      const std::size_t pair = static_cast<std::size_t>(m.pattern_pairs[static_cast<std::size_t>(k)]);
      m.live_pairs[pair / 64] |= uint64_t{1} << (pair % 64);
    }
  });
}

void mark_present(PersonalMatcher& m, const char* echo, std::size_t length) {
  std::fill(m.present.begin(), m.present.end(), 0);
  std::fill(m.live_pairs.begin(), m.live_pairs.end(), 0);
  add_present(m, echo, length);
}

// The first pair from index on that has a word present, or the number of pairs.
std::size_t next_live_pair(const PersonalMatcher& m, std::size_t index) {
  const std::size_t count = m.pairs.size();
  if (index >= count) return count;
  std::size_t word = index / 64;
  uint64_t bits = m.live_pairs[word] & (~uint64_t{0} << (index % 64));
  while (!bits) {
    if (++word == m.live_pairs.size()) return count;
    bits = m.live_pairs[word];
  }
  return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

// The inserted form of with ('!' in place of its leading blank) can hold word, so that exchanging
// word from the start of the echo each time would never end. A word with a '!' of its own could
// also run across inserted words that stand side by side.
bool inserted_can_hold(const char* word, const char* with) {
  const std::size_t word_length = std::strlen(word);
  const std::size_t with_length = std::strlen(with);
  if (word_length == 0 || with_length == 0) return false;
  if (!std::memchr(word, '!', word_length)) return std::strstr(with + 1, word) != nullptr;
  std::string copies;
  for (std::size_t n = word_length / with_length + 2; n > 0; --n) {
    copies += '!';
    copies.append(with + 1, with_length - 1);
  }
  return copies.find(word) != std::string::npos;
}

// Replaces every occurrence of word in echo (length bytes, kept up to date) by with, marking
// each inserted word with a leading '!' so that it is not matched again. Each search looks at the
// whole echo again, so an occurrence that begins inside an inserted word and runs on behind it is
// found too; since nothing before the occurrence just replaced has changed, it goes on from there.
// A pair that is open (see pair_is_open) would run on for ever that way: its search goes on behind
// the inserted word instead, so that the word behind it can still be exchanged but none inside it.
// Whatever outgrows the buffer is cut.
// first_at is where the first inserted word begins, or length when nothing was exchanged; the
// others lie behind it unless the word holds a '!'.
bool exchange_word(char* echo, std::size_t& length, const char* word, const char* with, bool open,
                   std::size_t& first_at, std::size_t& last_at) {
  const std::size_t word_length = std::strlen(word);
  const std::size_t with_length = std::strlen(with);
  if (word_length == 0) return false;
  // Without a '!' of its own the word cannot cover the mark just set, so it can only begin behind it.
  const bool word_holds_bang = std::memchr(word, '!', word_length) != nullptr;
  std::size_t from = 0;
  first_at = last_at = length;
  for (bool changed = false;; changed = true) {
    const char* hit = find_text(echo + from, length - from, word, word_length);
    if (!hit) return changed;
    const std::size_t at = static_cast<std::size_t>(hit - echo);
    const std::size_t tail_length = length - at - word_length;
    const std::size_t room = TextSize - 1 - at;
    const std::size_t put = with_length < room ? with_length : room;
    const std::size_t kept = tail_length < room - put ? tail_length : room - put;
    std::memmove(echo + at + put, echo + at + word_length, kept);
    std::memcpy(echo + at, with, put);
    length = at + put + kept;
    echo[length] = '\0';
    if (put > 0) echo[at] = '!';
    if (!changed) first_at = at;
    last_at = at;
    std::size_t next;
    if (open) next = at + (with_length >= 2 ? with_length - 1 : 1);
    else if (word_holds_bang) next = at + 1 > word_length ? at + 1 - word_length : 0;
    else next = at + 1;
    if (next >= length) return true;
    from = next;
  }
}

}  // namespace

bool pair_is_open(const PersonalPair& pair) {
  if (!pair.first || !pair.second) return false;
  return inserted_can_hold(pair.first, pair.second) || inserted_can_hold(pair.second, pair.first);
}

void prepare_personal_matcher() {
  personal_words_reset();
  PersonalMatcher& m = personal_matcher;
  std::vector<std::string_view> patterns;
  std::unordered_map<std::string_view, int32_t> pattern_of;
  auto pattern = [&](const char* word) {
    if (!word || !*word) return -1;
    auto [it, fresh] = pattern_of.try_emplace(word, static_cast<int32_t>(patterns.size()));
    if (fresh) patterns.push_back(word);
    return it->second;
  };
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
    m.pairs.push_back(pair);
    m.pair_open.push_back(pair_is_open(*pair));
    m.first_word.push_back(pattern(pair->first));
    m.second_word.push_back(pattern(pair->second));
  }
  for (std::string_view word : patterns) {
    m.longest_word = std::max(m.longest_word, word.size());
    m.words_hold_dot |= word.find('.') != std::string_view::npos;
    m.words_hold_bang |= word.find('!') != std::string_view::npos;
    std::string_view inside = word.size() > 2 ? word.substr(1, word.size() - 2) : std::string_view();
    m.inner_blank.push_back(inside.find(' ') != std::string_view::npos);
  }
  for (std::string_view word : patterns) m.pattern_reach.push_back(word.size() + m.longest_word);
  if (!build_pattern_automaton(m.automaton, patterns)) {
    personal_words_reset();
    return;
  }
  m.present.assign(patterns.size(), 0);
  m.pattern_pairs_begin.assign(patterns.size() + 1, 0);
  for (std::size_t pair = 0; pair < m.pairs.size(); ++pair)
    for (int32_t p : {m.first_word[pair], m.second_word[pair]})
      if (p >= 0) ++m.pattern_pairs_begin[static_cast<std::size_t>(p) + 1];
  for (std::size_t p = 0; p < patterns.size(); ++p) m.pattern_pairs_begin[p + 1] += m.pattern_pairs_begin[p];
  m.pattern_pairs.resize(static_cast<std::size_t>(m.pattern_pairs_begin.back()));
  std::vector<int32_t> fill(m.pattern_pairs_begin.begin(), m.pattern_pairs_begin.end() - 1);
  for (std::size_t pair = 0; pair < m.pairs.size(); ++pair)
    for (int32_t p : {m.first_word[pair], m.second_word[pair]})
      if (p >= 0)
        m.pattern_pairs[static_cast<std::size_t>(fill[static_cast<std::size_t>(p)]++)] =
            static_cast<int32_t>(pair);
  m.live_pairs.assign((m.pairs.size() + 63) / 64, 0);
  m.built_from = response_database.personal_pairs;
  m.ready = true;
}

void personal_words_reset() { renew(personal_matcher); }

bool personal_words_may_hold_stop() {
  const PersonalMatcher& m = personal_matcher;
  return !(m.ready && m.built_from == response_database.personal_pairs) || m.words_hold_dot;
}

void exchange_personal_words(char* echo, std::size_t& length) {
  PersonalMatcher& m = personal_matcher;
  if (!(m.ready && m.built_from == response_database.personal_pairs)) {
    for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
      if (!pair->first || !pair->second) continue;
      const bool open = pair_is_open(*pair);
      std::size_t first_at, last_at;
      exchange_word(echo, length, pair->first, pair->second, open, first_at, last_at);
      exchange_word(echo, length, pair->second, pair->first, open, first_at, last_at);
    }
    return;
  }
  mark_present(m, echo, length);
  // A pair whose word the echo does not hold is passed over. An exchange can bring in a later
  // pair's word only inside an inserted word of several words (or through a word holding '!'),
  // so only then is the echo looked at again; a word it took out costs one fruitless search.
  auto holds = [](int32_t pattern) {
    return pattern >= 0 && m.present[static_cast<std::size_t>(pattern)] != 0;
  };
  // A word that begins at a blank inside an inserted word is all an exchange can bring in; it
  // begins behind the first one's mark and ends within the longest word behind the last one.
  std::size_t first_at = 0, last_at = 0;
  auto look_again = [echo, &length, &first_at, &last_at](int32_t inserted) {
    if (m.words_hold_bang) {
      mark_present(m, echo, length);
    } else if (inserted >= 0 && m.inner_blank[static_cast<std::size_t>(inserted)]) {
      const std::size_t from = first_at + 1;
      const std::size_t to = std::min(length, last_at + m.pattern_reach[static_cast<std::size_t>(inserted)]);
      if (from < to) add_present(m, echo + from, to - from);
    }
  };
  const std::size_t count = m.pairs.size();
  for (std::size_t index = next_live_pair(m, 0); index < count; index = next_live_pair(m, index + 1)) {
    const int32_t first = m.first_word[index];
    const int32_t second = m.second_word[index];
    if (!holds(first) && !holds(second)) continue;
    const PersonalPair* pair = m.pairs[index];
    if (!pair->first || !pair->second) continue;
    const bool open = m.pair_open[index] != 0;
    if (holds(first) && exchange_word(echo, length, pair->first, pair->second, open, first_at, last_at))
      look_again(second);
    if (holds(second) && exchange_word(echo, length, pair->second, pair->first, open, first_at, last_at))
      look_again(first);
  }
}

void swap_personal_words(char* echo) {
  std::size_t length = std::strlen(echo);
  exchange_personal_words(echo, length);
  for (std::size_t i = 0; i < length; ++i)
    if (echo[i] == '!') echo[i] = ' ';
}

namespace {

// Replaces the first occurrence at or behind from by with, cut at the buffer, and marks it.
// Returns where the inserted word begins.
char* replace_at(char* echo, char* hit, const char* word, const char* with) {
  char tail[TextSize];
  copy_text(tail, sizeof tail, hit + std::strlen(word));
  *hit = '\0';
  append_text(echo, TextSize, with);
  if (hit[0] != '\0') hit[0] = '!';
  append_text(echo, TextSize, tail);
  return hit;
}

void exchange_each(char* echo, const char* word, const char* with, bool open) {
  if (!*word) return;
  const std::size_t with_length = std::strlen(with);
  for (char* hit = std::strstr(echo, word); hit;) {
    char* inserted = replace_at(echo, hit, word, with);
    if (!open) {
      hit = std::strstr(echo, word);
      continue;
    }
    std::size_t next = static_cast<std::size_t>(inserted - echo) + (with_length >= 2 ? with_length - 1 : 1);
    hit = next < std::strlen(echo) ? std::strstr(echo + next, word) : nullptr;
  }
}

}  // namespace

void swap_personal_words_plain(char* echo) {
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
    if (!pair->first || !pair->second) continue;
    const bool open = pair_is_open(*pair);
    exchange_each(echo, pair->first, pair->second, open);
    exchange_each(echo, pair->second, pair->first, open);
  }
  for (char* p = echo; *p; ++p)
    if (*p == '!') *p = ' ';
}

}  // namespace zarn
