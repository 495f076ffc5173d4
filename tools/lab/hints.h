// What a fault or a trap of a language file most likely comes from, told as a hint under the
// program's own message, and the mend that lets the check go on to the faults behind it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/lab/source.h"

namespace zarn::lab {

struct Diagnosis {
  std::string hint;  // empty when nothing more likely can be said
  bool handled;      // the diagnosis chose the mend; otherwise the check's plain mend applies
  bool mended;       // with handled: the lines were mended and the parse can go on
  int line = 0;      // where to report it, when an earlier mend moved the fault away from its cause
};

// The fault that the parse reported with message, on the line at index at (lines.size() when
// the file ended). May mend lines.
Diagnosis diagnose_fault(std::vector<SourceLine>& lines, std::size_t at, const std::string& message);

// For a keyword line that can never match or reads like a reply: whether it is most likely a
// reply whose indent went missing.
std::string keyword_hint(const std::vector<SourceLine>& lines, int line, bool never_matches);

// A keyword line that reads like a reply: several words, and a capital letter first in a file
// whose keywords are in small letters.
bool reads_like_reply(const std::string& keyword, bool keywords_in_small_letters);

}  // namespace zarn::lab
