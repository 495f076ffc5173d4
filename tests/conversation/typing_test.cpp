/*
 * Checks the typing of a reply character by character: the slips, the pauses, the bytes on the
 * wire and the text in the log. Typist works out the expected bytes and times from a seed, while
 * type_in_a_world lets say() do the real typing in a simulated world from the same seed. The two
 * agree only if they take their random draws in the same order and with the same ranges, so a
 * change to the draws in one needs the same change in the other. Settings and typing_delay are
 * global and have to be set before say() is called.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/random.h"
#include "console/log.h"
#include "console/sysop_keys.h"
#include "conversation/listen.h"
#include "conversation/typing.h"
#include "support/conversation_world.h"
#include "terminal/output.h"

namespace zarn {
namespace {

// These are delays in milliseconds, so slowest is normally the larger number and fastest the
// smaller.
struct Speeds {
  int start, slowest, fastest;
};

// An independent account of a typist with the generator at a seed: what reaches the wire, and
// when (ms from the start), on a plain terminal.
struct Typist {
  std::string bytes;
  // Holds one time for each byte of bytes, so the bytes of one send share a time.
  std::vector<int64_t> at_ms;
  int u;
  // Counts of the four kinds of slip, by which a test can pick a seed that shows them all.
  int noticed = 0, left = 0, released_late = 0, pressed_late = 0;

  Typist(const std::string& text, uint32_t seed, Speeds s) : u(s.start) {
    seed_random(seed);
    int64_t t = 0;
    auto send = [&](const std::string& b) {
      for (char c : b) bytes += c, at_ms.push_back(t);
    };
    // Waits from plus * u up to just under (times + plus) * u. With u at 50, pause(4, 1) takes 50
    // to 249 ms.
    auto pause = [&](int times, int plus) { t += rand_below(times * u) + plus * u; };
    bool shift = false;
    for (unsigned char ch : text) {
      bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
      // The draw is made for letters alone. Drawing for blanks or digits as well would shift all
      // later draws.
      if (letter && rand_below(30) == 0) {
        send(std::string(1, static_cast<char>('a' + rand_below(26))));
        // A slip slows the typist by 20 ms, but not past the slowest: with a limit of 80, 50
        // becomes 70 and then 80.
        u = std::min(u + 20, s.slowest);
        if (rand_below(4) != 0) {
          ++noticed;
          pause(7, 7);
          // Steps back, overwrites the wrong letter with a blank and steps back again, three bytes
          // at one time.
          send("\b \b");
          pause(6, 2);
        } else {
          ++left;
          pause(2, 2);
        }
      }
      if (shift) {
        shift = false;
        // One time in five the shift key is still down after a capital, so "He" comes out as "HE".
        // Shift then stays set, and the next character faces the same draw. The slip is counted
        // even when the character is no small letter and nothing shows.
        if (rand_below(5) == 0) {
          shift = true;
          if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 32);
          ++released_late;
        }
      } else if (ch >= 'A' && ch <= 'Z') {
        // Reached when shift is not held, so in a run of capitals the one that follows a held
        // shift skips this draw. If the key is pressed late, the capital goes out small and shift
        // stays off for the next character.
        shift = true;
        if (rand_below(5) == 0) {
          ch = static_cast<unsigned char>(ch + 32);
          shift = false;
          ++pressed_late;
        }
      }
      send(std::string(1, static_cast<char>(ch)));
      pause(4, 1);
      // Blanks, digits and bytes above 0x7E are no marks and get no extra pause, and so take no
      // extra draw.
      bool mark = ch >= 0x21 && ch <= 0x7E && !letter && !(ch >= '0' && ch <= '9');
      if (mark) pause(1, 1);
      // The delay drifts by -5 to +4 ms after each character.
      u += rand_below(10) - 5;
      // The order of the two limits matters: when they are set the wrong way round, the slowest
      // has the last word.
      if (u < s.fastest) u = s.fastest;
      if (u > s.slowest) u = s.slowest;
    }
    pause(2, 2);
    send("\r\n");
    pause(4, 1);
    send("\r\n");
  }
};

struct Typed {
  std::string wire;
  std::vector<int64_t> at_ms;
  int u;
};

Typed type_in_a_world(const std::string& text, uint32_t seed, Speeds s) {
  testing::ConversationWorld world{testing::cat_language};
  // Without graphics no colour codes are sent, so the wire holds just the typed characters and can
  // be compared byte for byte.
  settings.graphics_mode = 0;
  settings.starting_speed = static_cast<int16_t>(s.start);
  settings.minimum_speed = static_cast<int16_t>(s.slowest);
  settings.maximum_speed = static_cast<int16_t>(s.fastest);
  typing_delay = static_cast<int16_t>(s.start);
  // Seeded last, so that nothing drawn while the world is set up can shift the draws of the
  // typing.
  seed_random(seed);
  char buffer[TextSize];
  copy_text(buffer, sizeof buffer, text.c_str());
  say(buffer, sizeof buffer);
  // Wire and times are copied out, because the world ends with this function.
  Typed typed{world.wire(), {}, typing_delay};
  for (int64_t us : world.link.sent_at_us) typed.at_ms.push_back(us / 1000);
  return typed;
}

TEST(Typing, EveryCharacterComesWhenTheDrawsSay) {
  // Letters of both cases, runs of capitals, marks, digits and national letters (no class).
  const std::string text = "Hello THERE, my Friend! Is it OK? 42 \x84\x94\xE1 yes; ALL good.";
  // Covers an ordinary range, a fixed speed, a start slower than the slowest, limits the wrong way
  // round, and a start at the fastest.
  const Speeds speeds[] = {{50, 80, 35}, {50, 50, 50}, {100, 80, 35}, {40, 40, 60}, {35, 80, 35}};
  for (const Speeds& s : speeds) {
    SCOPED_TRACE(::testing::Message() << "speeds " << s.start << " " << s.slowest << " " << s.fastest);
    // A seed at which the typist makes every kind of slip.
    uint32_t seed = 1;
    for (; seed < 100000; ++seed) {
      Typist t(text, seed, s);
      if (t.noticed && t.left && t.released_late && t.pressed_late) break;
    }
    Typist expected(text, seed, s);
    Typed typed = type_in_a_world(text, seed, s);
    EXPECT_EQ(typed.wire, expected.bytes) << "seed " << seed;
    EXPECT_EQ(typed.at_ms, expected.at_ms) << "seed " << seed;
    EXPECT_EQ(typed.u, expected.u);
  }
}

TEST(Typing, ABackwardSpeedSettingLeavesTheSlowestAfterEveryCharacter) {
  // From 40 the delay drifts to between 35 and 44, is raised to 60 by the fastest limit and then
  // cut back to 40 by the slowest.
  Typed typed = type_in_a_world("abc", 7, {40, 40, 60});
  EXPECT_EQ(typed.u, 40);
}

TEST(Typing, WrongLettersAreSmallAndTextWithoutLettersHasNone) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // With nothing but capitals to type, a small letter on the wire can come only from a slip: a
    // wrong letter, or a capital whose shift came late.
    Typed capitals =
        type_in_a_world("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", seed, {50, 80, 35});
    for (char c : capitals.wire)
      EXPECT_TRUE(c == 'A' || (c >= 'a' && c <= 'z') || c == '\b' || c == ' ' || c == '\r' || c == '\n')
          << "seed " << seed << ": " << capitals.wire;
    // No byte here counts as a letter, the two national ones included, so the text must arrive
    // unchanged with just the two line ends added.
    const std::string plain = "12 + 34 = 46, (7 * 8)! \x80\xFF";
    EXPECT_EQ(type_in_a_world(plain, seed, {50, 80, 35}).wire, plain + "\r\n\r\n");
  }
}

TEST(Typing, ErrorsAreErasedThreeTimesInFour) {
  int noticed = 0, left = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    Typed t = type_in_a_world("the quick brown fox jumps over the lazy dog again", seed, {50, 80, 35});
    for (std::size_t i = t.wire.find("\b \b"); i != std::string::npos; i = t.wire.find("\b \b", i + 1))
      ++noticed;
    std::string shown = t.wire;
    // Takes out the wrong letter together with the three bytes that erased it: in "tx\b \bhe" the
    // match is at 2, and four bytes go from 1, leaving "the".
    for (std::size_t i; (i = shown.find("\b \b")) != std::string::npos;) shown.erase(i - 1, 4);
    // Drops the two line ends. What then exceeds the 49 characters of the text is the number of
    // wrong letters left standing.
    shown.erase(shown.size() - 4);
    left += static_cast<int>(shown.size()) - 49;
  }
  // About 40 lines of 41 letters, one in 30 mistyped: some 55 errors, 41 of them erased.
  EXPECT_GT(noticed, 25);
  EXPECT_LT(noticed, 60);
  EXPECT_GT(left, 3);
  EXPECT_LT(left, noticed);
}

TEST(Typing, LogsTheLineAsMeant) {
  testing::ConversationWorld world{testing::cat_language};
  copy_text(settings.user_name, NameSize, "Guest");
  copy_text(settings.sysop_name, NameSize, "Kim Lark");
  open_log();
  for (uint32_t seed : {3u, 4u, 5u}) {
    seed_random(seed);
    // Declared inside the loop, so each round starts from the macros again, with room for the
    // names to be filled in.
    char text[TextSize] = "Hello @U, I am @S. HOW are YOU today?";
    say(text, sizeof text);
  }
  char empty[TextSize] = "";
  say(empty, sizeof empty);
  std::string log = world.log_text();
  // The log shows the names filled in, the sysop's cut to the first word, and none of the slips,
  // so three different seeds give three identical entries.
  std::string line = "Zarn: Hello Guest, I am Kim. HOW are YOU today?\r\n\r\n";
  EXPECT_NE(log.find(line + line + line + "Zarn: \r\n\r\n"), std::string::npos) << log;
  close_log();
}

TEST(Typing, KeysOfTheCallerAreEchoedBetweenTheCharactersAndKept) {
  testing::ConversationWorld world{testing::cat_language};
  settings.starting_speed = settings.minimum_speed = settings.maximum_speed = 50;
  typing_delay = 50;
  world.link.queue_at_ms(400, "hi");
  char text[TextSize] = "1234567890";
  say(text, sizeof text);
  const std::string& wire = world.wire();
  // The two keys arrive together and are echoed in the caller's colour, after which the colour
  // goes back to that of the typed reply.
  std::size_t echo = wire.find(testing::code_of(RoleUser) + "hi" + testing::code_of(RoleSysop));
  ASSERT_NE(echo, std::string::npos) << wire;
  std::size_t before = wire.find_first_of("123456789");
  EXPECT_LT(before, echo);
  EXPECT_NE(wire.find_first_of("234567890", echo), std::string::npos) << "typing goes on after the echo";
  // The echoed keys also stay in the input buffer, ready for the caller's next line.
  EXPECT_EQ(std::string(InputBuffer), "hi");
  EXPECT_EQ(input_length, 2);
}

TEST(Typing, TheRealSysopStopsTheRestButNotTheLineEndOrTheLog) {
  testing::ConversationWorld world{testing::cat_language};
  // With colour codes on the wire, four bytes sent would not mean four characters typed.
  settings.graphics_mode = 0;
  open_log();
  // The log already has text from its opening, so the comparison starts behind it.
  std::size_t log_start = world.log_text().size();
  // The sysop types during the pauses of the fourth character.
  world.link.on_status = [&] {
    if (world.link.sent.size() == 4) typing_interrupted = true;
  };
  char text[TextSize] = "1234567890";
  say(text, sizeof text);
  world.link.on_status = nullptr;
  // Interrupting drops the characters from the fifth on, but both line ends still go out, while
  // the log below gets the full text.
  EXPECT_EQ(world.wire(), "1234\r\n\r\n");
  EXPECT_EQ(world.log_text().substr(log_start), "Zarn: 1234567890\r\n\r\n");
  close_log();
}

}  // namespace
}  // namespace zarn
