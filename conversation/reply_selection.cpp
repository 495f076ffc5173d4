#include "conversation/reply_selection.h"

#include <cstring>

#include "conversation/keyword_matcher.h"
#include "language/database.h"
#include "platform/codepage.h"

namespace zarn {

namespace {

bool is_sentence_mark(char c) { return c == '.' || c == '!' || c == '?' || c == ';'; }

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
    // Nothing can be cut: no bounds to test, and no branch on the marks.
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(codepage_upper(static_cast<unsigned char>(caller_line[i])));
      bool mark = is_sentence_mark(c);
      working_line[n] = mark ? ' ' : c;
      working_line[n + 1] = '.';
      n += mark ? 2 : 1;
    }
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

void select_reply(const char* working_line, const char* previous_reply, ReplyChoice& choice) {
  KeywordMatch match = scan_keywords(working_line);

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
