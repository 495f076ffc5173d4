#include "conversation/keyword_matcher.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "common/fresh_state.h"
#include "common/random.h"

namespace zarn {

KeywordMatcher keyword_matcher;

namespace {

// Collects every occurrence of every keyword text, grouped per text in ascending start order.
void find_occurrences(KeywordMatcher& m, const char* line, std::size_t length) {
  m.hits.clear();
  m.touched.clear();
  for_each_occurrence(m.automaton, line, length, [&m](int32_t p, int32_t start) {
    int32_t hit = static_cast<int32_t>(m.hits.size());
    m.hits.push_back({start, -1});
    std::size_t at = static_cast<std::size_t>(p);
    if (m.first_hit[at] < 0) {
      m.first_hit[at] = hit;
      m.touched.push_back(p);
    } else {
      m.hits[static_cast<std::size_t>(m.last_hit[at])].next = hit;
    }
    m.last_hit[at] = hit;
  });
}

KeywordMatch fast_scan(KeywordMatcher& m, const char* line, std::size_t length) {
  find_occurrences(m, line, length);
  // Entries that do not occur at all cannot match and draw nothing, so only candidates are tried.
  // The search position only moves forward, so each pattern's cursor only moves forward too.
  KeywordMatch match{nullptr, 0};
  int32_t search = 0;
  // Tries one candidate: the draw ended the scan, or it goes on; Exhausted when the entry's text does
  // not occur at or behind the search position, which is then true of every later entry of it.
  enum class Tried { Stop, GoOn, Exhausted };
  auto try_entry = [&m, &match, &search](int32_t e) {
    int32_t p = m.entry_pattern[static_cast<std::size_t>(e)];
    int32_t& hit = m.first_hit[static_cast<std::size_t>(p)];
    while (hit >= 0 && m.hits[static_cast<std::size_t>(hit)].start < search)
      hit = m.hits[static_cast<std::size_t>(hit)].next;
    if (hit < 0) return Tried::Exhausted;
    int32_t start = m.hits[static_cast<std::size_t>(hit)].start;
    match = {m.entries[static_cast<std::size_t>(e)], start};
    if (rand_below(2) == 0) return Tried::Stop;
    search = start + pattern_length(m.automaton, p);
    return Tried::GoOn;
  };
  auto entries_of = [&m](int32_t p, auto&& each) {
    for (int32_t k = m.pattern_entries_begin[static_cast<std::size_t>(p)];
         k < m.pattern_entries_begin[static_cast<std::size_t>(p) + 1]; ++k)
      each(m.pattern_entries[static_cast<std::size_t>(k)]);
  };
  if (!m.candidate_bits.empty()) {
    uint64_t words = 0;
    for (int32_t p : m.touched)
      entries_of(p, [&m, &words](int32_t e) {
        const std::size_t word = static_cast<std::size_t>(e) / 64;
        m.candidate_bits[word] |= uint64_t{1} << (static_cast<std::size_t>(e) % 64);
        words |= uint64_t{1} << word;
      });
    bool done = false;
    for (; words; words &= words - 1) {
      uint64_t& bits = m.candidate_bits[static_cast<std::size_t>(std::countr_zero(words))];
      const int32_t base = 64 * std::countr_zero(words);
      while (bits && !done) {
        const int32_t e = base + std::countr_zero(bits);
        bits &= bits - 1;
        done = try_entry(e) == Tried::Stop;
      }
      bits = 0;  // what the scan did not reach once it ended
    }
  } else {
    // The entry lists of the texts that occur, merged in list order as far as the scan goes; a
    // text is left out once it no longer occurs behind the search position.
    m.heads.clear();
    for (int32_t p : m.touched)
      m.heads.push_back({m.pattern_entries_begin[static_cast<std::size_t>(p)],
                         m.pattern_entries_begin[static_cast<std::size_t>(p) + 1]});
    while (!m.heads.empty()) {
      std::size_t first = 0;
      for (std::size_t h = 1; h < m.heads.size(); ++h)
        if (m.pattern_entries[static_cast<std::size_t>(m.heads[h].next)] <
            m.pattern_entries[static_cast<std::size_t>(m.heads[first].next)])
          first = h;
      KeywordMatcher::Head& head = m.heads[first];
      const Tried tried = try_entry(m.pattern_entries[static_cast<std::size_t>(head.next)]);
      if (tried == Tried::Stop) break;
      if (tried == Tried::Exhausted || ++head.next == head.end) {
        head = m.heads.back();
        m.heads.pop_back();
      }
    }
  }
  for (int32_t p : m.touched) m.first_hit[static_cast<std::size_t>(p)] = -1;
  return match;
}

}  // namespace

void prepare_keyword_matcher() {
  keyword_matcher_reset();
  KeywordMatcher& m = keyword_matcher;
  std::vector<std::string_view> patterns;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) {
    patterns.emplace_back(e->text);
    m.entries.push_back(e);
  }
  // Keywords of the same text share the first one's number, so that one walk serves them all.
  if (!build_pattern_automaton(m.automaton, patterns)) {
    keyword_matcher_reset();
    return;
  }
  patterns = std::vector<std::string_view>();
  m.entry_pattern = same_patterns(m.automaton);
  const std::size_t count = m.entries.size();
  m.pattern_entries_begin.assign(count + 1, 0);
  for (int32_t p : m.entry_pattern) ++m.pattern_entries_begin[static_cast<std::size_t>(p) + 1];
  for (std::size_t p = 0; p < count; ++p) m.pattern_entries_begin[p + 1] += m.pattern_entries_begin[p];
  m.pattern_entries.resize(count);
  std::vector<int32_t> fill(m.pattern_entries_begin.begin(), m.pattern_entries_begin.end() - 1);
  for (std::size_t e = 0; e < count; ++e)
    m.pattern_entries[static_cast<std::size_t>(fill[static_cast<std::size_t>(m.entry_pattern[e])]++)] =
        static_cast<int32_t>(e);

  if (count <= 64 * 64) m.candidate_bits.assign((count + 63) / 64, 0);
  m.first_hit.assign(count, -1);
  m.last_hit.assign(count, -1);
  m.built_from = response_database.keywords;
  m.ready = true;
}

void keyword_matcher_reset() { renew(keyword_matcher); }

KeywordMatch scan_keywords(const char* working_line) {
  return scan_keywords(working_line, std::strlen(working_line));
}

KeywordMatch scan_keywords(const char* working_line, std::size_t length) {
  KeywordMatcher& m = keyword_matcher;
  // A list that is not the one the automaton was built for is searched the slow way.
  if (!m.ready || m.built_from != response_database.keywords)
    return scan_keywords_plain(response_database.keywords, working_line);
  return fast_scan(m, working_line, length);
}

KeywordMatch scan_keywords_plain(const KeywordEntry* list, const char* working_line) {
  return walk_keywords(list, working_line, [](const KeywordMatch&) { return rand_below(2) != 0; });
}

KeywordFound find_keyword(const KeywordEntry* entry, const char* working_line, int32_t search) {
  const char* found = std::strstr(working_line + search, entry->text);
  if (!found) return {-1, search};
  const int32_t position = static_cast<int32_t>(found - working_line);
  return {position, position + static_cast<int32_t>(std::strlen(entry->text))};
}

}  // namespace zarn
