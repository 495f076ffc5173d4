// The caller lines that the workbench replays: plain text, a line each, or the caller's side of
// a conversation log.
#pragma once

#include <string>
#include <vector>

#include "common/text.h"

namespace zarn::lab {

// The longest line the program collects from a caller.
inline constexpr std::size_t CallerLineMax = TextSize - 2;

struct CallerLine {
  std::string text;
  std::string source;      // file name and line number
  bool ends_conversation;  // the conversation ends behind it whatever is answered
};

// Appends the lines of the named input ("-" for standard input); false with the system's reason
// in why when it cannot be read.
bool take_input(const std::string& name, std::vector<CallerLine>& out, std::string& why);

}  // namespace zarn::lab
