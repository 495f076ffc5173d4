// Name macros: '@' and a letter, filled in with the caller's, the sysop's or the board's name.
#pragma once

#include <cstddef>

namespace zarn {

// Fills in the macros of text in place; the grown text is cut to fit capacity bytes.
char* expand_name_macros(char* text, std::size_t capacity);
// The same for a text of known length (less than capacity); gives the grown text's length.
std::size_t expand_name_macros(char* text, std::size_t length, std::size_t capacity);

}  // namespace zarn
