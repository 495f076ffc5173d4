// The parse of the language file into the response database, once at start-up.
#pragma once

namespace zarn {

// Reads all four sections; returns only when they were read without fault.
void parse_language_file();

}  // namespace zarn
