/*
 * Feeds raw bytes through a pipe into the keyboard that reads a file descriptor, and compares the
 * codes that come out with a PC keyboard's, where a special key is 0 followed by a second code.
 * Time is taken from a virtual clock, so waits are measured without depending on real time. The
 * last two tests go through keyboard_ready and keyboard_read instead, with no keyboard installed
 * or with a fake one whose keys fall due at set times.
 */
#include "platform/screen/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fake_keyboard.h"
#include "support/virtual_clock.h"

namespace zarn {
namespace {

// A keyboard on the read end of a pipe that the test writes into.
class DescriptorKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    // The keyboard goes first, while the descriptor it reads from is still open.
    close_descriptor_keyboard();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  Keyboard& open(bool terminal = false) {
    DescriptorKeyboardOptions options;
    options.terminal = terminal;
    return *open_descriptor_keyboard(fds_[0], options);
  }
  void send(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void end_input() {
    close(fds_[1]);
    // The mark of -1 keeps TearDown from closing the write end a second time.
    fds_[1] = -1;
  }
  // The limit of 64 codes ends the loop when keys never run out, as after the end of piped input,
  // where another Esc is waiting after each read.
  std::vector<int> drain(Keyboard& k) {
    std::vector<int> codes;
    while (k.key_waiting() && codes.size() < 64) codes.push_back(k.read_code());
    return codes;
  }

  testing::VirtualClock clock;
  int fds_[2] = {-1, -1};
};

TEST_F(DescriptorKeyboardTest, BytesBecomeThePcsKeys) {
  struct Case {
    std::string bytes;
    std::vector<int> codes;
  } cases[] = {
      {"a\r", {'a', 13}},
      {"a\n", {'a', 13}},
      {"\r\n\r\n", {13, 13}},  // CR LF is one Enter
      {"\n\n", {13, 13}},
      {"\x08\x7f", {8, 8}},
      {"\x1bl", {0, 38}},
      {"\x1b"
       "C",
       {0, 46}},
      {"\x1bq\x1bm\x1b"
       "1\x1b"
       "0",
       {0, 16, 0, 50, 0, 120, 0, 129}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"\x1bOP\x1b[15~\x1b[24~\x1b[[A", {0, 59, 0, 63, 0, 134, 0, 59}},
      {"\x1b[5~\x1b[3~\x1bOH", {0, 73, 0, 83, 0, 71}},
      {"\x1b[99~x", {'x'}},        // a sequence of no PC key is dropped
      {"\x1b\x1bl", {27, 0, 38}},  // Esc then Alt-L
      {"\x1b!", {27, '!'}},        // Esc before a key Alt has no code for
      {"\xfe\x82", {0xFE, 0x82}},  // piped bytes are the code page's
  };
  for (const Case& c : cases) {
    // Every case reopens the keyboard on the same pipe, so bytes left unread by one case would
    // turn up in the next.
    Keyboard& k = open();
    send(c.bytes);
    EXPECT_EQ(drain(k), c.codes) << c.bytes;
  }
}

TEST_F(DescriptorKeyboardTest, EscAloneWaits50MillisecondsForMore) {
  Keyboard& k = open();
  send("\x1b");
  int64_t start = clock.now_ms();
  ASSERT_TRUE(k.key_waiting());
  EXPECT_EQ(k.read_code(), 27);
  EXPECT_GE(clock.now_ms() - start, 50);
  EXPECT_LT(clock.now_ms() - start, 60);
  send("l");  // too late to make Alt-L
  EXPECT_EQ(drain(k), std::vector<int>({'l'}));
}

TEST_F(DescriptorKeyboardTest, TheEndOfPipedKeysActsAsEsc) {
  Keyboard& k = open();
  send("hi\x1b");
  end_input();
  EXPECT_EQ(k.read_code(), 'h');
  EXPECT_EQ(k.read_code(), 'i');
  EXPECT_EQ(k.read_code(), 27);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(k.key_waiting());
    EXPECT_EQ(k.read_code(), 27);
  }
}

TEST_F(DescriptorKeyboardTest, ATerminalSendsUtf8AndItsEndIsNoKey) {
  Keyboard& k = open(true);
  send("\xc3\xa9\xe2\x96\xa0\xf0\x9f\x98\x80x");  // é, ■, a glyph the code page lacks, x
  EXPECT_EQ(drain(k), std::vector<int>({0x82, 0xFE, 'x'}));
  end_input();
  EXPECT_FALSE(k.key_waiting());
}

TEST(Keyboard, NoneInstalledHasNoKeys) {
  set_keyboard(nullptr);
  EXPECT_FALSE(keyboard_ready());
}

TEST(Keyboard, FakeKeysWaitForTheirTimeAndEndTheWaitThere) {
  testing::VirtualClock clock;
  testing::FakeKeyboard keys;
  clock.add_event_source([&keys] { return keys.next_event_us(); });
  keys.type("a");
  keys.press_alt_l(300);
  EXPECT_TRUE(keyboard_ready());
  EXPECT_EQ(keyboard_read(), 'a');
  EXPECT_FALSE(keyboard_ready());
  // The event source reports Alt-L as due at 300 ms, so a wait that may last until 5 seconds stops
  // there.
  clock.wait_input_until_us(5'000'000);
  EXPECT_EQ(clock.now_ms(), 300);
  EXPECT_TRUE(keyboard_ready());
  EXPECT_EQ(keyboard_read(), 0);
  EXPECT_EQ(keyboard_read(), 38);
}

}  // namespace
}  // namespace zarn
