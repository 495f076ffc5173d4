/*
 * Checks how a caller's line becomes a reply: the line is normalised, scanned for keywords in list
 * order, and a reply is then drawn and judged against the previous one. The expectations depend on
 * the shared random generator, so a test that follows particular draws seeds it just before the
 * call. The last tests build keyword lists by hand, hang them into the global response_database,
 * and compare the fast scan with the plain one. They put the database back afterwards, because the
 * hand-made lists are local to the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/random.h"
#include "conversation/keyword_matcher.h"
#include "conversation/loaded_language.h"
#include "conversation/reply_selection.h"
#include "support/random_text.h"

namespace zarn {
namespace {

using testing::language_text;
using testing::LoadedLanguage;

// Returns a std::string built from the local buffer, so the text outlives the call.
std::string normalised(const std::string& line) {
  char working[TextSize];
  normalise_line(working, line.c_str());
  return working;
}

// A mark becomes a blank and a dot with no blank after it, so "a;b" gives " A .B ", while "WHY?"
// gets its last blank from the frame. Commas, apostrophes and tabs stay as they are. A line of one
// blank gives three, since blanks are neither trimmed nor merged.
TEST(Normalising, FramesUpperCasesAndTurnsSentenceMarksIntoBlankDot) {
  struct Case {
    const char* line;
    const char* working;
  };
  const Case cases[] = {
      {"I'm sad! Why?", " I'M SAD . WHY . "},
      {"WHY?", " WHY . "},
      {"Hello... there", " HELLO . . . THERE "},
      {"I'm here", " I'M HERE "},
      {"Well, fine", " WELL, FINE "},
      {"a;b", " A .B "},
      {"tab\there", " TAB\tHERE "},
      {"\x81"
       "ber",
       " \x9A"
       "BER "},
      {" ", "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(normalised(c.line), c.working) << c.line;
}

TEST(Normalising, CutsALongLineButKeepsTheClosingBlank) {
  // Each line is too long for a different reason: 2046 letters grow by the two framing blanks,
  // while 1200 question marks double to 2400 characters before they are framed.
  for (const std::string& line : {std::string(2046, 'a'), std::string(1200, '?'), std::string(2046, '.')}) {
    std::string w = normalised(line);
    // Two sizes are allowed because a mark takes two characters: when just one place is left, the
    // mark is dropped whole and the result is one shorter. TextSize - 1 is the most that leaves
    // room for the terminating zero.
    EXPECT_GE(w.size(), TextSize - 2);
    EXPECT_LE(w.size(), TextSize - 1);
    EXPECT_EQ(w.front(), ' ');
    EXPECT_EQ(w.back(), ' ');
    // A mark is never cut from its dot: the text before the closing blank ends in a whole word.
    if (line[0] != 'a') {
      EXPECT_EQ(w.substr(w.size() - 3), " . ");
    }
  }
}

struct Chosen {
  ReplyOutcome outcome;
  std::string reply;
  std::string echo;
};

// The default previous reply matches no reply line in these languages, so nothing counts as a
// repeat unless a test passes its own. The choice is static and overwritten by the next call,
// which is why the result is copied into strings.
Chosen choose(const std::string& caller_line, const char* previous = "sjfasd") {
  char working[TextSize];
  normalise_line(working, caller_line.c_str());
  static ReplyChoice choice;
  select_reply(working, previous, choice);
  return {choice.outcome, choice.reply_line, choice.echo};
}

// The first draw that a seed gives: 0 stops the scan at the first match.
int first_draw(uint32_t seed) {
  // Seeds the shared generator and leaves it one draw further on, so the caller has to seed again
  // before running the selection itself.
  seed_random(seed);
  return rand_below(2);
}

// The line becomes " I AM VERY SAD . ". At " I AM " a draw of 0 stops the scan, and the echo is a
// blank plus the rest, " VERY SAD . ". A draw of 1 carries on from there to " SAD ", the last
// match, which then wins whatever its own draw is and leaves " . ".
TEST(ReplySelection, EarlierKeywordWinsOnlyWhenItsDrawStopsTheScan) {
  LoadedLanguage lang(language_text("i am\n  AM *\nsad\n  SAD *\n", "random\nnever\n"));
  int seen[2] = {0, 0};
  for (uint32_t seed = 1; seed <= 40000; seed += 1000) {
    int draw = first_draw(seed);
    // first_draw has used up the draw that it reported, so the same seed is set again for the scan
    // to meet it.
    seed_random(seed);
    Chosen c = choose("I am very sad.");
    ++seen[draw];
    if (draw == 0) {
      EXPECT_EQ(c.reply, "AM *") << seed;
      EXPECT_EQ(c.echo, " VERY SAD . ") << seed;
    } else {
      EXPECT_EQ(c.reply, "SAD *") << seed;
      EXPECT_EQ(c.echo, " . ") << seed;
    }
  }
  // Makes sure that both branches above were really taken; otherwise the loop could pass having
  // checked just one of them.
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
}

TEST(ReplySelection, KeywordStandingOnlyBeforeTheSearchPositionIsNotFound) {
  {
    // Here " SAD " comes first in the list and moves the search position past itself. " I AM "
    // stands further left in the line, so even a draw that lets the scan go on finds nothing more,
    // and the reply is the same for each seed.
    LoadedLanguage lang(language_text("sad\n  SAD *\ni am\n  AM *\n", "random\nnever\n"));
    for (uint32_t seed = 1; seed <= 40000; seed += 1000) {
      seed_random(seed);
      EXPECT_EQ(choose("I am sad.").reply, "SAD *") << seed;
    }
  }
  // After « I AM » the blank it shares with « SAD » is passed, so « SAD » cannot follow it.
  LoadedLanguage lang(language_text("i am\n  AM\nsad\n  SAD\n", "random\nnever\n"));
  for (uint32_t seed = 1; seed <= 40000; seed += 1000) {
    seed_random(seed);
    EXPECT_EQ(choose("I am sad.").reply, "AM") << seed;
  }
}

// Normalising puts a blank before the dot, so "bye." reaches the scan as " BYE . ", where a
// keyword with the mark right behind its last letter cannot match. The reply comes from the random
// section, whose last line is not drawn.
TEST(ReplySelection, KeywordsThatNormalisingCannotLeaveAreNeverFound) {
  LoadedLanguage lang(language_text("bye.\n  A\nwhy?\n  B\nstop!\n  C\nno;\n  D\n", "random\nnever\n"));
  for (const char* line : {"bye.", "why?", "stop!", "no;", "bye. why? stop! no;"}) {
    Chosen c = choose(line);
    EXPECT_EQ(c.reply, "random") << line;
    // With no keyword matched, the rest of the line is the whole line, and the echo still gets its
    // blank in front: "bye." gives "  BYE . ".
    EXPECT_EQ(c.echo, " " + normalised(line)) << line;
  }
}

TEST(ReplySelection, JudgesRecallAndRepeats) {
  LoadedLanguage lang(
      language_text("tilde\n  Think ~ again\nsolo\n  Only me\npair\n  First\n  Second\n", "R1\nR2\nnever\n"));
  struct Case {
    const char* line;
    const char* previous;
    ReplyOutcome outcome;
  };
  // A reply with a tilde asks for recall even when it equals the previous reply, so recall takes
  // precedence over the test for a repeat.
  const Case cases[] = {
      {"tilde", "sjfasd", ReplyOutcome::RecallPrevious},
      {"tilde", "Think ~ again", ReplyOutcome::RecallPrevious},
      {"solo", "Only me", ReplyOutcome::Answer},  // a set of one says its line again
      {"solo", "sjfasd", ReplyOutcome::Answer},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.line, c.previous).outcome, c.outcome) << c.line;

  for (uint32_t seed = 1; seed <= 40000; seed += 2000) {
    seed_random(seed);
    Chosen c = choose("pair", "First");
    // Two lines can come up here, so drawing the previous one asks for another draw. Either line
    // may be drawn, and the expected outcome is worked out from the one that was.
    EXPECT_EQ(c.outcome, c.reply == "First" ? ReplyOutcome::Redraw : ReplyOutcome::Answer);
    seed_random(seed);
    c = choose("nothing here", "R1");
    EXPECT_EQ(c.outcome, c.reply == "R1" ? ReplyOutcome::Redraw : ReplyOutcome::Answer);
    EXPECT_NE(c.reply, "never");
  }
}

TEST(ReplySelection, RandomRepeatIsSaidWhenNoOtherRandomLineCanComeUp) {
  // The last random line is not drawn, which leaves "Only" as the single candidate. Asking for a
  // redraw could never bring anything else, so the repeat is accepted as an answer.
  LoadedLanguage lang(language_text("", "Only\nnever\n"));
  Chosen c = choose("anything", "Only");
  EXPECT_EQ(c.outcome, ReplyOutcome::Answer);
  EXPECT_EQ(c.reply, "Only");
}

// Fast scan against the plain one: same winner, same place, same number of draws.
struct ListOfKeywords {
  std::vector<std::string> texts;
  std::vector<KeywordEntry> entries;
  // Call this after the last text has been added. The entries point into the strings and at one
  // another, so adding texts later, or copying the list, would leave pointers to the wrong
  // storage. The vector gets its full size first, so that the addresses taken in the loop stay
  // good.
  void link() {
    entries.assign(texts.size(), KeywordEntry{nullptr, nullptr, nullptr, 1});
    for (std::size_t i = 0; i < texts.size(); ++i) {
      entries[i].text = texts[i].data();
      entries[i].next = i + 1 < texts.size() ? &entries[i + 1] : nullptr;
    }
  }
};

TEST(KeywordMatcher, ScansDrawForDrawLikeTheSearchPerKeyword) {
  // Small alphabets rich in blanks make chance matches, overlaps and shared blanks frequent.
  const char* alphabets[] = {"AB ", "ABC  .", "I AMSD  ."};
  seed_random(99);
  std::vector<uint32_t> lcg{12345};
  // The test data come from a generator of their own, so that making them takes no draws from the
  // one the scans use. The shift drops the low bits, which repeat after short periods in a
  // generator of this kind.
  auto next = [&](uint32_t n) {
    lcg[0] = lcg[0] * 1103515245u + 12345u;
    return (lcg[0] >> 8) % n;
  };
  for (int round = 0; round < 600; ++round) {
    const char* alphabet = alphabets[round % 3];
    std::size_t letters = std::strlen(alphabet);
    ListOfKeywords list;
    std::size_t count = 1 + next(12);
    for (std::size_t k = 0; k < count; ++k) {
      std::string word = " ";
      for (std::size_t n = 1 + next(round % 2 ? 4 : 12); n > 0; --n)
        word += alphabet[next(static_cast<uint32_t>(letters))];
      list.texts.push_back(word + " ");
      // About one word in five is followed by a copy of a text already in the list, so equal
      // keywords occur as separate entries.
      if (next(5) == 0) list.texts.push_back(list.texts[next(static_cast<uint32_t>(list.texts.size()))]);
    }
    list.link();
    ResponseDatabase saved = response_database;
    response_database.keywords = &list.entries[0];
    // The matcher is prepared from response_database, so the list has to be in place before this
    // call.
    prepare_keyword_matcher();
    for (int l = 0; l < 20; ++l) {
      std::string line = " ";
      for (std::size_t n = next(l % 2 ? 40 : 160); n > 0; --n)
        line += alphabet[next(static_cast<uint32_t>(letters))];
      line += " ";
      uint32_t seed = next(1u << 16);
      seed_random(seed);
      KeywordMatch plain = scan_keywords_plain(response_database.keywords, line.c_str());
      // The next number drawn shows how far the scan moved the generator. If the two scans took
      // different numbers of draws, later replies would differ even with the same winner.
      int32_t after_plain = rand_below(32768);
      seed_random(seed);
      KeywordMatch fast = scan_keywords(line.c_str());
      int32_t after_fast = rand_below(32768);
      ASSERT_EQ(fast.entry, plain.entry) << "round " << round << " line «" << line << "»";
      ASSERT_EQ(fast.position, plain.position) << "round " << round << " line «" << line << "»";
      ASSERT_EQ(after_fast, after_plain) << "round " << round << " line «" << line << "»";
    }
    // The list ends with this round, so the matcher is reset and the saved database restored
    // before its entries go away.
    keyword_matcher_reset();
    response_database = saved;
  }
}

// More entries than the scan keeps as bits, many of the same text, over the word automaton.
TEST(KeywordMatcher, ALongListScansDrawForDrawLikeTheSearchPerKeyword) {
  testing::RandomText draw{31};
  ListOfKeywords list;
  const char* common[] = {" I ", " I AM ", " AM SAD ", " SAD ", " MOTHER ", " MY MOTHER "};
  // Every fortieth entry is one of six common texts, taken in turn: k = 40 gives " I AM " and k =
  // 240 comes round to " I " again. That makes 225 entries that can match often, spread through
  // the whole list.
  for (int k = 0; k < 9000; ++k)
    list.texts.push_back(k % 40 == 0 ? std::string(common[(k / 40) % 6])
                                     : " " + draw.text("ABCDEFGHIJ", 4 + draw.next() % 4) + " ");
  list.link();
  ResponseDatabase saved = response_database;
  response_database.keywords = &list.entries[0];
  prepare_keyword_matcher();
  // Without these two checks the comparison below could pass without the word automaton having
  // been used.
  ASSERT_TRUE(keyword_matcher.ready);
  EXPECT_TRUE(keyword_matcher.automaton.by_words);
  const char* words[] = {"I", "AM", "SAD", "MY", "MOTHER", "ABCD", "."};
  for (int l = 0; l < 300; ++l) {
    std::string line = " ";
    for (uint32_t n = draw.next() % 14; n > 0; --n) line += std::string(words[draw.next() % 7]) + " ";
    const uint32_t seed = draw.next() % (1u << 16);
    seed_random(seed);
    KeywordMatch plain = scan_keywords_plain(response_database.keywords, line.c_str());
    const int32_t after_plain = rand_below(32768);
    seed_random(seed);
    KeywordMatch fast = scan_keywords(line.c_str());
    const int32_t after_fast = rand_below(32768);
    ASSERT_EQ(fast.entry, plain.entry) << "line «" << line << "»";
    ASSERT_EQ(fast.position, plain.position) << "line «" << line << "»";
    ASSERT_EQ(after_fast, after_plain) << "line «" << line << "»";
  }
  keyword_matcher_reset();
  response_database = saved;
}

TEST(KeywordMatcher, FindsOverlappingAndRepeatedKeywords) {
  ListOfKeywords list;
  list.texts = {" A A ", " A ", " A ", " B A ", " A B "};
  list.link();
  ResponseDatabase saved = response_database;
  response_database.keywords = &list.entries[0];
  prepare_keyword_matcher();
  // " A A " matches at 2 and ends with the blank at 6, so the search goes on at 7 and the next " A
  // " is the one at 8. The " B A " at 6 is then out of reach, although it would match on its own.
  const char* line = " B A A B A ";
  // Every seed: the fast scan agrees with the plain one on every entry it passes through.
  for (uint32_t seed = 0; seed < 64; ++seed) {
    seed_random(seed);
    KeywordMatch plain = scan_keywords_plain(response_database.keywords, line);
    seed_random(seed);
    KeywordMatch fast = scan_keywords(line);
    EXPECT_EQ(fast.entry, plain.entry) << seed;
    EXPECT_EQ(fast.position, plain.position) << seed;
  }
  keyword_matcher_reset();
  response_database = saved;
}

}  // namespace
}  // namespace zarn
