// The coverage report replays caller lines through the program's own turn logic and counts
// where each answer came from, so that an author sees which lines the file does not cover.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/name_macros.h"
#include "common/random.h"
#include "common/text.h"
#include "conversation/reply_selection.h"
#include "conversation/scan_chances.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/reader.h"
#include "tools/lab/callers.h"
#include "tools/lab/coverage.h"
#include "tools/lab/echo_checks.h"
#include "tools/lab/keywords.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// The count sizes report.takes, so it has to cover the same list that the winners' indexes count
// along.
std::size_t keyword_count() {
  std::size_t count = 0;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) ++count;
  return count;
}

// The text without its blanks: a re-run normalises the working line once more, which adds blanks
// and nothing else.
std::string unblanked(const char* text) {
  std::string kept;
  for (; *text; ++text)
    if (*text != ' ') kept += *text;
  return kept;
}

// The caller's line that a reply answered: this one, or, when a '~' made the turn answer the
// line before, the one answered before.
std::string answered_text(const std::string& caller_line, const char* scanned, std::string& answered) {
  // The line is cut and normalised here again so that it can be compared with what the turn
  // scanned. When the two differ, answered keeps its earlier value, which is the line that a '~'
  // brought back.
  char working[TextSize];
  normalise_line(working, caller_line.substr(0, CallerLineMax).c_str());
  if (unblanked(working) == unblanked(scanned)) answered = caller_line;
  else if (answered.empty()) answered = scanned;  // the line a conversation is taken to start from
  return answered;
}

// Each keyword that can win the line's scan takes the line by its chance.
void take_by_chances(Report& report, const char* working_line, const std::string& caller_line) {
  // A replay draws one winner per line, but the scan's chances tell how often each keyword would
  // win it. They are summed per caller line: a line met twice, with a chance of 0.5 each time,
  // ends as one Take that expects 1.
  ScanChances chances;
  scan_chances(working_line, chances);
  for (const ScanChances::Winner& w : chances.winners) {
    const double chance = chance_value(w.halvings);
    if (is_catch_all(w.entry)) report.catch_all += chance;
    std::vector<Take>& takes = report.takes[static_cast<std::size_t>(w.index)];
    auto same = std::find_if(takes.begin(), takes.end(),
                             [&caller_line](const Take& t) { return t.caller == caller_line; });
    if (same == takes.end()) takes.push_back({caller_line, chance});
    else same->expected += chance;
  }
}

// One state serves all conversations of a run. After each turn replay reads the winner, the echo,
// the scanned line and the reply line out of it, so these reads must come before the next
// take_turn.
ConversationState state;

