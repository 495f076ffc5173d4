// The coverage report: what replaying caller lines through the program's own turns found, and
// the tables printed from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/lab/keywords.h"
#include "tools/lab/source.h"

namespace zarn::lab {

// A reply line said again this many turns later or sooner is a repeat a caller notices.
inline constexpr int RepeatWindow = 5;

enum class Answer { Keyword, Random, Complaint, Closing, None };

struct Flagged {
  int conversation;
  int turn;
  std::string caller;
  std::string source;
  std::string reply;
  int reply_line;
  std::string word;  // the unexchanged word, or the text repeated
  int earlier_turn;
};

// A caller line that a keyword can take, and how many of its turns it is expected to take.
struct Take {
  std::string caller;
  double expected;
};

struct Report {
  std::string path;
  uint32_t seed;
  int conversations = 0;
  int lines = 0;
  int counts[5] = {0, 0, 0, 0, 0};
  double catch_all = 0;  // expected from the chances of the lines a keyword set answered
  std::map<const KeywordEntry*, int> keyword_hits;
  std::vector<std::vector<Take>> takes;                   // per entry, in order of first appearance
  std::vector<std::pair<std::string, int>> random_lines;  // in order of first appearance
  std::vector<Flagged> empty_echo;
  std::vector<Flagged> unexchanged;
  std::vector<Flagged> repeats;
  struct Exchange {
    std::string caller, reply;
    int reply_line;  // 0 for the farewell, the complaint or no answer
  };
  std::vector<Exchange> transcript;
};

struct SetRow {
  int line;
  int hits;
  std::vector<std::pair<std::size_t, int>> keywords;  // index into the keyword list, hits
};

struct KeywordTakes {
  std::size_t index;  // into the keyword list
  double expected;
  std::vector<Take> lines;  // the most likely first
};

struct Tables {
  KeywordTable keywords;
  std::vector<SetRow> sets;                         // the sets that answered, in file order
  std::vector<std::size_t> never;                   // keywords that can take none of the lines
  std::vector<std::pair<std::string, int>> random;  // most frequent first
  std::vector<KeywordTakes> by_keyword;             // the keywords that take most first
};

struct CoverageOptions {
  bool json = false;
  bool transcript = false;
  bool by_keyword = false;
  bool unmatched = false;
};

Tables make_tables(const Report& report, const std::vector<SourceLine>& lines);
void print_text(const Report& report, const Tables& tables, const CoverageOptions& options);
void print_json(const Report& report, const Tables& tables, const CoverageOptions& options);

}  // namespace zarn::lab
