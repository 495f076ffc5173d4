/*
 * Defines the call's shared flags, which start off and return there together.
 */
#include "common/call_state.h"

namespace zarn {

bool log_on = false;
bool real_chat_active = false;
bool typing_interrupted = false;

void call_state_reset() {
  log_on = false;
  real_chat_active = false;
  typing_interrupted = false;
}

}  // namespace zarn
