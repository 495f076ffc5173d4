#include "conversation/turn.h"

#include <cstring>

#include "common/call_state.h"
#include "common/codepage.h"
#include "conversation/keyword_matcher.h"
#include "conversation/reply_composition.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"

namespace zarn {

namespace {

// Where a pass leaves the turn: done with something (or nothing) to say, or a re-run.
enum class PassEnd { Done, Rerun };

TurnResult said_from_line_buffer(Speech speech, char* text, bool ended) {
  std::size_t used = static_cast<std::size_t>(text - LineBuffer);
  return TurnResult{speech, text, LineBufferSize - used, ended};
}

bool holds_closing_keyword(const char* working_line) {
  // The closing keyword between blanks and upper-cased, built in one pass: it is read anew at
  // every turn, so that a change to the file's record is seen at once.
  char keyword[LineBufferSize + 2];
  const char* line = read_line_at(response_database.closing_offset);
  std::size_t length = 0;
  keyword[length++] = ' ';
  for (; *line && length < sizeof keyword - 2; ++line)
    keyword[length++] = static_cast<char>(codepage_upper(static_cast<unsigned char>(*line)));
  keyword[length++] = ' ';
  keyword[length] = '\0';
  return find_text(working_line, std::strlen(working_line), keyword, length) != nullptr;
}

PassEnd run_pass(ConversationState& state, const char* line, TurnResult& result) {
  result = TurnResult{Speech::Nothing, nullptr, 0, false};
  if (line[0] == '\0') {
    copy_text(state.working_line, TextSize, "tryagain");
    return PassEnd::Done;
  }
  if (typing_interrupted) {
    // The real sysop typed last: this line was meant for them. A re-run stays a re-run.
    typing_interrupted = false;
    return state.working_line[0] == '\0' ? PassEnd::Rerun : PassEnd::Done;
  }
  normalise_line(state.working_line, line);

  if (holds_closing_keyword(state.working_line)) {
    result = said_from_line_buffer(Speech::Farewell, read_line_at(response_database.farewell_offset), true);
    return PassEnd::Done;
  }
  if (std::strcmp(state.working_line, state.previous_line) == 0) {
    result = said_from_line_buffer(Speech::Complaint, read_line_at(response_database.complaint_offset), false);
    return PassEnd::Done;
  }

  ReplyChoice& choice = state.choice;
  select_reply(state.working_line, state.previous_reply, choice);
  switch (choice.outcome) {
    case ReplyOutcome::RecallPrevious:
      state.working_line[0] = '\0';
      return PassEnd::Rerun;
    case ReplyOutcome::Redraw:
      copy_text(state.previous_line, TextSize, state.working_line);
      state.working_line[0] = '\0';
      return PassEnd::Rerun;
    case ReplyOutcome::Answer:
      copy_text(state.previous_reply, TextSize, choice.reply_line);
      break;
  }
  compose_reply(choice.reply_line, choice.echo);
  copy_text(state.previous_line, TextSize, state.working_line);
  result = TurnResult{Speech::Reply, choice.reply_line, TextSize, false};
  return PassEnd::Done;
}

}  // namespace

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
  release_keyword_matcher();
  release_personal_matcher();
}

void start_conversation(ConversationState& state) {
  copy_text(state.working_line, TextSize, "Hello!");
  copy_text(state.previous_line, TextSize, "computer");
  copy_text(state.previous_reply, TextSize, "sjfasd");
  state.rerun_line[0] = '\0';
}

TurnResult take_turn(ConversationState& state, const char* caller_line) {
  recheck_language_file();
  TurnResult result;
  const char* line = caller_line;
  for (int reruns = 0;; ++reruns) {
    if (run_pass(state, line, result) == PassEnd::Done) return result;
    if (reruns == MaxRerunsInARow) {
      // Non-empty again, so that the next pass listens for the caller.
      copy_text(state.working_line, TextSize, "tryagain");
      return TurnResult{Speech::Nothing, nullptr, 0, false};
    }
    copy_text(state.rerun_line, TextSize, state.previous_line);
    line = state.rerun_line;
  }
}

}  // namespace zarn
