// zarn-lab explain: why a caller's line is answered as it is. Every keyword that can win the
// scan of the line, with its exact chance and its set's replies, and the keywords that stand in
// the line and yet cannot win there.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "language/database.h"
#include "tools/lab/json.h"
#include "tools/lab/keywords.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

const char* const ExplainUsage = "Usage: zarn-lab explain FILE [--json] [LINE...]\n";

// The line as given, next to its chances; the working line that was scanned is kept in the
// chances.
struct Explained {
  std::string line;
  LineChances chances;
};

// Appended, not added: GCC 12 warns falsely of an overlap on "\"" + std::string at -O3.
std::string keyword_named(const KeywordTable& t, int32_t index) {
  const std::size_t i = static_cast<std::size_t>(index);
  return std::string(1, '"')
      .append(t.shown(i))
      .append("\" (line ")
      .append(std::to_string(t.line(i)))
      .append(")");
}

// The blocker is an index into the keyword list, like a winner's index, so it is named with its
// file line in the same way.
std::string why(const KeywordTable& t, const ScanChances::Shadowed& s) {
  if (s.shares_blank)
    return "shares a blank with " + keyword_named(t, s.blocker) + ", which matched before it";
  return "stands only before the end of " + keyword_named(t, s.blocker) + ", where the search goes on";
}

// Four significant digits without trailing zeros, so that small chances do not round to nothing: 1
// gives "100 %" and 0.125 gives "12.5 %".
std::string percent(int32_t halvings) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g %%", 100 * chance_value(halvings));
  return text;
}

void print_replies(const ScanChances::Winner& w, const OffsetMap& offsets) {
  const std::vector<SetReply> replies = set_replies(w.entry, offsets);
  // One reply without '~' is enough to turn this false, and then the closing remark about the
  // whole set is left out.
  bool every = true;
  for (const SetReply& r : replies) {
    std::printf("      line %4d  %s%s\n", r.line, r.text.c_str(),
                r.recalls ? "   [holds '~': never said]" : "");
    every = every && r.recalls;
  }
  if (every)
    std::printf("      every reply holds '~': this set never answers, the line before is answered again\n");
}

void print_text(const Explained& e, const KeywordTable& t, const OffsetMap& offsets) {
  const ScanChances& scan = e.chances.scan;
  std::printf("> %s\n  working line \"%s\"\n", e.line.c_str(), e.chances.working_line.c_str());
  // A closing keyword settles the line before any scan, so the winners are not printed. Its text
  // is read through the stored offset, which needs the language to be loaded still.
  if (e.chances.closing) {
    std::printf(
        "  holds the closing keyword \"%s\" (line %d): the farewell is said and the conversation ends;\n"
        "  no keyword is looked for\n\n",
        read_line_at(response_database.closing_offset), offsets.line_at(response_database.closing_offset));
    return;
  }
  if (scan.random) std::printf("  falls through to the random section: no keyword stands in the line\n");
  // Iterators and not indexes, because the search for an earlier winner of the same set runs from
  // the beginning up to w.
  for (auto w = scan.winners.begin(); w != scan.winners.end(); ++w) {
    std::printf("  %-5s %-8s %s\n", chance_text(w->halvings).c_str(), percent(w->halvings).c_str(),
                keyword_named(t, w->index).c_str());
    // Keywords of one set share its replies: they are shown once.
    auto same_set = std::find_if(scan.winners.begin(), w, [w](const ScanChances::Winner& before) {
      return before.entry->replies == w->entry->replies;
    });
    // The search returns w itself when it finds nothing. With winners A, B and C, where A and C
    // share their replies, C finds A and refers to it, while A and B print their own.
    if (same_set != w)
      std::printf("      the replies of %s, above\n", keyword_named(t, same_set->index).c_str());
    else print_replies(*w, offsets);
  }
  if (!scan.shadowed.empty()) std::printf("  cannot win here:\n");
  for (const ScanChances::Shadowed& s : scan.shadowed)
    std::printf("    %s: %s\n", keyword_named(t, s.index).c_str(), why(t, s).c_str());
  std::printf("\n");
}

