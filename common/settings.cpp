/*
 * Holds the one settings object and rebuilds it in place on reset.
 */
#include "common/settings.h"

#include "common/fresh_state.h"

namespace zarn {

Settings settings;

void settings_reset() { renew(settings); }

}  // namespace zarn
