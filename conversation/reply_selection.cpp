#include "conversation/reply_selection.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/codepage.h"
#include "conversation/keyword_matcher.h"
#include "language/database.h"

namespace zarn {

namespace {

bool is_sentence_mark(char c) { return c == '.' || c == '!' || c == '?' || c == ';'; }

constexpr uint64_t EveryByte = 0x0101010101010101u;
constexpr uint64_t HighBits = 0x8080808080808080u;

// Per byte of seven bits: its high bit set where it equals c.
uint64_t equal_bytes(uint64_t bytes, char c) {
  return ~((bytes ^ (EveryByte * static_cast<unsigned char>(c))) + EveryByte * 0x7F) & HighBits;
}

// Per byte of seven bits: its high bit set where it is a sentence mark.
uint64_t mark_bytes(uint64_t bytes) {
  return equal_bytes(bytes, '.') | equal_bytes(bytes, '!') | equal_bytes(bytes, '?') | equal_bytes(bytes, ';');
}

// a to z become A to Z in eight bytes of seven bits; for them the code page's capitals are these.
uint64_t upper_case_ascii(uint64_t bytes) {
  uint64_t from_a = (bytes + EveryByte * (0x80 - 'a')) & HighBits;
  uint64_t past_z = (bytes + EveryByte * (0x80 - 'z' - 1)) & HighBits;
  return bytes - ((from_a & ~past_z) >> 2);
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

}  // namespace

void normalise_line(char* working_line, const char* caller_line) {
  // The caller's line behind a leading blank, cut to the room a framed copy of it has, upper-cased
  // and with the sentence marks set apart; in one pass, as every turn starts here.
  constexpr std::size_t taken = TextSize - 3;
  // Room is left for the closing blank, so that a keyword at the end of a cut line can match.
  constexpr std::size_t last = TextSize - 2;
  std::size_t n = 0;
  working_line[n++] = ' ';
  const std::size_t length = strnlen(caller_line, taken);
  if (1 + 2 * length + 1 <= last) {
    // Nothing can be cut: no bounds to test. Eight plain ASCII bytes are upper-cased at once; a
    // mark among them ends the step there, so that what follows it starts the next eight.
    std::size_t i = 0;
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
    for (; i < length; ++i) put_tidied(working_line, n, caller_line[i]);
    working_line[n++] = ' ';
    working_line[n] = '\0';
    return;
  }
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
  working_line[n++] = ' ';
  working_line[n] = '\0';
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
  KeywordMatch match = scan_keywords(working_line);
  choice.winner = match.entry;

  choice.echo[0] = ' ';
  const char* behind = working_line;
  if (match.entry) behind = working_line + match.position + std::strlen(match.entry->text);
  copy_text(choice.echo + 1, sizeof choice.echo - 1, behind);

  const char* line = match.entry ? pick_set_reply(match.entry) : pick_random_reply();
  copy_text(choice.reply_line, sizeof choice.reply_line, line);

  if (std::strchr(choice.reply_line, '~')) {
    choice.outcome = ReplyOutcome::RecallPrevious;
    return;
  }
  // A redraw needs another line that can come up: two or more in the set, or two or more random
  // lines that can be chosen (the last random line never is).
  int32_t choosable = match.entry ? match.entry->reply_count : response_database.random_count;
  if (choosable >= 2 && std::strcmp(choice.reply_line, previous_reply) == 0) {
    choice.outcome = ReplyOutcome::Redraw;
    return;
  }
  choice.outcome = ReplyOutcome::Answer;
}

}  // namespace zarn
