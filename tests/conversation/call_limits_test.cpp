#include <gtest/gtest.h>

#include <string>

#include "common/call_limits.h"
#include "platform/screen/video.h"
#include "terminal/local_screen.h"

#include "support/conversation_world.h"

namespace zarn {
namespace {

constexpr int64_t Minute = 60000;  // ms

const std::string Farewell = "It was good to talk to you. Goodbye!";

std::string status_text() {
  std::string text;
  for (int column = 0; column < ScreenColumns; ++column) text += static_cast<char>(video_char_at(24, column));
  return text;
}

TEST(CallLimits, TheTimeLimitEndsTheCallWithTheFarewellAndTheStatusLineCountsDown) {
  testing::ConversationWorld world(testing::small_language);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
  settings.time_limit_seconds = 5 * 60;
  world.link.queue_at_ms(1000, "I feel lost\r\r");
  // The caller keeps talking: the limit is the call's, not the silence's.
  world.link.queue_at_ms(2 * Minute, "I feel found\r\r");
  world.link.queue_at_ms(4 * Minute, "I feel tired\r\r");
  std::string at_2m50, at_3m30, at_4m30;
  // Nobody watches, so nothing wakes the node between the caller's lines but a watcher who looks
  // in at these moments.
  for (int64_t look_ms : {170000, 210000, 270000})
    world.clock.add_event_source(
        [&world, look_ms] { return world.clock.now_ms() < look_ms ? look_ms * 1000 : INT64_MAX; }, 0);
  world.link.on_status = [&] {
    int64_t now = world.clock.now_ms();
    if (at_2m50.empty() && now >= 170000) at_2m50 = status_text();
    if (at_3m30.empty() && now >= 210000) at_3m30 = status_text();
    if (at_4m30.empty() && now >= 270000) at_4m30 = status_text();
  };
  EXPECT_EQ(world.run(), 0);
  // At the fastest speeds the farewell takes no time: the end is when it was said.
  EXPECT_GE(world.clock.now_ms(), 5 * Minute);
  EXPECT_LT(world.clock.now_ms(), 5 * Minute + 1000);
  std::string log = world.log_text();
  EXPECT_NE(
      log.find("Zarn: Why do you feel tired?\r\n\r\nZarn: It was good to talk to you. Goodbye!\r\n\r\n"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("CARRIER"), std::string::npos);
  EXPECT_EQ(world.link.deinitialised, 1);
  // The time field shows the minutes left in the last two, in the row's layout.
  const std::string head = " Guest \xFE NOCHAT \xFE  LOG  \xFE ";
  EXPECT_EQ(at_2m50.rfind(head, 0), 0u) << at_2m50;
  EXPECT_NE(at_2m50.find(", 1992 "), std::string::npos) << at_2m50;
  EXPECT_EQ(at_3m30, head + "2 minutes left" + std::string(80 - head.size() - 14, ' '));
  EXPECT_EQ(at_4m30, head + "1 minute left" + std::string(80 - head.size() - 13, ' '));
}

TEST(CallLimits, ALineBeingTypedWhenTheTimeRunsOutIsFinishedFirst) {
  testing::ConversationWorld world(testing::small_language);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 60;
  settings.time_limit_seconds = 60;
  world.link.queue_at_ms(50000, "I feel like talking about a great many things tonight\r\r");
  EXPECT_EQ(world.run(), 0);
  const std::string reply = "Why do you feel like talking about a great many things tonight?";
  std::string log = world.log_text();
  EXPECT_NE(log.find("Zarn: " + reply + "\r\n\r\nZarn: " + Farewell), std::string::npos) << log;
  // The reply was begun before the minute was up and ended after it.
  std::size_t echo = world.wire().find("tonight\r\n");
  std::size_t mark = world.wire().find('?');
  ASSERT_NE(echo, std::string::npos);
  ASSERT_NE(mark, std::string::npos);
  EXPECT_LT(world.link.sent_at_us[echo + 9], 60000000);
  EXPECT_GT(world.link.sent_at_us[mark], 60000000);
}

TEST(CallLimits, SilenceEndsTheCallOnlyWhenGivenAndCountsFromTheLastWait) {
  struct Case {
    int16_t silence_minutes;
    int64_t dropped_ms;  // the carrier drops here when nothing ended the call before
    int expected_exit;
  };
  for (const Case& c : {Case{2, 30 * Minute, 0}, Case{0, 30 * Minute, 1}}) {
    testing::ConversationWorld world(testing::small_language);
    settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
    settings.silence_minutes = c.silence_minutes;
    world.link.queue_at_ms(1000, "I feel lost\r\r");
    // A half line typed before going quiet: neither answered nor logged.
    world.link.queue_at_ms(Minute + 30000, "I was");
    world.link.drop_carrier_at_ms(c.dropped_ms);
    EXPECT_EQ(world.run(), c.expected_exit) << c.silence_minutes;
    std::string log = world.log_text();
    if (c.silence_minutes == 0) {
      EXPECT_NE(log.find("CARRIER DROPPED"), std::string::npos);
      continue;
    }
    EXPECT_GE(world.clock.now_ms(), Minute + 30000 + 2 * Minute);
    EXPECT_LT(world.clock.now_ms(), Minute + 30000 + 2 * Minute + 1000);
    EXPECT_EQ(log.find("Guest: I was"), std::string::npos) << log;
    EXPECT_NE(log.find("Zarn: " + Farewell), std::string::npos) << log;
    // The farewell starts on a line of its own after the half line's echo.
    EXPECT_NE(world.wire().find("I was" + testing::code_of(RoleSysop) + "\r\n"), std::string::npos)
        << world.wire();
  }
}

TEST(CallLimits, RealChatCountsTowardsNeitherLimit) {
  testing::ConversationWorld world(testing::small_language);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
  settings.time_limit_seconds = 3 * 60;
  settings.silence_minutes = 2;
  world.link.queue_at_ms(1000, "I feel lost\r\r");
  // The sysop breaks in at 20 s and talks for ten minutes; the caller says nothing meanwhile.
  world.keys.press_alt_c(20000);
  world.keys.type("Hello, this is the real sysop.", 30000);
  world.keys.press_esc(10 * Minute + 20000);
  world.link.queue_at_ms(10 * Minute + 50000, "I feel better\r\r");
  world.link.queue_at_ms(11 * Minute + 40000, "I feel fine\r\r");
  EXPECT_EQ(world.run(), 0);
  std::string log = world.log_text();
  EXPECT_NE(log.find("*** REAL SysOp chat exited"), std::string::npos) << log;
  // The first line after the sysop typed goes unanswered, as always after real chat.
  EXPECT_NE(log.find("Guest: I feel better"), std::string::npos) << log;
  EXPECT_NE(log.find("Zarn: Why do you feel fine?"), std::string::npos) << log;
  // 20 s before the chat and 160 s after it make the three minutes.
  EXPECT_GE(world.clock.now_ms(), 10 * Minute + 20000 + 160000);
  EXPECT_LT(world.clock.now_ms(), 10 * Minute + 20000 + 161000);
}

TEST(CallLimits, NoLimitPassesWithoutACall) {
  testing::VirtualClock clock;
  settings = Settings{};
  settings.time_limit_seconds = 60;
  settings.silence_minutes = 1;
  call_limits_reset();
  clock.advance_ms(10 * Minute);
  EXPECT_FALSE(call_limit_passed());
  EXPECT_EQ(call_minutes_left_shown(), -1);
  start_call_limits();
  clock.advance_ms(59999);
  EXPECT_FALSE(call_limit_passed());
  EXPECT_EQ(call_minutes_left_shown(), 1);
  clock.advance_ms(1);
  EXPECT_TRUE(call_limit_passed());
  call_limits_reset();
  settings = Settings{};
}

}  // namespace
}  // namespace zarn
