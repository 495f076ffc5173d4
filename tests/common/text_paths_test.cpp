// The word-at-a-time text paths against byte-by-byte models, on random texts chosen to put marks,
// blanks and national letters at every offset of an eight-byte step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/codepage.h"
#include "common/text.h"
#include "support/random_text.h"

namespace zarn {
namespace {

using Bytes = testing::RandomText;

TEST(TextPaths, FindTextFindsTheFirstOccurrenceLikeAPlainSearch) {
  Bytes bytes{7};
  for (int round = 0; round < 20000; ++round) {
    // Three different characters and words of at most 4 make full and near matches frequent. An
    // empty word occurs too, and must be found at the start of the text, as string_view::find
    // does.
    std::string text = bytes.text(" AB", bytes.next() % 40);
    std::string word = bytes.text(" AB", bytes.next() % 5);
    const char* found = find_text(text.data(), text.size(), word.data(), word.size());
    std::size_t expected = std::string_view(text).find(word);
    // The model gives an offset and find_text a pointer, so a miss is compared with nullptr and a
    // hit with the start plus the offset.
    if (expected == std::string_view::npos)
      EXPECT_EQ(found, nullptr) << '"' << text << "\" \"" << word << '"';
    else EXPECT_EQ(found, text.data() + expected) << '"' << text << "\" \"" << word << '"';
  }
}

TEST(TextPaths, UpperCasingAKnownLengthMatchesTheCodePageByteForByte) {
  Bytes bytes{11};
  // The backquote and the brace are the neighbours of a and z, where a wrong range limit would
  // show.
  std::string alphabet = "aZz{` .!";
  for (int c = 0x80; c < 0x100; c += 7) alphabet += static_cast<char>(c);
  for (int round = 0; round < 5000; ++round) {
    std::string text = bytes.text(round % 2 ? "abyz AZ,'" : alphabet, bytes.next() % 40);
    std::string expected = text;
    // The model converts one byte at a time through codepage_upper.
    for (char& c : expected) c = static_cast<char>(codepage_upper(static_cast<unsigned char>(c)));
    std::string got = text;
    upper_case_text(got.data(), got.size());
    EXPECT_EQ(got, expected) << text;
    got = text;
    // The overload without a length has to find the terminator itself and must give the same
    // result.
    upper_case_text(got.data());
    EXPECT_EQ(got, expected) << text;
  }
}

}  // namespace
}  // namespace zarn
