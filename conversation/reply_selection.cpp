#include "conversation/reply_selection.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/byte_masks.h"
#include "common/codepage.h"
#include "conversation/keyword_matcher.h"
#include "language/database.h"

namespace zarn {

namespace {

bool is_sentence_mark(char c) { return c == '.' || c == '!' || c == '?' || c == ';'; }

// Per byte of seven bits: its high bit set where it is a sentence mark.
uint64_t mark_bytes(uint64_t bytes) {
  return equal_ascii_bytes(bytes, '.') | equal_ascii_bytes(bytes, '!') | equal_ascii_bytes(bytes, '?') |
         equal_ascii_bytes(bytes, ';');
}

// One byte of the caller's line: upper-cased, or a mark set apart as " ." (the '.' is written
// always and kept only behind a mark).
void put_tidied(char* working_line, std::size_t& n, char raw) {
  char c = static_cast<char>(codepage_upper(static_cast<unsigned char>(raw)));
  bool mark = is_sentence_mark(c);
  working_line[n] = mark ? ' ' : c;
  working_line[n + 1] = '.';
  n += mark ? 2 : 1;
}

// The fast steps read the caller's line from i up to length and write the working line from n,
// both moved on. They test no bound: they run only where the working line has room for two bytes
// of each byte read.

#if defined(__SSE2__)
// Sixteen bytes at once where the machine has SSE2 (every x86-64), the same steps as the eight
// below.
void normalise_by_sixteen(char* working_line, std::size_t& n, const char* caller_line, std::size_t& i,
                          std::size_t length) {
  while (i + 16 <= length) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(caller_line + i));
    if (_mm_movemask_epi8(bytes)) {
      for (std::size_t k = i; k < i + 16; ++k) put_tidied(working_line, n, caller_line[k]);
      i += 16;
      continue;
    }
    const __m128i small = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('z' + 1)));
    const __m128i upper = _mm_sub_epi8(bytes, _mm_and_si128(small, _mm_set1_epi8('a' - 'A')));
    auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const uint32_t marks = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(is('.'), is('!')), _mm_or_si128(is('?'), is(';')))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(working_line + n), upper);
    if (!marks) {
      n += 16;
      i += 16;
    } else {
      const std::size_t before = static_cast<std::size_t>(std::countr_zero(marks));
      n += before;
      working_line[n++] = ' ';
      working_line[n++] = '.';
      i += before + 1;
    }
  }
}
#endif

// Eight plain ASCII bytes are upper-cased at once; a mark among them ends the step there, so that
// what follows it starts the next eight.
void normalise_by_eight(char* working_line, std::size_t& n, const char* caller_line, std::size_t& i,
                        std::size_t length) {
  while (i + 8 <= length) {
    uint64_t bytes;
    std::memcpy(&bytes, caller_line + i, 8);
    if (bytes & HighBits) {
      for (std::size_t k = i; k < i + 8; ++k) put_tidied(working_line, n, caller_line[k]);
      i += 8;
      continue;
    }
    const uint64_t upper = upper_case_ascii(bytes);
    const uint64_t marks = mark_bytes(bytes);
    // All eight are written; those behind a mark are written again by the next step.
    std::memcpy(working_line + n, &upper, 8);
    if (!marks) {
      n += 8;
      i += 8;
    } else if constexpr (std::endian::native == std::endian::little) {
      const std::size_t before = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      n += before;
      working_line[n++] = ' ';
      working_line[n++] = '.';
      i += before + 1;
    } else {
      for (std::size_t k = i; k < i + 8; ++k) put_tidied(working_line, n, caller_line[k]);
      i += 8;
    }
  }
}

// A line that may not fit: a byte at a time, each tested against the room up to last.
void normalise_cut(char* working_line, std::size_t& n, const char* caller_line, std::size_t taken,
                   std::size_t last) {
  for (std::size_t i = 0; i < taken && caller_line[i]; ++i) {
    char c = static_cast<char>(codepage_upper(static_cast<unsigned char>(caller_line[i])));
    if (is_sentence_mark(c)) {
      if (n + 2 > last) break;
      working_line[n++] = ' ';
      working_line[n++] = '.';
    } else {
      if (n + 1 > last) break;
      working_line[n++] = c;
    }
  }
}

}  // namespace

