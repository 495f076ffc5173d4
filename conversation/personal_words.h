// The caller's words turned about: in an echo, the words of each personal pair of the language
// file are exchanged ("I" and "you"), each occurrence once.
#pragma once

#include <cstddef>

namespace zarn {

struct PersonalPair;

// Builds the automaton that tells at once which personal words an echo holds, so that only those
// pairs are searched. Called after each parse; until then every pair is searched.
void prepare_personal_matcher();
// Releases it: every pair is searched again.
void personal_words_reset();

// Exchanges the words of each personal pair in the echo (a TextSize buffer), in place. Each
// occurrence is exchanged once, so a pair whose words hold one another cannot run on.
void swap_personal_words(char* echo);
// The same for an echo of length bytes (kept up to date), each inserted word left marked by a '!'
// in place of its leading blank, for the reply's composition to turn back into a blank.
void exchange_personal_words(char* echo, std::size_t& length);

// False when the automaton is built for the database's pairs and none of their words holds a
// '.': no exchange then reaches across a '.' of the echo.
bool personal_words_may_hold_stop();

// A pair one of whose words, inserted, holds the other: exchanged from the start of the echo each
// time, it would never end, so its search goes on behind each inserted word instead.
bool pair_is_open(const PersonalPair& pair);

// The exchange a step at a time, with a search from the start of the echo for every exchange;
// what the fast one is held against.
void swap_personal_words_plain(char* echo);

}  // namespace zarn
