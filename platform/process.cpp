/*
 * Prints to standard output, directly or through a sink, and ends the process by running the
 * registered cleanups as a stack before the handler or the real exit.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zarn {

namespace {
std::vector<void (*)()> cleanups;
ExitHandler exit_handler = nullptr;
StdoutSink stdout_sink = nullptr;
}  // namespace

void write_all(int fd, const char* text, std::size_t length) {
  // write may take less than it was given: of 10 bytes with 4 taken, the next round offers the
  // remaining 6.
  while (length > 0) {
    ssize_t n = ::write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

void stdout_print(const char* text) {
  std::size_t length = std::strlen(text);
  if (stdout_sink) stdout_sink(text, length);
  else write_all(STDOUT_FILENO, text, length);
}

void add_exit_cleanup(void (*cleanup)()) { cleanups.push_back(cleanup); }

void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

void set_stdout_sink(StdoutSink sink) { stdout_sink = sink; }

void platform_exit(int code) {
  // Taken out first, so that a cleanup that ends up here again cannot run twice.
  while (!cleanups.empty()) {
    void (*cleanup)() = cleanups.back();
    cleanups.pop_back();
    cleanup();
  }
  if (exit_handler) exit_handler(code);
  // _Exit skips atexit handlers and static destructors; the mask turns -1 into 255.
  std::_Exit(code & 0xFF);
}

}  // namespace zarn
