#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "console/console_world.h"

namespace zarn {
namespace {

using testing::closed;
using testing::ConsoleWorld;
using testing::Farewell;
using testing::in_order;
using testing::masked_stamps;
using testing::opened;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(SysopKeys, EscEndsTheProgramAndNothingMoreReachesTheCaller) {
  struct Case {
    const char* name;
    bool remote;
    int64_t esc_at_ms;    // 8000: while listening after the reply; 1750: while it is typed
    bool reply_complete;  // the reply reached its end before the Esc
  };
  const Case cases[] = {
      {"remote, listening", true, 8000, true},
      {"remote, typing", true, 1750, false},
      {"local, listening", false, 8000, true},
      {"local, typing", false, 1750, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world(c.remote);
    world.caller(1000, "I feel lost\r\r");
    // In remote mode the sysop's ordinary keys are thrown away and never hold back the Esc.
    if (c.remote) world.keys.type("xyz", 1500);
    world.keys.press_esc(c.esc_at_ms);
    EXPECT_EQ(world.run(), 0);

    EXPECT_TRUE(
        in_order(world.screen(), {"*** Exit requested\n", "*** Log file closed\n", "*** ZARN: Done.\n"}))
        << world.screen();
    std::string log = masked_stamps(world.log_text());
    std::string said = "Zarn: Why do you feel lost?\r\n\r\n";
    EXPECT_EQ(log, opened() + "Guest: I feel lost\r\n\r\n" + (c.reply_complete ? said : "") + closed());
    if (c.remote) {
      EXPECT_EQ(world.link.deinitialised, 0) << "the driver was given up before the Esc";
      EXPECT_EQ(world.wire().find("xyz"), std::string::npos);
      const std::string& wire = world.wire();
      // Nothing after the Esc: the wire stops with the reply's end or in the middle of it.
      if (c.reply_complete)
        EXPECT_TRUE(wire.size() >= 5 && wire.substr(wire.size() - 5) == "?\r\n\r\n") << wire;
      else EXPECT_EQ(wire.find('?'), std::string::npos) << wire;
    } else {
      EXPECT_EQ(world.link.calls, 0) << "local mode called the driver";
    }
  }
}

TEST(SysopKeys, AltCInLocalModeOnlyTellsTheSysopAndTheCallersLineGoesOn) {
  ConsoleWorld world(false);
  world.keys.type("I feel", 1000);
  world.keys.press_alt_c(1100);
  world.keys.type(" lost\r\r", 1200);
  world.keys.type("bye\r\r", 15000);
  EXPECT_EQ(world.run(), 0);
  EXPECT_NE(world.screen().find("*** Cannot chat with self!\n"), std::string::npos);
  EXPECT_EQ(world.screen().find("REAL SysOp"), std::string::npos);
  EXPECT_EQ(masked_stamps(world.log_text()),
            opened() + "Guest: I feel lost\r\n\r\n" + "Zarn: Why do you feel lost?\r\n\r\n" +
                "Guest: bye\r\n\r\n" + "Zarn: " + Farewell + "\r\n\r\n" + closed());
  EXPECT_EQ(world.chat_fields, std::vector<std::string>{"NOCHAT"});
}

// Real chat breaks into the reply to the caller's first line; what happens to the rest of the
// reply and to the caller's next line depends on who typed last.
TEST(RealChat, WhoTypedLastDecidesWhetherTheReplyStopsAndTheNextLineIsAnswered) {
  struct Case {
    const char* name;
    std::function<void(ConsoleWorld&)> chat;  // keys in the chat, from 2000 ms on
    std::string chat_log;                     // what the log holds between the chat's notices
    std::string chat_wire;                    // what the caller was sent in the chat
    bool sysop_last;
  };
  const Case cases[] = {
      {"the sysop typed last",
       [](ConsoleWorld& w) {
         w.keys.type("Hello\r", 2000);
         w.caller(2500, "hi\r");
         w.keys.type("ok", 3000);
       },
       "Hello\r\nhi\r\nok", "Hello\r\nhi\r\nok", true},
      {"the caller typed last",
       [](ConsoleWorld& w) {
         w.keys.type("Hello\r", 2000);
         w.caller(2500, "hi\r");
       },
       "Hello\r\nhi\r\n", "Hello\r\nhi\r\n", false},
      {"nobody typed", [](ConsoleWorld&) {}, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world;
    world.caller(1000, "I feel lost\r\r");
    // The reply starts between 1350 and 1700 ms and needs more than a second.
    world.keys.press_alt_c(1750);
    c.chat(world);
    world.keys.press_esc(3500);
    // Well after the reply, so that neither line is typed ahead into it.
    world.caller(12000, "what\r\r");
    world.caller(15000, "I feel sad\r\r");
    world.caller(30000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);

    std::string log = masked_stamps(world.log_text());
    std::string expected = opened() + "Guest: I feel lost\r\n\r\n" + "*** REAL SysOp chat entered\r\n\r\n" +
                           c.chat_log + "*** REAL SysOp chat exited\r\n\r\n" +
                           "Zarn: Why do you feel lost?\r\n\r\n" + "Guest: what\r\n\r\n" +
                           (c.sysop_last ? "" : "Zarn: Please go on.\r\n\r\n") + "Guest: I feel sad\r\n\r\n" +
                           "Zarn: Why do you feel sad?\r\n\r\n" + "Guest: bye\r\n\r\n" + "Zarn: " + Farewell +
                           "\r\n\r\n" + closed();
    EXPECT_EQ(log, expected);

    const std::string& wire = world.wire();
    std::size_t chat_at = c.chat_wire.empty() ? std::string::npos : wire.find(c.chat_wire);
    if (!c.chat_wire.empty()) {
      ASSERT_NE(chat_at, std::string::npos) << wire;
    }
    std::size_t after_chat =
        c.chat_wire.empty() ? wire.find("I feel lost\r\n\r\n") + 15 : chat_at + c.chat_wire.size();
    std::size_t next_line = wire.find("what\r\n\r\n", after_chat);
    ASSERT_NE(next_line, std::string::npos) << wire;
    std::string rest_of_reply = wire.substr(after_chat, next_line - after_chat);
    if (c.sysop_last) {
      // At most the character being dealt with (and the erasing of a wrong one), then the line ends.
      EXPECT_LE(rest_of_reply.size(), 8u) << rest_of_reply;
      EXPECT_EQ(rest_of_reply.substr(rest_of_reply.size() - 4), "\r\n\r\n");
      // The next line got no answer: the caller's line after it follows at once.
      EXPECT_NE(wire.find("what\r\n\r\nI feel sad\r\n\r\n"), std::string::npos) << wire;
    } else {
      EXPECT_GT(rest_of_reply.size(), 12u) << rest_of_reply;
      EXPECT_EQ(rest_of_reply.substr(rest_of_reply.size() - 5), "?\r\n\r\n");
    }
    EXPECT_FALSE(typing_interrupted) << "the loop did not take the flag back";
    EXPECT_EQ(world.chat_fields, (std::vector<std::string>{"NOCHAT", "CHAT", "NOCHAT"}));
  }
}

TEST(RealChat, ExtendedKeysAreDroppedWhole) {
  ConsoleWorld world;
  world.caller(1000, "I feel lost\r\r");
  world.keys.press_alt_c(8000);
  world.keys.press({0, scan::F1}, 8100);
  world.keys.press_alt_l(8200);
  world.keys.press_alt_c(8300);
  world.keys.type("x", 8400);
  world.keys.press({0, scan::Up}, 8500);
  world.keys.press_esc(8600);
  // The sysop typed last: this line is heard and not answered.
  world.caller(10000, "anyone?\r\r");
  world.caller(14000, "bye\r\r");
  EXPECT_EQ(world.run(), 0);

  EXPECT_EQ(masked_stamps(world.log_text()),
            opened() + "Guest: I feel lost\r\n\r\n" + "Zarn: Why do you feel lost?\r\n\r\n" +
                "*** REAL SysOp chat entered\r\n\r\nx*** REAL SysOp chat exited\r\n\r\n" +
                "Guest: anyone?\r\n\r\n" + "Guest: bye\r\n\r\n" + "Zarn: " + Farewell + "\r\n\r\n" +
                closed());
  const std::string& wire = world.wire();
  std::size_t reply_end = wire.find("?\r\n\r\n");
  std::size_t bye = wire.find("anyone?\r\n\r\n");
  ASSERT_NE(reply_end, std::string::npos);
  ASSERT_NE(bye, std::string::npos);
  EXPECT_EQ(wire.substr(reply_end + 5, bye - reply_end - 5), "x");
  EXPECT_EQ(count_of(world.screen(), "*** REAL SysOp chat entered"), 1u);
  EXPECT_EQ(count_of(world.screen(), "*** Log file closed"), 1u) << "Alt-L acted inside the chat";
  EXPECT_EQ(world.log_fields, std::vector<std::string>{"LOG"});
}

// Ctrl-C on the sysop's terminal is Esc where it is pressed: in real chat it hands back, and the
// call goes on.
TEST(RealChat, AnInterruptHandsBackAsEscDoes) {
  ConsoleWorld world;
  world.caller(1000, "I feel lost\r\r");
  world.keys.press_alt_c(8000);
  world.keys.type("hi", 8500);
  world.at_ms(9000, [] { ::raise(SIGINT); });
  world.caller(12000, "I feel sad\r\r");
  world.caller(20000, "bye\r\r");
  world.keys.press_esc(40000);  // only when the interrupt did not hand back
  EXPECT_EQ(world.run(), 0);
  EXPECT_EQ(world.screen().find("*** Exit requested"), std::string::npos) << world.screen();
  EXPECT_EQ(masked_stamps(world.log_text()),
            opened() + "Guest: I feel lost\r\n\r\n" + "Zarn: Why do you feel lost?\r\n\r\n" +
                "*** REAL SysOp chat entered\r\n\r\nhi*** REAL SysOp chat exited\r\n\r\n" +
                "Guest: I feel sad\r\n\r\n" + "Guest: bye\r\n\r\n" + "Zarn: " + Farewell + "\r\n\r\n" +
                closed());
}

}  // namespace
}  // namespace zarn
