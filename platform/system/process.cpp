/*
 * Routes early output and ends the process, through state shared by the whole file. Both print
 * functions prefer the sink; without one, stdout_print follows the chosen console descriptor while
 * stdout_write keeps to standard output. platform_exit records the code, runs the cleanups from
 * the newest back, then calls the exit handler, if set, before ending the process.
 */
#include "platform/system/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zarn {

namespace {
std::vector<void (*)()> cleanups;
ExitHandler exit_handler = nullptr;
StdoutSink stdout_sink = nullptr;
int console_fd = STDOUT_FILENO;
int exit_code = -1;
}  // namespace

void write_all(int fd, const char* text, std::size_t length) {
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
  else if (console_fd >= 0) write_all(console_fd, text, length);
}

void set_console_descriptor(int fd) { console_fd = fd; }

int console_descriptor() { return console_fd; }

bool same_open_file(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // One terminal can be reached through device nodes with different inodes, so character devices
  // compare by device number.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode)) return sa.st_rdev == sb.st_rdev;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::size_t stdin_read(char* buffer, std::size_t capacity) {
  ssize_t n;
  do n = ::read(STDIN_FILENO, buffer, capacity);
  while (n < 0 && errno == EINTR);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void stdout_write(const char* text, std::size_t length) {
  if (stdout_sink) stdout_sink(text, length);
  else write_all(STDOUT_FILENO, text, length);
}

void add_exit_cleanup(void (*cleanup)()) { cleanups.push_back(cleanup); }

void set_exit_handler(ExitHandler handler) { exit_handler = handler; }

void set_stdout_sink(StdoutSink sink) { stdout_sink = sink; }

int platform_exit_code() { return exit_code; }

void platform_exit(int code) {
  exit_code = code;
  // Taken out first, so that a cleanup that ends up here again cannot run twice.
  while (!cleanups.empty()) {
    void (*cleanup)() = cleanups.back();
    cleanups.pop_back();
    cleanup();
  }
  if (exit_handler) exit_handler(code);
  // _Exit runs no atexit functions or static destructors, so work needed at the end must be a
  // registered cleanup; the mask turns -1 into 255 and 256 into 0.
  std::_Exit(code & 0xFF);
}

}  // namespace zarn
