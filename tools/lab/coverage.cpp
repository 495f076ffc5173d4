// The coverage report replays caller lines through the program's own turn logic and counts
// where each answer came from, so that an author sees which lines the file does not cover.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/name_macros.h"
#include "common/random.h"
#include "common/settings.h"
#include "common/text.h"
#include "conversation/reply_composition.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/reader.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// The longest line the program collects from a caller.
constexpr std::size_t CallerLineMax = TextSize - 2;
// A reply line said again this many turns later or sooner is a repeat a caller notices.
constexpr int RepeatWindow = 5;

// One caller line, with where it came from.
struct CallerLine {
  std::string text;
  std::string source;      // file name and line number
  bool ends_conversation;  // the conversation ends behind it whatever is answered
};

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

struct Report {
  std::string path;
  uint32_t seed;
  int conversations = 0;
  int lines = 0;
  int counts[5] = {0, 0, 0, 0, 0};
  int catch_all = 0;
  std::map<const KeywordEntry*, int> keyword_hits;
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

// Words that say nothing of a topic: a keyword made only of them, one or two words long, is hit
// by lines of any topic.
const char* const CommonWords[] = {
    "I",     "ME",     "MY",      "MINE",  "MYSELF", "YOU",     "YOUR",   "YOURS",   "YOURSELF", "U",
    "UR",    "HE",     "SHE",     "IT",    "WE",     "THEY",    "THEM",   "HIM",     "HIS",      "HER",
    "ITS",   "OUR",    "US",      "THEIR", "THIS",   "THAT",    "THESE",  "THOSE",   "THERE",    "HERE",
    "A",     "AN",     "THE",     "AM",    "IS",     "ARE",     "WAS",    "WERE",    "BE",       "BEEN",
    "BEING", "DO",     "DOES",    "DID",   "DON'T",  "DOESN'T", "DIDN'T", "HAVE",    "HAS",      "HAD",
    "CAN",   "CAN'T",  "CANNOT",  "COULD", "WILL",   "WOULD",   "WON'T",  "SHALL",   "SHOULD",   "MAY",
    "MIGHT", "MUST",   "I'M",     "IM",    "YOU'RE", "IT'S",    "THAT'S", "I'VE",    "I'LL",     "I'D",
    "WHAT",  "WHAT'S", "WHY",     "HOW",   "WHO",    "WHOM",    "WHERE",  "WHEN",    "WHICH",    "YES",
    "YEAH",  "YEP",    "YUP",     "NO",    "NOPE",   "NAH",     "NOT",    "OK",      "OKAY",     "K",
    "SURE",  "MAYBE",  "PERHAPS", "AND",   "OR",     "BUT",     "IF",     "BECAUSE", "SO",       "THEN",
    "TO",    "OF",     "IN",      "ON",    "AT",     "FOR",     "WITH",   "ABOUT",   "FROM",     "ALL",
    "SOME",  "ANY",    "VERY",    "JUST",  "WELL",   "OH",      "."};

bool is_common_word(const std::string& word) {
  for (const char* common : CommonWords)
    if (word == common) return true;
  return false;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  return words;
}

bool is_catch_all(const KeywordEntry* entry) {
  std::vector<std::string> words = words_of(entry->text);
  if (words.empty() || words.size() > 2) return false;
  return std::all_of(words.begin(), words.end(), is_common_word);
}

// The personal words the echo is exchanged by, as stored: " WORD ".
std::set<std::string> personal_words() {
  std::set<std::string> words;
  for (const PersonalPair* pair = response_database.personal_pairs; pair; pair = pair->next) {
    if (pair->first) words.insert(pair->first);
    if (pair->second) words.insert(pair->second);
  }
  return words;
}

bool is_mark(unsigned char c) { return c < 128 && std::ispunct(c) && c != '@' && c != '*'; }

// The core of a word without the punctuation stuck to it, upper-cased.
std::string bare_word(const std::string& word) {
  std::string upper = word;
  upper_case_text(upper.data(), upper.size());
  std::size_t from = 0, to = upper.size();
  while (from < to && is_mark(static_cast<unsigned char>(upper[from]))) ++from;
  while (to > from && is_mark(static_cast<unsigned char>(upper[to - 1]))) --to;
  return upper.substr(from, to - from);
}

bool is_personal(const std::string& upper_word, const std::set<std::string>& personal) {
  return !upper_word.empty() && personal.count(" " + upper_word + " ") > 0;
}

// The echo as selection left it, found again: the working line behind an occurrence of the
// winning keyword (or the whole line for a random reply) that composes into the echo that was
// said.
std::string echo_before_exchange(const char* working_line, const KeywordEntry* winner,
                                 const char* said_echo) {
  static char reply[TextSize];
  static char echo[TextSize];
  if (!winner) return std::string(" ") + working_line;
  std::size_t length = std::strlen(winner->text);
  for (const char* at = std::strstr(working_line, winner->text); at; at = std::strstr(at + 1, winner->text)) {
    echo[0] = ' ';
    copy_text(echo + 1, sizeof echo - 1, at + length);
    std::string candidate = echo;
    copy_text(reply, sizeof reply, "*");
    compose_reply(reply, echo);
    if (std::strcmp(echo, said_echo) == 0) return candidate;
  }
  return "";
}

// A personal word that the caller typed and the echo still holds as typed: stuck to punctuation,
// so that the exchange's match between blanks passed it by, or right in front of a word that was
// exchanged before it and took the blank between them.
std::string unexchanged_word(const std::string& raw, const char* echo,
                             const std::set<std::string>& personal) {
  std::vector<std::string> said = words_of(echo);
  std::vector<std::string> typed = words_of(raw.substr(0, raw.find(" .")));
  bool aligned = said.size() == typed.size();
  for (std::size_t i = 0; i < said.size(); ++i) {
    std::string upper = said[i];
    upper_case_text(upper.data(), upper.size());
    if (aligned) {
      if (upper == typed[i] && (is_personal(upper, personal) || is_personal(bare_word(said[i]), personal)))
        return said[i];
      continue;
    }
    if (!is_personal(upper, personal) && bare_word(said[i]) != upper &&
        is_personal(bare_word(said[i]), personal))
      return said[i];
  }
  return "";
}

bool blanks_only(const char* text) {
  for (; *text; ++text)
    if (*text != ' ') return false;
  return true;
}

// A log in the program's format begins with the stamp of its opening.
bool is_log(const std::string& bytes) {
  std::size_t at = bytes.find_first_not_of("\r\n");
  return at != std::string::npos && bytes.compare(at, 16, "*** Log opened: ") == 0;
}

// The caller's lines of a log: entries that are neither the program's nor a notice, under the
// name that the first of them in each stretch of log carries. Real chat is left out. A call
// ends at a hang-up, and another caller's name is another call.
void take_log(const std::string& name, const std::vector<SourceLine>& lines, std::vector<CallerLine>& out) {
  std::string caller, last_caller;
  bool in_chat = false;
  for (const SourceLine& line : lines) {
    std::string text = text_of(line.bytes);
    if (in_chat) {
      if (text.find("*** REAL SysOp chat exited") != std::string::npos) in_chat = false;
      continue;
    }
    if (text.empty()) continue;
    if (text.rfind("*** ", 0) == 0) {
      if (text.rfind("*** REAL SysOp chat entered", 0) == 0) in_chat = true;
      if (text.rfind("*** CARRIER DROPPED", 0) == 0 && !out.empty()) out.back().ends_conversation = true;
      if (text.rfind("*** Log opened: ", 0) == 0) caller.clear();
      continue;
    }
    if (text.rfind("Zarn: ", 0) == 0) continue;
    if (caller.empty()) {
      std::size_t colon = text.find(": ");
      if (colon == std::string::npos) continue;
      caller = text.substr(0, colon);
      if (caller != last_caller && !out.empty()) out.back().ends_conversation = true;
      last_caller = caller;
    }
    if (text.compare(0, caller.size() + 2, caller + ": ") != 0) continue;
    out.push_back({text.substr(caller.size() + 2), name + ":" + std::to_string(line.original), false});
  }
  if (!out.empty()) out.back().ends_conversation = true;
}

// Plain text: a line per caller line; an empty line ends a conversation.
void take_plain(const std::string& name, const std::vector<SourceLine>& lines, std::vector<CallerLine>& out) {
  for (const SourceLine& line : lines) {
    std::string text = text_of(line.bytes);
    if (text.find_first_not_of(" \t") == std::string::npos) {
      if (!out.empty()) out.back().ends_conversation = true;
      continue;
    }
    out.push_back({text, name + ":" + std::to_string(line.original), false});
  }
  if (!out.empty()) out.back().ends_conversation = true;
}

bool take_input(const std::string& name, std::vector<CallerLine>& out) {
  std::string bytes;
  if (name == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!read_file(name, bytes)) {
    return false;
  }
  std::vector<SourceLine> lines = split_lines(bytes);
  std::string shown = name == "-" ? "stdin" : name;
  if (is_log(bytes)) take_log(shown, lines, out);
  else take_plain(shown, lines, out);
  return true;
}

ConversationState state;

void replay(Report& report, const std::vector<CallerLine>& input, const OffsetMap& offsets) {
  std::set<std::string> personal = personal_words();
  std::map<std::string, std::size_t> random_index;
  bool fresh = true;
  int turn_number = 0;
  std::vector<std::pair<int, std::string>> said;  // turn and reply line, this conversation
  for (const CallerLine& line : input) {
    if (fresh) {
      start_conversation(state);
      ++report.conversations;
      turn_number = 0;
      said.clear();
      fresh = false;
    }
    std::string text = line.text;
    if (text.size() > CallerLineMax) text.resize(CallerLineMax);
    ++report.lines;
    ++turn_number;
    TurnResult turn = take_turn(state, text.c_str());
    Answer answer = Answer::None;
    std::string spoken;
    if (turn.text) {
      expand_name_macros(turn.text, turn.capacity);
      spoken = turn.text;
    }
    switch (turn.speech) {
      case Speech::Nothing: answer = Answer::None; break;
      case Speech::Farewell: answer = Answer::Closing; break;
      case Speech::Complaint: answer = Answer::Complaint; break;
      case Speech::Reply: answer = state.choice.winner ? Answer::Keyword : Answer::Random; break;
    }
    ++report.counts[static_cast<int>(answer)];
    report.transcript.push_back(
        {line.text, spoken,
         answer == Answer::Keyword || answer == Answer::Random ? offsets.line_at(line_offset) : 0});

    if (answer == Answer::Keyword) {
      ++report.keyword_hits[state.choice.winner];
      if (is_catch_all(state.choice.winner)) ++report.catch_all;
    }
    if (answer == Answer::Random) {
      auto [it, added] = random_index.emplace(line.text, report.random_lines.size());
      if (added) report.random_lines.push_back({line.text, 0});
      ++report.random_lines[it->second].second;
    }
    if (answer == Answer::Keyword || answer == Answer::Random) {
      const std::string reply_line = state.previous_reply;
      Flagged flag{report.conversations,         turn_number, line.text, line.source, spoken,
                   offsets.line_at(line_offset), "",          0};
      if (reply_line.find('*') != std::string::npos) {
        if (blanks_only(state.choice.echo)) report.empty_echo.push_back(flag);
        std::string raw = echo_before_exchange(state.previous_line, state.choice.winner, state.choice.echo);
        std::string word = unexchanged_word(raw, state.choice.echo, personal);
        if (!word.empty()) {
          flag.word = word;
          report.unexchanged.push_back(flag);
        }
      }
      for (const auto& [earlier, earlier_line] : said) {
        if (turn_number - earlier <= RepeatWindow && earlier_line == reply_line) {
          flag.word = reply_line;
          flag.earlier_turn = earlier;
          report.repeats.push_back(flag);
          break;
        }
      }
      said.push_back({turn_number, reply_line});
    }
    if (turn.ended || line.ends_conversation) fresh = true;
  }
}

struct SetRow {
  int line;
  int hits;
  std::vector<std::pair<std::size_t, int>> keywords;  // index into the keyword list, hits
};

struct Tables {
  std::vector<KeywordLine> keyword_lines;
  std::vector<const KeywordEntry*> entries;
  std::vector<SetRow> sets;                         // the sets that answered, in file order
  std::vector<std::size_t> never;                   // keywords that never matched
  std::vector<std::pair<std::string, int>> random;  // most frequent first
};

Tables make_tables(const Report& report, const std::vector<SourceLine>& lines) {
  Tables t;
  t.keyword_lines = keyword_lines(lines);
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) t.entries.push_back(e);
  const ResponseRef* current = nullptr;
  for (std::size_t i = 0; i < t.entries.size(); ++i) {
    const KeywordEntry* e = t.entries[i];
    if (e->replies != current) {
      current = e->replies;
      t.sets.push_back({t.keyword_lines[i].line, 0, {}});
    }
    auto hit = report.keyword_hits.find(e);
    if (hit == report.keyword_hits.end()) {
      t.never.push_back(i);
      continue;
    }
    t.sets.back().hits += hit->second;
    t.sets.back().keywords.push_back({i, hit->second});
  }
  t.sets.erase(std::remove_if(t.sets.begin(), t.sets.end(), [](const SetRow& r) { return r.hits == 0; }),
               t.sets.end());
  t.random = report.random_lines;
  std::stable_sort(t.random.begin(), t.random.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return t;
}

std::string keyword_shown(const Tables& t, std::size_t i) {
  if (!t.keyword_lines[i].text.empty()) return t.keyword_lines[i].text;
  std::string stored = t.entries[i]->text;
  return stored.size() >= 2 ? stored.substr(1, stored.size() - 2) : stored;
}

std::string percent(int part, int whole) {
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f %%", whole ? 100.0 * part / whole : 0.0);
  return text;
}

const char* const AnswerNames[] = {"keyword set", "random section", "complaint", "closing keyword",
                                   "not answered"};

void print_text(const Report& r, const Tables& t, bool transcript) {
  if (transcript) {
    for (const Report::Exchange& e : r.transcript) {
      if (e.reply_line)
        std::printf("> %s\n  %s (line %d)\n", e.caller.c_str(), e.reply.c_str(), e.reply_line);
      else std::printf("> %s\n  %s\n", e.caller.c_str(), e.reply.c_str());
    }
    std::printf("\n");
  }
  int keyword = r.counts[static_cast<int>(Answer::Keyword)];
  std::printf("Coverage of %s: %d caller line%s in %d conversation%s, seed %u\n\n", r.path.c_str(), r.lines,
              r.lines == 1 ? "" : "s", r.conversations, r.conversations == 1 ? "" : "s",
              static_cast<unsigned>(r.seed));
  std::printf("  answered by          lines    share\n");
  for (int i = 0; i < 5; ++i)
    std::printf("  %-18s %7d  %s\n", AnswerNames[i], r.counts[i], percent(r.counts[i], r.lines).c_str());
  std::printf("\n  keyword replies from catch-all keywords: %d of %d, %s\n", r.catch_all, keyword,
              percent(r.catch_all, keyword).c_str());
  std::printf("  '*' replies with an empty echo: %zu\n", r.empty_echo.size());
  std::printf("  replies with an unexchanged pair word: %zu\n", r.unexchanged.size());
  std::printf("  reply lines repeated within %d turns: %zu\n", RepeatWindow, r.repeats.size());

  std::printf("\nSets that answered: line of the first keyword, hits, the keywords that matched\n");
  for (const SetRow& row : t.sets) {
    std::string list;
    for (const auto& [i, hits] : row.keywords) {
      if (!list.empty()) list += ", ";
      list += keyword_shown(t, i) + " " + std::to_string(hits);
      if (is_catch_all(t.entries[i])) list += " (catch-all)";
    }
    std::printf("  line %4d %6d  %s\n", row.line, row.hits, list.c_str());
  }
  std::printf("\nKeywords that never matched: %zu\n", t.never.size());
  for (std::size_t i : t.never)
    std::printf("  line %4d  %s\n", t.keyword_lines[i].line, keyword_shown(t, i).c_str());
  std::printf("\nLines that fell through to the random section, most frequent first: %d\n",
              r.counts[static_cast<int>(Answer::Random)]);
  for (const auto& [line, count] : t.random) std::printf("  %4d  %s\n", count, line.c_str());

  auto print_flags = [](const char* title, const std::vector<Flagged>& flags, bool repeat) {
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
  };
  print_flags("Replies in which a '*' got an empty echo", r.empty_echo, false);
  print_flags("Replies whose echo left a pair word unexchanged", r.unexchanged, false);
  char title[64];
  std::snprintf(title, sizeof title, "Reply lines said again within %d turns", RepeatWindow);
  print_flags(title, r.repeats, true);
}

// Bytes above 127 are the code page's; JSON gets them as the code points of the same number.
std::string json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void print_json(const Report& r, const Tables& t, bool transcript) {
  const char* const keys[] = {"keyword", "random", "complaint", "closing", "none"};
  std::printf(
      "{\n  \"file\": %s,\n  \"seed\": %u,\n  \"conversations\": %d,\n  \"lines\": %d,\n  \"answered\": {",
      json(r.path).c_str(), static_cast<unsigned>(r.seed), r.conversations, r.lines);
  for (int i = 0; i < 5; ++i) std::printf("%s\"%s\": %d", i ? ", " : "", keys[i], r.counts[i]);
  std::printf("},\n  \"catch_all\": %d,\n  \"sets\": [", r.catch_all);
  for (std::size_t s = 0; s < t.sets.size(); ++s) {
    const SetRow& row = t.sets[s];
    std::printf("%s\n    {\"line\": %d, \"hits\": %d, \"keywords\": [", s ? "," : "", row.line, row.hits);
    for (std::size_t k = 0; k < row.keywords.size(); ++k) {
      auto [i, hits] = row.keywords[k];
      std::printf("%s{\"keyword\": %s, \"line\": %d, \"hits\": %d, \"catch_all\": %s}", k ? ", " : "",
                  json(keyword_shown(t, i)).c_str(), t.keyword_lines[i].line, hits,
                  is_catch_all(t.entries[i]) ? "true" : "false");
    }
    std::printf("]}");
  }
  std::printf("\n  ],\n  \"never_matched\": [");
  for (std::size_t n = 0; n < t.never.size(); ++n)
    std::printf("%s\n    {\"keyword\": %s, \"line\": %d}", n ? "," : "",
                json(keyword_shown(t, t.never[n])).c_str(), t.keyword_lines[t.never[n]].line);
  std::printf("\n  ],\n  \"random_lines\": [");
  for (std::size_t n = 0; n < t.random.size(); ++n)
    std::printf("%s\n    {\"line\": %s, \"count\": %d}", n ? "," : "", json(t.random[n].first).c_str(),
                t.random[n].second);
  auto print_flags = [](const char* name, const std::vector<Flagged>& flags) {
    std::printf("\n  ],\n  \"%s\": [", name);
    for (std::size_t n = 0; n < flags.size(); ++n) {
      const Flagged& f = flags[n];
      std::printf(
          "%s\n    {\"conversation\": %d, \"turn\": %d, \"source\": %s, \"caller\": %s, \"reply\": %s, "
          "\"reply_line\": %d",
          n ? "," : "", f.conversation, f.turn, json(f.source).c_str(), json(f.caller).c_str(),
          json(f.reply).c_str(), f.reply_line);
      if (f.earlier_turn) std::printf(", \"earlier_turn\": %d", f.earlier_turn);
      else if (!f.word.empty()) std::printf(", \"word\": %s", json(f.word).c_str());
      std::printf("}");
    }
  };
  print_flags("empty_echo", r.empty_echo);
  print_flags("unexchanged", r.unexchanged);
  print_flags("repeats", r.repeats);
  std::printf("\n  ]");
  if (transcript) {
    std::printf(",\n  \"transcript\": [");
    for (std::size_t n = 0; n < r.transcript.size(); ++n)
      std::printf("%s\n    {\"caller\": %s, \"reply\": %s, \"reply_line\": %d}", n ? "," : "",
                  json(r.transcript[n].caller).c_str(), json(r.transcript[n].reply).c_str(),
                  r.transcript[n].reply_line);
    std::printf("\n  ]");
  }
  std::printf("\n}\n");
}

const char* const CoverageUsage =
    "Usage: zarn-lab coverage FILE [INPUT...] [--seed N] [--json] [--transcript]\n";

}  // namespace

int run_coverage(int argc, char** argv) {
  std::string path;
  std::vector<std::string> inputs;
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu;
  bool as_json = false, transcript = false;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--json") {
      as_json = true;
    } else if (arg == "--transcript") {
      transcript = true;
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
  for (const std::string& name : inputs) {
    if (!take_input(name, input)) {
      std::fprintf(stderr, "%s: error: cannot be opened\n", name.c_str());
      return 2;
    }
  }
  std::string file;
  if (!read_file(path, file)) {
    std::fprintf(stderr, "%s: error: cannot be opened\n", path.c_str());
    return 2;
  }
  settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
  ParseResult parse = parse_file(path);
  if (!parse.parsed) {
    report_parse_fault(path, parse);
    return 2;
  }
  std::vector<SourceLine> lines = split_lines(file);
  OffsetMap offsets = map_offsets(lines);
  Report report;
  report.path = path;
  report.seed = seed;
  seed_random(seed);
  replay(report, input, offsets);
  Tables tables = make_tables(report, lines);
  if (as_json) print_json(report, tables, transcript);
  else print_text(report, tables, transcript);
  unload();
  return report.empty_echo.empty() && report.unexchanged.empty() ? 0 : 1;
}

}  // namespace zarn::lab
