// The coverage report's tables, as text for the author and as JSON for scripts.
#include <algorithm>
#include <cstdio>
#include <string>

#include "language/database.h"
#include "tools/lab/coverage.h"
#include "tools/lab/json.h"

namespace zarn::lab {

namespace {

// A whole of zero gives 0.0 instead of a division by zero, as when no line was read. The width of
// five keeps the column straight: 1 of 8 becomes " 12.5 %".
std::string percent(double part, double whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f %%", whole ? 100.0 * part / whole : 0.0);
  return text;
}

// An expected number of lines, to three places and without trailing zeros.
std::string count_text(double count) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", count);
  std::string shown = text;
  // Three places are always printed, so the erasing stops at the point at the latest and zeros
  // before it survive: 10 goes from "10.000" to "10." and then to "10", while 0.25 goes from
  // "0.250" to "0.25".
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return shown;
}

// Indexed by the value of Answer, as report.counts is, so the order must follow the enum. The keys
// in print_json follow the same order.
const char* const AnswerNames[] = {"keyword set", "random section", "complaint", "closing keyword",
                                   "not answered"};

void print_transcript(const Report& r) {
  for (const Report::Exchange& e : r.transcript) {
    // A reply_line of 0 marks an answer that is no reply from the keyword sets or the random
    // section, so no line is shown for it.
    if (e.reply_line) std::printf("> %s\n  %s (line %d)\n", e.caller.c_str(), e.reply.c_str(), e.reply_line);
    else std::printf("> %s\n  %s\n", e.caller.c_str(), e.reply.c_str());
  }
  std::printf("\n");
}

void print_by_keyword(const Tables& t) {
  std::printf("\nLines each keyword takes, expected from the chances of the scan, the most likely first\n");
  for (const KeywordTakes& k : t.by_keyword) {
    std::printf("  line %4d  %s  %s%s\n", t.keywords.line(k.index), t.keywords.shown(k.index).c_str(),
                count_text(k.expected).c_str(),
                is_catch_all(t.keywords.entries[k.index]) ? " (catch-all)" : "");
    for (const Take& take : k.lines)
      std::printf("    %7s  %s\n", count_text(take.expected).c_str(), take.caller.c_str());
  }
}

// The lists share one record type, and the form is chosen here: repeats name both turns, a flag
// with a word shows it at the end, and a flag without one, as for an empty echo, leaves it out.
void print_flags(const char* title, const std::vector<Flagged>& flags, bool repeat) {
  std::printf("\n%s: %zu\n", title, flags.size());
  for (const Flagged& f : flags) {
    if (repeat)
      std::printf("  %s  turn %d repeats turn %d: \"%s\" (line %d)\n", f.source.c_str(), f.turn,
                  f.earlier_turn, f.reply.c_str(), f.reply_line);
    else if (f.word.empty())
      std::printf("  %s  \"%s\" -> \"%s\" (line %d)\n", f.source.c_str(), f.caller.c_str(), f.reply.c_str(),
                  f.reply_line);
    else
      std::printf("  %s  \"%s\" -> \"%s\" (line %d): %s\n", f.source.c_str(), f.caller.c_str(),
                  f.reply.c_str(), f.reply_line, f.word.c_str());
  }
}

// Closes the array printed before it and leaves its own open. It therefore has to be called while
// an array is open, and the caller must close the last one.
void print_json_flags(const char* name, const std::vector<Flagged>& flags) {
  std::printf("\n  ],\n  \"%s\": [", name);
  for (std::size_t n = 0; n < flags.size(); ++n) {
    const Flagged& f = flags[n];
    std::printf(
        "%s\n    {\"conversation\": %d, \"turn\": %d, \"source\": %s, \"caller\": %s, \"reply\": %s, "
        "\"reply_line\": %d",
        n ? "," : "", f.conversation, f.turn, json(f.source).c_str(), json(f.caller).c_str(),
        json(f.reply).c_str(), f.reply_line);
    // Turns count from 1, so an earlier_turn of 0 means that the flag is no repeat. For a repeat
    // the word field holds the reply line, and it is not printed.
    if (f.earlier_turn) std::printf(", \"earlier_turn\": %d", f.earlier_turn);
    else if (!f.word.empty()) std::printf(", \"word\": %s", json(f.word).c_str());
    std::printf("}");
  }
}

// Starts with a comma and closes its own array, unlike print_json_flags, so it can only follow a
// finished member of the object.
void print_json_by_keyword(const Tables& t) {
  std::printf(",\n  \"by_keyword\": [");
  for (std::size_t n = 0; n < t.by_keyword.size(); ++n) {
    const KeywordTakes& k = t.by_keyword[n];
    std::printf("%s\n    {\"keyword\": %s, \"line\": %d, \"expected\": %s, \"takes\": [", n ? "," : "",
                json(t.keywords.shown(k.index)).c_str(), t.keywords.line(k.index),
                json_number(k.expected).c_str());
    for (std::size_t l = 0; l < k.lines.size(); ++l)
      std::printf("%s{\"caller\": %s, \"expected\": %s}", l ? ", " : "", json(k.lines[l].caller).c_str(),
                  json_number(k.lines[l].expected).c_str());
    std::printf("]}");
  }
  std::printf("\n  ]");
}

}  // namespace

