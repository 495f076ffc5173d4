#include "conversation/reply_composition.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/pattern_automaton.h"
#include "common/text.h"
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
};

PersonalMatcher personal_matcher;

void mark_present(PersonalMatcher& m, const char* echo) {
  std::fill(m.present.begin(), m.present.end(), 0);
  for_each_occurrence(m.automaton, echo, [&m](int32_t p, int32_t) { m.present[static_cast<std::size_t>(p)] = 1; });
}

// Replaces every occurrence of word in echo by with, marking each inserted word with a leading
// '!' so that it is not matched again. The search goes on from the inserted word's trailing
// blank: the word behind it can still be exchanged, while a word inside it cannot.
bool exchange_word(char* echo, const char* word, const char* with) {
  const std::size_t word_length = std::strlen(word);
  const std::size_t with_length = std::strlen(with);
  if (word_length == 0) return false;
  std::size_t from = 0;
  for (bool changed = false;; changed = true) {
    char* hit = std::strstr(echo + from, word);
    if (!hit) return changed;
    std::size_t at = static_cast<std::size_t>(hit - echo);
    char tail[TextSize];
    copy_text(tail, sizeof tail, hit + word_length);
    echo[at] = '\0';
    append_text(echo, TextSize, with);
    if (echo[at] != '\0') echo[at] = '!';
    append_text(echo, TextSize, tail);
    std::size_t next = at + (with_length >= 2 ? with_length - 1 : 1);
    if (next >= std::strlen(echo)) return true;
    from = next;
  }
}

bool is_closing_mark(char c) { return c == '.' || c == '?' || c == '!'; }

// Only the space counts as a blank here; tabs are left alone.
void tidy_blanks(char* text) {
  std::size_t start = 0;
  while (text[start] == ' ') ++start;
  std::size_t n = 0;
  for (std::size_t i = start; text[i]; ++i) {
    if (text[i] == ' ' && n > 0 && text[n - 1] == ' ') continue;
    text[n++] = text[i];
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  text[n] = '\0';
  std::size_t kept = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] == ' ' && is_closing_mark(text[i + 1])) continue;
    text[kept++] = text[i];
  }
  text[kept] = '\0';
}

// Puts echo in place of each '*' of reply, scanning only the reply line's own characters.
void substitute_echo(char* reply, const char* echo) {
  if (!std::strchr(reply, '*')) return;
  char line[TextSize];
  copy_text(line, sizeof line, reply);
  const std::size_t echo_length = std::strlen(echo);
  std::size_t n = 0;
  for (const char* p = line; *p && n < TextSize - 1; ++p) {
    if (*p != '*') {
      reply[n++] = *p;
      continue;
    }
    std::size_t take = echo_length;
    if (take > TextSize - 1 - n) take = TextSize - 1 - n;
    std::memcpy(reply + n, echo, take);
    n += take;
  }
  reply[n] = '\0';
}

}  // namespace

void prepare_personal_matcher() {
  release_personal_matcher();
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
    m.first_word.push_back(pattern(pair->first));
    m.second_word.push_back(pattern(pair->second));
  }
  for (std::string_view word : patterns) {
    m.words_hold_dot |= word.find('.') != std::string_view::npos;
    m.words_hold_bang |= word.find('!') != std::string_view::npos;
    std::string_view inside = word.size() > 2 ? word.substr(1, word.size() - 2) : std::string_view();
    m.inner_blank.push_back(inside.find(' ') != std::string_view::npos);
  }
  build_pattern_automaton(m.automaton, patterns);
  m.present.assign(patterns.size(), 0);
  m.built_from = response_database.personal_pairs;
  m.ready = true;
}

void release_personal_matcher() { personal_matcher = PersonalMatcher{}; }

void swap_personal_words(char* echo) {
  PersonalMatcher& m = personal_matcher;
  const bool known = m.ready && m.built_from == response_database.personal_pairs;
  if (known) mark_present(m, echo);
  // A pair whose word the echo does not hold is passed over. An exchange can bring in a later
  // pair's word only inside an inserted word of several words (or through a word holding '!'),
  // so only then is the echo looked at again; a word it took out costs one fruitless search.
  auto holds = [&](const std::vector<int32_t>& words, std::size_t index) {
    if (!known) return true;
    int32_t pattern = words[index];
    return pattern >= 0 && m.present[static_cast<std::size_t>(pattern)] != 0;
  };
  std::size_t index = 0;
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next, ++index) {
    if (!pair->first || !pair->second) continue;
    auto look_again = [&](const std::vector<int32_t>& inserted) {
      int32_t pattern = inserted[index];
      if (m.words_hold_bang || (pattern >= 0 && m.inner_blank[static_cast<std::size_t>(pattern)])) mark_present(m, echo);
    };
    if (holds(m.first_word, index) && exchange_word(echo, pair->first, pair->second) && known)
      look_again(m.second_word);
    if (holds(m.second_word, index) && exchange_word(echo, pair->second, pair->first) && known)
      look_again(m.first_word);
  }
  for (char* p = echo; *p; ++p)
    if (*p == '!') *p = ' ';
}

void compose_reply(char* reply, char* echo) {
  append_text(echo, TextSize, " ");
  // Everything from the first '.' on is dropped below. When no personal word holds a '.', no
  // exchange reaches across it, so it can be dropped first and the rest never looked at.
  const PersonalMatcher& m = personal_matcher;
  if (m.ready && m.built_from == response_database.personal_pairs && !m.words_hold_dot)
    if (char* stop = std::strchr(echo, '.')) *stop = '\0';
  upper_case_text(echo);
  swap_personal_words(echo);
  if (char* stop = std::strchr(echo, '.')) *stop = '\0';
  lower_case_text(echo);
  substitute_echo(reply, echo);
  tidy_blanks(reply);
}

}  // namespace zarn