// One element of the JSON array; the first one opens it.
void print_json(const Explained& e, const KeywordTable& t, bool first) {
  // A line with a closing keyword is an element like the others, with "closing" set to true. The
  // array's closing bracket is left to run_explain, which knows when the last line has been read.
  const ScanChances& scan = e.chances.scan;
  std::printf("%s\n  {\"line\": %s, \"working_line\": %s, \"closing\": %s, \"random\": %s, \"winners\": [",
              first ? "[" : ",", json(e.line).c_str(), json(e.chances.working_line).c_str(),
              e.chances.closing ? "true" : "false", scan.random ? "true" : "false");
  for (std::size_t w = 0; w < scan.winners.size(); ++w) {
    const ScanChances::Winner& winner = scan.winners[w];
    const std::size_t i = static_cast<std::size_t>(winner.index);
    std::printf("%s{\"keyword\": %s, \"file_line\": %d, \"chance\": %s}", w ? ", " : "",
                json(t.shown(i)).c_str(), t.line(i), json_number(chance_value(winner.halvings)).c_str());
  }
  std::printf("], \"shadowed\": [");
  for (std::size_t s = 0; s < scan.shadowed.size(); ++s) {
    const ScanChances::Shadowed& shadowed = scan.shadowed[s];
    const std::size_t i = static_cast<std::size_t>(shadowed.index);
    std::printf("%s{\"keyword\": %s, \"file_line\": %d, \"why\": %s}", s ? ", " : "",
                json(t.shown(i)).c_str(), t.line(i), json(why(t, shadowed)).c_str());
  }
  std::printf("]}");
}

}  // namespace

// FILE is taken from argv[0] before argc is looked at, so the caller has to pass at least that
// argument. Returns 2 for an unknown option or a language that does not load, and 0 otherwise.
int run_explain(int argc, char** argv) {
  std::string path = argv[0];
  std::vector<std::string> lines;
  bool as_json = false, only_lines = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!only_lines && arg == "--json") {
      as_json = true;
    } else if (!only_lines && arg == "--") {
      // After a lone "--" all arguments are lines, so a caller's line that itself begins with "--"
      // or reads "--json" can be explained.
      only_lines = true;
    } else if (!only_lines && arg.size() > 2 && arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "zarn-lab explain: unknown option %s\n%s", argv[i], ExplainUsage);
      return 2;
    } else {
      lines.push_back(arg);
    }
  }
  std::string file;
  if (!load_language_with_text(path, file)) return 2;
  // The offsets and the keyword table are built once and serve all lines, since the language does
  // not change in between.
  const std::vector<SourceLine> source = split_lines(file);
  const OffsetMap offsets = map_offsets(source);
  const KeywordTable table = keyword_table(source);
  // Each line is answered as soon as it is read, so that explain can be typed at.
  std::size_t count = 0;
  // The count tells print_json whether to open the array, so it goes up only after the printing.
  auto explain = [&](const std::string& line) {
    const Explained e{line, line_chances(line)};
    if (as_json) print_json(e, table, count == 0);
    else print_text(e, table, offsets);
    // Without the flush, output into a pipe would stay in the buffer while the next line is waited
    // for.
    std::fflush(stdout);
    ++count;
  };
  for (const std::string& line : lines) explain(line);
  // Standard input is read only if no LINE was given. A '\r' left by Windows line ends is removed
  // first, so that a line holding nothing else counts as empty and is skipped.
  if (lines.empty()) {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) explain(line);
    }
  }
  // With no line explained the array was never opened, so the whole "[]" is printed; otherwise
  // only its end is due.
  if (as_json) std::printf(count ? "\n]\n" : "[]\n");
  // Explaining reads the keyword entries and their replies, so the language is released after the
  // last line.
  unload();
  return 0;
}

}  // namespace zarn::lab
