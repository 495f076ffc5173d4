#include "conversation/reply_composition.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/byte_masks.h"
#include "common/text.h"
#include "conversation/personal_words.h"

namespace zarn {

namespace {

bool is_closing_mark(char c) { return (c == '.') | (c == '?') | (c == '!'); }

// Tidies the blanks of a text as it is written out: none in front, none behind, one for each
// run, and none before a closing mark. Only the space counts as a blank here; tabs are left alone.
struct BlankTidier {
  char* out;
  std::size_t n = 0;
  bool blank_waiting = false;
  // Without branches on the text, whose blanks come too irregularly to be guessed: a blank is
  // written ahead at every byte and kept only where one is due. n never passes the bytes read,
  // so the text can be tidied where it stands.
  void put(char c) {
    const bool blank = c == ' ';
    const bool blank_due = blank_waiting & !blank & !is_closing_mark(c);
    out[n] = ' ';
    n += blank_due;
    out[n] = c;
    n += !blank;
    blank_waiting = blank & (n > 0);
  }
  // Eight bytes go through unchanged when none of their blanks is followed by a blank or a
  // closing mark (the byte after them included), as in most of a reply.
  void put_run(const char* text, std::size_t length) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      while (i + 9 <= length) {
        if (n == 0 || blank_waiting) {
          put(text[i++]);
          continue;
        }
        uint64_t bytes;
        std::memcpy(&bytes, text + i, 8);
        const uint64_t next = (bytes >> 8) | (uint64_t{static_cast<unsigned char>(text[i + 8])} << 56);
        const uint64_t blanks = zero_bytes(bytes ^ (EveryByte * ' '));
        const uint64_t unwanted = zero_bytes(next ^ (EveryByte * ' ')) |
                                  zero_bytes(next ^ (EveryByte * '.')) |
                                  zero_bytes(next ^ (EveryByte * '?')) | zero_bytes(next ^ (EveryByte * '!'));
        if (blanks & unwanted) {
          for (std::size_t k = i; k < i + 8; ++k) put(text[k]);
        } else {
          std::memcpy(out + n, &bytes, 8);
          n += 8;
        }
        i += 8;
      }
    }
    for (; i < length; ++i) put(text[i]);
  }
};

std::size_t tidy_blanks(char* text, std::size_t length) {
  BlankTidier tidy{text};
  tidy.put_run(text, length);
  text[tidy.n] = '\0';
  return tidy.n;
}

// Puts echo in place of each '*' of reply, scanning only the reply line's own characters, and
// tidies the blanks of the result. The reply is cut to its buffer before it is tidied.
std::size_t substitute_echo_tidily(char* reply, std::size_t reply_length, const char* echo,
                                   std::size_t echo_length) {
  char* star = static_cast<char*>(std::memchr(reply, '*', reply_length));
  if (!star) return tidy_blanks(reply, reply_length);
  // What comes before the first '*' is tidied where it stands; the rest is read from a copy.
  char rest[TextSize];
  const std::size_t before = static_cast<std::size_t>(star - reply);
  const std::size_t rest_length = reply_length - before;
  std::memcpy(rest, star, rest_length);
  BlankTidier tidy{reply};
  tidy.put_run(reply, before);
  std::size_t written = before;  // bytes the untidied reply would hold
  const char* p = rest;
  const char* const end = rest + rest_length;
  while (p < end && written < TextSize - 1) {
    const std::size_t room = TextSize - 1 - written;
    if (*p == '*') {
      const std::size_t take = echo_length < room ? echo_length : room;
      tidy.put_run(echo, take);
      written += take;
      ++p;
      continue;
    }
    const void* next_star = std::memchr(p, '*', static_cast<std::size_t>(end - p));
    std::size_t take = static_cast<std::size_t>((next_star ? static_cast<const char*>(next_star) : end) - p);
    if (take > room) take = room;
    tidy.put_run(p, take);
    written += take;
    p += take;
  }
  reply[tidy.n] = '\0';
  return tidy.n;
}

}  // namespace

void compose_reply(char* reply, char* echo) {
  compose_reply(reply, strnlen(reply, TextSize - 1), echo, strnlen(echo, TextSize - 1));
}

std::size_t compose_reply(char* reply, std::size_t reply_length, char* echo, std::size_t echo_length,
                          bool echo_upper_case) {
  // Most reply lines hold no '*': the echo is not said, so it is not made either.
  if (!std::memchr(reply, '*', reply_length)) return tidy_blanks(reply, reply_length);
  std::size_t length = echo_length;
  if (length < TextSize - 1) echo[length++] = ' ';
  echo[length] = '\0';
  // Everything from the first '.' on is dropped below. When no personal word holds a '.', no
  // exchange reaches across it, so it can be dropped first and the rest never looked at.
  auto cut_at_stop = [echo, &length] {
    if (const void* stop = std::memchr(echo, '.', length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(stop) - echo);
      echo[length] = '\0';
    }
  };
  const bool cut_first = !personal_words_may_hold_stop();
  if (cut_first) cut_at_stop();
  if (!echo_upper_case) upper_case_text(echo, length);
  exchange_personal_words(echo, length);
  // Cut first, the echo holds no '.' any more: no exchange brings one in.
  if (!cut_first) cut_at_stop();
  // The marks of inserted words become blanks again, and the echo is lower-cased.
  for (std::size_t i = 0; i < length; ++i) {
    char c = echo[i];
    echo[i] = c == '!' ? ' ' : c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return substitute_echo_tidily(reply, reply_length, echo, length);
}

void compose_reply_plain(char* reply, char* echo) {
  append_text(echo, TextSize, " ");
  upper_case_text(echo);
  swap_personal_words_plain(echo);
  if (char* stop = std::strchr(echo, '.')) *stop = '\0';
  lower_case_text(echo);

  char said[TextSize];
  std::size_t n = 0;
  for (const char* p = reply; *p && n < TextSize - 1; ++p) {
    if (*p != '*') {
      said[n++] = *p;
      continue;
    }
    for (const char* e = echo; *e && n < TextSize - 1; ++e) said[n++] = *e;
  }
  said[n] = '\0';

  char* start = said;
  while (*start == ' ') ++start;
  std::size_t length = 0;
  for (const char* p = start; *p; ++p)
    if (!(*p == ' ' && p[1] == ' ')) start[length++] = *p;
  while (length > 0 && start[length - 1] == ' ') --length;
  start[length] = '\0';
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (!(start[i] == ' ' && is_closing_mark(start[i + 1]))) start[kept++] = start[i];
  start[kept] = '\0';
  copy_text(reply, TextSize, start);
}

}  // namespace zarn
