/*
 * Runs the program's own parser inside the tool and turns its fault report into a returned result.
 * parse_file sets two hooks, calls load_language, and catches the ParseEnded that report_fault
 * throws through it; both hooks are taken out again either way. After a good parse the database
 * and the open file are the caller's to release with unload, while after a fault that has been
 * done. The state is global, so only one parse can be held at a time.
 */
#include <cstdio>
#include <string>

#include "common/settings.h"
#include "conversation/keyword_matcher.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "terminal/local_screen.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// A fault ends the parse here instead of ending the process.
struct ParseEnded {
  int32_t line;
  std::string message;
};

// collect_char is handed nothing but the byte, so the notices gather here and are copied into the
// result.
std::string collected;

[[noreturn]] void report_fault(int32_t line, const char* message) { throw ParseEnded{line, message}; }

void collect_char(unsigned char ch) { collected += static_cast<char>(ch); }

}  // namespace

void report_parse_fault(const std::string& path, const ParseResult& result) {
  // A line of 0 means that the fault belongs to no line, as when the file cannot be opened.
  if (result.line > 0)
    std::fprintf(stderr, "%s:%d: error: %s\n", path.c_str(), static_cast<int>(result.line),
                 result.message.c_str());
  else std::fprintf(stderr, "%s: error: %s\n", path.c_str(), result.message.c_str());
}

ParseResult parse_file(const std::string& path) {
  ParseResult result{false, 0, "", ""};
  copy_text(settings.language_file_name, PathSize, path.c_str());
  reader_reset();
  // The hooks are not set yet, so this early return has none to take out.
  if (!open_language_file(path.c_str())) {
    result.message = "cannot be opened: " + language_file_open_error();
    return result;
  }
  collected.clear();
  set_local_screen_copy(collect_char);
  set_language_error_report(report_fault);
  try {
    load_language();
    result.parsed = true;
  } catch (const ParseEnded& fault) {
    watch_memory(false);
    result.parsed = false;
    result.line = fault.line;
    result.message = fault.message;
    unload();
  }
  set_language_error_report(nullptr);
  set_local_screen_copy(nullptr);
  result.notices = collected;
  return result;
}

bool load_language_with_text(std::string& path, std::string& text) {
  // The caller's path is replaced even if the reading then fails, so messages name the file that
  // was tried.
  path = find_language_file(path);
  std::string why;
  if (!read_language_file(path, text, why)) {
    std::fprintf(stderr, "%s: error: cannot be opened: %s\n", path.c_str(), why.c_str());
    return false;
  }
  settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
  ParseResult parse = parse_file(path);
  if (!parse.parsed) report_parse_fault(path, parse);
  return parse.parsed;
}

void unload() {
  release_conversation_engine();
  free_database();
  close_language_file();
  reader_reset();
}

}  // namespace zarn::lab
