// Texts of the program: NUL-terminated 8-bit strings in the PC's code page, held in fixed buffers.
#pragma once

#include <cstddef>

namespace zarn {

// Sizes of the buffers that the texts live in, terminator included.
inline constexpr std::size_t TextSize = 2048;  // conversation texts
inline constexpr std::size_t NameSize = 81;    // names, jam sentence, highlight text

// Copies src into dst (room for capacity bytes), cutting it to fit; safe when they overlap.
void copy_text(char* dst, std::size_t capacity, const char* src);

// The same for a text the board gave (a switch's text, a drop file's field): UTF-8 is converted to
// the code page first and cut after, so that a name keeps its 80 characters.
void copy_board_text(char* dst, std::size_t capacity, const char* src);

// Appends src to the text in dst, cutting it to fit.
void append_text(char* dst, std::size_t capacity, const char* src);

// Upper-cases in place: a to z, and the national letters through the code page's table.
void upper_case_text(char* text);
// The same for a text whose length is known.
void upper_case_text(char* text, std::size_t length);

// The first place where word (word_length bytes) occurs in text (length bytes), or null. Meant
// for short words in lines: only where the word's first two bytes meet is it compared.
const char* find_text(const char* text, std::size_t length, const char* word, std::size_t word_length);

// Lower-cases in place; only A to Z change.
void lower_case_text(char* text);

}  // namespace zarn
