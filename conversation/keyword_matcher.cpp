#include "conversation/keyword_matcher.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "common/random.h"

namespace zarn {

KeywordMatcher keyword_matcher;

namespace {

void assign_byte_classes(KeywordMatcher& m, const std::vector<std::string_view>& patterns) {
  bool used[256] = {};
  for (std::string_view p : patterns)
    for (char c : p) used[static_cast<unsigned char>(c)] = true;
  std::memset(m.byte_class, 0, sizeof m.byte_class);
  m.class_count = 1;
  for (int b = 1; b < 256; ++b)
    if (used[b]) m.byte_class[b] = static_cast<uint8_t>(m.class_count++);
}

void build_automaton(KeywordMatcher& m, const std::vector<std::string_view>& patterns) {
  const int32_t classes = m.class_count;
  m.transitions.assign(static_cast<std::size_t>(classes), -1);
  m.pattern_ending.assign(1, -1);
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    int32_t state = 0;
    for (char c : patterns[p]) {
      std::size_t slot = static_cast<std::size_t>(state) * classes + m.byte_class[static_cast<unsigned char>(c)];
      if (m.transitions[slot] < 0) {
        int32_t fresh = static_cast<int32_t>(m.pattern_ending.size());
        m.transitions[slot] = fresh;
        m.pattern_ending.push_back(-1);
        m.transitions.resize(m.transitions.size() + static_cast<std::size_t>(classes), -1);
      }
      state = m.transitions[slot];
    }
    m.pattern_ending[static_cast<std::size_t>(state)] = static_cast<int32_t>(p);
  }

  // Breadth first, so that a state's failure state is complete before the state itself.
  const std::size_t states = m.pattern_ending.size();
  std::vector<int32_t> failure(states, 0);
  m.output_link.assign(states, -1);
  std::vector<int32_t> queue;
  queue.reserve(states);
  for (int32_t c = 0; c < classes; ++c) {
    int32_t& next = m.transitions[static_cast<std::size_t>(c)];
    if (next < 0) next = 0;
    else queue.push_back(next);
  }
  for (std::size_t head = 0; head < queue.size(); ++head) {
    int32_t state = queue[head];
    int32_t fail = failure[static_cast<std::size_t>(state)];
    for (int32_t c = 0; c < classes; ++c) {
      std::size_t slot = static_cast<std::size_t>(state) * classes + c;
      int32_t via_fail = m.transitions[static_cast<std::size_t>(fail) * classes + c];
      int32_t next = m.transitions[slot];
      if (next < 0) {
        m.transitions[slot] = via_fail;
        continue;
      }
      failure[static_cast<std::size_t>(next)] = via_fail;
      m.output_link[static_cast<std::size_t>(next)] =
          m.pattern_ending[static_cast<std::size_t>(via_fail)] >= 0 ? via_fail
                                                                    : m.output_link[static_cast<std::size_t>(via_fail)];
      queue.push_back(next);
    }
  }
}

// Collects every occurrence of every pattern, grouped per pattern in ascending start order.
void find_occurrences(KeywordMatcher& m, const char* line) {
  m.hits.clear();
  m.touched.clear();
  const int32_t classes = m.class_count;
  int32_t state = 0;
  for (int32_t i = 0; line[i]; ++i) {
    state = m.transitions[static_cast<std::size_t>(state) * classes +
                          m.byte_class[static_cast<unsigned char>(line[i])]];
    int32_t out = m.pattern_ending[static_cast<std::size_t>(state)] >= 0
                      ? state
                      : m.output_link[static_cast<std::size_t>(state)];
    for (; out >= 0; out = m.output_link[static_cast<std::size_t>(out)]) {
      int32_t p = m.pattern_ending[static_cast<std::size_t>(out)];
      int32_t hit = static_cast<int32_t>(m.hits.size());
      m.hits.push_back({i + 1 - m.pattern_length[static_cast<std::size_t>(p)], -1});
      if (m.first_hit[static_cast<std::size_t>(p)] < 0) {
        m.first_hit[static_cast<std::size_t>(p)] = hit;
        m.touched.push_back(p);
      } else {
        m.hits[static_cast<std::size_t>(m.last_hit[static_cast<std::size_t>(p)])].next = hit;
      }
      m.last_hit[static_cast<std::size_t>(p)] = hit;
    }
  }
}

KeywordMatch fast_scan(KeywordMatcher& m, const char* line) {
  find_occurrences(m, line);
  m.candidates.clear();
  for (int32_t p : m.touched)
    for (int32_t k = m.pattern_entries_begin[static_cast<std::size_t>(p)];
         k < m.pattern_entries_begin[static_cast<std::size_t>(p) + 1]; ++k)
      m.candidates.push_back(m.pattern_entries[static_cast<std::size_t>(k)]);
  if (m.touched.size() > 1) std::sort(m.candidates.begin(), m.candidates.end());

  // Entries that do not occur at all cannot match and draw nothing, so only candidates are tried.
  // The search position only moves forward, so each pattern's cursor only moves forward too.
  KeywordMatch match{nullptr, 0};
  int32_t search = 0;
  for (int32_t e : m.candidates) {
    int32_t p = m.entry_pattern[static_cast<std::size_t>(e)];
    int32_t& hit = m.first_hit[static_cast<std::size_t>(p)];
    while (hit >= 0 && m.hits[static_cast<std::size_t>(hit)].start < search)
      hit = m.hits[static_cast<std::size_t>(hit)].next;
    if (hit < 0) continue;
    int32_t start = m.hits[static_cast<std::size_t>(hit)].start;
    match = {m.entries[static_cast<std::size_t>(e)], start};
    if (rand_below(2) == 0) break;
    search = start + m.pattern_length[static_cast<std::size_t>(p)];
  }
  for (int32_t p : m.touched) m.first_hit[static_cast<std::size_t>(p)] = -1;
  return match;
}

}  // namespace

