#include "conversation/conversation_loop.h"

#include "common/settings.h"
#include "common/text.h"
#include "conversation/listen.h"
#include "conversation/turn.h"
#include "conversation/typing.h"

namespace zarn {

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
    listen();
    TurnResult turn = take_turn(state, InputBuffer);
    if (turn.text != nullptr) say(turn.text, turn.capacity);
    if (turn.ended) return;
  }
}

}  // namespace zarn
