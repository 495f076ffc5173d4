#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "conversation/loaded_language.h"
#include "terminal/output.h"

#include "support/conversation_world.h"

namespace zarn {
namespace {

TEST(ConversationLoop, AnswersACallerOverTheLinkAndEndsOnTheClosingKeyword) {
  testing::ConversationWorld world(testing::small_language);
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

// The entries of the log, in order: "Zarn: ..." and "Guest: ...".
std::vector<std::string> log_entries(const std::string& log) {
  std::vector<std::string> entries;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Zarn: ", 0) == 0 || line.rfind("Guest: ", 0) == 0) entries.push_back(line);
  }
  return entries;
}

// A caller on the fake link who types each line with two Enters, a minute after the one before,
// to a typist at the fastest speeds.
struct Conversation {
  int exit_code;
  std::vector<std::string> entries;
};
Conversation converse(const std::string& language, const std::vector<std::string>& lines) {
  testing::ConversationWorld world(language);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
  int64_t at = 1000;
  for (const std::string& line : lines) world.link.queue_at_ms(at += 60000, line + "\r\r");
  world.link.drop_carrier_at_ms(at + 60000);
  int code = world.run();
  return {code, log_entries(world.log_text())};
}

const std::string Engine = testing::language_text(
    "hello\n  ~\n"
    "computer\n  Machines, machines.\n"
    "cat\n  Cats again?\n  Tell me about the cat.\n"
    "I feel\n  Why do you feel *?\n",
    "Please go on.\nPlease go on.\n", "I\nyou\n");

TEST(ConversationLoop, TheClosingKeywordEndsItOnlyAsWholeWords) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> entries;
    int exit_code;
  };
  const Case cases[] = {
      {{"bye now", "never read"}, {"Guest: bye now", "Zarn: Farewell, Guest."}, 0},
      {{"Ok, bye.", "never read"}, {"Guest: Ok, bye.", "Zarn: Farewell, Guest."}, 0},
      {{"goodbye", "BYE", "never read"},
       {"Guest: goodbye", "Zarn: Please go on.", "Guest: BYE", "Zarn: Farewell, Guest."},
       0},
      // A repeated line that holds the keyword still ends it.
      {{"I feel bye", "I feel bye"}, {"Guest: I feel bye", "Zarn: Farewell, Guest."}, 0},
      // No keyword at all: the carrier goes in the end.
      {{"bye-bye", "byebye"},
       {"Guest: bye-bye", "Zarn: Please go on.", "Guest: byebye", "Zarn: Please go on."},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    Conversation result = converse(Engine, c.lines);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(result.entries, c.entries);
  }
}

TEST(ConversationLoop, TurnsOfTheEngineAsTheCallerSeesThem) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"a recall in the first turn answers computer", {"hello there"}, {"Machines, machines."}},
      {"a set of two replies is said by turns",
       {"my cat", "the cat", "a cat", "cat food"},
       {"Cats again?", "Tell me about the cat.", "Cats again?", "Tell me about the cat."}},
      {"a repeated line is complained about each time",
       {"I feel lost", "I feel lost", "I feel lost", "I feel fine"},
       {"Why do you feel lost?", "You said that already.", "You said that already.",
        "Why do you feel fine?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = c.lines;
    lines.push_back("bye");
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      expected.push_back("Guest: " + c.lines[i]);
      expected.push_back("Zarn: " + c.replies[i]);
    }
    expected.push_back("Guest: bye");
    expected.push_back("Zarn: Farewell, Guest.");
    Conversation result = converse(Engine, lines);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.entries, expected);
  }
}

TEST(ConversationLoop, TheJamSentenceComesBeforeTheCallerIsHeard) {
  testing::ConversationWorld world(Engine);
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 0;
  copy_text(settings.jam_sentence, NameSize, "Hi @U, what is up?");
  world.link.queue_at_ms(0, "bye\r\r");
  EXPECT_EQ(world.run(), 0);
  std::vector<std::string> expected = {"Zarn: Hi Guest, what is up?", "Guest: bye", "Zarn: Farewell, Guest."};
  EXPECT_EQ(log_entries(world.log_text()), expected);
  // The keys that came during the opening sentence were echoed after it began.
  std::size_t echo = world.wire().find(testing::code_of(RoleUser) + "b");
  EXPECT_GT(echo, world.wire().find("H"));
}

