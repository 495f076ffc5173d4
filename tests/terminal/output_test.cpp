/*
 * Drives the terminal output functions and compares up to three records of the same output: the
 * bytes the fake port received, the characters and colours in video memory, and the line state in
 * output_column and OutputLine. The fixture starts each test from a reset program on port 0.
 * Reading the wire also empties it, so a bare wire() call throws away the bytes of the preparation
 * and the next expectation covers just its own step.
 */
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings.h"
#include "startup/program_state.h"
#include "support/fake_fossil.h"
#include "support/screen_state.h"

namespace zarn {
namespace {

using testing::screen_row_text;

// Takes numbers rather than a literal so that zero bytes count: bytes({0x16, 0x01, 0}) is three
// bytes long, where a string made from a literal would end before the zero.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

class OutputTest : public ::testing::Test {
 protected:
  // The port is set behind the reset, so the reset cannot undo it. The word wrap test calls this
  // again for each of its cases.
  void SetUp() override {
    reset_program_state();
    settings.port = 0;  // a caller on COM1, whose bytes the fake records
  }
  void TearDown() override { reset_program_state(); }

  // The bytes on the wire since the last call.
  std::string wire() {
    std::string s = fossil.sent;
    fossil.sent.clear();
    return s;
  }

  testing::FakeFossil fossil;
};

TEST_F(OutputTest, EveryColourCodeOfEveryGraphicsMode) {
  const char* ansi[16] = {"[0;30m",   "[0;34m",   "[0;32m",   "[0;36m",   "[0;31m",   "[0;35m",
                          "[0;33m",   "[0;37m",   "[0;30;1m", "[0;34;1m", "[0;32;1m", "[0;36;1m",
                          "[0;31;1m", "[0;35;1m", "[0;33;1m", "[0;37;1m"};
  for (int mode = 0; mode < 3; ++mode) {
    for (int colour = 0; colour < 16; ++colour) {
      settings.graphics_mode = static_cast<int16_t>(mode);
      // 255 is none of the 16 colours, so each call below is a change and has to send its code,
      // whatever the turn before left behind.
      current_colour = 255;
      wire();
      set_colour(static_cast<uint8_t>(colour));
      // For colour 14, mode 0 sends nothing, mode 1 sends ESC and "[0;33;1m", and mode 2 sends the
      // bytes 16h 01h 0Eh.
      std::string expected = mode == 0   ? ""
                             : mode == 1 ? "\x1b" + std::string(ansi[colour])
                                         : bytes({0x16, 0x01, colour});
      EXPECT_EQ(wire(), expected) << "mode " << mode << " colour " << colour;
      EXPECT_EQ(current_colour, colour);
      const ColourCode& code = ColourCodeTable[mode][colour];
      // The length is passed along because the mode 2 code of colour 0 ends in a zero byte, which
      // would cut a plain C string short.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(code.bytes), code.length), expected);
    }
  }
}

TEST_F(OutputTest, ACodeGoesOutOnlyOnAChangeAndNeverInLocalMode) {
  set_colour(14);
  // The colour is already 14, so this call adds nothing and the wire holds the code once. Going to
  // 3 and back below costs two codes.
  set_colour(14);
  EXPECT_EQ(wire(), "\x1b[0;33;1m");
  set_colour(3);
  set_colour(14);
  EXPECT_EQ(wire(), "\x1b[0;36m\x1b[0;33;1m");

  // With port -1 nothing reaches the wire, but the colour and the local screen must still follow.
  settings.port = -1;
  set_colour(7);
  put_text("hi\n", RoleUser);
  EXPECT_EQ(wire(), "");
  EXPECT_EQ(current_colour, settings.user_colour);
  EXPECT_EQ(screen_row_text(0), "hi");
}

TEST_F(OutputTest, EachRoleWritesInItsColour) {
  settings.graphics_mode = 2;
  settings.sysop_colour = 10;
  settings.user_colour = 0;
  settings.highlight_colour = 8;
  struct Case {
    int role;
    // The bare role 7 is expected in the highlight colour, just as RoleMessage is. User colour 0
    // puts a zero byte on the wire as well.
    int colour;
  } cases[] = {{RoleSysop, 10}, {RoleUser, 0}, {RoleMessage, 8}, {7, 8}};
  for (const Case& c : cases) {
    current_colour = 255;
    wire();
    put_char('x', c.role);
    EXPECT_EQ(wire(), bytes({0x16, 0x01, c.colour}) + "x") << c.role;
    // The cursor has already moved past the x, so its cell is one column to the left.
    EXPECT_EQ(video_attribute_at(0, video.cursor_column - 1), c.colour);
  }
}

TEST_F(OutputTest, BellCarriageReturnAndBackspace) {
  // Mode 0 has empty colour codes, so the wire holds nothing but text and control characters.
  settings.graphics_mode = 0;
  put_text("ab", RoleSysop);
  wire();
  put_char('\a', RoleUser);
  EXPECT_EQ(wire(), "");
  EXPECT_EQ(output_column, 2);
  EXPECT_EQ(current_colour, settings.sysop_colour);  // not even the colour changes

  // The caller's cell is cleared by stepping back, writing a blank and stepping back again. The
  // line buffer loses its 'b' and the cursor goes from 2 to 1 with it.
  put_char('\b', RoleSysop);
  EXPECT_EQ(wire(), "\b \b");
  EXPECT_STREQ(OutputLine, "a");
  EXPECT_EQ(screen_row_text(0), "a");
  EXPECT_EQ(video.cursor_column, 1);

  put_char('\r', RoleSysop);
  EXPECT_EQ(wire(), "\r\n");
  EXPECT_EQ(output_column, 0);
  EXPECT_STREQ(OutputLine, "");
  EXPECT_EQ(video.cursor_row, 1);

  // At column 0 a backspace still erases the first cell and goes to the caller.
  put_char('z', RoleSysop);
  // Sets cursor, column and line buffer back together, with the 'z' still on the screen. The
  // backspace then finds an empty line, and output_column must stay at 0 instead of going
  // negative.
  video_set_cursor(1, 0);
  output_column = 0;
  OutputLine[0] = '\0';
  put_char('\b', RoleSysop);
  EXPECT_EQ(output_column, 0);
  EXPECT_EQ(screen_row_text(1), "");
  EXPECT_EQ(wire(), "z\b \b");
}

TEST_F(OutputTest, WordWrapAt79) {
  // Each text has 79 characters, and the last one sets off the wrap: 78 have gone out by then. A
  // blank at index 40 or later is a place to break, and the last such blank wins. Without one the
  // line is cut after 40 characters.
  const std::string no_blank = std::string(40, 'a') + std::string(39, 'b');
  const std::string blank_at_74 = std::string(74, 'c') + " worl";
  const std::string blank_last = std::string(30, 'd') + " " + std::string(47, 'e') + " ";
  // The blank at index 30 is too early to break at, so the word itself is cut: 30 + 1 + 9 = 40
  // characters stay and 39 go down.
  const std::string blank_early = std::string(30, 'f') + " " + std::string(48, 'g');
  const std::string blank_at_40 = std::string(40, 'p') + " " + std::string(38, 'q');
  const std::string blank_at_39 = std::string(39, 'r') + " " + std::string(39, 's');
  const std::string two_blanks = std::string(50, 'h') + " ii jjjjjjjjjjjjjjjjjjjjjjjjj";
  struct Case {
    std::string text;
    // This is 78 less the characters kept, the blank among them: for blank_at_74, 78 - 75 = 3,
    // which takes back "wor" before "worl" is typed on the next line.
    int erased;          // backspaces before the line feed
    std::string first;   // what stays on the first line
    std::string second;  // the partial word at the start of the next
  } cases[] = {
      {no_blank, 38, std::string(40, 'a'), std::string(39, 'b')},
      {blank_at_74, 3, std::string(74, 'c'), "worl"},
      {blank_last, 0, std::string(30, 'd') + " " + std::string(47, 'e'), ""},
      {blank_early, 38, std::string(30, 'f') + " " + std::string(9, 'g'), std::string(39, 'g')},
      {blank_at_40, 37, std::string(40, 'p'), std::string(38, 'q')},
      {blank_at_39, 38, std::string(39, 'r'), std::string(39, 's')},
      {two_blanks, 24, std::string(50, 'h') + " ii", std::string(25, 'j')},
  };
  settings.graphics_mode = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(c.text.size(), 79u);
    // The cases share one test body, so the state is reset by hand; otherwise a case would start
    // on the row where the one before it ended. The graphics mode has to be set again after it.
    SetUp();
    settings.graphics_mode = 0;
    wire();
    put_text(c.text.c_str(), RoleSysop);
    std::string erase;
    for (int i = 0; i < c.erased; ++i) erase += "\b \b";
    // The 79th character never stands on the first line. It goes out as the end of the retyped
    // word, or not at all when it is the blank.
    std::string expected = c.text.substr(0, 78) + erase + "\r\n" + c.second;
    EXPECT_EQ(wire(), expected) << c.text;
    EXPECT_EQ(screen_row_text(0), c.first);
    EXPECT_EQ(screen_row_text(1), c.second);
    EXPECT_EQ(output_column, static_cast<int>(c.second.size()));
    EXPECT_EQ(OutputLine, c.second);
    EXPECT_EQ(video.cursor_row, 1);
    EXPECT_EQ(video.cursor_column, static_cast<int>(c.second.size()));
  }
}

TEST_F(OutputTest, WrapRetypesInTheSameRoleAndColour) {
  settings.graphics_mode = 1;
  put_text(std::string(70, 'k').c_str(), RoleSysop);
  put_text(" abcdefgh", RoleUser);  // the user's echo on the same line
  std::string sent = wire();
  // One switch to the user colour; the erasing and retyping add none.
  EXPECT_EQ(sent.rfind("\x1b[0;33;1m"), 0u);
  // The sysop's colour code is 9 bytes and the text 70, so the user's code must start at byte 79.
  // The search from the end below finds the same place, which shows that no later code follows.
  EXPECT_EQ(sent.find("\x1b[0;36m"), 9u + 70u);
  EXPECT_EQ(sent.rfind("\x1b["), 9u + 70u);
  EXPECT_EQ(screen_row_text(1), "abcdefgh");
  EXPECT_EQ(video_attribute_at(1, 0), settings.user_colour);
  EXPECT_EQ(output_column, 8);
}

TEST_F(OutputTest, AlongLineKeepsWrappingWithoutOverflow) {
  settings.graphics_mode = 0;
  std::string text;
  // 2000 characters at 15 words a row fill more than the 24 rows checked below, so the screen has
  // to move on while lines wrap.
  for (int i = 0; i < 400; ++i) text += "word ";
  put_text(text.c_str(), RoleSysop);
  EXPECT_LT(output_column, 79);
  for (int row = 0; row < 24; ++row) EXPECT_LE(screen_row_text(row).size(), 79u) << row;
}

}  // namespace
}  // namespace zarn
