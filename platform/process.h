// The process: its standard output before the local screen exists, and its end.
#pragma once

#include <cstddef>

namespace zarn {

// Writes text to standard output at once (the banner, the usage text, command-line errors).
void stdout_print(const char* text);

// Reads what standard input has, waiting for one byte at least: a line from a terminal, as much
// as fits from a file. 0 at its end or on a fault.
std::size_t stdin_read(char* buffer, std::size_t capacity);
// Writes length bytes to standard output at once (through the tests' sink when one is set).
void stdout_write(const char* text, std::size_t length);

// Runs on every way out, last registered first: the terminal is given back, files are flushed.
void add_exit_cleanup(void (*cleanup)());

// Ends the process with the exit code after the cleanups. A test may put a handler in its place
// that leaves by other means (it must not return).
[[noreturn]] void platform_exit(int code);
using ExitHandler = void (*)(int code);
void set_exit_handler(ExitHandler handler);  // nullptr restores the real end

// Tests capture standard output through this; nullptr restores the real one.
using StdoutSink = void (*)(const char* text, std::size_t length);
void set_stdout_sink(StdoutSink sink);

}  // namespace zarn
