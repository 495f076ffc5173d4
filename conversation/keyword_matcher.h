// The keyword scan of a turn. A multi-pattern automaton over every keyword text finds all their
// occurrences in the working line in one pass; the scan then walks only the entries that occur,
// in list order, with the same matches, search positions and draws as a search per keyword.
#pragma once

#include <cstdint>
#include <vector>

#include "conversation/pattern_automaton.h"
#include "language/database.h"

namespace zarn {

// The entry that won a scan and where its keyword begins in the line; entry is null when none.
struct KeywordMatch {
  const KeywordEntry* entry;
  int32_t position;
};

struct KeywordMatcher {
  bool ready = false;
  const KeywordEntry* built_from = nullptr;  // the list head it was built for
  PatternAutomaton automaton;                // over the keyword texts, one pattern per entry
  // The entries that carry each distinct text, in list order.
  std::vector<int32_t> pattern_entries_begin;  // pattern_count + 1 bounds into pattern_entries
  std::vector<int32_t> pattern_entries;
  std::vector<int32_t> entry_pattern;
  std::vector<const KeywordEntry*> entries;
  // Scratch of one scan, kept to spare allocations.
  struct Hit {
    int32_t start;
    int32_t next;  // the next hit of the same pattern, or -1
  };
  std::vector<Hit> hits;
  std::vector<int32_t> first_hit;  // per pattern, -1 when it did not occur
  std::vector<int32_t> last_hit;
  std::vector<int32_t> touched;
  struct Head {
    int32_t next;  // into pattern_entries
    int32_t end;
  };
  std::vector<Head> heads;
  // Up to 64 * 64 entries the candidates are bits, taken in list order without a sort and only
  // as far as the scan goes; a bit of candidate_words tells which 64 hold one.
  std::vector<uint64_t> candidate_bits;
};

extern KeywordMatcher keyword_matcher;

// Builds the automaton from the parsed keyword list. Called once after the parse, and again after
// any new parse; until then the scan searches keyword by keyword.
void prepare_keyword_matcher();
// Releases it: the scan searches keyword by keyword again.
void keyword_matcher_reset();

// One scan of the working line over the database's keyword list, drawing rand_below(2) at every
// match.
KeywordMatch scan_keywords(const char* working_line);
// The same for a line whose length is known.
KeywordMatch scan_keywords(const char* working_line, std::size_t length);

// One entry's try in a scan: where its keyword first stands at or behind the search position
// (-1 when nowhere), and the search position behind it, should the draw let the scan go on.
struct KeywordFound {
  int32_t position;
  int32_t behind;
};
KeywordFound find_keyword(const KeywordEntry* entry, const char* working_line, int32_t search);

// The scan with one substring search per entry of list, asking go_on at each match whether the
// draw lets it go on.
template <typename GoOn>
KeywordMatch walk_keywords(const KeywordEntry* list, const char* working_line, GoOn&& go_on) {
  KeywordMatch match{nullptr, 0};
  int32_t search = 0;
  for (const KeywordEntry* e = list; e; e = e->next) {
    const KeywordFound found = find_keyword(e, working_line, search);
    if (found.position < 0) continue;
    match = {e, found.position};
    if (!go_on(match)) break;
    search = found.behind;
  }
  return match;
}

// The same scan drawing rand_below(2) at each match; what the fast scan is held against.
KeywordMatch scan_keywords_plain(const KeywordEntry* list, const char* working_line);

}  // namespace zarn
