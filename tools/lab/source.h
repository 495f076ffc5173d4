// The language file as lines of text, for the workbench's reports: which line of the file a
// stored keyword or a line offset belongs to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "language/reader.h"

namespace zarn::lab {

struct SourceLine {
  std::string bytes;  // with its line end, if it has one
  int original;       // its line number in the file being looked at
};

bool begins_with(const std::string& text, const char* word);

// The text of a line without its line end.
std::string text_of(const std::string& bytes);

// The words of a text, as the blanks between them part them.
std::vector<std::string> words_of(const std::string& text);

std::vector<SourceLine> split_lines(const std::string& file);

// The whole file, or false with the system's reason in why.
bool read_file(const std::string& path, std::string& bytes, std::string& why);
// The same for a language file, which must be a regular file, as the program wants it.
bool read_language_file(const std::string& path, std::string& bytes, std::string& why);

// The language file a command names, found as the program finds its own: the name as given when
// something is there, or else, for a name without a slash, the one installed with the program
// (share/zarn/ beside the bin/ it stands in) when that is there; the name as given otherwise.
std::string find_language_file(const std::string& given);

// A begin line naming the section, compared as the parser compares it.
bool opens_section(const std::string& bytes, const char* name);

// The keyword's storage form, made the way the parser makes it, with the names as they stand.
std::string stored_keyword(const std::string& line);

// Where each line begins, for turning a stored offset into a line.
struct OffsetMap {
  std::vector<int64_t> starts;
  const std::vector<SourceLine>* lines;
  int line_at(int32_t offset) const;
};

OffsetMap map_offsets(const std::vector<SourceLine>& lines);

// The keyword lines of the Response section that the parsed list was made from, one per entry
// in list order: their line numbers and texts (0 and empty where none is found).
struct KeywordLine {
  int line;
  std::string text;
};
std::vector<KeywordLine> keyword_lines(const std::vector<SourceLine>& lines);

}  // namespace zarn::lab
