// Small files read whole, and the program's own installed files.
#pragma once

#include <cstddef>
#include <string>

namespace zarn {

// Reads the whole file at path into text. False with the system's reason in error when it cannot
// be read, is not a regular file (a FIFO, a directory, a device) or holds more than limit bytes.
bool read_small_file(const char* path, std::size_t limit, std::string& text, std::string& error);

// True when path names something that exists.
bool file_exists(const char* path);

// Where `cmake --install` put a data file of the program: share/zarn/<name> beside the bin/
// folder that the running program stands in. Empty when the program's location is unknown.
std::string installed_data_file(const char* name);

}  // namespace zarn
