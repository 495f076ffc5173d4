// What makes an echo read badly: a personal word left as the caller typed it, and an empty one.
#pragma once

#include <set>
#include <string>

namespace zarn {
struct KeywordEntry;
}

namespace zarn::lab {

// The personal words the echo is exchanged by, as stored: " WORD ".
std::set<std::string> personal_words();

// The echo as selection left it, found again: the working line behind an occurrence of the
// winning keyword (or the whole line for a random reply) that composes into the echo that was
// said.
std::string echo_before_exchange(const char* working_line, const KeywordEntry* winner, const char* said_echo);

// A personal word that the caller typed and the echo still holds as typed, or empty.
std::string unexchanged_word(const std::string& raw, const char* echo, const std::set<std::string>& personal);

bool blanks_only(const char* text);

}  // namespace zarn::lab
