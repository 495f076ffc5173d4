#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/random.h"
#include "language/database.h"
#include "language/reader.h"
#include "language/language_file_test.h"

namespace zarn {
namespace {

std::string file_with(const std::string& response, const std::string& random) {
  return "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
         "!Begin Response\n" + response + "!End\n"
         "!Begin RandomResponse\n" + random + "!End\n"
         "!Begin Personal\nI\nyou\n!End\n";
}

class ResponseDb : public testing::LanguageFileTest {
 protected:
  void load(const std::string& content) { ASSERT_EQ(parse(content), -1) << output_; }

  // How often each text was drawn in many draws.
  template <typename Pick>
  std::map<std::string, int> draws(Pick pick) {
    seed_random(4321);
    std::map<std::string, int> seen;
    for (int i = 0; i < 600; ++i) ++seen[pick()];
    return seen;
  }
};

TEST_F(ResponseDb, RandomRepliesNeverChooseTheLastLine) {
  struct Case {
    std::string lines;
    std::set<std::string> chosen;
  };
  const Case cases[] = {
      {"one\n", {"one"}},
      {"one\ntwo\n", {"one"}},
      {"one\ntwo\nthree\n", {"one", "two"}},
      {"  one\n two\nthree\nfour\n", {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    reset_globals();
    load(file_with("", c.lines));
    std::set<std::string> chosen;
    for (const auto& [text, count] : draws([] { return std::string(pick_random_reply()); }))
      chosen.insert(text);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST_F(ResponseDb, SetRepliesCanChooseEveryLineOfTheSet) {
  struct Case {
    std::string replies;
    std::set<std::string> chosen;
  };
  const Case cases[] = {
      {"  only\n", {"only"}},
      {"  one\n\ttwo \n  three\n", {"one", "two ", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replies);
    reset_globals();
    load(file_with("key\nother\n" + c.replies, "I see.\n"));
    const KeywordEntry* key = response_database.keywords;
    const KeywordEntry* other = key->next;
    ASSERT_EQ(key->replies, other->replies);
    auto by_key = draws([&] { return std::string(pick_set_reply(key)); });
    auto by_other = draws([&] { return std::string(pick_set_reply(other)); });
    EXPECT_EQ(by_key, by_other);  // one seed, one list: the same draws
    std::set<std::string> chosen;
    for (const auto& [text, count] : by_key) chosen.insert(text);
    EXPECT_EQ(chosen, c.chosen);
  }
}

TEST_F(ResponseDb, ReadLineAtDropsTheIndentAndKeepsTrailingBlanks) {
  const std::string content = file_with("key\n \t  Tell me more.  \n", "I see.\n");
  load(content);
  int32_t reply = response_database.keywords->replies->offset;
  int32_t before = line_number;
  const char* first = read_line_at(reply);
  EXPECT_STREQ(first, "Tell me more.  ");
  EXPECT_EQ(line_number, before + 1);
  const char* second = read_line_at(response_database.complaint_offset);
  EXPECT_STREQ(second, "complaint");
  EXPECT_STREQ(first, "laint") << "both texts live in the one line buffer";
}

TEST_F(ResponseDb, ALineThatCannotBeReadBackEndsTheProgram) {
  load(file_with("key\n  reply\n", "I see.\n"));
  int32_t lines_so_far = line_number;
  testing::ExitTrap trap;
  EXPECT_EQ(testing::exit_code_of([] { read_line_at(1 << 30); }), 1);
  EXPECT_NE(trap.screen().find("\nERROR: On line " + std::to_string(lines_so_far + 1) +
                                    " of language file \"" + path_ +
                                    "\": Abnormal end of file!\n"),
            std::string::npos)
      << trap.screen();
  EXPECT_EQ(response_database.keywords, nullptr);
}

TEST_F(ResponseDb, FreeingEmptiesEveryList) {
  // Several sets of several keywords: each shared reply list must go exactly once (the
  // sanitizer reports a second free or a leak).
  load(file_with("a\nb\nc\n  1\n  2\nd\n  3\ne\nf\n  4\n  5\n  6\n", "x\ny\n"));
  free_database();
  const ResponseDatabase& db = response_database;
  EXPECT_EQ(db.keywords, nullptr);
  EXPECT_EQ(db.random_replies, nullptr);
  EXPECT_EQ(db.personal_pairs, nullptr);
  EXPECT_EQ(db.random_count, -1);
  free_database();  // a second time finds nothing to free
  EXPECT_EQ(db.keywords, nullptr);
}

}  // namespace
}  // namespace zarn
