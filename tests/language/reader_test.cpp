/*
 * Checks the reader below the parser: which lines it hands out, the number and byte offset it
 * gives them, and how it steps from word to word. Most tests write a file and compare everything
 * read_all collects, while the last fills the line buffer directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/language_file_test.h"
#include "language/reader.h"

namespace zarn {
namespace {

class LanguageReader : public testing::LanguageFileTest {
 protected:
  struct Line {
    std::string text;
    int32_t number;
    int32_t offset;
    bool operator==(const Line&) const = default;
  };

  // Every significant line up to the end of the file.
  std::vector<Line> read_all() {
    std::vector<Line> lines;
    testing::ExitTrap trap;
    int code = testing::exit_code_of([&] {
      // There is no end value: at the end of the file next_line takes the program's way out, which
      // the trap catches, and the lines gathered so far remain. The text is copied because the
      // next read overwrites it.
      for (;;) {
        const char* text = next_line();
        lines.push_back({text, line_number, line_offset});
      }
    });
    EXPECT_EQ(code, 1);
    return lines;
  }
};

TEST_F(LanguageReader, SkipsCommentsAndBlankLinesButCountsThem) {
  const std::string content = "; comment\n\n \t \nfirst\n  ; indented\n;x\n  last \t\n";
  write_file(content);
  auto at = [&](int n) { return testing::offset_of_line(content, n); };
  // The first significant line is number 4 at byte 15, behind 10, 1 and 4 skipped bytes.
  std::vector<Line> expected = {{"first", 4, at(4)}, {"  ; indented", 5, at(5)}, {"  last \t", 7, at(7)}};
  EXPECT_EQ(read_all(), expected);
  EXPECT_EQ(line_number, 8);  // the failed read counts as one more
}

TEST_F(LanguageReader, DosAndUnixLineEndsGiveTheSameLines) {
  const std::string unix_text = "one\n\ntwo  \n;c\nthree\n";
  write_file(unix_text);
  std::vector<Line> unix_lines = read_all();
  // The numbers of both files are compared, so counting has to start anew.
  reader_reset();
  const std::string dos = testing::dos_text(unix_text);
  write_file(dos);
  std::vector<Line> dos_lines = read_all();
  ASSERT_EQ(unix_lines.size(), dos_lines.size());
  for (std::size_t i = 0; i < dos_lines.size(); ++i) {
    EXPECT_EQ(dos_lines[i].text, unix_lines[i].text);
    EXPECT_EQ(dos_lines[i].number, unix_lines[i].number);
    EXPECT_EQ(dos_lines[i].offset, testing::offset_of_line(dos, unix_lines[i].number));
  }
}

TEST_F(LanguageReader, KeepsACarriageReturnThatEndsNoLine) {
  write_file("a\rb\nc\r\r\n");
  // Only the one CR directly before the LF belongs to the line end.
  std::vector<Line> expected = {{"a\rb", 1, 0}, {"c\r", 2, 4}};
  EXPECT_EQ(read_all(), expected);
}

TEST_F(LanguageReader, SplitsALineTooLongForTheBufferWithoutLosingACharacter) {
  const std::string line = std::string(509, 'a') + "\r\r" + std::string(5, 'z');
  write_file(line + "\r\n" + "next\n");
  // The first CR is the 510th character and fills the line; the second opens the next piece at
  // byte 510. Each piece counts as a line, so "next" is number 3.
  std::vector<Line> expected = {{std::string(509, 'a') + "\r", 1, 0},
                                {"\r" + std::string(5, 'z'), 2, 510},
                                {"next", 3, static_cast<int32_t>(line.size() + 2)}};
  EXPECT_EQ(read_all(), expected);
}

TEST_F(LanguageReader, WordAtPassesWordsAndTheBlanksBehindThem) {
  struct Case {
    const char* line;
    uint16_t n;
    const char* rest;
  };
  // Leading blanks count as an empty first word, so one step only reaches "indented". Stepping
  // past the last word gives an empty string.
  const Case cases[] = {
      {"!Begin  \tGeneral", 0, "!Begin  \tGeneral"},
      {"!Begin  \tGeneral", 1, "General"},
      {"!Begin General ", 1, "General "},
      {"one two three", 2, "three"},
      {"one two", 5, ""},
      {"  indented word", 1, "indented word"},
      {"  indented word", 2, "word"},
  };
  for (const Case& c : cases) {
    copy_text(LineBuffer, LineBufferSize, c.line);
    EXPECT_STREQ(word_at(c.n), c.rest) << c.line << " / " << c.n;
  }
}

}  // namespace
}  // namespace zarn
