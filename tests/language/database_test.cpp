/*
 * Checks how replies are chosen, read back from the language file and freed once a parse has
 * filled the database. file_with builds a whole file around the lines under test, load parses it,
 * and the tests follow the lists to byte offsets that the reader turns back into text. The
 * database, the line buffer and the line counter are shared by the whole program, so a test with
 * several cases resets them before each load, and text from one read must be used or copied before
 * the next.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/random.h"
#include "language/database.h"
#include "language/language_file_test.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "support/virtual_clock.h"

namespace zarn {
namespace {

std::string file_with(const std::string& response, const std::string& random) {
  return "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
         "!Begin Response\n" +
         response +
         "!End\n"
         "!Begin RandomResponse\n" +
         random +
         "!End\n"
         "!Begin Personal\nI\nyou\n!End\n";
}

class ResponseDb : public testing::LanguageFileTest {
 protected:
  void load(const std::string& content) { ASSERT_EQ(parse(content), -1) << output_; }

  // How often each text was drawn in many draws.
  template <typename Pick>
  std::map<std::string, int> draws(Pick pick) {
    // The fixed seed repeats the same draws on every run and for every call over an equal list.
    // With at most three texts to choose from, 600 draws leave practically no chance of missing
    // one.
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
  // The last line is left out of the draw, so three lines let only the first two come up. A sole
  // line is the exception, as there is nothing else to draw.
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
  // The indent is four characters, so first points at index 4 of the buffer. Once "complaint" is
  // written from index 0, "laint" stands there.
  EXPECT_STREQ(first, "laint") << "both texts live in the one line buffer";
}

TEST_F(ResponseDb, ALineThatCannotBeReadBackEndsTheProgram) {
  load(file_with("key\n  reply\n", "I see.\n"));
  // The failed read still counts as a line, hence the one added to this number in the report.
  int32_t lines_so_far = line_number;
  testing::ExitTrap trap;
  EXPECT_EQ(testing::exit_code_of([] { read_line_at(1 << 30); }), 1);
  EXPECT_NE(trap.screen().find("\nERROR: On line " + std::to_string(lines_so_far + 1) +
                               " of language file \"" + path_ + "\": Abnormal end of file!\n"),
            std::string::npos)
      << trap.screen();
  // The way out also frees the database.
  EXPECT_EQ(response_database.keywords, nullptr);
}

// Replies are read from the file each time, so a file changed while the program runs shows, and
// one cut short is reported; the pages held from it are looked at once per turn.
TEST_F(ResponseDb, AChangedFileIsReadAnewFromTheNextTurnOn) {
  testing::VirtualClock clock;
  const std::string before = file_with("key\n  reply one\n", "I see.\n");
  const int32_t at = testing::offset_of_line(before, 11);
  auto later_time = [](const std::string& path) {
    // "reply one" and "reply two" are nine bytes each, so the file's size does not give the change
    // away. A fixed, later modification time does.
    const timespec times[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct Case {
    const char* name;
    std::function<void(const std::string&)> change;
    const char* read;  // null: the file ends before the line
  };
  const Case cases[] = {
      {"rewritten in place, same size, later time",
       [&](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out).seekp(at + 2) << "reply two";
         later_time(path);
       },
       "reply two"},
      {"grown in place",
       [&](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::trunc)
             << file_with("key\n  reply number three\n", "So?\n");
       },
       "reply number three"},
      // The offsets are the opened file's: another file under its name is not read.
      {"saved as a new file under its name",
       [&](const std::string& path) {
         std::ofstream(path + ".new", std::ios::binary) << file_with("key\n  reply four\n", "I see.\n");
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       "reply one"},
      {"cut short", [&](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), at), 0); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_globals();
    load(before);
    recheck_language_file();
    EXPECT_STREQ(read_line_at(at), "reply one");
    c.change(path_);
    // Within the turn the file stands as it was.
    EXPECT_STREQ(read_line_at(at), "reply one");
    // The interval is in microseconds and the clock takes milliseconds, so this is half an
    // interval and the next step a whole one. The first check comes too early and keeps the old
    // text; the second, one and a half intervals after the load, sees the change.
    clock.advance_ms(LanguageFileCheckIntervalUs / 2000);
    recheck_language_file();
    EXPECT_STREQ(read_line_at(at), "reply one") << "looked again too soon";
    clock.advance_ms(LanguageFileCheckIntervalUs / 1000);
    recheck_language_file();
    if (c.read) {
      EXPECT_STREQ(read_line_at(at), c.read);
      continue;
    }
    testing::ExitTrap trap;
    // The file now ends where the reply began, so the read finds no byte at all.
    EXPECT_EQ(testing::exit_code_of([at] { read_line_at(at); }), 1);
    EXPECT_NE(trap.screen().find("Abnormal end of file!"), std::string::npos) << trap.screen();
  }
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