void prepare_keyword_matcher() {
  release_keyword_matcher();
  KeywordMatcher& m = keyword_matcher;
  std::vector<std::string_view> patterns;
  std::unordered_map<std::string_view, int32_t> pattern_of;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) {
    std::string_view text(e->text);
    auto [it, fresh] = pattern_of.try_emplace(text, static_cast<int32_t>(patterns.size()));
    if (fresh) patterns.push_back(text);
    m.entry_pattern.push_back(it->second);
    m.entries.push_back(e);
  }
  const std::size_t count = patterns.size();
  m.pattern_length.resize(count);
  for (std::size_t p = 0; p < count; ++p) m.pattern_length[p] = static_cast<int32_t>(patterns[p].size());
  m.pattern_entries_begin.assign(count + 1, 0);
  for (int32_t p : m.entry_pattern) ++m.pattern_entries_begin[static_cast<std::size_t>(p) + 1];
  for (std::size_t p = 0; p < count; ++p) m.pattern_entries_begin[p + 1] += m.pattern_entries_begin[p];
  m.pattern_entries.resize(m.entries.size());
  std::vector<int32_t> fill(m.pattern_entries_begin.begin(), m.pattern_entries_begin.end() - 1);
  for (std::size_t e = 0; e < m.entries.size(); ++e)
    m.pattern_entries[static_cast<std::size_t>(fill[static_cast<std::size_t>(m.entry_pattern[e])]++)] =
        static_cast<int32_t>(e);

  assign_byte_classes(m, patterns);
  build_automaton(m, patterns);
  m.first_hit.assign(count, -1);
  m.last_hit.assign(count, -1);
  m.built_from = response_database.keywords;
  m.ready = true;
}

void release_keyword_matcher() { keyword_matcher = KeywordMatcher{}; }

KeywordMatch scan_keywords(const char* working_line) {
  KeywordMatcher& m = keyword_matcher;
  // A list that is not the one the automaton was built for is searched the slow way.
  if (!m.ready || m.built_from != response_database.keywords)
    return scan_keywords_plain(response_database.keywords, working_line);
  return fast_scan(m, working_line);
}

KeywordMatch scan_keywords_plain(const KeywordEntry* list, const char* working_line) {
  KeywordMatch match{nullptr, 0};
  const char* search = working_line;
  for (const KeywordEntry* e = list; e; e = e->next) {
    const char* found = std::strstr(search, e->text);
    if (!found) continue;
    match = {e, static_cast<int32_t>(found - working_line)};
    if (rand_below(2) == 0) break;
    search = found + std::strlen(e->text);
  }
  return match;
}

}  // namespace zarn