// Walks the keyword list once and sorts what it gathers. The index i has to mean the same keyword
// in t.keywords and in report.takes, which is why the language must be the one that was replayed
// and still be loaded.
Tables make_tables(const Report& report, const std::vector<SourceLine>& lines) {
  Tables t;
  t.keywords = keyword_table(lines);
  const ResponseRef* current = nullptr;
  for (std::size_t i = 0; i < t.keywords.entries.size(); ++i) {
    const KeywordEntry* e = t.keywords.entries[i];
    // Keywords of one set point to the same replies, and they stand next to each other in the
    // list, so a changed pointer starts a new row. The row takes the line of the set's first
    // keyword, even if only a later one was hit.
    if (e->replies != current) {
      current = e->replies;
      t.sets.push_back({t.keywords.line(i), 0, {}});
    }
    const std::vector<Take>& takes = report.takes[i];
    // Judged by the chances and not by the hits: a keyword that could have won a line but lost the
    // draw has a Take and does not count as never matching.
    if (takes.empty()) {
      t.never.push_back(i);
    } else {
      KeywordTakes k{i, 0, takes};
      // Takes of 0.5, 1 and 0.25 give an expected 1.75 and are listed as 1, 0.5, 0.25. The stable
      // sort leaves equal ones in the order in which the caller first said them.
      for (const Take& take : takes) k.expected += take.expected;
      std::stable_sort(k.lines.begin(), k.lines.end(),
                       [](const Take& a, const Take& b) { return a.expected > b.expected; });
      t.by_keyword.push_back(std::move(k));
    }
    auto hit = report.keyword_hits.find(e);
    // Leaving early is right only here, after the takes are stored: a keyword without a hit still
    // belongs in by_keyword or never.
    if (hit == report.keyword_hits.end()) continue;
    t.sets.back().hits += hit->second;
    t.sets.back().keywords.push_back({i, hit->second});
  }
  // Rows were opened for all sets before their hits were known, so those left at zero go now.
  t.sets.erase(std::remove_if(t.sets.begin(), t.sets.end(), [](const SetRow& r) { return r.hits == 0; }),
               t.sets.end());
  std::stable_sort(t.by_keyword.begin(), t.by_keyword.end(),
                   [](const KeywordTakes& a, const KeywordTakes& b) { return a.expected > b.expected; });
  // Sorted as a copy, because the report itself stays in the order of first appearance.
  t.random = report.random_lines;
  std::stable_sort(t.random.begin(), t.random.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return t;
}

void print_text(const Report& r, const Tables& t, const CoverageOptions& options) {
  if (options.transcript) print_transcript(r);
  int keyword = r.counts[static_cast<int>(Answer::Keyword)];
  std::printf("Coverage of %s: %d caller line%s in %d conversation%s, seed %u\n\n", r.path.c_str(), r.lines,
              r.lines == 1 ? "" : "s", r.conversations, r.conversations == 1 ? "" : "s",
              static_cast<unsigned>(r.seed));
  std::printf("  answered by          lines    share\n");
  for (int i = 0; i < 5; ++i)
    std::printf("  %-18s %7d  %s\n", AnswerNames[i], r.counts[i], percent(r.counts[i], r.lines).c_str());
  // The two numbers differ in kind: catch_all is a sum of chances, keyword a count of replies
  // drawn. Three keyword replies whose catch-all chances were 1, 0.5 and 0 show "1.5 of 3" and
  // 50.0 %.
  std::printf("\n  keyword replies from catch-all keywords: %s of %d, %s\n", count_text(r.catch_all).c_str(),
              keyword, percent(r.catch_all, keyword).c_str());
  std::printf("  '*' replies with an empty echo: %zu\n", r.empty_echo.size());
  std::printf("  replies with an unexchanged pair word: %zu\n", r.unexchanged.size());
  std::printf("  reply lines repeated within %d turns: %zu\n", RepeatWindow, r.repeats.size());

  std::printf("\nSets that answered: line of the first keyword, hits, the keywords that matched\n");
  for (const SetRow& row : t.sets) {
    std::string list;
    // Only keywords with a hit were added to the row, so its other keywords do not show here.
    for (const auto& [i, hits] : row.keywords) {
      if (!list.empty()) list += ", ";
      list += t.keywords.shown(i) + " " + std::to_string(hits);
      if (is_catch_all(t.keywords.entries[i])) list += " (catch-all)";
    }
    std::printf("  line %4d %6d  %s\n", row.line, row.hits, list.c_str());
  }
  if (options.by_keyword) print_by_keyword(t);
  // An empty list needs no hint about the option, so it takes the first branch, where just the
  // heading with its zero is printed.
  if (options.unmatched || t.never.empty()) {
    std::printf("\nKeywords that never matched: %zu\n", t.never.size());
    for (std::size_t i : t.never)
      std::printf("  line %4d  %s\n", t.keywords.line(i), t.keywords.shown(i).c_str());
  } else {
    std::printf("\nKeywords that never matched: %zu; --unmatched lists them\n", t.never.size());
  }
  std::printf("\nLines that fell through to the random section, most frequent first: %d\n",
              r.counts[static_cast<int>(Answer::Random)]);
  for (const auto& [line, count] : t.random) std::printf("  %4d  %s\n", count, line.c_str());

  print_flags("Replies in which a '*' got an empty echo", r.empty_echo, false);
  print_flags("Replies whose echo left a pair word unexchanged", r.unexchanged, false);
  // The title is built from RepeatWindow, so that it cannot disagree with the window replay used.
  char title[64];
  std::snprintf(title, sizeof title, "Reply lines said again within %d turns", RepeatWindow);
  print_flags(title, r.repeats, true);
}

// The object is written piece by piece: each element but the first puts a comma before itself, and
// several arrays are closed by the text that opens the next one. A new member has to respect which
// array is open at its place.
void print_json(const Report& r, const Tables& t, const CoverageOptions& options) {
  const char* const keys[] = {"keyword", "random", "complaint", "closing", "none"};
  std::printf(
      "{\n  \"file\": %s,\n  \"seed\": %u,\n  \"conversations\": %d,\n  \"lines\": %d,\n  \"answered\": {",
      json(r.path).c_str(), static_cast<unsigned>(r.seed), r.conversations, r.lines);
  for (int i = 0; i < 5; ++i) std::printf("%s\"%s\": %d", i ? ", " : "", keys[i], r.counts[i]);
  std::printf("},\n  \"catch_all\": %s,\n  \"sets\": [", json_number(r.catch_all).c_str());
  for (std::size_t s = 0; s < t.sets.size(); ++s) {
    const SetRow& row = t.sets[s];
    std::printf("%s\n    {\"line\": %d, \"hits\": %d, \"keywords\": [", s ? "," : "", row.line, row.hits);
    for (std::size_t k = 0; k < row.keywords.size(); ++k) {
      auto [i, hits] = row.keywords[k];
      std::printf("%s{\"keyword\": %s, \"line\": %d, \"hits\": %d, \"catch_all\": %s}", k ? ", " : "",
                  json(t.keywords.shown(i)).c_str(), t.keywords.line(i), hits,
                  is_catch_all(t.keywords.entries[i]) ? "true" : "false");
    }
    std::printf("]}");
  }
  // Closes the sets. The keywords are listed here whether or not --unmatched was given; that
  // option only shortens the text report.
  std::printf("\n  ],\n  \"never_matched\": [");
  for (std::size_t n = 0; n < t.never.size(); ++n)
    std::printf("%s\n    {\"keyword\": %s, \"line\": %d}", n ? "," : "",
                json(t.keywords.shown(t.never[n])).c_str(), t.keywords.line(t.never[n]));
  std::printf("\n  ],\n  \"random_lines\": [");
  for (std::size_t n = 0; n < t.random.size(); ++n)
    std::printf("%s\n    {\"line\": %s, \"count\": %d}", n ? "," : "", json(t.random[n].first).c_str(),
                t.random[n].second);
  print_json_flags("empty_echo", r.empty_echo);
  print_json_flags("unexchanged", r.unexchanged);
  print_json_flags("repeats", r.repeats);
  // Closes the repeats, which print_json_flags left open. The optional members come after it, each
  // with its own leading comma, so the object stays valid with none, one or both.
  std::printf("\n  ]");
  if (options.by_keyword) print_json_by_keyword(t);
  if (options.transcript) {
    std::printf(",\n  \"transcript\": [");
    for (std::size_t n = 0; n < r.transcript.size(); ++n)
      std::printf("%s\n    {\"caller\": %s, \"reply\": %s, \"reply_line\": %d}", n ? "," : "",
                  json(r.transcript[n].caller).c_str(), json(r.transcript[n].reply).c_str(),
                  r.transcript[n].reply_line);
    std::printf("\n  ]");
  }
  std::printf("\n}\n");
}

}  // namespace zarn::lab
