// zarn-lab: a workbench for sysops who write language files. It runs the program's own parser
// and reply engine; and it attaches to the console of a running copy.
#pragma once

#include <cstdint>
#include <string>

namespace zarn::lab {

struct ParseResult {
  bool parsed;          // the database is built and the file stays open for read-backs
  int32_t line;         // the line the fault was reported on, as the program counts it
  std::string message;  // the fault, as the program words it
  std::string notices;  // everything the parse wrote for the sysop
};

// Opens and parses the file as start-up does. A fault is handed back instead of ending the
// process; the database is then empty and the file closed.
ParseResult parse_file(const std::string& path);
// Writes the fault of a failed parse on standard error, "FILE:LINE: error: ..." as compilers do.
void report_parse_fault(const std::string& path, const ParseResult& result);

// For the reports that show the file's own lines: finds the language file as the program does
// (path becomes the name found), reads its text whole and parses it with the names left empty, so
// that macros stand as written. False, with the fault on standard error, when either fails.
bool load_language_with_text(std::string& path, std::string& text);

// Closes the file and frees the database and the matcher.
void unload();

int run_check(int argc, char** argv);
int run_chat(int argc, char** argv);
int run_coverage(int argc, char** argv);
int run_explain(int argc, char** argv);
int run_attach(int argc, char** argv);

}  // namespace zarn::lab
