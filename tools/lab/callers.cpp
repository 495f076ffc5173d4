#include "tools/lab/callers.h"

#include <iostream>
#include <iterator>

#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// A log in the program's format begins with the stamp of its opening.
bool is_log(const std::string& bytes) {
  std::size_t at = bytes.find_first_not_of("\r\n");
  return at != std::string::npos && bytes.compare(at, 16, "*** Log opened: ") == 0;
}

// The caller's lines of a log: entries that are neither the program's nor a notice, under the
// name that the first of them in each stretch of log carries. Real chat is left out. A call
// ends at a hang-up, and another caller's name is another call.
void take_log(const std::string& name, const std::vector<SourceLine>& lines, std::vector<CallerLine>& out) {
  std::string caller, last_caller;
  bool in_chat = false;
  for (const SourceLine& line : lines) {
    std::string text = text_of(line.bytes);
    if (in_chat) {
      if (text.find("*** REAL SysOp chat exited") != std::string::npos) in_chat = false;
      continue;
    }
    if (text.empty()) continue;
    if (text.rfind("*** ", 0) == 0) {
      if (text.rfind("*** REAL SysOp chat entered", 0) == 0) in_chat = true;
      if (text.rfind("*** CARRIER DROPPED", 0) == 0 && !out.empty()) out.back().ends_conversation = true;
      if (text.rfind("*** Log opened: ", 0) == 0) caller.clear();
      continue;
    }
    if (text.rfind("Zarn: ", 0) == 0) continue;
    if (caller.empty()) {
      std::size_t colon = text.find(": ");
      if (colon == std::string::npos) continue;
      caller = text.substr(0, colon);
      if (caller != last_caller && !out.empty()) out.back().ends_conversation = true;
      last_caller = caller;
    }
    if (text.compare(0, caller.size() + 2, caller + ": ") != 0) continue;
    out.push_back({text.substr(caller.size() + 2), name + ":" + std::to_string(line.original), false});
  }
  if (!out.empty()) out.back().ends_conversation = true;
}

// Plain text: a line per caller line; an empty line ends a conversation.
void take_plain(const std::string& name, const std::vector<SourceLine>& lines, std::vector<CallerLine>& out) {
  for (const SourceLine& line : lines) {
    std::string text = text_of(line.bytes);
    if (text.find_first_not_of(" \t") == std::string::npos) {
      if (!out.empty()) out.back().ends_conversation = true;
      continue;
    }
    out.push_back({text, name + ":" + std::to_string(line.original), false});
  }
  if (!out.empty()) out.back().ends_conversation = true;
}

}  // namespace

bool take_input(const std::string& name, std::vector<CallerLine>& out, std::string& why) {
  std::string bytes;
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!read_file(name, bytes, why)) {
    return false;
  }
  std::vector<SourceLine> lines = split_lines(bytes);
  std::string shown = name == "-" ? "stdin" : name;
  if (is_log(bytes)) take_log(shown, lines, out);
  else take_plain(shown, lines, out);
  return true;
}

}  // namespace zarn::lab
