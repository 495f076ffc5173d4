#include <string>

#include "conversation/keyword_matcher.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/language_file.h"
#include "platform/process.h"
#include "startup/settings.h"
#include "terminal/local_screen.h"
#include "tools/lab/lab.h"

namespace zarn::lab {

namespace {

struct ParseEnded {
  int code;
};

std::string collected;

[[noreturn]] void leave_parse(int code) { throw ParseEnded{code}; }

void collect_char(unsigned char ch) { collected += static_cast<char>(ch); }

// The fault's wording, taken from the report that the program shows the sysop.
std::string fault_message(const std::string& notices) {
  const std::string lead = "\": ";
  std::size_t at = notices.find("ERROR: On line ");
  if (at == std::string::npos) return "the parse ended";
  at = notices.find(lead, at);
  if (at == std::string::npos) return "the parse ended";
  at += lead.size();
  std::size_t end = notices.find("!\n", at);
  return notices.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

ParseResult parse_file(const std::string& path) {
  ParseResult result{false, 0, "", ""};
  copy_text(settings.language_file_name, PathSize, path.c_str());
  reset_reader();
  if (!language_file_open(path.c_str())) {
    result.message = "cannot be opened";
    return result;
  }
  collected.clear();
  set_local_screen_copy(collect_char);
  set_exit_handler(leave_parse);
  try {
    load_language();
    result.parsed = true;
  } catch (const ParseEnded&) {
    watch_memory(false);
    result.line = line_number;
    result.message = fault_message(collected);
  }
  set_exit_handler(nullptr);
  set_local_screen_copy(nullptr);
  result.notices = collected;
  return result;
}

void unload() {
  release_conversation_engine();
  free_database();
  if (language_file_is_open()) language_file_close();
  reset_reader();
}

}  // namespace zarn::lab
