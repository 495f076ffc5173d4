#include "common/settings.h"

namespace zarn {

Settings settings;

}  // namespace zarn
