#include "conversation/conversation_loop.h"

#include "common/call_limits.h"
#include "common/settings.h"
#include "common/text.h"
#include "conversation/listen.h"
#include "conversation/turn.h"
#include "conversation/typing.h"
#include "language/database.h"

namespace zarn {

namespace {

// The call's time is up, or the caller has gone silent: the farewell, as for the closing keyword.
void say_farewell() {
  char farewell[TextSize];
  copy_text(farewell, sizeof farewell, read_line_at(response_database.farewell_offset));
  say(farewell, sizeof farewell);
}

}  // namespace

void run_conversation() {
  ConversationState state;
  start_conversation(state);
  if (settings.jam_sentence[0] != '\0') {
    // Said from a conversation-sized buffer, so that its name macros have room to grow.
    char jam[TextSize];
    copy_text(jam, sizeof jam, settings.jam_sentence);
    say(jam, sizeof jam);
  }
  for (;;) {
    if (!call_limit_passed()) listen();
    if (call_limit_passed()) {
      say_farewell();
      return;
    }
    TurnResult turn = take_turn(state, InputBuffer);
    if (turn.text != nullptr) say(turn.text, turn.capacity);
    if (turn.ended) return;
  }
}

}  // namespace zarn
