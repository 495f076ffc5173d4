// Normalising and composing against plain models of what they do, on random lines and replies
// that put blanks, marks, stars and national letters at every offset of an eight-byte step and
// reach the buffer's limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/codepage.h"
#include "common/text.h"
#include "conversation/reply_composition.h"
#include "conversation/reply_selection.h"
#include "support/random_text.h"

namespace zarn {
namespace {

struct Draws : testing::RandomText {
  std::size_t length() {
    switch (next() % 4) {
      case 0: return next() % 12;
      case 1: return next() % 80;
      case 2: return TextSize / 2 - 8 + next() % 16;  // where a normalised line starts to be cut
      default: return next() % (TextSize + 40);
    }
  }
};

std::string model_normalise(const std::string& line) {
  std::string w = " ";
  for (std::size_t i = 0; i < line.size() && i < TextSize - 3; ++i) {
    char c = static_cast<char>(codepage_upper(static_cast<unsigned char>(line[i])));
    bool mark = c == '.' || c == '!' || c == '?' || c == ';';
    if (w.size() + (mark ? 2 : 1) > TextSize - 2) break;
    w += mark ? std::string(" .") : std::string(1, c);
  }
  return w + ' ';
}

bool closing(char c) { return c == '.' || c == '?' || c == '!'; }

// The reply as composed without personal pairs: echo completed, cut, lower-cased and put in,
// then the blanks tidied in two plain passes.
std::string model_compose(std::string reply, std::string echo) {
  if (echo.size() < TextSize - 1) echo += ' ';
  for (char& c : echo) {
    c = static_cast<char>(codepage_upper(static_cast<unsigned char>(c)));
    if (c == '!') c = ' ';
  }
  echo = echo.substr(0, echo.find('.'));
  for (char& c : echo)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (reply.find('*') != std::string::npos) {
    std::string out;
    for (char c : reply) {
      if (out.size() >= TextSize - 1) break;
      if (c == '*') out += echo.substr(0, TextSize - 1 - out.size());
      else out += c;
    }
    reply = out;
  }
  std::string collapsed;
  for (char c : reply)
    if (!(c == ' ' && (collapsed.empty() || collapsed.back() == ' '))) collapsed += c;
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  std::string tidy;
  for (std::size_t i = 0; i < collapsed.size(); ++i)
    if (!(collapsed[i] == ' ' && i + 1 < collapsed.size() && closing(collapsed[i + 1]))) tidy += collapsed[i];
  return tidy;
}

TEST(LinePaths, NormalisingMatchesAPlainModel) {
  Draws draws{3};
  const std::string alphabet = std::string("ab yz.!?;,AZ") + "\x81\x84\xA0\xE1";
  for (int round = 0; round < 3000; ++round) {
    std::string line = draws.text(alphabet, draws.length());
    static char working[TextSize];
    normalise_line(working, line.c_str());
    ASSERT_EQ(std::string(working), model_normalise(line)) << line.size();
  }
}

TEST(LinePaths, NormalisingAgreesWithThePlainOne) {
  Draws draws{11};
  const std::string alphabet = std::string("ab yz.!?;,AZ\t") + "\x81\x84\xA0\xE1";
  for (int round = 0; round < 3000; ++round) {
    std::string line = draws.text(alphabet, draws.length());
    static char fast[TextSize], plain[TextSize];
    normalise_line(fast, line.c_str());
    normalise_line_plain(plain, line.c_str());
    ASSERT_STREQ(fast, plain) << line.size();
  }
}

// Plain ASCII, marks now and then, takes the paths that handle many bytes at once; the bytes next
// to a to z and A to Z must stay as they are.
TEST(LinePaths, NormalisingPlainAsciiAgreesWithThePlainOne) {
  Draws draws{17};
  for (int round = 0; round < 3000; ++round) {
    std::string line = draws.text(round % 2 ? "abmz `{@[AZ" : "ab yz`{@[AZ,.!?;", draws.length());
    static char fast[TextSize], plain[TextSize];
    normalise_line(fast, line.c_str());
    normalise_line_plain(plain, line.c_str());
    ASSERT_STREQ(fast, plain) << line;
  }
}

TEST(LinePaths, ComposingWithoutPairsMatchesAPlainModel) {
  Draws draws{5};
  const std::string alphabet = std::string("ab  .?!*,\tZ") + "\x84";
  for (int round = 0; round < 3000; ++round) {
    std::string reply = draws.text(round % 3 ? alphabet : "a  ?.*", draws.length() % (TextSize - 1));
    std::string echo = draws.text(round % 2 ? "aB  !?.," : "a B", draws.length() % (TextSize - 1));
    static char reply_buffer[TextSize], echo_buffer[TextSize];
    copy_text(reply_buffer, TextSize, reply.c_str());
    copy_text(echo_buffer, TextSize, echo.c_str());
    compose_reply(reply_buffer, echo_buffer);
    ASSERT_EQ(std::string(reply_buffer), model_compose(reply, echo))
        << '"' << reply << "\" \"" << echo << '"';
  }
}

}  // namespace
}  // namespace zarn
