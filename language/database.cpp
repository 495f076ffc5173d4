#include "language/database.h"

namespace zarn {

void free_database() {}

}  // namespace zarn
