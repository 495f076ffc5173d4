// The second half of the reply engine: the caller's words are turned about and put into the
// reply line, and the blanks are tidied.
#pragma once

namespace zarn {

// Builds the automaton that tells at once which personal words an echo holds, so that only those
// pairs are searched. Called after each parse; until then every pair is searched.
void prepare_personal_matcher();
void release_personal_matcher();

// Exchanges the words of each personal pair in the echo (a TextSize buffer), in place. Each
// occurrence is exchanged once, so a pair whose words hold one another cannot run on.
void swap_personal_words(char* echo);

// Makes reply (a TextSize buffer holding the reply line) into the text to say: the echo
// (TextSize, changed in place) is completed, exchanged, cut at its first sentence, lower-cased
// and put in place of each '*'; a '*' that the echo brings in is left as typed.
void compose_reply(char* reply, char* echo);

}  // namespace zarn
