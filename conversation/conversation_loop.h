// The conversation: the opening sentence, then one turn after another until the closing keyword.
#pragma once

namespace zarn {

// Returns only when the caller's line held the closing keyword and the farewell has been said.
void run_conversation();

}  // namespace zarn
