// Both forms of the pattern automaton against a plain search for every occurrence of every pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversation/pattern_automaton.h"
#include "conversation/word_automaton.h"
#include "support/random_text.h"

namespace zarn {
namespace {

using Occurrences = std::vector<std::pair<int32_t, int32_t>>;  // pattern, start

// Each pattern under the number of its first equal one, at every place it begins.
Occurrences plain_occurrences(const std::vector<std::string>& patterns, const std::string& text) {
  Occurrences found;
  std::set<std::string_view> seen;
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    // A repeated pattern is skipped, so its places are reported once, under the lower number.
    if (!seen.insert(patterns[p]).second) continue;
    // Going on one byte after the last start finds occurrences that overlap: " A " lies in " A A "
    // at 0 and at 2, sharing the middle blank.
    for (std::size_t at = text.find(patterns[p]); at != std::string::npos;
         at = text.find(patterns[p], at + 1))
      found.push_back({static_cast<int32_t>(p), static_cast<int32_t>(at)});
  }
  // Ordered by pattern, then by start, so that the result can be compared with the automaton's
  // whatever order that one reports in.
  std::sort(found.begin(), found.end());
  return found;
}

// What the automaton reports, with each pattern's occurrences required to come in order.
template <typename Automaton, typename Each>
Occurrences reported(const Automaton& a, const std::string& text, Each each) {
  Occurrences found;
  each(a, text.c_str(), [&found](int32_t p, int32_t start) { found.push_back({p, start}); });
  // Checked before the sort below, which would hide the order. Only starts of the same pattern are
  // compared; different patterns may come interleaved. As the comparison is strict, an occurrence
  // reported twice fails too.
  for (std::size_t i = 0; i < found.size(); ++i)
    for (std::size_t j = i + 1; j < found.size(); ++j) {
      if (found[i].first == found[j].first) {
        EXPECT_LT(found[i].second, found[j].second) << "out of order";
      }
    }
  std::sort(found.begin(), found.end());
  return found;
}

// Words of one byte, none (two blanks side by side), of nine and more bytes, and texts that reach
// a 64-byte step of the scan.
TEST(PatternAutomaton, WordFormFindsWhatAPlainSearchFinds) {
  testing::RandomText draw{2024};
  // The two long words differ only in their last byte, so a match on the first eight bytes is not
  // enough. The tab is an ordinary byte of a word here, not a separator. The draws below count on
  // nine entries.
  const std::string_view vocabulary[] = {"A", "B", "AB", "", "LONGERWORD", "LONGERWORDS", "A.", "I'M", "\t"};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> patterns;
    for (uint32_t n = 1 + draw.next() % 12; n > 0; --n) {
      std::string p = " ";
      // Every word brings its own trailing blank, so a pattern begins and ends with one, as the
      // word form demands. An empty word gives two blanks in a row.
      for (uint32_t w = 1 + draw.next() % 3; w > 0; --w) p += std::string(vocabulary[draw.next() % 9]) + " ";
      patterns.push_back(p);
    }
    // The views point into the strings of patterns, which must stay unchanged while they are in
    // use.
    std::vector<std::string_view> views(patterns.begin(), patterns.end());
    WordAutomaton words;
    ASSERT_TRUE(build_word_automaton(words, views));
    for (int t = 0; t < 10; ++t) {
      std::string text;
      // Every third text has up to 59 words, the others up to 11, and none at all is possible.
      for (uint32_t n = draw.next() % (t % 3 ? 12 : 60); n > 0; --n)
        text += std::string(vocabulary[draw.next() % 9]) + " ";
      // Without the leading blank the first word is not framed: "A B " holds " B " but not " A ".
      if (draw.next() % 2) text = " " + text;
      const Occurrences got = reported(words, text, [](const WordAutomaton& a, const char* s, auto&& f) {
        for_each_word_occurrence(a, s, f);
      });
      ASSERT_EQ(got, plain_occurrences(patterns, text)) << "round " << round << " text «" << text << "»";
    }
  }
}

TEST(PatternAutomaton, ManyPatternsGoToTheWordFormAndFindTheSame) {
  testing::RandomText draw{77};
  std::vector<std::string> patterns;
  // Words of three to seven letters out of eight, so some of the 8000 may well be equal by chance.
  for (int n = 0; n < 8000; ++n) patterns.push_back(" " + draw.text("ABCDEFGH", 3 + draw.next() % 5) + " ");
  patterns.push_back(" ABC DEF ");
  patterns.push_back(patterns[5]);
  std::vector<std::string_view> views(patterns.begin(), patterns.end());
  PatternAutomaton a;
  ASSERT_TRUE(build_pattern_automaton(a, views));
  EXPECT_TRUE(a.by_words);
  // The last pattern repeats number 5, but number 5 may itself repeat an earlier one. Comparing
  // the two entries holds in both cases, where comparing with 5 would not.
  EXPECT_EQ(same_patterns(a).back(), same_patterns(a)[5]);
  for (int t = 0; t < 30; ++t) {
    std::string text = " ";
    for (uint32_t n = draw.next() % 30; n > 0; --n) text += draw.text("ABCDEFGH", 3 + draw.next() % 5) + " ";
    const Occurrences got = reported(
        a, text, [](const PatternAutomaton& x, const char* s, auto&& f) { for_each_occurrence(x, s, f); });
    ASSERT_EQ(got, plain_occurrences(patterns, text)) << text;
  }
}

TEST(PatternAutomaton, PatternsNotFramedByBlanksAreRefusedByTheWordForm) {
  WordAutomaton words;
  // The first two lack a blank at one end, a single blank cannot serve as both ends, and the last
  // is empty. Two blanks, accepted below, frame a word of no bytes.
  for (std::string_view p : {"A ", " A", " ", ""}) EXPECT_FALSE(build_word_automaton(words, {p})) << p;
  EXPECT_TRUE(build_word_automaton(words, {"  "}));
}

}  // namespace
}  // namespace zarn
