// Follows the program's ways out in a test: the end of the process becomes an exception that the
// test catches, so it can read the exit code and everything the program left behind.
#pragma once

#include <string>

#include "platform/system/process.h"
#include "terminal/local_screen.h"

namespace zarn::testing {

struct ProgramExit {
  int code;
};

[[noreturn]] inline void throw_exit(int code) { throw ProgramExit{code}; }

// While it lives, platform_exit throws ProgramExit, standard output is collected in stdout_text()
// and what the local screen was given in screen().
class ExitTrap {
 public:
  ExitTrap() {
    text().clear();
    screen().clear();
    set_local_screen_copy([](unsigned char ch) { screen() += static_cast<char>(ch); });
    set_exit_handler(throw_exit);
    set_stdout_sink([](const char* t, std::size_t n) { text().append(t, n); });
  }
  ~ExitTrap() {
    set_exit_handler(nullptr);
    set_stdout_sink(nullptr);
    set_local_screen_copy(nullptr);
  }
  static std::string& text() {
    static std::string collected;
    return collected;
  }
  // Everything written to the local screen, byte for byte.
  static std::string& screen() {
    static std::string collected;
    return collected;
  }
  const std::string& stdout_text() const { return text(); }
};

// Runs f and returns the exit code it ended with, or -1 if it returned.
template <typename F>
int exit_code_of(F&& f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace zarn::testing
