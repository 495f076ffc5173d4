#include "conversation/reply_composition.h"

#include <cstring>

#include "common/text.h"
#include "language/database.h"

namespace zarn {

namespace {

// Replaces every occurrence of word in echo by with, marking each inserted word with a leading
// '!' so that it is not matched again. The search goes on from the inserted word's trailing
// blank: the word behind it can still be exchanged, while a word inside it cannot.
void exchange_word(char* echo, const char* word, const char* with) {
  const std::size_t word_length = std::strlen(word);
  const std::size_t with_length = std::strlen(with);
  if (word_length == 0) return;
  std::size_t from = 0;
  for (;;) {
    char* hit = std::strstr(echo + from, word);
    if (!hit) return;
    std::size_t at = static_cast<std::size_t>(hit - echo);
    char tail[TextSize];
    copy_text(tail, sizeof tail, hit + word_length);
    echo[at] = '\0';
    append_text(echo, TextSize, with);
    if (echo[at] != '\0') echo[at] = '!';
    append_text(echo, TextSize, tail);
    std::size_t next = at + (with_length >= 2 ? with_length - 1 : 1);
    if (next >= std::strlen(echo)) return;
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

void swap_personal_words(char* echo) {
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
    if (!pair->first || !pair->second) continue;
    exchange_word(echo, pair->first, pair->second);
    exchange_word(echo, pair->second, pair->first);
  }
  for (char* p = echo; *p; ++p)
    if (*p == '!') *p = ' ';
}

void compose_reply(char* reply, char* echo) {
  append_text(echo, TextSize, " ");
  upper_case_text(echo);
  swap_personal_words(echo);
  if (char* stop = std::strchr(echo, '.')) *stop = '\0';
  lower_case_text(echo);
  substitute_echo(reply, echo);
  tidy_blanks(reply);
}

}  // namespace zarn
