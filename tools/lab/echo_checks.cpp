/*
 * Finds personal words that an echo kept as the caller typed them. The coverage replay collects
 * the words of the pairs once, then rebuilds for a reply with a '*' the echo as it was before the
 * exchange and compares it word by word with the echo that was said. The rebuilding runs
 * compose_reply itself, so it follows the program's own rules, and it needs the language to be
 * loaded.
 */
#include "tools/lab/echo_checks.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "conversation/reply_composition.h"
#include "language/database.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// '@' and '*' count as part of a word, as do bytes from 128 up.
bool is_mark(unsigned char c) { return c < 128 && std::ispunct(c) && c != '@' && c != '*'; }

// The core of a word without the punctuation stuck to it, upper-cased.
std::string bare_word(const std::string& word) {
  std::string upper = word;
  upper_case_text(upper.data(), upper.size());
  // Only the ends are trimmed: "(my)," becomes "MY", "don't" keeps its apostrophe, and a word of
  // marks alone becomes empty.
  std::size_t from = 0, to = upper.size();
  while (from < to && is_mark(static_cast<unsigned char>(upper[from]))) ++from;
  while (to > from && is_mark(static_cast<unsigned char>(upper[to - 1]))) --to;
  return upper.substr(from, to - from);
}

bool is_personal(const std::string& upper_word, const std::set<std::string>& personal) {
  return !upper_word.empty() && personal.count(" " + upper_word + " ") > 0;
}

}  // namespace

std::set<std::string> personal_words() {
  std::set<std::string> words;
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
    if (pair->first) words.insert(pair->first);
    if (pair->second) words.insert(pair->second);
  }
  return words;
}

std::string echo_before_exchange(const char* working_line, const KeywordEntry* winner,
                                 const char* said_echo) {
  static char reply[TextSize];
  static char echo[TextSize];
  if (!winner) return std::string(" ") + working_line;
  std::size_t length = std::strlen(winner->text);
  // The keyword may stand in the line more than once, and the winner does not tell which place was
  // used. Each place is composed with a bare "*" until one gives the echo that was said; the
  // candidate is copied first because composing changes echo.
  for (const char* at = std::strstr(working_line, winner->text); at; at = std::strstr(at + 1, winner->text)) {
    echo[0] = ' ';
    copy_text(echo + 1, sizeof echo - 1, at + length);
    std::string candidate = echo;
    copy_text(reply, sizeof reply, "*");
    compose_reply(reply, echo);
    if (std::strcmp(echo, said_echo) == 0) return candidate;
  }
  return "";
}

// Stuck to punctuation, so that the exchange's match between blanks passed it by, or right in front of a word
// that was exchanged before it and took the blank between them.
std::string unexchanged_word(const std::string& raw, const char* echo,
                             const std::set<std::string>& personal) {
  std::vector<std::string> said = words_of(echo);
  std::vector<std::string> typed = words_of(raw.substr(0, raw.find(" .")));
  // With equal word counts, a personal word is reported only if it is unchanged at its place:
  // "YOU" said for a typed "I" passes. Otherwise places cannot be compared, and only a personal
  // word with punctuation stuck to it is reported.
  bool aligned = said.size() == typed.size();
  for (std::size_t i = 0; i < said.size(); ++i) {
    std::string upper = said[i];
    upper_case_text(upper.data(), upper.size());
    if (aligned) {
      if (upper == typed[i] && (is_personal(upper, personal) || is_personal(bare_word(said[i]), personal)))
        return said[i];
      continue;
    }
    if (!is_personal(upper, personal) && bare_word(said[i]) != upper &&
        is_personal(bare_word(said[i]), personal))
      return said[i];
  }
  return "";
}

bool blanks_only(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

}  // namespace zarn::lab
