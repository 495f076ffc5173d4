#include <gtest/gtest.h>

#include <string>

#include "support/conversation_world.h"

namespace zarn {
namespace {

const char* small_language =
    "!Begin General\n"
    "bye\n"
    "It was good to talk to you. Goodbye!\n"
    "You said that already.\n"
    "Kim Lark\n"
    "Guest\n"
    "Harbour Lights\n"
    "!End\n"
    "!Begin Response\n"
    "I feel\n"
    "  Why do you feel *?\n"
    "!End\n"
    "!Begin RandomResponse\n"
    "Please go on.\n"
    "Please go on.\n"
    "!End\n"
    "!Begin Personal\n"
    "I\n"
    "you\n"
    "!End\n";

TEST(ConversationLoop, AnswersACallerOverTheLinkAndEndsOnTheClosingKeyword) {
  testing::ConversationWorld world(small_language);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
  world.link.queue_at_ms(1000, "I feel lost\r\r");
  world.link.queue_at_ms(60000, "bye\r\r");
  EXPECT_EQ(world.run(), 0);
  const std::string& wire = world.wire();
  EXPECT_NE(wire.find("I feel lost\r\n"), std::string::npos) << wire;
  EXPECT_NE(wire.find("bye\r\n"), std::string::npos) << wire;
  std::string log = world.log_text();
  EXPECT_NE(log.find("Guest: I feel lost\r\n\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Zarn: Why do you feel lost?\r\n\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Zarn: It was good to talk to you. Goodbye!\r\n\r\n"), std::string::npos) << log;
  EXPECT_NE(world.screen_text().find("*** ZARN: Done.\n"), std::string::npos);
  EXPECT_EQ(world.link.deinitialised, 1);
}

}  // namespace
}  // namespace zarn
