#include "platform/language_file.h"

namespace zarn {

bool language_file_is_open() { return false; }

void language_file_close() {}

}  // namespace zarn
