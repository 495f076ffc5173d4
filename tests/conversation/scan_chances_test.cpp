#include "conversation/scan_chances.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/random.h"
#include "conversation/loaded_language.h"
#include "conversation/reply_selection.h"
#include "language/database.h"

namespace zarn {
namespace {

using testing::language_text;
using testing::LoadedLanguage;

ScanChances chances_of(const std::string& caller_line) {
  char working[TextSize];
  normalise_line(working, caller_line.c_str());
  ScanChances chances;
  scan_chances(working, chances);
  return chances;
}

// A keyword and its chance as one in 2 to the power; a shadowed keyword and its blocker.
struct Won {
  std::string keyword;
  int32_t halvings;
  bool operator==(const Won&) const = default;
};
struct Hidden {
  std::string keyword, blocker;
  bool shares_blank;
  bool operator==(const Hidden&) const = default;
};

const char* text_at(int32_t index) {
  const KeywordEntry* e = response_database.keywords;
  for (; index > 0; --index) e = e->next;
  return e->text;
}

TEST(ScanChances, FollowTheSearchPositionAndTheDrawsAtEachMatch) {
  struct Case {
    const char* response;
    const char* line;
    std::vector<Won> winners;
    std::vector<Hidden> shadowed;
  };
  const Case cases[] = {
      // Before the other in the list and in the line: the draw at the first match decides.
      {"i am\n  A\nsad\n  B\n", "I am very sad.", {{" I AM ", 1}, {" SAD ", 1}}, {}},
      // First in the list but behind the other in the line: nothing is left for the second.
      {"sad\n  B\ni am\n  A\n", "I am sad.", {{" SAD ", 0}}, {{" I AM ", " SAD ", false}}},
      // Right behind the first match, on the blank between them.
      {"i am\n  A\nsad\n  B\n", "I am sad.", {{" I AM ", 0}}, {{" SAD ", " I AM ", true}}},
      // Three in a row: a half, then a quarter for each of the last two.
      {"a\n  A\nb\n  B\nc\n  C\n", "a x b x c", {{" A ", 1}, {" B ", 2}, {" C ", 2}}, {}},
      {"a\nb\nc\nd\n  R\n", "d c b a x b y c z d", {{" A ", 1}, {" B ", 2}, {" C ", 3}, {" D ", 3}}, {}},
      // Keywords of one set are entries of their own.
      {"my\nmother\n  M\nfather\n  F\n",
       "my mother and my father",
       {{" MY ", 1}, {" FATHER ", 1}},
       {{" MOTHER ", " MY ", true}}},
      // The same text twice: the second is found only at a later place of it.
      {"hello\n  H\nhello\n  I\n", "hello you hello", {{" HELLO ", 1}, {" HELLO ", 1}}, {}},
      {"hello\n  H\nhello\n  I\n", "hello hello", {{" HELLO ", 0}}, {{" HELLO ", " HELLO ", true}}},
      {"hello\n  H\nhello\n  I\n", "hello there", {{" HELLO ", 0}}, {{" HELLO ", " HELLO ", false}}},
      // Inside an earlier, longer match.
      {"how do i post\n  P\npost\n  Q\n",
       "how do i post",
       {{" HOW DO I POST ", 0}},
       {{" POST ", " HOW DO I POST ", false}}},
      {"i am\n  A\nam\n  B\n", "i am", {{" I AM ", 0}}, {{" AM ", " I AM ", false}}},
      {"i am\n  A\n", "nothing of that", {}, {}},
  };
  for (const Case& c : cases) {
    LoadedLanguage lang(language_text(c.response, "random\nnever\n"));
    ScanChances chances = chances_of(c.line);
    std::vector<Won> winners;
    double sum = 0;
    for (const ScanChances::Winner& w : chances.winners) {
      winners.push_back({w.entry->text, w.halvings});
      sum += chance_value(w.halvings);
    }
    std::vector<Hidden> shadowed;
    for (const ScanChances::Shadowed& s : chances.shadowed)
      shadowed.push_back({s.entry->text, text_at(s.blocker), s.shares_blank});
    EXPECT_EQ(winners, c.winners) << c.line;
    EXPECT_EQ(shadowed, c.shadowed) << c.line;
    EXPECT_EQ(chances.random, c.winners.empty()) << c.line;
    EXPECT_EQ(sum, c.winners.empty() ? 0.0 : 1.0) << c.line;
  }
}

// How often each entry wins the engine's own selection over many seeds, against its chance: a
// bound of five standard deviations, and an entry without a chance never wins.
void expect_draws_follow_chances(const std::string& caller_line) {
  constexpr int Runs = 4000;
  char working[TextSize];
  normalise_line(working, caller_line.c_str());
  ScanChances chances;
  scan_chances(working, chances);
  std::map<const KeywordEntry*, int> won;
  static ReplyChoice choice;
  for (uint32_t run = 0; run < Runs; ++run) {
    seed_random(run * 2654435761u + 17u);
    select_reply(working, "sjfasd", choice);
    ++won[choice.winner];
  }
  std::map<const KeywordEntry*, double> chance;
  for (const ScanChances::Winner& w : chances.winners) chance[w.entry] = chance_value(w.halvings);
  if (chances.random) chance[nullptr] = 1.0;
  for (const auto& [entry, count] : won)
    EXPECT_TRUE(chance.count(entry)) << "«" << working << "» won by "
                                     << (entry ? entry->text : "the random section") << " without a chance";
  for (const auto& [entry, p] : chance) {
    const double seen = static_cast<double>(won[entry]) / Runs;
    const double bound = 5 * std::sqrt(p * (1 - p) / Runs) + 1.0 / Runs;
    EXPECT_NEAR(seen, p, bound) << "«" << working << "» " << (entry ? entry->text : "random");
  }
}

TEST(ScanChances, AreHowOftenTheEngineDrawsEachWinner) {
  {
    LoadedLanguage lang(language_text(
        "i am\n  A\nsad\n  B\nmy\nmother\n  M\nfather\n  F\nhello\n  H\nhello\n  I\nam\n  J\nd\n  K\n",
        "random\nnever\n"));
    for (const char* line : {"I am very sad.", "I am sad.", "my mother and my father", "hello hello",
                             "hello, i am d and sad, hello my father", "d am d am d am d", "nothing"})
      expect_draws_follow_chances(line);
  }
  // The shipped file, on callers' lines run two together, so that several of its keywords can
  // take them.
  std::ifstream file(ZARN_SOURCE_DIR "/Zarn.Lng", std::ios::binary);
  LoadedLanguage lang(std::string(std::istreambuf_iterator<char>(file), {}));
  std::ifstream callers(ZARN_SOURCE_DIR "/tests/lab/callers.txt");
  int tried = 0;
  std::string before;
  for (std::string line; tried < 40 && std::getline(callers, line); before = line) {
    const std::string both = before + " " + line;
    if (line.empty() || chances_of(both).winners.size() < 2) continue;
    expect_draws_follow_chances(both);
    ++tried;
  }
  EXPECT_EQ(tried, 40);
}

}  // namespace
}  // namespace zarn
