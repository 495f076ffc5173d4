/*
 * Feeds whole language files to the parser and compares the outcome: the lists and offsets in the
 * database, the names in the settings, or the exit code and the reported line. A parse that
 * returns gives -1, and one that takes the program's way out gives 1 with its message in output_.
 * The small helpers copy the linked lists into vectors so that a test can compare them in one
 * step. Since the parser fills global state, each case of a table starts with a reset.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/settings.h"
#include "language/database.h"
#include "language/language_file_test.h"
#include "language/parser.h"
#include "language/reader.h"

namespace zarn {
namespace {

using testing::dos_text;
using testing::offset_of_line;

const char* const ExampleFile =
    "; A small language file\n"
    "!Begin General\n"
    "bye\n"
    "It was good to talk to you. Goodbye!\n"
    "You said that already.\n"
    "Kim Lark\n"
    "Guest\n"
    "Harbour Lights\n"
    "!End\n"
    "\n"
    "!Begin Response\n"
    "mother\n"
    "father\n"
    "  Tell me more about your family.\n"
    "  How do you get along with your family?\n"
    "I feel\n"
    "  Why do you feel *?\n"
    "!End\n"
    "\n"
    "!Begin RandomResponse\n"
    "Please go on, @U.\n"
    "I see.\n"
    "What does that tell you?\n"
    "!End\n"
    "\n"
    "!Begin Personal\n"
    "I\n"
    "you\n"
    "my\n"
    "your\n"
    "!End\n";

// The four sections around a body for one of them; the others hold the least they may.
std::string with_response(const std::string& body) {
  return "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
         "!Begin Response\n" +
         body +
         "!End\n"
         "!Begin RandomResponse\nI see.\n!End\n"
         "!Begin Personal\n!End\n";
}

std::string with_personal(const std::string& body) {
  return "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
         "!Begin Response\n!End\n"
         "!Begin RandomResponse\nI see.\n!End\n"
         "!Begin Personal\n" +
         body + "!End\n";
}

std::vector<std::string> keyword_texts() {
  std::vector<std::string> texts;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next) texts.push_back(e->text);
  return texts;
}

std::vector<int32_t> offsets(const ResponseRef* ref) {
  std::vector<int32_t> list;
  for (; ref; ref = ref->next) list.push_back(ref->offset);
  return list;
}

std::vector<std::pair<std::string, std::string>> pairs() {
  std::vector<std::pair<std::string, std::string>> list;
  for (const PersonalPair* p = response_database.personal_pairs; p; p = p->next)
    list.emplace_back(p->first, p->second);
  return list;
}

bool database_is_empty() {
  const ResponseDatabase& db = response_database;
  // The two unfinished lists count as well: they hold keywords and replies whose set was not
  // complete when the parse stopped, and an exit must free these too.
  return !db.keywords && !db.random_replies && !db.personal_pairs && !db.unfinished_keywords &&
         !db.unfinished_replies;
}

class LanguageParser : public testing::LanguageFileTest {};

TEST_F(LanguageParser, ExampleFileBuildsTheDescribedDatabaseWithEitherLineEnd) {
  for (bool dos : {false, true}) {
    SCOPED_TRACE(dos ? "CR LF" : "LF");
    reset_globals();
    std::string content = dos ? dos_text(ExampleFile) : ExampleFile;
    ASSERT_EQ(parse(content), -1) << output_;
    EXPECT_EQ(output_, "*** Parsing language file... Done!\n\n");

    const ResponseDatabase& db = response_database;
    auto line = [&](int n) { return offset_of_line(content, n); };
    EXPECT_EQ(db.closing_offset, line(3));
    EXPECT_EQ(db.farewell_offset, line(4));
    EXPECT_EQ(db.complaint_offset, line(5));
    EXPECT_STREQ(settings.sysop_name, "Kim Lark");
    EXPECT_STREQ(settings.user_name, "Guest");
    EXPECT_STREQ(settings.board_name, "Harbour Lights");

    // Keywords are stored in capitals with one blank added on each side.
    EXPECT_EQ(keyword_texts(), (std::vector<std::string>{" MOTHER ", " FATHER ", " I FEEL "}));
    const KeywordEntry* mother = db.keywords;
    const KeywordEntry* father = mother->next;
    const KeywordEntry* feel = father->next;
    // Both keywords point to the very same list, so freeing has to release it once, and each
    // carries the full count.
    EXPECT_EQ(mother->replies, father->replies);
    EXPECT_EQ(offsets(mother->replies), (std::vector<int32_t>{line(14), line(15)}));
    EXPECT_EQ(mother->reply_count, 2);
    EXPECT_EQ(father->reply_count, 2);
    EXPECT_EQ(offsets(feel->replies), (std::vector<int32_t>{line(17)}));
    EXPECT_EQ(feel->reply_count, 1);
    EXPECT_EQ(feel->next, nullptr);

    EXPECT_EQ(offsets(db.random_replies), (std::vector<int32_t>{line(21), line(22), line(23)}));
    // One less than the number of replies: the count is -1 for an empty list, and three replies
    // bring it to 2.
    EXPECT_EQ(db.random_count, 2);
    EXPECT_EQ(pairs(),
              (std::vector<std::pair<std::string, std::string>>{{" I ", " YOU "}, {" MY ", " YOUR "}}));

    EXPECT_STREQ(read_line_at(line(14)), "Tell me more about your family.");
    EXPECT_STREQ(read_line_at(db.farewell_offset), "It was good to talk to you. Goodbye!");
    EXPECT_STREQ(read_line_at(db.closing_offset), "bye");
  }
}

TEST_F(LanguageParser, NamesFromTheCommandLineSurvive) {
  // The names are set after the reset of SetUp and before the parse. The parser leaves a name that
  // is already there alone, while the sysop name, still empty, comes from the file.
  copy_text(settings.user_name, NameSize, "Dana Lee Reed");
  copy_text(settings.board_name, NameSize, "Harbor Line");
  ASSERT_EQ(parse(ExampleFile), -1) << output_;
  EXPECT_STREQ(settings.sysop_name, "Kim Lark");
  EXPECT_STREQ(settings.user_name, "Dana Lee Reed");
  EXPECT_STREQ(settings.board_name, "Harbor Line");
}

// Every fault of the table, each on the line that it names.
TEST_F(LanguageParser, ReportsEveryFaultOnItsLine) {
  const std::string general = "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n";
  const std::string response = "!Begin Response\nkey\n  reply\n!End\n";
  const std::string random = "!Begin RandomResponse\nI see.\n!End\n";
  const std::string personal = "!Begin Personal\nI\nyou\n!End\n";
  std::string keywords_101;
  for (int i = 0; i < 101; ++i) keywords_101 += "key" + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string content;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"stops inside a section", general + "!Begin Response\nkey\n  reply\n", 12, "Abnormal end of file"},
      {"stops before the fourth section", general + response + random, 16, "Abnormal end of file"},
      {"empty file", "", 1, "Abnormal end of file"},
      {"indented begin line", "; comment\n  !Begin General\n", 2, "Expeting !Begin statement"},
      {"text between sections", general + "stray\n", 9, "Expeting !Begin statement"},
      {"second General", general + "\n" + general, 10, "Already parsed General section"},
      {"second Response", general + response + response, 13, "Already parsed Response section"},
      {"Response first", random + response + general, 4, "General section must come before Response section"},
      {"second RandomResponse", random + random, 4, "Already parsed Random Response section"},
      {"second Personal", personal + personal, 5, "Already parsed Personal section"},
      {"trailing blank after the name", "!Begin General \n", 1, "Unknown section declaration"},
      {"name in two words", "!Begin Random Response\n", 1, "Unknown section declaration"},
      {"no blank after !Begin", "!BeginGeneral\n", 1, "Unknown section declaration"},
      {"General of five lines", "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\n!End\n" + response, 8,
       "Expecting !End directive"},
      {"101 keywords", general + "!Begin Response\n" + keywords_101 + "  reply\n!End\n", 110,
       "Too many keywords for one set of responses"},
      {"reply first", general + "!Begin Response\n; note\n  reply\n", 11, "Need keyword before response"},
      {"empty RandomResponse", general + "!Begin RandomResponse\n\n!End\n", 11, "No random responses"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    EXPECT_EQ(parse(c.content), 1);
    // The whole output is compared, so a "Done!" printed before the fault or a second report would
    // fail here.
    EXPECT_EQ(output_, "*** Parsing language file..." + report(c.line, c.message) + "*** ZARN: Done.\n ");
    EXPECT_EQ(settings.port, -1);
    EXPECT_FALSE(language_file_is_open());
    EXPECT_TRUE(database_is_empty());
  }
}

TEST_F(LanguageParser, ReportedLineCountsCommentsAndBlankLines) {
  // The heap gives out at the keyword «I feel»: two blocks for each of the two keywords before
  // it and one for each of their replies.
  set_database_alloc_limit(6);
  EXPECT_EQ(parse(ExampleFile), 1);
  EXPECT_NE(output_.find(report(16, "Out of memory")), std::string::npos) << output_;
}

TEST_F(LanguageParser, RunningOutOfMemoryAnywhereLeavesNothingBehind) {
  // Counts the blocks of a whole parse, then makes each of them in turn the one that fails.
  ASSERT_EQ(parse(ExampleFile), -1);
  int32_t blocks = 0;
  // Limit 0 fails the very first block, and each round lets one more through. The loop ends at the
  // first limit that is enough for the whole parse, which is therefore the number of blocks, 18.
  for (int32_t limit = 0;; ++limit) {
    reset_globals();
    set_database_alloc_limit(limit);
    int code = parse(ExampleFile);
    if (code == -1) {
      blocks = limit;
      break;
    }
    ASSERT_EQ(code, 1) << limit;
    ASSERT_NE(output_.find(": Out of memory!\n"), std::string::npos) << output_;
    ASSERT_TRUE(database_is_empty()) << limit;
  }
  // 3 keywords with text, 3 replies, 3 random replies, 2 pairs of two words.
  EXPECT_EQ(blocks, 6 + 3 + 3 + 2 * 3);
}

TEST_F(LanguageParser, TakesSectionsInAnyOrderWithGeneralBeforeResponse) {
  // The directives and section names are taken in either case, with blanks and tabs between them,
  // and words behind !End are ignored. Reading stops at the fourth !End: the bytes after it would
  // otherwise be a fault, as text between sections.
  std::string content =
      "!Begin Personal\nI\nyou\n!End\n"
      "!Begin RandomResponse\nI see.\n!End\n"
      "!BEGIN general\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!end of names\n"
      "!begin \t response\nkey\n  reply\n!END\n"
      "\x01\x02 whatever follows is never read\n  \n!Begin Bogus\n";
  ASSERT_EQ(parse(content), -1) << output_;
  EXPECT_EQ(keyword_texts(), std::vector<std::string>{" KEY "});
  EXPECT_EQ(pairs().size(), 1u);
}

TEST_F(LanguageParser, ReadsSetsAsTheirLinesStand) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> keywords;
    std::vector<int> replies_per_set;
  };
  // An !End closes the section only where a new set could begin. Right behind the keyword "a" it
  // is one more keyword, so a, !End and b share one reply and c has three. A semicolon starts a
  // comment only in the first column.
  const Case cases[] = {
      {"empty section", "", {}, {}},
      {"comment between keywords, indented ';' is a reply",
       "mother\n;comment\nfather\n  ;not a comment\n  reply two\n",
       {" MOTHER ", " FATHER "},
       {2}},
      {"end line right behind keywords is one more keyword",
       "a\n!End\nb\n  reply\nc\n  reply\n\treply\n \treply\n",
       {" A ", " !END ", " B ", " C "},
       {1, 3}},
      {"trailing blank and inner tab stay", "mother \nmy\tdog\n  reply\n", {" MOTHER  ", " MY\tDOG "}, {1}},
      {"';' behind leading text", "why;\n  reply\n", {" WHY; "}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    ASSERT_EQ(parse(with_response(c.body)), -1) << output_;
    EXPECT_EQ(keyword_texts(), c.keywords);
    std::vector<int> per_set;
    const ResponseRef* previous = nullptr;
    for (const KeywordEntry* e = response_database.keywords; e; e = e->next) {
      EXPECT_EQ(static_cast<std::size_t>(e->reply_count), offsets(e->replies).size());
      // A new set shows as a change of list pointer, since the keywords of one set stand next to
      // each other and share theirs.
      if (e->replies != previous) per_set.push_back(e->reply_count);
      previous = e->replies;
    }
    EXPECT_EQ(per_set, c.replies_per_set);
  }
}

TEST_F(LanguageParser, AcceptsOneHundredKeywordsInASet) {
  // The largest set allowed; one keyword more is the fault tested above.
  std::string body;
  for (int i = 0; i < 100; ++i) body += "key" + std::to_string(i) + "\n";
  ASSERT_EQ(parse(with_response(body + "  reply\n")), -1) << output_;
  EXPECT_EQ(keyword_texts().size(), 100u);
}

TEST_F(LanguageParser, FillsNameMacrosOfKeywordsWithTheNamesOfThatMoment) {
  std::string content =
      "!Begin General\nbye\nfarewell\ncomplaint\nAlex Stone\n  Guest\nHarbor Line\n!End\n"
      "!Begin Response\n@S\n@u and @b\nmail @x@\n  reply\n!End\n"
      "!Begin RandomResponse\nI see.\n!End\n!Begin Personal\n@U\nyou\n!End\n";
  ASSERT_EQ(parse(content), -1) << output_;
  // @S gives only the first word of the name, ALEX, while @b gives the board name in full. The
  // user name "  Guest" begins with a blank, so its first word is empty, and "@u and @b" keeps
  // just the blank before AND behind the added one. An unknown macro such as @x stays as written,
  // and so do macros in the Personal section.
  EXPECT_EQ(keyword_texts(), (std::vector<std::string>{" ALEX ", "  AND HARBOR LINE ", " MAIL @X@ "}));
  EXPECT_STREQ(settings.user_name, "  Guest");
  EXPECT_EQ(pairs()[0].first, " @U ");
}

TEST_F(LanguageParser, PersonalLinesPairUpWhateverTheyHold) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // Only the first line of a pair is looked at for !End. With "I" alone before it, !End becomes
  // the second word, and the section runs on until an !End stands where a first word is due.
  // Blanks from the file stay beside the added ones.
  const Case cases[] = {
      {"empty", "", {}},
      {"indented words keep their blanks", "  i\nyou \n", {{"   I ", " YOU  "}}},
      {"odd count takes the end line as a second word",
       "I\n!End\nmy\nyour\n",
       {{" I ", " !END "}, {" MY ", " YOUR "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    ASSERT_EQ(parse(with_personal(c.body)), -1) << output_;
    EXPECT_EQ(pairs(), c.pairs);
  }
}

TEST_F(LanguageParser, GeneralNamesAreCutAtEightyCharacters) {
  std::string long_name(200, 'n');
  std::string content = "!Begin General\nbye\nfarewell\ncomplaint\n" + long_name +
                        "\nUser\n!End\n!End\n!Begin Response\n!End\n"
                        "!Begin RandomResponse\nI see.\n!End\n!Begin Personal\n!End\n";
  // The long name still fits in one line, so its last 120 characters are dropped and do not spill
  // into the user name.
  ASSERT_EQ(parse(content), -1) << output_;
  EXPECT_EQ(std::string(settings.sysop_name), std::string(80, 'n'));
  // Five name lines and the end line taken as the board name.
  EXPECT_STREQ(settings.board_name, "!End");
}

TEST_F(LanguageParser, LongLinesAndMissingLineEndsAreTakenAsRead) {
  // RandomResponse comes last here so that the tail can be the end of the file, even without a
  // line end.
  const std::string head =
      "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
      "!Begin Response\n!End\n!Begin Personal\n!End\n!Begin RandomResponse\n";
  struct Case {
    const char* what;
    std::string lines;  // the random replies
    std::string tail;
    std::vector<std::string> replies;
  };
  const std::string l510(510, 'a'), l511 = std::string(510, 'b') + "c";
  // A line holds at most 510 characters, and the rest is taken as a further line and thus as a
  // further reply: 1200 characters give 510, 510 and 180. A line end that follows the 510th
  // character belongs to that line and leaves no empty piece, but a CR without LF is text and
  // opens the next one.
  const Case cases[] = {
      {"510 characters", l510 + "\n", "!End\n", {l510}},
      {"510 characters, CR LF", l510 + "\r\n", "!End\r\n", {l510}},
      {"511 characters", l511 + "\n", "!End\n", {std::string(510, 'b'), "c"}},
      {"CR as 511th, no LF", std::string(510, 'd') + "\rx\n", "!End\n", {std::string(510, 'd'), "\rx"}},
      {"1200 characters",
       std::string(1200, 'e') + "\n",
       "!End\n",
       {std::string(510, 'e'), std::string(510, 'e'), std::string(180, 'e')}},
      {"no line end at the end", "last\n", "!End", {"last"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    ASSERT_EQ(parse(head + c.lines + c.tail), -1) << output_;
    std::vector<std::string> replies;
    for (const ResponseRef* r = response_database.random_replies; r; r = r->next)
      replies.push_back(read_line_at(r->offset));
    EXPECT_EQ(replies, c.replies);
  }
}

TEST_F(LanguageParser, CountsStopAtTheirSixteenBits) {
  std::string replies;
  for (int i = 0; i < 33000; ++i) replies += " r\n";
  std::string content =
      "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n"
      "!Begin Response\nkey\n" +
      replies +
      "other\n  reply\n!End\n"
      "!Begin RandomResponse\n" +
      replies + "!End\n!Begin Personal\n!End\n";
  ASSERT_EQ(parse(content), -1) << output_;
  const KeywordEntry* key = response_database.keywords;
  // Of the 33000 replies, 32767 are kept and the others dropped without a fault, so the count and
  // the list agree and the keyword "other" is still parsed.
  EXPECT_EQ(key->reply_count, INT16_MAX);
  EXPECT_EQ(offsets(key->replies).size(), static_cast<std::size_t>(INT16_MAX));
  EXPECT_EQ(key->next->reply_count, 1);
  EXPECT_EQ(response_database.random_count, INT16_MAX);
  // The random count starts at -1, so it reaches its limit one reply later, with 32768 in the
  // list.
  EXPECT_EQ(offsets(response_database.random_replies).size(), std::size_t{INT16_MAX} + 1);
}

TEST_F(LanguageParser, ToleratesBinaryBytesAndHugeLines) {
  struct Case {
    const char* what;
    std::string content;
    int code;
  };
  // The length has to be given, as the constructor would otherwise stop at the NUL. The 20 bytes
  // are 14 of directive, the NUL, "junk" and the LF.
  std::string nul_line = std::string("!Begin General\0junk\n", 20);
  // The first file has nothing behind its begin line, so it cannot parse to the end. The long
  // reply is split into about 20,000 pieces, which stays below the limit of the count, and the
  // true !End is still found behind them.
  const Case cases[] = {
      {"NUL inside the begin line", nul_line, 1},
      {"NUL lines are skipped as empty", std::string("\0\n", 2) + with_response("key\n  reply\n"), -1},
      {"10 MB without a line end", std::string(10 * 1024 * 1024, 'x'), 1},
      {"10 MB random reply",
       "!Begin RandomResponse\n " + std::string(10 * 1024 * 1024, 'y') +
           "\n!End\n!Begin General\nbye\nfarewell\ncomplaint\nS\nU\nB\n!End\n"
           "!Begin Response\n!End\n!Begin Personal\n!End\n",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_globals();
    EXPECT_EQ(parse(c.content), c.code) << output_.substr(0, 200);
  }
}

}  // namespace
}  // namespace zarn
