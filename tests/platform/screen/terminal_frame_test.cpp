#include "platform/screen/terminal_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zarn {
namespace {

// A terminal whose capabilities read as their names, so that a frame reads as what it does.
TerminalCaps fake_caps(int rows, int cols, int colours = 16) {
  TerminalCaps caps;
  caps.rows = rows;
  caps.cols = cols;
  caps.cup = [](int row, int column) {
    return "<cup " + std::to_string(row) + " " + std::to_string(column) + ">";
  };
  caps.csr = [](int top, int bottom) {
    return "<csr " + std::to_string(top) + " " + std::to_string(bottom) + ">";
  };
  caps.ind = "<ind>";
  caps.ri = "<ri>";
  caps.ed = "<ed>";
  caps.clear = "<clear>";
  caps.sgr0 = "<sgr0>";
  caps.bold = "<bold>";
  caps.cnorm = "<cnorm>";
  caps.colours = colours >= 8;
  caps.bright = colours >= 16;
  for (int n = 0; n < 16; ++n) caps.setaf[n] = "<fg " + std::to_string(n) + ">";
  for (int n = 0; n < 8; ++n) caps.setab[n] = "<bg " + std::to_string(n) + ">";
  return caps;
}

VideoScreen blank_screen() {
  VideoScreen screen{};
  for (std::size_t i = 0; i < VideoBytes; i += 2) {
    screen.memory[i] = ' ';
    screen.memory[i + 1] = BlankAttribute;
  }
  return screen;
}

void put(VideoScreen& screen, int row, int column, const std::string& text, uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.memory[row * RowBytes + (column + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
    screen.memory[row * RowBytes + (column + static_cast<int>(i)) * 2 + 1] = attribute;
  }
}

// The screen's rows top to bottom move up a line, as the video model's own scroll moves them.
void scroll_screen(VideoScreen& screen, int top, int bottom) {
  std::memmove(&screen.memory[top * RowBytes], &screen.memory[(top + 1) * RowBytes],
               static_cast<std::size_t>(bottom - top) * RowBytes);
  put(screen, bottom, 0, std::string(80, ' '), BlankAttribute);
}

// A terminal that has shown the blank screen from its top left and has its cursor there.
struct Shown {
  TerminalCaps caps;
  ShownFrame frame;
  VideoScreen screen = blank_screen();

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
    EXPECT_EQ(shown.draw(), "") << c.name << ": the second frame";
  }
}

TEST(TerminalFrameTest, PcAttributesBecomeTheTerminalsColours) {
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
  Shown shown;
  put(shown.screen, 24, 0, " Ann Smith 12:00:01 ", 0x70);
  shown.screen.cursor_row = 23;
  EXPECT_EQ(shown.draw(), "<cup 24 0><sgr0><fg 0><bg 7> Ann Smith 12:00:01 <cup 23 0>");
  put(shown.screen, 24, 18, "2", 0x70);
  // The drawing attribute is still the status line's.
  EXPECT_EQ(shown.draw(), "<cup 24 18>2<cup 23 0>");
  put(shown.screen, 24, 18, "2", 0x70);
  EXPECT_EQ(shown.draw(), "");
}

TEST(TerminalFrameTest, TheTerminalScrollsWithTheScreen) {
  struct Case {
    const char* name;
    int rows;  // the terminal's, the screen at its bottom
    bool csr;
    int lines, top, left, bottom, right;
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
  };
  for (const Case& c : cases) {
    Shown shown(c.rows);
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
  scroll_screen(shown.screen, 0, 23);
  put(shown.screen, 23, 0, "new", 0x07);
  frame_draw(shown.caps, shown.frame, shown.screen, out);
  EXPECT_EQ(out, "<sgr0><csr 0 23><cup 23 0><ind><csr 0 24><cup 23 0><sgr0><fg 7>new<cup 23 0>");
}

TEST(TerminalFrameTest, AResizeDrawsEverythingAnewAtTheTopLeftOrOnlyTheNotice) {
  struct Case {
    int rows, cols;
    bool clear;
    const char* bytes;
  } cases[] = {
      {25, 80, true,
       "<sgr0><csr 0 24><clear><cup 0 0><cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><bg 7> st"
       "atus <cup 1 0>"},
      {40, 100, true,
       "<sgr0><csr 0 39><clear><cup 0 0><cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><bg 7> s"
       "tatus <cup 1 0>"},
      {25, 80, false,
       "<sgr0><csr 0 24><cup 0 0><ed><cup 0 0><cup 0 0><sgr0><fg 7>hello<cup 24 0><sgr0><fg 0><"
       "bg 7> status <cup 1 0>"},
      {25, 79, true,
       "<sgr0><csr 0 24><clear><cup 0 0>Zarn: the sysop's screen needs 80x25; this terminal is 79x25."},
      {20, 60, true,
       "<sgr0><csr 0 19><clear><cup 0 0>Zarn: the sysop's screen needs 80x25; this terminal is 60x20"},
  };
  for (const Case& c : cases) {
    // Drawn on a tall terminal first, where the screen stands at the bottom.
    Shown shown(30, 90);
    put(shown.screen, 0, 0, "hello", 0x07);
    put(shown.screen, 24, 0, " status ", 0x70);
    shown.screen.cursor_row = 1;
    shown.draw();
    shown.caps.rows = c.rows;
    shown.caps.cols = c.cols;
    if (!c.clear) shown.caps.clear.clear();
    std::string out;
    frame_redraw(shown.caps, shown.frame, shown.screen, out);
    EXPECT_EQ(out, c.bytes) << c.cols << "x" << c.rows;
    // After the notice nothing of the screen is drawn until the terminal grows again.
    put(shown.screen, 1, 0, "more", 0x07);
    std::string next = shown.draw();
    EXPECT_EQ(next.empty(), shown.frame.too_small) << c.cols << "x" << c.rows << ": " << next;
    out.clear();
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
    int start_row, start_column;
  } cases[] = {
      {"at the cursor", 25, 80, true, 3, 7, "<cup 3 7><ed><cup 3 7>", 3, 7},
      {"no answer: a fresh line at the bottom", 25, 80, false, 0, 0, "\r\n<cup 24 0><ed><cup 24 0>", 24, 0},
      {"a tall terminal: what was above comes down", 30, 80, true, 2, 0,
       "<cup 2 0><ed><cup 0 0><ri><ri><ri><cup 5 0>", 0, 0},
      {"a tall terminal, the cursor low", 30, 80, true, 27, 4, "<cup 27 4><ed><cup 27 4>", 22, 4},
      {"too small: the notice on a line of its own", 20, 60, true, 3, 7,
       "<cup 3 7><ed><cup 3 7>\r\nZarn: the sysop's screen needs 80x25; this terminal is 60x20", 8, 7},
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
  screen.cursor_row = 2;
  screen.cursor_column = 10;
  // A blank leaves the shell's text standing; anything else takes its place.
  put(screen, 1, 0, " ", 0x07);
  put(screen, 2, 10, " ", 0x07);
  out.clear();
  frame_draw(caps, frame, screen, out);
  EXPECT_EQ(out, "<cup 2 10>");
  put(screen, 1, 0, "x", 0x07);
  out.clear();
  frame_draw(caps, frame, screen, out);
  EXPECT_EQ(out, "<cup 1 0><sgr0><fg 7>x<cup 2 10>");
}

TEST(TerminalFrameTest, TheEndLeavesTheCursorBelowTheLastText) {
  struct Case {
    const char* text;
    int cursor_column;
    const char* bytes;
  } cases[] = {
      {"*** Done.", 9, "<cup 5 0><sgr0><fg 7>***<cup 5 4>Done.<sgr0><csr 0 24><cup 5 0>\r\n<cnorm>"},
      {"", 1, "<sgr0><csr 0 24><cup 5 0><cnorm>"},
  };
  for (const Case& c : cases) {
    Shown shown;
    put(shown.screen, 5, 0, c.text, 0x07);
    shown.screen.cursor_row = 5;
    shown.screen.cursor_column = c.cursor_column;
    std::string out;
    frame_end(shown.caps, shown.frame, shown.screen, out);
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(TerminalFrameTest, ClaimingTheScreenScrollsTheTerminalsTextAwayAndBlanksIt) {
  Shown shown;
  shown.screen.cursor_row = 2;
  shown.screen.cursor_column = 5;
  std::string out;
  frame_claim(shown.caps, shown.frame, shown.screen, out);
  EXPECT_EQ(out, "<sgr0><cup 24 0><ind><ind><ind><cup 0 0><ed>");
}

}  // namespace
}  // namespace zarn