// Keys typed while a reply is typed, at a steady 50 ms unit.
struct DuringReply {
  const char* name;
  std::string keys;          // arrive 300 ms into the reply
  std::string later;         // arrives at 60 s
  int64_t min_gap, max_gap;  // from the reply's last line feed to the next reply's first character
};

TEST(ConversationLoop, KeysTypedDuringAReplyAreEchoedAndMakeTheNextLine) {
  const DuringReply cases[] = {
      {"two Enters: no wait, then 6u to 12u", "fine\r\r", "", 300, 599},
      // Three silent seconds from the end of the reply, then 2u to 6u and 6u to 12u; the later Enter
      // falls on an empty line.
      {"one Enter: three seconds from the reply's end", "fine\r", "\r", 3400, 3898},
  };
  for (const DuringReply& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConversationWorld world(Engine);
    settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 50;
    world.link.queue_at_ms(0, "I feel lost\r\r");
    // The reply begins 360 to 709 ms in (10 ms to the second Enter, then 7u to 14u).
    world.link.queue_at_ms(1000, c.keys);
    if (!c.later.empty()) world.link.queue_at_ms(60000, c.later);
    world.link.queue_at_ms(120000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);
    const std::string& wire = world.wire();
    const std::string sysop = testing::code_of(RoleSysop), user = testing::code_of(RoleUser);
    // Slips may change the reply's letters, never its line end.
    std::size_t reply = wire.find(sysop, wire.find("lost")) + sysop.size();
    std::size_t echo = wire.find(user + "fine\r\n", reply);
    ASSERT_NE(echo, std::string::npos) << wire;
    std::size_t echo_end = echo + user.size() + 4 + (c.later.empty() ? 4 : 2);
    EXPECT_EQ(wire.substr(echo_end, sysop.size()), sysop) << "typing goes on in the sysop colour: " << wire;
    std::size_t reply_end = wire.find("\r\n\r\n", echo_end);
    ASSERT_NE(reply_end, std::string::npos);
    EXPECT_GT(echo, reply) << wire;
    std::vector<std::string> expected = {"Guest: I feel lost", "Zarn: Why do you feel lost?",
                                         "Guest: fine",        "Zarn: Please go on.",
                                         "Guest: bye",         "Zarn: Farewell, Guest."};
    EXPECT_EQ(log_entries(world.log_text()), expected);

    std::size_t last_feed = reply_end + 3;
    std::size_t first = wire.find_first_not_of(sysop + user + "\r\n", last_feed + 1);
    ASSERT_NE(first, std::string::npos);
    int64_t gap_ms = (world.link.sent_at_us[first] - world.link.sent_at_us[last_feed]) / 1000;
    EXPECT_GE(gap_ms, c.min_gap);
    EXPECT_LE(gap_ms, c.max_gap);
  }
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// Start-up selects the highlight colour before the command line is read and before any link is
// open: a colour code reaches the caller only where the colour then changes.
TEST(ConversationLoop, TheHighlightedTextGetsACodeOnlyWhenItsColourChanges) {
  struct Case {
    const char* name;
    uint8_t highlight;  // from the command line, after start-up selected the default 15
    bool log_at_start;
    bool code_sent;
  } cases[] = {
      {"the default colour, log on", 15, true, false},
      {"the default colour, log off", 15, false, false},
      {"another colour, log on", 13, true, true},
      {"another colour, log off", 13, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConversationWorld world(testing::small_language);
    settings.log_at_start = c.log_at_start;
    copy_text(settings.highlight_text, sizeof settings.highlight_text, "Welcome aboard");
    world.link.drop_carrier_at_ms(1000);
    settings.port = -1;
    set_colour(settings.highlight_colour);
    settings.port = 0;
    settings.highlight_colour = c.highlight;
    EXPECT_EQ(world.run(), 1);
    std::string expected = (c.code_sent ? testing::code_of(RoleMessage) : "") + "Welcome aboard\r\n";
    EXPECT_EQ(world.wire().substr(0, expected.size()), expected) << world.wire();
  }
}

}  // namespace
}  // namespace zarn
