#include "console/log.h"

namespace zarn {

bool log_on = false;

}  // namespace zarn
