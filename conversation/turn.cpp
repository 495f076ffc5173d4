/*
 * Carries one caller's line through as many passes as an answer needs. A pass normalises the line,
 * tests it for the closing keyword and for a repeat, then draws and composes a reply; a recall or
 * redraw empties the working line and asks for another pass on the previous line. That emptiness
 * is how a pass knows it is a re-run, so take_turn must leave the working line non-empty whichever
 * way it returns. start_conversation has to fill the state before the first turn.
 */
#include "conversation/turn.h"

#include <cstring>

#include "common/call_state.h"
#include "common/fresh_state.h"
#include "conversation/keyword_matcher.h"
#include "conversation/personal_words.h"
#include "conversation/reply_composition.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"

namespace zarn {

namespace {

// Where a pass leaves the turn: done with something (or nothing) to say, or a re-run.
enum class PassEnd { Done, Rerun };

// The text may begin some way into LineBuffer, so what lies before it is taken off the capacity: 3
// bytes in leaves LineBufferSize - 3.
TurnResult said_from_line_buffer(Speech speech, char* text, bool ended) {
  std::size_t used = static_cast<std::size_t>(text - LineBuffer);
  return TurnResult{speech, text, LineBufferSize - used, ended, std::strlen(text)};
}

// The closing keyword as last read, and its form between blanks and upper-cased.
struct ClosingKeyword {
  char line[LineBufferSize];
  std::size_t line_length = 0;
  // Two blanks are the framed form of an empty line, in agreement with line_length 0 before the
  // first read.
  char framed[LineBufferSize + 2] = "  ";
  std::size_t framed_length = 2;
};
ClosingKeyword closing_keyword;

void keep_text(char* to, std::size_t& to_length, const char* from, std::size_t length) {
  std::memmove(to, from, length);
  to[length] = '\0';
  to_length = length;
}

PassEnd run_pass(ConversationState& state, const char* line, TurnResult& result) {
  result = TurnResult{Speech::Nothing, nullptr, 0, false, 0};
  if (line[0] == '\0') {
    copy_text(state.working_line, TextSize, "tryagain");
    state.working_length = 8;
    return PassEnd::Done;
  }
  if (typing_interrupted) {
    // The real sysop typed last: this line was meant for them. A re-run stays a re-run.
    typing_interrupted = false;
    return state.working_line[0] == '\0' ? PassEnd::Rerun : PassEnd::Done;
  }
  const std::size_t length = normalise_line(state.working_line, line);
  state.working_length = length;

  if (holds_closing_keyword(state.working_line, length)) {
    result = said_from_line_buffer(Speech::Farewell, read_line_at(response_database.farewell_offset), true);
    return PassEnd::Done;
  }
  // A re-run is not taken for a repeat: its line already has its outer blanks and normalising adds
  // two more, so " HI " of length 4 comes back as "  HI  " of length 6.
  if (length == state.previous_line_length &&
      std::memcmp(state.working_line, state.previous_line, length) == 0) {
    result =
        said_from_line_buffer(Speech::Complaint, read_line_at(response_database.complaint_offset), false);
    return PassEnd::Done;
  }

  ReplyChoice& choice = state.choice;
  select_reply(state.working_line, length, state.previous_reply, state.previous_reply_length, choice);
  switch (choice.outcome) {
    case ReplyOutcome::RecallPrevious:
      // previous_line is left alone here, so the re-run answers the line before this one.
      state.working_line[0] = '\0';
      state.working_length = 0;
      return PassEnd::Rerun;
    case ReplyOutcome::Redraw:
      // The current line must become previous_line first, since take_turn feeds previous_line to
      // the next pass; this line is then drawn for again.
      keep_text(state.previous_line, state.previous_line_length, state.working_line, length);
      state.working_line[0] = '\0';
      state.working_length = 0;
      return PassEnd::Rerun;
    case ReplyOutcome::Answer:
      // Kept before compose_reply changes reply_line, because select_reply compares the next draw
      // with the line as it was drawn.
      keep_text(state.previous_reply, state.previous_reply_length, choice.reply_line, choice.reply_length);
      break;
  }
  choice.reply_length =
      compose_reply(choice.reply_line, choice.reply_length, choice.echo, choice.echo_length, true);
  keep_text(state.previous_line, state.previous_line_length, state.working_line, length);
  result = TurnResult{Speech::Reply, choice.reply_line, TextSize, false, choice.reply_length};
  return PassEnd::Done;
}

}  // namespace

bool holds_closing_keyword(const char* working_line, std::size_t working_length) {
  // It is read anew at every turn, so that a change to the file's record is seen at once; while
  // it reads as before, the framed form made then serves again.
  ClosingKeyword& k = closing_keyword;
  char read[LineBufferSize];
  const std::size_t length = read_line_into(response_database.closing_offset, read, sizeof read);
  if (length != k.line_length || std::memcmp(read, k.line, length) != 0) {
    std::memcpy(k.line, read, length);
    k.line_length = length;
    // "bye" becomes " BYE " with length 5; the blanks keep it from matching inside GOODBYE.
    std::memcpy(k.framed + 1, read, length);
    upper_case_text(k.framed + 1, length);
    k.framed_length = length + 2;
    k.framed[length + 1] = ' ';
    k.framed[length + 2] = '\0';
  }
  return find_text(working_line, working_length, k.framed, k.framed_length) != nullptr;
}

void load_language() {
  watch_memory(true);
  parse_language_file();
  prepare_conversation_engine();
  watch_memory(false);
}

void prepare_conversation_engine() {
  prepare_keyword_matcher();
  prepare_personal_matcher();
}

void release_conversation_engine() {
  keyword_matcher_reset();
  personal_words_reset();
}

void turn_reset() { renew(closing_keyword); }

void start_conversation(ConversationState& state) {
  copy_text(state.working_line, TextSize, "Hello!");
  // No working line can equal this, as each begins with a blank; a recall on the first turn
  // answers it.
  copy_text(state.previous_line, TextSize, "computer");
  copy_text(state.previous_reply, TextSize, "sjfasd");
  state.rerun_line[0] = '\0';
  state.working_length = std::strlen(state.working_line);
  state.previous_line_length = std::strlen(state.previous_line);
  state.previous_reply_length = std::strlen(state.previous_reply);
}

TurnResult take_turn(ConversationState& state, const char* caller_line) {
  recheck_language_file();
  TurnResult result;
  const char* line = caller_line;
  for (int reruns = 0;; ++reruns) {
    if (run_pass(state, line, result) == PassEnd::Done) return result;
    // The count is tested after the pass, so a line gets its first pass and up to 20 re-runs, 21
    // passes in all.
    if (reruns == MaxRerunsInARow) {
      // Non-empty again, so that the next pass listens for the caller.
      copy_text(state.working_line, TextSize, "tryagain");
      state.working_length = 8;
      return TurnResult{Speech::Nothing, nullptr, 0, false, 0};
    }
    std::size_t rerun_length;
    keep_text(state.rerun_line, rerun_length, state.previous_line, state.previous_line_length);
    line = state.rerun_line;
  }
}

}  // namespace zarn