std::size_t normalise_line(char* working_line, const char* caller_line) {
  // The caller's line behind a leading blank, cut to the room a framed copy of it has, upper-cased
  // and with the sentence marks set apart; in one pass, as every turn starts here.
  constexpr std::size_t taken = TextSize - 3;
  // Room is left for the closing blank, so that a keyword at the end of a cut line can match.
  constexpr std::size_t last = TextSize - 2;
  std::size_t n = 0;
  working_line[n++] = ' ';
  const std::size_t length = strnlen(caller_line, taken);
  if (1 + 2 * length + 1 <= last) {
    // Nothing can be cut: the fast steps, then the bytes that remain one at a time.
    std::size_t i = 0;
#if defined(__SSE2__)
    normalise_by_sixteen(working_line, n, caller_line, i, length);
#endif
    normalise_by_eight(working_line, n, caller_line, i, length);
    for (; i < length; ++i) put_tidied(working_line, n, caller_line[i]);
  } else {
    normalise_cut(working_line, n, caller_line, taken, last);
  }
  working_line[n++] = ' ';
  working_line[n] = '\0';
  return n;
}

void normalise_line_plain(char* working_line, const char* caller_line) {
  constexpr std::size_t last = TextSize - 2;
  std::size_t n = 0;
  working_line[n++] = ' ';
  for (std::size_t i = 0; i < TextSize - 3 && caller_line[i]; ++i) {
    char c = static_cast<char>(codepage_upper(static_cast<unsigned char>(caller_line[i])));
    const bool mark = is_sentence_mark(c);
    if (n + (mark ? 2 : 1) > last) break;
    if (mark) {
      working_line[n++] = ' ';
      c = '.';
    }
    working_line[n++] = c;
  }
  working_line[n++] = ' ';
  working_line[n] = '\0';
}

void select_reply(const char* working_line, const char* previous_reply, ReplyChoice& choice) {
  select_reply(working_line, std::strlen(working_line), previous_reply, std::strlen(previous_reply), choice);
}

void select_reply(const char* working_line, std::size_t working_length, const char* previous_reply,
                  std::size_t previous_length, ReplyChoice& choice) {
  KeywordMatch match = scan_keywords(working_line, working_length);
  choice.winner = match.entry;

  choice.echo[0] = ' ';
  std::size_t behind = 0;
  if (match.entry) behind = static_cast<std::size_t>(match.position) + std::strlen(match.entry->text);
  std::size_t echo_length = working_length - behind;
  if (echo_length > sizeof choice.echo - 2) echo_length = sizeof choice.echo - 2;
  std::memcpy(choice.echo + 1, working_line + behind, echo_length);
  choice.echo[1 + echo_length] = '\0';
  choice.echo_length = 1 + echo_length;

  choice.reply_length = match.entry
                            ? pick_set_reply_into(match.entry, choice.reply_line, sizeof choice.reply_line)
                            : pick_random_reply_into(choice.reply_line, sizeof choice.reply_line);

  if (std::memchr(choice.reply_line, '~', choice.reply_length)) {
    choice.outcome = ReplyOutcome::RecallPrevious;
    return;
  }
  // A redraw needs another line that can come up: two or more in the set, or two or more random
  // lines that can be chosen (the last random line never is).
  int32_t choosable = match.entry ? match.entry->reply_count : response_database.random_count;
  if (choosable >= 2 && choice.reply_length == previous_length &&
      std::memcmp(choice.reply_line, previous_reply, previous_length) == 0) {
    choice.outcome = ReplyOutcome::Redraw;
    return;
  }
  choice.outcome = ReplyOutcome::Answer;
}

}  // namespace zarn
