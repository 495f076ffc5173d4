/*
 * Checks the exact bytes that keep a terminal in step with a 25-row PC screen. The fake
 * capabilities produce readable marks such as <cup 3 5> for a cursor move, so expected output can
 * be compared as text. A ShownFrame remembers what the terminal already shows: frame_begin sets it
 * up, frame_draw sends the differences, and frame_scroll, frame_redraw, frame_claim and frame_end
 * handle the larger changes. The screen and the frame are separate, so a test that scrolls one
 * must scroll the other too. The terminal may have more or fewer rows than 25, which shifts screen
 * rows against terminal rows.
 */
#include "platform/screen/terminal_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_terminal.h"

namespace zarn {
namespace {

using testing::blank_screen;
using testing::fake_caps;
using testing::FakeTerminal;
using testing::put;
using testing::scroll_screen;

// A terminal that has shown the blank screen from its top left and has its cursor there.
struct Shown {
  TerminalCaps caps;
  ShownFrame frame;
  VideoScreen screen = blank_screen();

  // The begin row is clamped at 0 and otherwise lands on the screen's top row: 30 rows give row 5,
  // and the screen fills rows 5 to 29. On 24 rows the terminal's row 0 is the screen's row 1, so
  // the cursor starts in row 1 there. The bytes of this first drawing are thrown away, and draw()
  // then returns just what a test's own changes cause.
  explicit Shown(int rows = 25, int cols = 80, int colours = 16) : caps(fake_caps(rows, cols, colours)) {
    std::string out;
    ScreenPosition start = frame_begin(caps, frame, true, rows - 25 > 0 ? rows - 25 : 0, 0, out);
    screen.cursor_row = start.row;
    screen.cursor_column = start.column;
    frame_draw(caps, frame, screen, out);
  }
  std::string draw() {
    std::string out;
    frame_draw(caps, frame, screen, out);
    return out;
  }
};

TEST(TerminalFrameTest, AFrameSendsOnlyTheCellsThatChangedThenTheCursor) {
  struct Case {
    const char* name;
    void (*change)(VideoScreen&);
    const char* bytes;
    int cols = 80;
  } cases[] = {
      {"nothing", [](VideoScreen&) {}, ""},
      {"the cursor alone", [](VideoScreen& s) { s.cursor_column = 7; }, "<cup 0 7>"},
      {"one cell", [](VideoScreen& s) { put(s, 3, 5, "A", 0x07); }, "<cup 3 5><sgr0><fg 7>A<cup 0 0>"},
      {"a run of cells: one move", [](VideoScreen& s) { put(s, 3, 5, "Abc", 0x07); },
       "<cup 3 5><sgr0><fg 7>Abc<cup 0 0>"},
      {"two runs on a row, one attribute",
       [](VideoScreen& s) {
         // Columns 6 to 8 stay as they were, so the second run needs its own cursor move, but the
         // attribute is still 0x07 and is not sent again.
         put(s, 3, 5, "A", 0x07);
         put(s, 3, 9, "B", 0x07);
       },
       "<cup 3 5><sgr0><fg 7>A<cup 3 9>B<cup 0 0>"},
      {"a blank in other colours on the same background looks alike",
       [](VideoScreen& s) { put(s, 3, 5, " ", 0x0E); }, ""},
      {"a blank on another background does not", [](VideoScreen& s) { put(s, 3, 5, " ", 0x17); },
       "<cup 3 5><sgr0><fg 7><bg 4> <cup 0 0>"},
      {"code-page glyphs, never a control character",
       [](VideoScreen& s) { put(s, 0, 0, "\xFE\x1B\x01", 0x07); }, "<cup 0 0><sgr0><fg 7>■←☺<cup 0 0>"},
      {"beyond the terminal's last column, nothing", [](VideoScreen& s) { put(s, 0, 79, "Z", 0x07); }, "",
       79},
  };
  for (const Case& c : cases) {
    Shown shown(25, c.cols);
    c.change(shown.screen);
    EXPECT_EQ(shown.draw(), c.bytes) << c.name;
    // An empty second frame proves that the first one recorded what it sent.
    EXPECT_EQ(shown.draw(), "") << c.name << ": the second frame";
  }
}

TEST(TerminalFrameTest, PcAttributesBecomeTheTerminalsColours) {
  // The low four bits of an attribute are the foreground, the next three the background and the
  // top bit blinking. PC and ANSI colours swap the bits for red and blue: in 0x1E the foreground
  // 14 becomes 11 and the background 1 becomes 4. With eight colours the bright bit turns into
  // bold, so 14 becomes colour 3 with bold. A background of 0 is not sent, since sgr0 has already
  // reset it.
  struct Case {
    uint8_t attribute;
    int colours;
    const char* bytes;
  } cases[] = {
      {0x07, 16, "<sgr0><fg 7>"},
      {0x01, 16, "<sgr0><fg 4>"},             // PC blue is ANSI 4
      {0x04, 16, "<sgr0><fg 1>"},             // PC red is ANSI 1
      {0x06, 16, "<sgr0><fg 3>"},             // brown
      {0x1E, 16, "<sgr0><fg 11><bg 4>"},      // yellow on blue: the bright colour itself
      {0x1E, 8, "<sgr0><fg 3><bold><bg 4>"},  // eight colours: bold brown
      {0x1E, 0, "<sgr0><bold>"},              // no colours: bold alone
      {0x17, 0, "<sgr0>"},
      {0x70, 16, "<sgr0><fg 0><bg 7>"},  // the status line's black on grey
      {0x8F, 16, "<sgr0><fg 15>"},       // blinking is not shown
      {0xCF, 16, "<sgr0><fg 15><bg 1>"},
  };
  for (const Case& c : cases) {
    Shown shown(25, 80, c.colours);
    put(shown.screen, 2, 0, "x", c.attribute);
    EXPECT_EQ(shown.draw(), std::string("<cup 2 0>") + c.bytes + "x<cup 0 0>")
        << std::hex << int(c.attribute) << " with " << std::dec << c.colours << " colours";
  }
}

TEST(TerminalFrameTest, TheStatusRowIsDrawnOnceAndThenOnlyWhereItsTextChanged) {
  struct Case {
    int rows;
    const char* first;
    const char* second;
  } cases[] = {
      {25, "<cup 24 0><sgr0><fg 0><bg 7> Ann Smith 12:00:01 <cup 23 0>", "<cup 24 18>2<cup 23 0>"},
      // On 24 rows the status line takes the last and the conversation's rows are one up.
      {24, "<cup 23 0><sgr0><fg 0><bg 7> Ann Smith 12:00:01 <cup 22 0>", "<cup 23 18>2<cup 22 0>"},
  };
  for (const Case& c : cases) {
    Shown shown(c.rows);
    // The text fills columns 0 to 19, with the last digit of the time in column 18, the one cell
    // the second drawing sends.
    put(shown.screen, 24, 0, " Ann Smith 12:00:01 ", 0x70);
    shown.screen.cursor_row = 23;
    EXPECT_EQ(shown.draw(), c.first) << c.rows;
    put(shown.screen, 24, 18, "2", 0x70);
    // The drawing attribute is still the status line's.
    EXPECT_EQ(shown.draw(), c.second) << c.rows;
    // Writing the same character in the same attribute is no change, so neither the cell nor the
    // cursor is sent.
    put(shown.screen, 24, 18, "2", 0x70);
    EXPECT_EQ(shown.draw(), "") << c.rows;
  }
}

TEST(TerminalFrameTest, TheTerminalScrollsWithTheScreen) {
  struct Case {
    const char* name;
    int rows;  // the terminal's, the screen at its bottom
    bool csr;
    // These are screen rows and columns, with bottom and right inclusive. The expected bytes hold
    // terminal rows: on 24 rows each is one less, so the window 5 to 10 becomes the region 4 to 9,
    // and row 0 stays at 0. On 40 rows the offset is 15, so bottom row 23 becomes 38.
    int lines, top, left, bottom, right;
    // False means that the terminal cannot make this move by itself; nothing is sent, and the
    // changed cells are left to the next frame_draw.
    bool scrolled;
    const char* bytes;
  } cases[] = {
      {"the whole screen", 25, true, 1, 0, 0, 24, 79, true, "<sgr0><cup 24 0><ind>"},
      {"above the status line", 25, true, 1, 0, 0, 23, 79, true, "<sgr0><csr 0 23><cup 23 0><ind><csr 0 24>"},
      {"two lines", 25, true, 2, 0, 0, 23, 79, true, "<sgr0><csr 0 23><cup 23 0><ind><ind><csr 0 24>"},
      {"a window inside", 25, true, 1, 5, 0, 10, 79, true, "<sgr0><csr 5 10><cup 10 0><ind><csr 0 24>"},
      {"part of the rows: cell by cell", 25, true, 1, 0, 10, 23, 79, false, ""},
      {"no scroll region: cell by cell", 25, false, 1, 0, 0, 23, 79, false, ""},
      {"no scroll region, the whole screen", 25, false, 1, 0, 0, 24, 79, true, "<sgr0><cup 24 0><ind>"},
      // What stood above the screen on a tall terminal moves up with it.
      {"a tall terminal", 40, true, 1, 0, 0, 23, 79, true, "<sgr0><csr 0 38><cup 38 0><ind><csr 0 39>"},
      {"24 rows, the whole screen", 24, true, 1, 0, 0, 24, 79, true, "<sgr0><cup 23 0><ind>"},
      {"24 rows, above the status line", 24, true, 1, 0, 0, 23, 79, true,
       "<sgr0><csr 0 22><cup 22 0><ind><csr 0 23>"},
      {"24 rows, a window inside", 24, true, 1, 5, 0, 10, 79, true,
       "<sgr0><csr 4 9><cup 9 0><ind><csr 0 23>"},
      {"24 rows, no scroll region", 24, false, 1, 0, 0, 23, 79, false, ""},
  };
  for (const Case& c : cases) {
    Shown shown(c.rows);
    // Without a scroll region the terminal can only scroll as a whole, which would carry the
    // status line along, so only a window that covers the whole screen still succeeds.
    if (!c.csr) shown.caps.csr = nullptr;
    std::string out;
    EXPECT_EQ(frame_scroll(shown.caps, shown.frame, c.lines, c.top, c.left, c.bottom, c.right, out),
              c.scrolled)
        << c.name;
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(TerminalFrameTest, RowsMovedByAScrollAreNotDrawnAgain) {
  Shown shown;
  for (int row = 0; row < 24; ++row) put(shown.screen, row, 0, "line " + std::to_string(row), 0x07);
  put(shown.screen, 24, 0, " status ", 0x70);
  shown.screen.cursor_row = 23;
  shown.draw();
  std::string out;
  ASSERT_TRUE(frame_scroll(shown.caps, shown.frame, 1, 0, 0, 23, 79, out));
  // frame_scroll moves the terminal and the frame's record of it, not the screen. Without this
  // matching step the next drawing would find the rows different and send them again.
  scroll_screen(shown.screen, 0, 23);
  put(shown.screen, 23, 0, "new", 0x07);
  // The drawing is appended to the scroll's bytes. It sets the colours afresh because the scroll
  // began with sgr0.
  frame_draw(shown.caps, shown.frame, shown.screen, out);
  EXPECT_EQ(out, "<sgr0><csr 0 23><cup 23 0><ind><csr 0 24><cup 23 0><sgr0><fg 7>new<cup 23 0>");
}

TEST(TerminalFrameTest, OnTwentyFourRowsTheScreensTopRowIsTheOneNotShown) {
  Shown shown(24);
  FakeTerminal terminal(24, 80);
  for (int row = 0; row < 24; ++row) put(shown.screen, row, 0, "line " + std::to_string(row), 0x07);
  put(shown.screen, 24, 0, " status", 0x70);
  shown.screen.cursor_row = 23;
  terminal.feed(shown.draw());
  EXPECT_EQ(terminal.row(0), "line 1");
  EXPECT_EQ(terminal.row(22), "line 23");
  EXPECT_EQ(terminal.row(23), " status");

  // The conversation scrolls above the status line: its top row goes first, then the next.
  for (int next = 24; next < 26; ++next) {
    std::string out;
    ASSERT_TRUE(frame_scroll(shown.caps, shown.frame, 1, 0, 0, 23, 79, out));
    scroll_screen(shown.screen, 0, 23);
    put(shown.screen, 23, 0, "line " + std::to_string(next), 0x07);
    frame_draw(shown.caps, shown.frame, shown.screen, out);
    terminal.feed(out);
  }
  EXPECT_EQ(terminal.row(0), "line 3");
  EXPECT_EQ(terminal.row(21), "line 24");
  EXPECT_EQ(terminal.row(22), "line 25");
  EXPECT_EQ(terminal.row(23), " status");

  // Drawn anew after a resize to 80 x 24, the same rows stand in the same places.
  FakeTerminal redrawn(24, 80);
  std::string out;
  // Everything is sent again whatever the frame has recorded, so a terminal that saw none of the
  // earlier output must end up with the same rows.
  frame_redraw(shown.caps, shown.frame, shown.screen, out);
  redrawn.feed(out);
  for (int row = 0; row < 24; ++row) EXPECT_EQ(redrawn.row(row), terminal.row(row)) << row;
}

TEST(TerminalFrameTest, AResizeDrawsEverythingAnewAtTheTopLeftOrOnlyTheNotice) {
  struct Case {
    int rows, cols;
    bool clear;
    const char* bytes;
  } cases[] = {
      {25, 80, true,
       "<sgr0><csr 0 24><clear><cup 0 0>"
       "<cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><bg 7> status <cup 1 0>"},
      {40, 100, true,
       "<sgr0><csr 0 39><clear><cup 0 0>"
       "<cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><bg 7> status <cup 1 0>"},
      {25, 80, false,
       "<sgr0><csr 0 24><cup 0 0><ed><cup 0 0>"
       "<cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><bg 7> status <cup 1 0>"},
      // The PC screen's top row stands above the terminal's.
      {24, 80, true,
       "<sgr0><csr 0 23><clear><cup 0 0>"
       "<cup 23 0><sgr0><fg 0><bg 7> status <cup 0 0>"},
      {23, 80, true,
       "<sgr0><csr 0 22><clear><cup 0 0>Zarn: the sysop's screen needs 80x24; this terminal is 80x23."},
      {25, 79, true,
       "<sgr0><csr 0 24><clear><cup 0 0>Zarn: the sysop's screen needs 80x24; this terminal is 79x25."},
      {20, 60, true,
       "<sgr0><csr 0 19><clear><cup 0 0>Zarn: the sysop's screen needs 80x24; this terminal is 60x20"},
  };
  for (const Case& c : cases) {
    // Drawn on a tall terminal first, where the screen stands at the bottom.
    Shown shown(30, 90);
    put(shown.screen, 0, 0, "hello", 0x07);
    put(shown.screen, 24, 0, " status ", 0x70);
    shown.screen.cursor_row = 1;
    shown.draw();
    // The new size reaches the frame through the capabilities. After a redraw the screen stands at
    // the top, so on 40 rows the status line is in row 24, not in row 39. The notice names columns
    // before rows and is cut at the terminal's width: at 60 columns its full stop no longer fits.
    shown.caps.rows = c.rows;
    shown.caps.cols = c.cols;
    // With no clear string the redraw goes to the top left and erases from there to the end with
    // ed.
    if (!c.clear) shown.caps.clear.clear();
    std::string out;
    frame_redraw(shown.caps, shown.frame, shown.screen, out);
    EXPECT_EQ(out, c.bytes) << c.cols << "x" << c.rows;
    // After the notice nothing of the screen is drawn until the terminal grows again.
    put(shown.screen, 1, 0, "more", 0x07);
    std::string next = shown.draw();
    EXPECT_EQ(next.empty(), shown.frame.too_small) << c.cols << "x" << c.rows << ": " << next;
    out.clear();
    // A scroll is refused as well while the terminal is too small, because none of the screen's
    // rows are on it.
    EXPECT_EQ(frame_scroll(shown.caps, shown.frame, 1, 0, 0, 23, 79, out), !shown.frame.too_small);
  }
}

TEST(TerminalFrameTest, TheScreenBeginsAtTheTerminalsCursorBelowWhatItShows) {
  struct Case {
    const char* name;
    int rows, cols;
    bool found;
    int row, column;
    const char* bytes;
    // The start is given in screen rows: the terminal's row less (rows - 25). Row 27 of 30 gives
    // 27 - 5 = 22, and row 3 of 24 gives 3 + 1 = 4. Row 2 of 30 lies above the screen's top at row
    // 5, so three reverse line feeds push the older text down and the start becomes row 0. With no
    // cursor answer the start is the bottom row, screen row 24.
    int start_row, start_column;
  } cases[] = {
      {"at the cursor", 25, 80, true, 3, 7, "<cup 3 7><ed><cup 3 7>", 3, 7},
      {"no answer: a fresh line at the bottom", 25, 80, false, 0, 0, "\r\n<cup 24 0><ed><cup 24 0>", 24, 0},
      {"a tall terminal: what was above comes down", 30, 80, true, 2, 0,
       "<cup 2 0><ed><cup 0 0><ri><ri><ri><cup 5 0>", 0, 0},
      {"a tall terminal, the cursor low", 30, 80, true, 27, 4, "<cup 27 4><ed><cup 27 4>", 22, 4},
      {"24 rows: the screen's top row above the terminal's", 24, 80, true, 3, 7, "<cup 3 7><ed><cup 3 7>", 4,
       7},
      {"24 rows, no answer", 24, 80, false, 0, 0, "\r\n<cup 23 0><ed><cup 23 0>", 24, 0},
      {"too small: the notice on a line of its own", 20, 60, true, 3, 7,
       "<cup 3 7><ed><cup 3 7>\r\nZarn: the sysop's screen needs 80x24; this terminal is 60x20", 8, 7},
  };
  for (const Case& c : cases) {
    TerminalCaps caps = fake_caps(c.rows, c.cols);
    ShownFrame frame;
    std::string out;
    ScreenPosition start = frame_begin(caps, frame, c.found, c.row, c.column, out);
    EXPECT_EQ(out, c.bytes) << c.name;
    EXPECT_EQ(start.row, c.start_row) << c.name;
    EXPECT_EQ(start.column, c.start_column) << c.name;
  }
}

TEST(TerminalFrameTest, WhatStoodBeforeTheScreenIsKeptUntilTheScreenWritesThere) {
  TerminalCaps caps = fake_caps(25, 80);
  ShownFrame frame;
  std::string out;
  frame_begin(caps, frame, true, 2, 10, out);
  VideoScreen screen = blank_screen();
  // The screen's cursor must match the place where frame_begin found the terminal's; on 25 rows
  // the two have the same numbers.
  screen.cursor_row = 2;
  screen.cursor_column = 10;
  // A blank leaves the shell's text standing; anything else takes its place.
  put(screen, 1, 0, " ", 0x07);
  put(screen, 2, 10, " ", 0x07);
  out.clear();
  frame_draw(caps, frame, screen, out);
  EXPECT_EQ(out, "<cup 2 10>");
  // Only this cell is sent; the blanks beside it still leave the older text alone.
  put(screen, 1, 0, "x", 0x07);
  out.clear();
  frame_draw(caps, frame, screen, out);
  EXPECT_EQ(out, "<cup 1 0><sgr0><fg 7>x<cup 2 10>");
}

TEST(TerminalFrameTest, TheEndLeavesTheCursorBelowTheLastText) {
  struct Case {
    int rows;
    const char* text;
    int cursor_column;
    const char* bytes;
  } cases[] = {
      {25, "*** Done.", 9, "<cup 5 0><sgr0><fg 7>***<cup 5 4>Done.<sgr0><csr 0 24><cup 5 0>\r\n<cnorm>"},
      {25, "", 1, "<sgr0><csr 0 24><cup 5 0><cnorm>"},
      {24, "*** Done.", 9, "<cup 4 0><sgr0><fg 7>***<cup 4 4>Done.<sgr0><csr 0 23><cup 4 0>\r\n<cnorm>"},
  };
  for (const Case& c : cases) {
    Shown shown(c.rows);
    put(shown.screen, 5, 0, c.text, 0x07);
    shown.screen.cursor_row = 5;
    shown.screen.cursor_column = c.cursor_column;
    std::string out;
    // Nothing was drawn since the text was put on the screen, so frame_end sends the outstanding
    // cells first. The blank between the two words already matches the terminal and is skipped
    // with a cursor move. It then resets the colours, gives back the full scroll region and shows
    // the cursor. The line feed is sent only if the cursor's row holds text: the empty case has
    // its cursor in column 1 and gets none.
    frame_end(shown.caps, shown.frame, shown.screen, out);
    EXPECT_EQ(out, c.bytes) << c.rows << " rows: " << c.text;
  }
}

TEST(TerminalFrameTest, ClaimingTheScreenScrollsTheTerminalsTextAwayAndBlanksIt) {
  struct Case {
    int rows;
    // The number of lines scrolled away is the cursor's terminal row, plus one if its column is
    // not 0. Row 2, column 5 gives three, and so does row 3, column 0. On 24 rows, screen row 1 is
    // terminal row 0, so column 0 there gives none and the terminal is only erased.
    int cursor_row, cursor_column;  // the screen's, after the watcher's own lines
    const char* bytes;
  } cases[] = {
      {25, 2, 5, "<sgr0><cup 24 0><ind><ind><ind><cup 0 0><ed>"},
      {25, 3, 0, "<sgr0><cup 24 0><ind><ind><ind><cup 0 0><ed>"},
      // The terminal's row 2 is the screen's row 3.
      {24, 3, 5, "<sgr0><cup 23 0><ind><ind><ind><cup 0 0><ed>"},
      {24, 1, 0, "<sgr0><cup 0 0><ed>"},
  };
  for (const Case& c : cases) {
    Shown shown(c.rows);
    shown.screen.cursor_row = c.cursor_row;
    shown.screen.cursor_column = c.cursor_column;
    std::string out;
    frame_claim(shown.caps, shown.frame, shown.screen, out);
    EXPECT_EQ(out, c.bytes) << c.rows << " rows, cursor " << c.cursor_row << "," << c.cursor_column;
  }
}

}  // namespace
}  // namespace zarn
