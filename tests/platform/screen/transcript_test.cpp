#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/settings.h"
#include "platform/screen/transcript.h"
#include "startup/program_state.h"
#include "support/screen_state.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {
namespace {

// Without a terminal the screen's text goes to standard output as plain lines.
class TranscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    ASSERT_EQ(pipe(fds_), 0);
    transcript_open(fds_[1]);
  }
  void TearDown() override {
    transcript_close();
    close(fds_[0]);
    close(fds_[1]);
    reset_program_state();
  }
  std::string finish() {
    transcript_close();
    std::string text;
    char buffer[4096];
    close(fds_[1]);
    fds_[1] = dup(fds_[0]);  // keeps TearDown's close balanced
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (n < static_cast<ssize_t>(sizeof buffer)) break;
    }
    return text;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(TranscriptTest, LinesAsTheScreenShowsThemWithoutStatusLineOrColours) {
  set_colour(15);
  local_print("*** Local Mode Established\n");
  setup_status_row();
  draw_status_line();
  settings.port = -1;
  put_text("\x1b[2J caf\x82 \xFE\n", RoleSysop);
  // A word wrap erases and retypes: the transcript shows the result.
  put_text((std::string(74, 'c') + " world").c_str(), RoleSysop);
  put_char('\n', RoleSysop);
  // Enough lines to scroll above the status line; the last line feed ends it there.
  for (int i = 0; i < 30; ++i) put_text("x\n", RoleUser);
  clear_status_row();
  local_print("*** ZARN: Done.\n");
  local_print(" ");
  std::string expected =
      "*** Local Mode Established\n\n\u2190[2J caf\u00e9 \u25a0\n" + std::string(74, 'c') + "\nworld\n";
  for (int i = 0; i < 30; ++i) expected += "x\n";
  expected += "*** ZARN: Done.\n";
  EXPECT_EQ(finish(), expected);
}

TEST_F(TranscriptTest, ALineOfEightyCharactersWrapsLikeTheScreen) {
  std::string text = std::string(80, 'w') + "z";
  local_print(text.c_str());
  EXPECT_EQ(finish(), std::string(80, 'w') + "\nz\n");
}

}  // namespace
}  // namespace zarn
