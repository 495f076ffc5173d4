/*
 * Exercises the sysop's screen by writing characters and the status line into video memory, then
 * reading back cells, attributes and the cursor. With the status line shown, rows 0 to 23 scroll
 * and row 24 stays put; without it all 25 rows scroll. The screen, the colour, the settings and
 * the status row are global, so they are reset around each test, and tests that loop over cases
 * reset them again per case. Cursor, colour and settings must be in place before the drawing call,
 * which reads them.
 */
#include "terminal/local_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "common/call_limits.h"
#include "common/call_state.h"
#include "common/settings.h"
#include "startup/program_state.h"
#include "support/screen_state.h"
#include "support/virtual_clock.h"
#include "terminal/output.h"

namespace zarn {
namespace {

using testing::fill_row;
using testing::screen_row_text;

// Wed, Jan 1, 1992 3:05:09 pm
constexpr int64_t Afternoon = 694278309;

class LocalScreenTest : public ::testing::Test {
 protected:
  // Also called by hand inside the looping tests, so that no case inherits rows, cursor or flags
  // from the one before. It does not turn back the virtual clock.
  void SetUp() override {
    reset_program_state();
    current_colour = 0x0E;
  }
  void TearDown() override { reset_program_state(); }

  // The screen with the status line set up, rows 0 to 23 marked so that scrolling shows.
  void with_status_line() {
    // Row 10 is clear of the bottom, so the setup has no reason to scroll. The rows are marked
    // only afterwards, which keeps row n labelled "row n" when a test begins.
    video_set_cursor(10, 0);
    setup_status_row();
    for (int row = 0; row < 24; ++row) fill_row(row, "row " + std::to_string(row));
  }
  std::string status_text() { return screen_row_text(24); }

