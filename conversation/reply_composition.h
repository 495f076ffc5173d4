// The second half of the reply engine: the caller's words, turned about (personal_words.h), are
// put into the reply line, and the blanks are tidied.
#pragma once

#include <cstddef>

namespace zarn {

// Makes reply (a TextSize buffer holding the reply line) into the text to say: the echo
// (TextSize, changed in place) is completed, exchanged, cut at its first sentence, lower-cased
// and put in place of each '*'; a '*' that the echo brings in is left as typed. A reply without a
// '*' leaves the echo as it was.
void compose_reply(char* reply, char* echo);
// The same for texts whose lengths are known; gives the length of what is to be said. An echo cut
// from the working line is upper case already and need not be upper-cased again.
std::size_t compose_reply(char* reply, std::size_t reply_length, char* echo, std::size_t echo_length,
                          bool echo_upper_case = false);

// The same, a step at a time with the plain exchange; what the fast one is held against.
void compose_reply_plain(char* reply, char* echo);

}  // namespace zarn