void replay(Report& report, const std::vector<CallerLine>& input, const OffsetMap& offsets) {
  std::set<std::string> personal = personal_words();
  std::map<std::string, std::size_t> random_index;
  bool fresh = true;
  int turn_number = 0;
  std::vector<std::pair<int, std::string>> said;  // turn and reply line, this conversation
  std::string answered;                           // the caller's line the last reply answered
  // One list per keyword, empty ones included, lets take_by_chances and make_tables index by the
  // keyword's place without a bounds check.
  report.takes.assign(keyword_count(), {});
  for (const CallerLine& line : input) {
    // A conversation is opened by its first line and not by the end of the one before, so an end
    // mark behind the last line adds no empty conversation to the count.
    if (fresh) {
      start_conversation(state);
      ++report.conversations;
      turn_number = 0;
      said.clear();
      answered.clear();
      fresh = false;
    }
    std::string text = line.text;
    // Only the text given to the turn is cut; the report goes on showing the line in full.
    if (text.size() > CallerLineMax) text.resize(CallerLineMax);
    ++report.lines;
    ++turn_number;
    TurnResult turn = take_turn(state, text.c_str());
    Answer answer = Answer::None;
    std::string spoken;
    // A turn without text leaves spoken empty. The macros are expanded in the turn's own buffer,
    // so the copy is taken afterwards.
    if (turn.text) {
      expand_name_macros(turn.text, turn.capacity);
      spoken = turn.text;
    }
    switch (turn.speech) {
      case Speech::Nothing: answer = Answer::None; break;
      case Speech::Farewell: answer = Answer::Closing; break;
      case Speech::Complaint: answer = Answer::Complaint; break;
      // A reply without a winning keyword came from the random section.
      case Speech::Reply: answer = state.choice.winner ? Answer::Keyword : Answer::Random; break;
    }
    ++report.counts[static_cast<int>(answer)];
    report.transcript.push_back(
        {line.text, spoken,
         answer == Answer::Keyword || answer == Answer::Random ? offsets.line_at(line_offset) : 0});

    if (answer == Answer::Keyword || answer == Answer::Random) {
      // This also runs for random replies, though only the keyword branch uses the result: it
      // keeps answered up to date for a later turn that answers the line before.
      const std::string caller = answered_text(line.text, state.previous_line, answered);
      if (answer == Answer::Keyword) take_by_chances(report, state.previous_line, caller);
    }
    if (answer == Answer::Keyword) ++report.keyword_hits[state.choice.winner];
    if (answer == Answer::Random) {
      // The map gives each text its place in random_lines, which keeps the order of first
      // appearance. The lines A, B, A give A with 2 and then B with 1.
      auto [it, added] = random_index.emplace(line.text, report.random_lines.size());
      if (added) report.random_lines.push_back({line.text, 0});
      ++report.random_lines[it->second].second;
    }
    if (answer == Answer::Keyword || answer == Answer::Random) {
      // The stored reply line is searched for '*', not the spoken text, in which the echo has
      // taken its place.
      const std::string reply_line = state.previous_reply;
      Flagged flag{report.conversations,         turn_number, line.text, line.source, spoken,
                   offsets.line_at(line_offset), "",          0};
      if (reply_line.find('*') != std::string::npos) {
        // An empty echo is pushed while flag.word is still empty, and print_flags then prints no
        // word behind it. The later checks fill the same flag, and each list keeps its own copy.
        if (blanks_only(state.choice.echo)) report.empty_echo.push_back(flag);
        std::string raw = echo_before_exchange(state.previous_line, state.choice.winner, state.choice.echo);
        std::string word = unexchanged_word(raw, state.choice.echo, personal);
        if (!word.empty()) {
          flag.word = word;
          report.unexchanged.push_back(flag);
        }
      }
      // The search runs from the oldest reply and stops at the first match, so a turn is reported
      // once at most. With a window of 5, turn 7 repeating turns 1, 2 and 4 is reported against
      // turn 2, because turn 1 lies 6 turns back.
      for (const auto& [earlier, earlier_line] : said) {
        if (turn_number - earlier <= RepeatWindow && earlier_line == reply_line) {
          flag.word = reply_line;
          flag.earlier_turn = earlier;
          report.repeats.push_back(flag);
          break;
        }
      }
      // Added after the search, or every reply would repeat itself.
      said.push_back({turn_number, reply_line});
    }
    if (turn.ended || line.ends_conversation) fresh = true;
  }
}

const char* const CoverageUsage =
    "Usage: zarn-lab coverage FILE [INPUT...] [--seed N] [--json] [--transcript] [--by-keyword]\n"
    "                         [--unmatched]\n";

}  // namespace

// Returns 2 for a usage or loading error, 1 when an empty echo or an unexchanged word was found,
// and 0 otherwise. Repeated reply lines are reported but do not change the result.
int run_coverage(int argc, char** argv) {
  std::string path;
  std::vector<std::string> inputs;
  // The default seed lies between 0 and 65535 and is printed in the report, so that a run can be
  // repeated with --seed.
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu;
  CoverageOptions options;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    // A --seed without a number behind it fails this test and ends below as an unknown option.
    if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--transcript") {
      options.transcript = true;
    } else if (arg == "--by-keyword") {
      options.by_keyword = true;
    } else if (arg == "--unmatched") {
      options.unmatched = true;
    } else if (arg.size() > 1 && arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "zarn-lab coverage: unknown option %s\n%s", argv[i], CoverageUsage);
      return 2;
    } else if (path.empty()) {
      path = arg;
    } else {
      inputs.push_back(arg);
    }
  }
  if (path.empty()) {
    std::fputs(CoverageUsage, stderr);
    return 2;
  }
  if (inputs.empty()) inputs.push_back("-");

  std::vector<CallerLine> input;
  std::string why;
  for (const std::string& name : inputs) {
    if (!take_input(name, input, why)) {
      std::fprintf(stderr, "%s: error: cannot be opened: %s\n", name.c_str(), why.c_str());
      return 2;
    }
  }
  std::string file;
  if (!load_language_with_text(path, file)) return 2;
  std::vector<SourceLine> lines = split_lines(file);
  OffsetMap offsets = map_offsets(lines);
  Report report;
  report.path = path;
  report.seed = seed;
  seed_random(seed);
  replay(report, input, offsets);
  Tables tables = make_tables(report, lines);
  if (options.json) print_json(report, tables, options);
  else print_text(report, tables, options);
  // The tables hold pointers to keyword entries that printing still reads, so the database is
  // released only after it.
  unload();
  return report.empty_echo.empty() && report.unexchanged.empty() ? 0 : 1;
}

}  // namespace zarn::lab