  // Installs itself as the program's clock on construction, before SetUp runs, and stays until
  // after TearDown. Time stands still unless a test advances it.
  testing::VirtualClock clock{Afternoon};
};

TEST_F(LocalScreenTest, LineFeedOnTheLastRegionRowScrollsAboveTheStatusLineOnly) {
  with_status_line();
  std::string status = status_text();
  video_set_cursor(23, 12);
  local_put_char('\n');
  EXPECT_EQ(screen_row_text(0), "row 1");
  EXPECT_EQ(screen_row_text(22), "row 23");
  EXPECT_EQ(screen_row_text(23), "");
  EXPECT_EQ(video_attribute_at(23, 0), 0x0E);  // the new line in the current colour
  EXPECT_EQ(status_text(), status);
  EXPECT_EQ(video_attribute_at(24, 0), 0x70);
  EXPECT_EQ(video.cursor_row, 23);
  EXPECT_EQ(video.cursor_column, 0);
}

// A printable character here moves to a fresh line instead of filling the corner: the region
// scrolls, x lands at row 23, column 0, and the cursor ends at column 1. A backspace only steps
// back from 79 to 78.
TEST_F(LocalScreenTest, Column79OfTheLastRegionRow) {
  struct Case {
    unsigned char ch;
    bool scrolls;
    int column_after;
  } cases[] = {{'x', true, 1}, {'\b', false, 78}};
  for (const Case& c : cases) {
    SetUp();
    with_status_line();
    std::string status = status_text();
    video_set_cursor(23, 79);
    local_put_char(c.ch);
    if (c.scrolls) {
      EXPECT_EQ(screen_row_text(22), "row 23");
      EXPECT_EQ(video_char_at(22, 79), ' ');  // column 79 of that row stays blank
      EXPECT_EQ(screen_row_text(23), "x");
      EXPECT_EQ(video_attribute_at(23, 0), 0x0E);
    } else {
      EXPECT_EQ(screen_row_text(0), "row 0");
      EXPECT_EQ(screen_row_text(23), "row 23");
    }
    EXPECT_EQ(status_text(), status) << int(c.ch);
    EXPECT_EQ(video.cursor_row, 23) << int(c.ch);
    EXPECT_EQ(video.cursor_column, c.column_after) << int(c.ch);
  }
}

// Unlike the last region row, row 10 does take the character in column 79, and the cursor then
// wraps to row 11, column 0. Row 0 keeping its label shows that nothing scrolled.
TEST_F(LocalScreenTest, Column79OfAnotherRowIsWrittenAndTheCursorGoesOn) {
  with_status_line();
  video_set_cursor(10, 79);
  local_put_char('x');
  EXPECT_EQ(video_char_at(10, 79), 'x');
  EXPECT_EQ(video_attribute_at(10, 79), 0x0E);
  EXPECT_EQ(screen_row_text(0), "row 0");
  EXPECT_EQ(video.cursor_row, 11);
  EXPECT_EQ(video.cursor_column, 0);
}

TEST_F(LocalScreenTest, WithoutAStatusLineTheWholeScreenScrolls) {
  for (bool after_clear : {false, true}) {
    SetUp();
    if (after_clear) {
      with_status_line();
      clear_status_row();
    }
    fill_row(0, "first");
    fill_row(24, "last");
    video_set_cursor(24, 4);
    local_put_char('\n');
    // "first" has scrolled off either way. What follows it is the labelled row 1 after a status
    // line was set up and cleared, or a blank row on a fresh screen.
    EXPECT_EQ(screen_row_text(0), after_clear ? "row 1" : "");
    EXPECT_EQ(screen_row_text(23), "last") << after_clear;
    EXPECT_EQ(screen_row_text(24), "") << after_clear;
    EXPECT_EQ(video.cursor_row, 24);
    EXPECT_EQ(video.cursor_column, 0);
  }
}

TEST_F(LocalScreenTest, LineFeedElsewhereIsCarriageReturnAndLineFeed) {
  fill_row(5, "text");
  video_set_cursor(5, 4);
  local_put_char('\n');
  EXPECT_EQ(video.cursor_row, 6);
  EXPECT_EQ(video.cursor_column, 0);
  EXPECT_EQ(screen_row_text(5), "text");
}

TEST_F(LocalScreenTest, CharactersAreDrawnInTheCurrentColour) {
  local_print("ab");
  current_colour = 0x03;
  local_print("c");
  EXPECT_EQ(screen_row_text(0), "abc");
  EXPECT_EQ(video_attribute_at(0, 0), 0x0E);
  EXPECT_EQ(video_attribute_at(0, 2), 0x03);
}

TEST_F(LocalScreenTest, PrintingBeforeAnyColourIsChosenDrawsInGrey) {
  // 255 stands for no colour chosen yet; it must not reach the cells as an attribute.
  current_colour = 255;
  local_print("*** error\n");
  EXPECT_EQ(screen_row_text(0), "*** error");
  EXPECT_EQ(video_attribute_at(0, 0), 0x07);
  EXPECT_EQ(video.cursor_row, 1);
}

// The scroll frees row 24 for the status line without losing the notice printed there, which moves
// to row 23 with the cursor at its start.
TEST_F(LocalScreenTest, SetupFromTheBottomRowScrollsOnceAndLeavesTheCursorAbove) {
  fill_row(24, "*** Local Mode Established");
  video_set_cursor(24, 0);
  setup_status_row();
  EXPECT_EQ(status_row, 24);
  EXPECT_EQ(screen_row_text(23), "*** Local Mode Established");
  EXPECT_EQ(video.cursor_row, 23);
  EXPECT_EQ(video.cursor_column, 0);
  EXPECT_EQ(video_attribute_at(24, 79), 0x70);
}

TEST_F(LocalScreenTest, SetupElsewhereMovesDownOneRow) {
  fill_row(0, "top");
  video_set_cursor(5, 7);
  setup_status_row();
  EXPECT_EQ(screen_row_text(0), "top");
  EXPECT_EQ(video.cursor_row, 6);
  EXPECT_EQ(video.cursor_column, 0);
}

// The name pushes the later fields right, and whatever passes column 79 is cut. With 60 letters, 1
// + 60 + 1 cells and the 18 of the flags and squares make 80, so the time stamp vanishes entirely.
TEST_F(LocalScreenTest, StatusLineIsExactly80CellsOnGrey) {
  const std::string stamp = "Wed, Jan 1, 1992 3:05:09 pm";
  const std::string sq = "\xFE";
  struct Case {
    std::string name;
    bool chat, log;
    std::string expected;
  } cases[] = {
      {"", false, true, "  " + sq + " NOCHAT " + sq + "  LOG  " + sq + " " + stamp},
      {"Ann Smith", true, false, " Ann Smith " + sq + "  CHAT  " + sq + " NOLOG " + sq + " " + stamp},
      {std::string(60, 'N'), false, false,
       " " + std::string(60, 'N') + " " + sq + " NOCHAT " + sq + " NOLOG " + sq},
      {std::string(80, 'M'), true, true, " " + std::string(79, 'M')},
  };
  for (const Case& c : cases) {
    SetUp();
    video_set_cursor(3, 9);
    setup_status_row();
    std::snprintf(settings.user_name, sizeof settings.user_name, "%s", c.name.c_str());
    real_chat_active = c.chat;
    log_on = c.log;
    // A colour unlike the status line's, to show that the drawing uses 0x70 whatever the current
    // colour is.
    current_colour = 0x1F;
    draw_status_line();
    // The subtraction is unsigned, so an expected text must not exceed 80 characters.
    std::string expected = c.expected + std::string(80 - c.expected.size(), ' ');
    std::string cells;
    for (int column = 0; column < 80; ++column) {
      // Collected cell by cell so that the trailing blanks are compared too.
      cells += static_cast<char>(video_char_at(24, column));
      EXPECT_EQ(video_attribute_at(24, column), 0x70) << column;
    }
    EXPECT_EQ(cells, expected) << c.name;
    EXPECT_EQ(video.cursor_row, 4);  // never moved by the drawing
    EXPECT_EQ(video.cursor_column, 0);
  }
}

TEST_F(LocalScreenTest, StatusLineShowsTheTimeOfEachDrawing) {
  with_status_line();
  clock.advance_ms(61'000);
  draw_status_line();
  EXPECT_NE(status_text().find("3:06:10 pm"), std::string::npos) << status_text();
}

TEST_F(LocalScreenTest, ClearBlanksTheRowToZeroesAndGivesItBack) {
  with_status_line();
  clear_status_row();
  // Row 25 lies below the screen and marks that no status line is shown.
  EXPECT_EQ(status_row, 25);
  // Both the character and the attribute bytes become zero, not blanks in some colour.
  for (int i = 0; i < RowBytes; ++i) EXPECT_EQ(video.memory[24 * RowBytes + i], 0) << i;
  // Drawing with no status line shown touches nothing.
  fill_row(24, "kept");
  draw_status_line();
  EXPECT_EQ(screen_row_text(24), "kept");
}

}  // namespace
}  // namespace zarn
