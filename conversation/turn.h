// One turn of the conversation, from the caller's line to what is said in answer. The loop
// around listening and typing, and the workbench, both run their turns through this.
#pragma once

#include <cstddef>

#include "common/text.h"
#include "conversation/reply_selection.h"

namespace zarn {

// A language file can make every attempt recall or redraw; after this many re-runs in a row the
// caller's line is dropped without a reply.
inline constexpr int MaxRerunsInARow = 20;

struct ConversationState {
  // The current line, normalised. Empty only between the passes of a re-run.
  char working_line[TextSize];
  // The working line of the last turn answered or redrawn; a re-run answers it again.
  char previous_line[TextSize];
  // The reply line of the last answered turn, as read, before composition.
  char previous_reply[TextSize];
  // Scratch of a turn: the line a re-run hands back, and the choice being composed.
  char rerun_line[TextSize];
  ReplyChoice choice;
  // The lengths of the three texts above, kept beside them so that no turn counts them again.
  std::size_t working_length;
  std::size_t previous_line_length;
  std::size_t previous_reply_length;
};

enum class Speech {
  Nothing,    // an empty line, a line dropped for the real sysop, or too many re-runs
  Reply,      // the composed reply
  Farewell,   // the closing keyword was found: say this and end the conversation
  Complaint,  // the caller repeated the previous line
};

struct TurnResult {
  Speech speech;
  char* text;            // what to say, name macros not yet filled in; null for Nothing
  std::size_t capacity;  // the room text has for the macros to grow in
  bool ended;            // the conversation is over once text is said
  std::size_t length;    // of text
};

// Parses the language file and prepares the engine, as start-up does; a failed allocation in
// either ends the program with "Out of memory".
void load_language();

// Builds the automata of the keywords and of the personal words from the parsed database: once
// after parse_language_file, and again after any later parse. Without it the engine gives the
// same replies, searching word by word.
void prepare_conversation_engine();
void release_conversation_engine();

// The state a conversation starts from.
void start_conversation(ConversationState& state);

// Whether the working line holds the closing keyword, as the file's General section says it now.
bool holds_closing_keyword(const char* working_line, std::size_t working_length);

// Forgets the closing keyword read last, as a program starts.
void turn_reset();

// Runs one turn on the caller's line (without its line end), re-runs included, and gives back
// what to say. The text lives in the state or in LineBuffer: say it before the next turn or read.
TurnResult take_turn(ConversationState& state, const char* caller_line);

}  // namespace zarn
