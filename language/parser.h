// The parse of the language file into the response database, once at start-up.
#pragma once

namespace zarn {

// Reads all four sections; returns only when they were read without fault.
void parse_language_file();

// The section parsers, each called just after its begin line was read; each returns with the
// section's end line as the line read last.
void parse_general();
void parse_response();
void parse_random_response();
void parse_personal();

}  // namespace zarn
