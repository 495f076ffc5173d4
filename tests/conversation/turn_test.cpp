/*
 * Runs whole conversations through take_turn and checks what is said, when it ends and what is
 * remembered from one line to the next. A test loads a language, starts a ConversationState and
 * feeds it lines in order; the converse helper does this from a given seed and notes the answers
 * as strings. State carries over between turns, so the order of the lines is part of each case.
 * The language, the random generator and typing_interrupted are shared by the whole program.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/random.h"
#include "console/sysop_keys.h"
#include "conversation/loaded_language.h"
#include "conversation/turn.h"
#include "language/reader.h"
#include "support/virtual_clock.h"

namespace zarn {
namespace {

using testing::language_text;
using testing::LoadedLanguage;

// What each caller line got in answer: "-" for nothing, "END:" before a farewell.
std::vector<std::string> converse(const std::vector<std::string>& lines, uint32_t seed = 1) {
  // The state is reused from call to call, and start_conversation makes it new, so nothing of an
  // earlier conversation may show in the next.
  static ConversationState state;
  seed_random(seed);
  start_conversation(state);
  std::vector<std::string> said;
  for (const std::string& line : lines) {
    TurnResult turn = take_turn(state, line.c_str());
    said.push_back(turn.text ? std::string(turn.ended ? "END:" : "") + turn.text : "-");
    // Lines after a farewell are not taken, so the result can be shorter than the list of lines.
    if (turn.ended) break;
  }
  return said;
}

// The last random line is not drawn, so the section repeats "Go on." to leave one line that can
// come up, which makes the random answer predictable. The word list at the end pairs "I" with
// "you" and "my" with "your" for turning echoes round.
const std::string Basic = language_text(
    "cat\n  Cats again?\n  Tell me about the cat.\n"
    "tilde\n  ~\n"
    "computer\n  Machines, machines.\n"
    "i am\n  Why are you *?\n",
    "Go on.\nGo on.\n", "I\nyou\nmy\nyour\n");

// A complaint does not clear the remembered line, so the third line is complained about too. The
// fourth still differs after normalising, because its dot adds " .", and is answered; the echo
// comes back in small letters and without the dot.
TEST(Turn, ComplainsAboutARepeatedLineEveryTime) {
  LoadedLanguage lang(Basic);
  std::vector<std::string> said = converse({"I am tired", "I am tired", "I am tired", "I am TIRED."});
  EXPECT_EQ(said[0], "Why are you tired?");
  EXPECT_EQ(said[1], "You said that already.");
  EXPECT_EQ(said[2], "You said that already.");
  EXPECT_EQ(said[3], "Why are you tired?");
}

TEST(Turn, EndsOnlyOnTheClosingKeywordAsWholeWords) {
  LoadedLanguage lang(Basic);
  struct Case {
    std::vector<std::string> lines;
    std::size_t ends_at;  // index of the line that ends it, or lines.size()
  };
  // An index equal to the number of lines means that nothing ends the conversation: "goodbye",
  // "byebye" and "bye-bye" do not hold the word between blanks. The last case shows that a
  // complaint in between does not stop a later farewell.
  const Case cases[] = {
      {{"bye now"}, 0},
      {{"Ok, bye."}, 0},
      {{"BYE"}, 0},
      {{"goodbye", "byebye", "bye-bye"}, 3},
      {{"I am bye", "I am bye"}, 0},
      {{"cat", "cat", "cat bye"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> said = converse(c.lines);
    // Tests both directions at once: the line at ends_at must give a farewell and the others must
    // not.
    for (std::size_t i = 0; i < said.size(); ++i)
      EXPECT_EQ(said[i].rfind("END:", 0) == 0, i == c.ends_at) << c.lines[i];
    if (c.ends_at < c.lines.size()) {
      EXPECT_EQ(said.size(), c.ends_at + 1);
      // The name macro is still unexpanded here, since take_turn hands over the text as it stands
      // in the language.
      EXPECT_EQ(said.back(), "END:Farewell, @U.");
    }
  }
}

TEST(Turn, EmptyLineIsPassedOverAndTheNextIsComparedWithTheOneBefore) {
  LoadedLanguage lang(Basic);
  std::vector<std::string> said = converse({"", "I am here", "", "I am here"});
  EXPECT_EQ(said, (std::vector<std::string>{"-", "Why are you here?", "-", "You said that already."}));
}

TEST(Turn, RecallInTheFirstTurnAnswersComputer) {
  LoadedLanguage lang(Basic);
  // The one reply in this set is a bare tilde. With no earlier line to go back to, the turn is
  // answered as if the caller had typed "computer".
  EXPECT_EQ(converse({"tilde"}), std::vector<std::string>{"Machines, machines."});
  // Later, a recall answers the caller's previous line, and typing that line again is no repeat.
  std::vector<std::string> said = converse({"I am lost", "tilde", "I am lost"});
  EXPECT_EQ(said, (std::vector<std::string>{"Why are you lost?", "Why are you lost?", "Why are you lost?"}));
}

// The lines all differ, so none of them draws the complaint. A reply equal to the one just said is
// drawn again, and with two replies in the set that forces them to alternate, whatever the seed.
TEST(Turn, TwoReplySetIsSaidByTurns) {
  LoadedLanguage lang(Basic);
  for (uint32_t seed = 1; seed < 40000; seed += 3000) {
    std::vector<std::string> said = converse({"cat one", "cat two", "the cat", "a cat", "cat five"}, seed);
    for (std::size_t i = 1; i < said.size(); ++i) EXPECT_NE(said[i], said[i - 1]) << seed;
  }
}

TEST(Turn, LineTypedWhileTheSysopWasTypingIsDropped) {
  LoadedLanguage lang(Basic);
  static ConversationState state;
  start_conversation(state);
  // Sets by hand the flag that tells of the sysop's typing. One turn uses it up: it drops its line
  // and clears the flag.
  typing_interrupted = true;
  TurnResult dropped = take_turn(state, "I am here");
  EXPECT_EQ(dropped.speech, Speech::Nothing);
  EXPECT_FALSE(typing_interrupted);
  TurnResult answered = take_turn(state, "I am here");
  // The same text gets a reply and no complaint, which shows that the dropped line was not
  // remembered as the previous one.
  ASSERT_EQ(answered.speech, Speech::Reply);
  EXPECT_STREQ(answered.text, "Why are you here?");
}

TEST(Turn, ReRunsEndAfterTheBoundAndTheNextLineIsHeard) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
  };
  // In the first case the set and the random section hold nothing but recalls, so each run leads
  // to another. In the second, "x" is answered with "Same", and for "x again" both lines of the
  // set equal that reply; as the set has two lines, the exception for a set of one does not apply.
  const Case cases[] = {
      {"every reply recalls", language_text("x\n  ~ a\n", "~ b\n~ c\n"), {"x"}},
      {"a set of identical lines", language_text("x\n  Same\n  Same\n", "Other\nOther\n"), {"x", "x again"}},
  };
  for (const Case& c : cases) {
    LoadedLanguage lang(c.file + "");
    static ConversationState state;
    seed_random(5);
    start_conversation(state);
    // Overwritten by each line, so the checks below look at the last turn.
    TurnResult turn{};
    for (const std::string& line : c.lines) turn = take_turn(state, line.c_str());
    EXPECT_EQ(turn.speech, Speech::Nothing) << c.name;
    EXPECT_NE(state.working_line[0], '\0') << c.name;
    // The bound drops the turn; it does not end the conversation.
    EXPECT_TRUE(take_turn(state, "bye").ended) << c.name;
  }
}

TEST(Turn, AReplyChangedInTheFileMeanwhileIsSaidAsItNowReads) {
  testing::VirtualClock clock;
  const std::string before = language_text("computer\n  Machines, machines.\n", "Go on.\nGo on.\n");
  LoadedLanguage language(before);
  EXPECT_EQ(converse({"computer"}), std::vector<std::string>{"Machines, machines."});
  std::string after = before;
  // The new text has the same 19 characters as the old one, so the file keeps its size and the
  // reply its place. Neither can give the change away.
  after.replace(after.find("Machines, machines."), 19, "Engines, engines ok");
  // The stream is a temporary and closes at the end of this statement. The text is therefore
  // written out before the file time is set; a later write would overwrite that time.
  std::ofstream(language.path(), std::ios::binary | std::ios::trunc) << after;
  // A fixed time far from that of the first writing makes the change visible even where both
  // writes fall within one tick of the file clock.
  const timespec times[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, language.path().c_str(), times, 0), 0);
  clock.advance_ms(1000);
  EXPECT_EQ(converse({"computer"}), std::vector<std::string>{"Engines, engines ok"});
}

TEST(Turn, FarewellAndComplaintLeaveRoomForTheirNameMacros) {
  LoadedLanguage lang(Basic);
  static ConversationState state;
  start_conversation(state);
  TurnResult turn = take_turn(state, "bye");
  ASSERT_EQ(turn.speech, Speech::Farewell);
  // The text lies inside LineBuffer, and capacity counts from its start to the end of the buffer,
  // not just the length of the text. That is the room left for a name longer than its macro.
  EXPECT_EQ(turn.text + turn.capacity, LineBuffer + LineBufferSize);
}

TEST(Turn, SameSeedGivesTheSameConversationWithTheShippedFile) {
  std::string text;
  {
    // Opened in binary mode, so the bytes reach the loader unchanged, line ends included.
    std::FILE* f = std::fopen(ZARN_SOURCE_DIR "/Zarn.Lng", "rb");
    ASSERT_NE(f, nullptr);
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
  }
  LoadedLanguage lang(text);
  const std::vector<std::string> lines = {"Hello",
                                          "I feel like my dog hates me",
                                          "My download failed twice.",
                                          "are you a bot?",
                                          "You don't understand me",
                                          "the ratio is bad",
                                          "Why?",
                                          "I'm sorry",
                                          "No.",
                                          "ok"};
  std::vector<std::string> first = converse(lines, 4242);
  EXPECT_EQ(converse(lines, 4242), first);
  for (const std::string& said : first) EXPECT_NE(said, "-");
  // Whether a reply echoes the caller depends on the draw, so one conversation may not show it. Up
  // to 199 further seeds are tried, stopping at the first that turns "my dog hates me" into "your
  // dog hates you".
  bool echoed = false;
  for (const std::string& said : first) echoed |= said.find("your dog hates you") != std::string::npos;
  for (uint32_t seed = 1; !echoed && seed < 200; ++seed)
    for (const std::string& said : converse({"I feel like my dog hates me"}, seed * 997))
      echoed |= said.find("your dog hates you") != std::string::npos;
  EXPECT_TRUE(echoed);
}

}  // namespace
}  // namespace zarn
