// The first half of the reply engine: the caller's line becomes the working line, a keyword scan
// picks the set that answers it, a reply line is drawn, and the words behind the keyword become
// the echo.
#pragma once

#include <cstddef>

#include "common/text.h"

namespace zarn {

struct KeywordEntry;

enum class ReplyOutcome {
  Answer,          // say the reply line, with the echo put in
  RecallPrevious,  // the line holds '~': answer the caller's previous line instead
  Redraw,          // the line would repeat the previous reply: scan and draw again
};

struct ReplyChoice {
  ReplyOutcome outcome;
  char reply_line[TextSize];   // as read back: leading blanks skipped, line end removed
  char echo[TextSize];         // a blank and the working line behind the winning keyword
  const KeywordEntry* winner;  // the entry whose set answered; null for a random reply
  std::size_t reply_length;    // of reply_line and echo, as select_reply left them
  std::size_t echo_length;
};

// One blank, the caller's line upper-cased, one blank; each of . ! ? ; becomes " .". A line that
// would outgrow the buffer is cut, and the closing blank is kept. The two buffers must differ.
// Gives the working line's length.
std::size_t normalise_line(char* working_line, const char* caller_line);
// The same, a character at a time; what the fast one is held against.
void normalise_line_plain(char* working_line, const char* caller_line);

// Scans the keywords, draws the reply line and judges whether it may be said.
void select_reply(const char* working_line, const char* previous_reply, ReplyChoice& choice);
// The same for texts whose lengths are known.
void select_reply(const char* working_line, std::size_t working_length, const char* previous_reply,
                  std::size_t previous_length, ReplyChoice& choice);

}  // namespace zarn
