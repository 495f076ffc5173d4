// The program's ordinary way out.
#pragma once

namespace zarn {

[[noreturn]] void shutdown(int exit_code);

}  // namespace zarn
