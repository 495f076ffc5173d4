/*
 * Runs listen on scripted keys against a virtual clock and checks the line it leaves in
 * InputBuffer, the bytes sent back to the caller and, in the main table, the moment it returns.
 * Keys go in by two routes: take_type_ahead takes some before listen starts, as if typed during
 * the reply, and listen takes the rest itself. Both routes fill the same InputBuffer and share
 * input_length, where -1 marks a line that is already finished. A new world is built before the
 * keys of a case are queued, so nothing carries over from the case before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/random.h"
#include "console/log.h"
#include "conversation/listen.h"
#include "conversation/typing.h"
#include "support/conversation_world.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace zarn {
namespace {

// The draws of listen's pauses, replayed from the seed the world starts with.
struct Replay {
  // Reseeding discards the state of the shared generator, so a Replay may only be made once listen
  // has returned. Each call below then takes the next draw.
  explicit Replay(int unit) : u(unit) { seed_random(1); }
  // With u at 50 this is 350 ms plus rand_below(350); the other two pauses scale with u in the
  // same way.
  int64_t after_second_enter() { return rand_below(7 * u) + 7 * u; }
  int64_t after_silence() { return rand_below(4 * u) + 2 * u; }
  int64_t before_reply() { return rand_below(6 * u) + 6 * u; }
  int u;
};

struct ListenCase {
  const char* name;
  std::string during_reply;                           // keys already taken while the reply was typed
  std::vector<std::pair<int64_t, std::string>> keys;  // the caller's keys at their times (ms)
  // Becomes typing_delay for the case. The expected pauses are multiples of it, while the three
  // seconds of silence stay fixed.
  int u;
  std::string line;
  std::string echo;                     // what the caller gets back, after the user colour
  std::function<int64_t(Replay&)> end;  // the virtual time at which listen returns
  // Left at -1, the case expects neither the sysop's colour nor a line feed after the echo.
  int64_t silence_ends_ms = -1;         // when the sysop's line feed follows three silent seconds
};

// As say does between its characters.
void take_type_ahead() {
  while (link_ready()) take_key();
}

TEST(Listen, EndsTheLineAsTheCallerWouldExpect) {
  // An Enter is stored as a blank, which a backspace can remove. In the case that takes the Enter
  // back, the first backspace removes that blank and the second the "o", so "hello" turns into
  // "hellp" and two erasing sequences are echoed. Silence counts from the latest key after the
  // Enter: "hello" and Enter at 1000 end at 4000, and a dropped key at 1000 moves the end of the
  // wait from 3000 to 4000. When the second Enter arrives alone for a line finished off that way,
  // listen returns at once, without a drawn pause.
  const ListenCase cases[] = {
      {"two Enters",
       "",
       {{1000, "hello\r\r"}},
       50,
       "hello",
       "hello\r\n\r\n",
       [](Replay& r) { return 1010 + r.after_second_enter(); }},
      {"Enter and three seconds",
       "",
       {{1000, "hello\r"}},
       50,
       "hello",
       "hello\r\n",
       [](Replay& r) { return 4000 + r.after_silence() + r.before_reply(); },
       4000},
      {"the pauses follow the typing speed",
       "",
       {{1000, "hello\r"}},
       80,
       "hello",
       "hello\r\n",
       [](Replay& r) { return 4000 + r.after_silence() + r.before_reply(); },
       4000},
      {"more words within three seconds",
       "",
       {{1000, "hello\r"}, {3990, "there\r\r"}},
       50,
       "hello there",
       "hello\r\nthere\r\n\r\n",
       [](Replay& r) { return 4000 + r.after_second_enter(); }},
      {"a backspace takes the Enter back",
       "",
       {{1000, "hello\r"}, {1500, "\b\bp\r\r"}},
       50,
       "hellp",
       "hello\r\n\b \b\b \bp\r\n\r\n",
       [](Replay& r) { return 1510 + r.after_second_enter(); }},
      {"backspace and Enter on an empty line",
       "",
       {{1000, "\b\r\bhi\r\r"}},
       50,
       "hi",
       "\b \b\r\n\b \bhi\r\n\r\n",
       [](Replay& r) { return 1010 + r.after_second_enter(); }},
      {"two Enters during the reply",
       "fine\r\r",
       {{100, "x"}},
       50,
       "fine",
       "fine\r\n\r\n",
       [](Replay& r) { return r.before_reply(); }},
      {"one Enter during the reply, one after",
       "fine\r",
       {{2000, "\r"}},
       50,
       "fine",
       "fine\r\n\r\n",
       [](Replay&) { return 2000; }},
      // The three seconds after an Enter typed during the reply run from the start of listening,
      // so the caller who says nothing more is answered.
      {"one Enter during the reply, then silence",
       "fine\r",
       {},
       50,
       "fine",
       "fine\r\n",
       [](Replay& r) { return 3000 + r.after_silence() + r.before_reply(); },
       3000},
      {"one Enter during the reply, then more words",
       "fine\r",
       {{1000, "and you\r\r"}},
       50,
       "fine and you",
       "fine\r\nand you\r\n\r\n",
       [](Replay& r) { return 1010 + r.after_second_enter(); }},
      {"one Enter during the reply, then a key taken back",
       "fine\r",
       {{2990, "\b\bn\r"}},
       50,
       "finn",
       "fine\r\n\b \b\b \bn\r\n",
       [](Replay& r) { return 5990 + r.after_silence() + r.before_reply(); },
       5990},
      {"one Enter during the reply, a dropped key in its wait",
       "fine\r",
       {{1000, std::string(1, '\0')}},
       50,
       "fine",
       "fine\r\n",
       [](Replay& r) { return 4000 + r.after_silence() + r.before_reply(); },
       4000},
      {"words behind an Enter during the reply",
       "fine\rand ",
       {{2000, "you\r\r"}},
       50,
       "fine and you",
       "fine\r\nand you\r\n\r\n",
       [](Replay& r) { return 2010 + r.after_second_enter(); }},
      {"an Enter behind words behind an Enter",
       "a\rb",
       {{2000, "\r\r"}},
       50,
       "a b",
       "a\r\nb\r\n\r\n",
       [](Replay& r) { return 2010 + r.after_second_enter(); }},
  };
  for (const ListenCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConversationWorld w{testing::cat_language};
    typing_delay = static_cast<int16_t>(c.u);
    // These keys must be queued and taken before the timed ones are added, so that they alone
    // count as typed during the reply.
    w.link.queue(c.during_reply);
    take_type_ahead();
    for (const auto& [at, keys] : c.keys) w.link.queue_at_ms(at, keys);
    // Ten virtual minutes lie far beyond every expected end. If listen kept waiting, the lost
    // carrier would end it through an exit, and the check for -1, meaning that no exit happened,
    // would fail instead of the test hanging.
    w.link.drop_carrier_at_ms(600000);
    ASSERT_EQ(testing::exit_code_of(listen), -1) << "listen went on waiting";
    EXPECT_EQ(std::string(InputBuffer), c.line);
    // Back at zero, so the next line starts at the front of the buffer.
    EXPECT_EQ(input_length, 0);
    Replay replay(c.u);
    EXPECT_EQ(w.clock.now_ms(), c.end(replay));
    std::string wire = testing::code_of(RoleUser) + c.echo;
    const bool silence = c.silence_ends_ms >= 0;
    if (silence) wire += testing::code_of(RoleSysop) + "\r\n";
    EXPECT_EQ(w.wire(), wire);
    if (silence) {
      // The times of sent bytes are in microseconds: a silence ending at 4000 ms puts the last
      // byte at 4000000.
      EXPECT_EQ(w.link.sent_at_us.back(), c.silence_ends_ms * 1000)
          << "the sysop's line feed comes after three seconds";
    }
  }
}

// The second line is shorter than the first, so a missing terminator or a leftover position would
// show as extra letters from "hello there".
TEST(Listen, ALineHoldsNothingOfTheOneBefore) {
  testing::ConversationWorld world{testing::cat_language};
  world.link.queue("hello there\r\r");
  listen();
  world.link.queue_at_ms(5000, "hi\r\r");
  listen();
  EXPECT_EQ(std::string(InputBuffer), "hi");
}

TEST(Listen, TheLineStopsAt2046Characters) {
  std::string typed;
  // The letters cycle through the alphabet, so a shifted or overwritten character shows. The last
  // one kept, at index 2045, is "r", since 2045 % 26 is 17.
  for (int i = 0; i < 2100; ++i) typed += static_cast<char>('a' + i % 26);
  const std::string kept = typed.substr(0, 2046);
  struct Case {
    const char* name;
    std::string keys;
    bool during_reply;
  };
  // All three cases expect the same line. A backspace after the 2100th letter therefore must not
  // cost any of the 2046 that were kept.
  const Case cases[] = {
      {"two Enters", typed + "\r\r", false},
      {"a backspace erases only the latest character", typed + "\b\r\r", false},
      {"two Enters during the reply finish it", typed + "\r\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConversationWorld w{testing::cat_language};
    w.link.queue(c.keys);
    if (c.during_reply) {
      take_type_ahead();
      // Already finished before listen runs: both Enters still count although the line was full.
      ASSERT_EQ(input_length, -1);
    }
    w.link.drop_carrier_at_ms(600000);
    ASSERT_EQ(testing::exit_code_of(listen), -1) << "listen went on waiting";
    EXPECT_EQ(std::string(InputBuffer), kept);
  }
}

TEST(Listen, KeysAreEchoedButNotStoredOnceTheLineIsFinished) {
  testing::ConversationWorld world{testing::cat_language};
  world.link.queue("one\r\rtwo");
  take_type_ahead();
  EXPECT_EQ(input_length, -1);
  // Until listen runs, the finished line still ends in a line feed; the check after listen shows
  // that it has been taken off.
  EXPECT_EQ(std::string(InputBuffer), "one\n");
  EXPECT_EQ(world.wire(), testing::code_of(RoleUser) + "one\r\n\r\ntwo");
  listen();
  EXPECT_EQ(std::string(InputBuffer), "one");
}

TEST(Listen, ANulFromTheKeyboardIsDroppedButStillGoesOnWithTheLine) {
  testing::ConversationWorld world{testing::cat_language};
  // A dropped key within the three seconds still means the caller went on.
  world.link.queue_at_ms(0, "ab\r");
  world.link.queue_at_ms(500, std::string(1, '\0'));
  world.link.queue_at_ms(800, "c\r\r");
  listen();
  EXPECT_EQ(std::string(InputBuffer), "ab c");
  // The NUL leaves no trace in the echo, and the blank in "ab c" comes from the first Enter.
  EXPECT_EQ(world.wire(), testing::code_of(RoleUser) + "ab\r\nc\r\n\r\n");
}

TEST(Listen, LogsTheCallersLineUnderTheirName) {
  testing::ConversationWorld world{testing::cat_language};
  // The name has to be in the settings before listen writes the line to the log.
  copy_text(settings.user_name, NameSize, "Dana Reed");
  open_log();
  world.link.queue("I feel\rfine\r\r");
  listen();
  // The single Enter is logged as a blank, not as a line break. Searching for the entry leaves
  // room for whatever else the log holds.
  EXPECT_NE(world.log_text().find("Dana Reed: I feel fine\r\n\r\n"), std::string::npos) << world.log_text();
  close_log();
}

}  // namespace
}  // namespace zarn
