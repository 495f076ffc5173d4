// The keyword list as an author sees it: each entry's line and text in the file, its set's
// replies, and what the scan makes of a caller's line, with the exact chances of its winners.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "conversation/scan_chances.h"
#include "tools/lab/source.h"

namespace zarn::lab {

struct KeywordTable {
  std::vector<const KeywordEntry*> entries;  // in list order
  std::vector<KeywordLine> lines;            // where each came from
  // As written in the file, or the stored text where its line is not found.
  std::string shown(std::size_t index) const;
  int line(std::size_t index) const { return lines[index].line; }
};

KeywordTable keyword_table(const std::vector<SourceLine>& lines);

// A keyword of one or two words, all of them common ones, that lines of any topic hold.
bool is_catch_all(const KeywordEntry* entry);

struct SetReply {
  std::string text;
  int line;
  bool recalls;  // holds '~': never said, the caller's previous line is answered instead
};
std::vector<SetReply> set_replies(const KeywordEntry* entry, const OffsetMap& offsets);

// A caller's line as the turn takes it: the working line, the closing keyword that ends the
// conversation before any scan, and otherwise the chances of the scan.
struct LineChances {
  std::string working_line;
  bool closing;
  ScanChances scan;
};
LineChances line_chances(const std::string& caller_line);

// "1/4", or "1/2^40" where the number would be long.
std::string chance_text(int32_t halvings);

}  // namespace zarn::lab
