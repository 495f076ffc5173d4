/*
 * Checks the random numbers, letter case and bounded string helpers against values worked out in
 * the test. The random test runs its own copy of the generator beside the real one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/random.h"
#include "common/text.h"

namespace zarn {
namespace {

TEST(Random, FollowsTheLinearCongruentialSequence) {
  // state * 22695477 + 1, bits 16 to 30 of the new state
  uint32_t state = 12345;
  // Both sequences start from the same state, so one skipped or extra step would show at the next
  // comparison.
  seed_random(state);
  for (int i = 0; i < 1000; ++i) {
    state = state * 22695477u + 1u;
    int32_t r = static_cast<int32_t>((state >> 16) & 0x7FFF);
    int32_t n = 1 + i % 300;
    // Scales 15 bits to the range 0 to n - 1: for n = 30 the largest r, 32767, gives 29. With n up
    // to 300 the product stays within 32 bits.
    ASSERT_EQ(rand_below(n), n * r / 32768) << i;
  }
  EXPECT_EQ(rand_below(0), 0);
}

TEST(Random, StaysBelowItsBound) {
  seed_random(7);
  for (int i = 0; i < 10000; ++i) {
    int32_t v = rand_below(30);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 30);
  }
}

TEST(LetterCase, UpperCasesThroughTheCodePage) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The rows cover plain letters, letters with a capital of their own, letters that fall back to a
  // bare capital, and bytes that must stay.
  const Case cases[] = {
      {"hello, World 1!", "HELLO, WORLD 1!"},
      {"\x81\x84\x94\x82\x86\x87\x91\xA4", "\x9A\x8E\x99\x90\x8F\x80\x92\xA5"},
      {"\x83\x85\xA0\x88\x89\x8A\x8B\x8C\x8D\xA1\x93\x95\xA2\x96\x97\xA3\x98", "AAAEEEIIIIOOOUUUY"},
      {"\x9A\xE1\xB0\xFF", "\x9A\xE1\xB0\xFF"},
  };
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, c.in);
    upper_case_text(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
}

TEST(LetterCase, LowerCasesOnlyPlainLetters) {
  char text[] = "HeLLo \x9A\x8E Z";
  lower_case_text(text);
  EXPECT_STREQ(text, "hello \x9A\x8E z");
}

TEST(Text, CopiesAndAppendsWithinTheBuffer) {
  char small[6];
  copy_text(small, sizeof small, "abcdefgh");
  EXPECT_STREQ(small, "abcde");
  copy_text(small, sizeof small, "ab");
  append_text(small, sizeof small, "cdefg");
  EXPECT_STREQ(small, "abcde");
  char overlap[16] = "0123456789";
  // The source lies inside the destination, so the copy must not overwrite characters it has yet
  // to read.
  copy_text(overlap, sizeof overlap, overlap + 3);
  EXPECT_STREQ(overlap, "3456789");
}

}  // namespace
}  // namespace zarn
