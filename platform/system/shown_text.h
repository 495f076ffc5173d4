// Text from outside the program (a caller's keys, a drop file's fields, what a peer says) as it
// may be shown or stored: each control character, 00h to 1Fh and DEL, in caret form (ESC as "^[",
// 01h as "^A", DEL as "^?"), so that a terminal runs none of it. Bytes from 80h on stay as they are.
#pragma once

#include <string>

namespace zarn {

void append_caret_form(std::string& out, unsigned char ch);
std::string caret_form(const std::string& text);

}  // namespace zarn
