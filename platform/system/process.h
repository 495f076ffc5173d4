// The process: its standard output before the local screen exists, and its end.
#pragma once

#include <cstddef>

namespace zarn {

// Writes the whole text to fd, blocking as needed; stops early only when the descriptor fails.
void write_all(int fd, const char* text, std::size_t length);

// Writes text to standard output at once (the banner, the usage text, command-line errors).
void stdout_print(const char* text);

// Reads what standard input has, waiting for one byte at least: a line from a terminal, as much
// as fits from a file. 0 at its end or on a fault.
std::size_t stdin_read(char* buffer, std::size_t capacity);
// Writes length bytes to standard output at once (through the tests' sink when one is set).
void stdout_write(const char* text, std::size_t length);
// Where stdout_print writes while no screen takes it: standard output, or standard error when
// standard output is the caller's line; -1 writes nowhere. Chosen before the first byte.
void set_console_descriptor(int fd);
int console_descriptor();
// True when a and b are open on the same file or terminal (the caller's line on both).
bool same_open_file(int a, int b);

// Runs on every way out, last registered first: the terminal is given back, files are flushed.
void add_exit_cleanup(void (*cleanup)());

// Ends the process with the exit code after the cleanups. A test may put a handler in its place
// that leaves by other means (it must not return).
[[noreturn]] void platform_exit(int code);
// The code platform_exit was given, for its cleanups; -1 before it is called.
int platform_exit_code();
using ExitHandler = void (*)(int code);
void set_exit_handler(ExitHandler handler);  // nullptr restores the real end

// Tests capture standard output through this; nullptr restores the real one.
using StdoutSink = void (*)(const char* text, std::size_t length);
void set_stdout_sink(StdoutSink sink);

}  // namespace zarn
