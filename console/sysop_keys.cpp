#include "console/sysop_keys.h"

namespace zarn {

bool real_chat_active = false;
bool typing_interrupted = false;

}  // namespace zarn
