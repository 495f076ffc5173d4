/*
 * Exercises the 80 by 25 text screen held in the global video state: teletype output, scrolling of
 * a window, and repeated writing of a cell. Each cell has a character and an attribute, and the
 * calls work from a shared cursor that video_set_cursor places. Since that state outlives a test,
 * the fixture resets it before and after each one.
 */
#include "platform/screen/video.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/program_state.h"
#include "support/screen_state.h"

namespace zarn {
namespace {

using testing::fill_row;
using testing::screen_row_text;

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_program_state(); }
  void TearDown() override { reset_program_state(); }
};

TEST_F(VideoTest, TeletypeKeepsTheCellAttributeAndWrapsAfterColumn79) {
  video_set_cursor(3, 78);
  // Two blanks colour cells 78 and 79 without moving the cursor, so the teletype calls that follow
  // can show that they change characters only.
  video_write_cell(' ', 0x1E, 2);
  video_teletype('A');
  video_teletype('B');
  EXPECT_EQ(video_char_at(3, 78), 'A');
  EXPECT_EQ(video_attribute_at(3, 78), 0x1E);
  EXPECT_EQ(video_char_at(3, 79), 'B');
  EXPECT_EQ(video_attribute_at(3, 79), 0x1E);
  EXPECT_EQ(video.cursor_row, 4);
  EXPECT_EQ(video.cursor_column, 0);
}

TEST_F(VideoTest, TeletypeControlCharactersMoveTheCursorOnly) {
  struct Case {
    uint8_t ch;
    int column_before, column_after;
  } cases[] = {{0x07, 5, 5}, {0x08, 5, 4}, {0x08, 0, 0}, {0x0D, 5, 0}};
  // Backspace moves left without erasing, and in column 0 it stays there and does not go back to
  // the row above.
  for (const Case& c : cases) {
    reset_program_state();
    fill_row(2, "abcdefg");
    video_set_cursor(2, c.column_before);
    video_teletype(c.ch);
    EXPECT_EQ(screen_row_text(2), "abcdefg") << int(c.ch);
    EXPECT_EQ(video.cursor_row, 2) << int(c.ch);
    EXPECT_EQ(video.cursor_column, c.column_after) << int(c.ch);
  }
}

TEST_F(VideoTest, LineFeedOnTheBottomRowScrollsTheWholeScreenInTheCursorsAttribute) {
  fill_row(0, "top");
  fill_row(24, "bottom");
  video_set_cursor(24, 2);
  // Only the cell under the cursor gets 0x4F, yet the whole new bottom row must take it.
  video_write_cell('t', 0x4F, 1);
  video_teletype('\n');
  EXPECT_EQ(screen_row_text(0), "");
  EXPECT_EQ(screen_row_text(23), "bottom");
  EXPECT_EQ(screen_row_text(24), "");
  EXPECT_EQ(video_attribute_at(24, 0), 0x4F);
  EXPECT_EQ(video.cursor_row, 24);
  EXPECT_EQ(video.cursor_column, 2);
}

TEST_F(VideoTest, ScrollUpMovesOnlyTheWindow) {
  for (int row = 0; row < 25; ++row) fill_row(row, std::string(80, static_cast<char>('A' + row)));
  video_scroll_up(1, 0, 0, 23, 79, 0x0E);
  EXPECT_EQ(screen_row_text(0), std::string(80, 'B'));
  EXPECT_EQ(screen_row_text(22), std::string(80, 'X'));
  EXPECT_EQ(screen_row_text(23), "");
  EXPECT_EQ(video_attribute_at(23, 40), 0x0E);
  EXPECT_EQ(screen_row_text(24), std::string(80, 'Y'));

  // Rows 10 and 11 hold L and M here, because the scroll above moved each letter up one row.
  video_scroll_up(0, 10, 5, 11, 9, 0x00);  // 0 lines: the window is blanked
  EXPECT_EQ(screen_row_text(10), std::string(5, 'L') + "     " + std::string(70, 'L'));
  EXPECT_EQ(screen_row_text(11), std::string(5, 'M') + "     " + std::string(70, 'M'));
  EXPECT_EQ(screen_row_text(12), std::string(80, 'N'));
}

TEST_F(VideoTest, WriteCellRepeatsWithoutMovingTheCursorAndStopsAtTheEndOfTheScreen) {
  video_set_cursor(24, 78);
  // Ten are asked for but only columns 78 and 79 remain, so two are written.
  video_write_cell('x', 0x07, 10);
  EXPECT_EQ(screen_row_text(24), std::string(78, ' ') + "xx");
  EXPECT_EQ(video.cursor_column, 78);
  EXPECT_EQ(video_read_cell(), 'x' | (0x07 << 8));
}

}  // namespace
}  // namespace zarn
