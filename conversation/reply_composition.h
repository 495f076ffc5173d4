// The second half of the reply engine: the caller's words are turned about and put into the
// reply line, and the blanks are tidied.
#pragma once

#include <cstddef>

namespace zarn {

// Builds the automaton that tells at once which personal words an echo holds, so that only those
// pairs are searched. Called after each parse; until then every pair is searched.
void prepare_personal_matcher();
void release_personal_matcher();

// Exchanges the words of each personal pair in the echo (a TextSize buffer), in place. Each
// occurrence is exchanged once, so a pair whose words hold one another cannot run on.
void swap_personal_words(char* echo);

// A pair one of whose words, inserted, holds the other: exchanged from the start of the echo each
// time, it would never end, so its search goes on behind each inserted word instead.
struct PersonalPair;
bool pair_is_open(const PersonalPair& pair);

// Makes reply (a TextSize buffer holding the reply line) into the text to say: the echo
// (TextSize, changed in place) is completed, exchanged, cut at its first sentence, lower-cased
// and put in place of each '*'; a '*' that the echo brings in is left as typed. A reply without a
// '*' leaves the echo as it was.
void compose_reply(char* reply, char* echo);
// The same for texts whose lengths are known; gives the length of what is to be said. An echo cut
// from the working line is upper case already and need not be upper-cased again.
std::size_t compose_reply(char* reply, std::size_t reply_length, char* echo, std::size_t echo_length,
                          bool echo_upper_case = false);

// The same two, a step at a time and a search from the start of the echo for every exchange;
// what the fast ones are held against.
void swap_personal_words_plain(char* echo);
void compose_reply_plain(char* reply, char* echo);

}  // namespace zarn
