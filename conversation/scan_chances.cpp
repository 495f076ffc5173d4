/*
 * Walks the keywords once without stopping, then goes through the list again in step with the
 * matches found. An entry with a match becomes a winner; one without is searched for from the
 * line's start and, if it stands there, is listed as shadowed.
 */
#include "conversation/scan_chances.h"

#include <cmath>
#include <cstring>

#include "conversation/keyword_matcher.h"
#include "language/database.h"

namespace zarn {

void scan_chances(const char* working_line, ScanChances& chances) {
  chances = ScanChances{};
  std::vector<KeywordMatch> matches;
  walk_keywords(response_database.keywords, working_line, [&matches](const KeywordMatch& match) {
    matches.push_back(match);
    return true;
  });
  chances.random = matches.empty();

  std::size_t next = 0;  // the next match along the list
  int32_t index = 0;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next, ++index) {
    if (next < matches.size() && matches[next].entry == e) {
      // The stop at the last match and the list running out behind it give it the same chance.
      const int32_t halvings = static_cast<int32_t>(next + 1 < matches.size() ? next + 1 : next);
      // Three matches get halvings 1, 2 and 2; a single match gets 0, which is certainty.
      chances.winners.push_back({e, index, matches[next].position, halvings});
      ++next;
      continue;
    }
    if (next == 0 || find_keyword(e, working_line, 0).position < 0) continue;
    const ScanChances::Winner& before = chances.winners.back();
    const std::size_t end = static_cast<std::size_t>(before.position) + std::strlen(before.entry->text);
    // The comparison starts on the last character of the earlier keyword, so both must claim that
    // same blank.
    const bool shares = std::strncmp(working_line + end - 1, e->text, std::strlen(e->text)) == 0;
    chances.shadowed.push_back({e, index, before.index, shares});
  }
}

double chance_value(int32_t halvings) { return std::ldexp(1.0, -halvings); }

}  // namespace zarn
