#include "common/call_state.h"

namespace zarn {

bool log_on = false;
bool real_chat_active = false;
bool typing_interrupted = false;

}  // namespace zarn
