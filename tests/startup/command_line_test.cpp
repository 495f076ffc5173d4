/*
 * Checks how switches become Settings, first through the parser alone and then through the whole
 * command stage. parse() gives parse_command_line a fresh Settings and returns the result, the
 * flags and the error text as one value, so these tests share nothing. The CommandStage tests call
 * command_stage(), which writes the global settings and prints through the stdout sink. Their
 * fixture therefore points the sink at a string and resets the settings before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/process.h"
#include "startup/command_line.h"
#include "startup/startup.h"

namespace zarn {
namespace {

// Holds its results by value, so an expectation can read a field straight from a temporary, as in
// parse({"/p1", "/p2"}).s.port.
struct Parsed {
  bool ok;
  bool port_given;
  std::string error;
  Settings s;
};

// The empty braces start both flags at false and the settings at their defaults, so a field that
// no switch touched can be told by its default. The arguments are the switches alone: index 0 is
// the first switch, not a program name.
Parsed parse(std::vector<const char*> args) {
  Parsed p{};
  p.ok = parse_command_line(static_cast<int>(args.size()), args.data(), p.s, p.port_given, p.error);
  return p;
}

const std::string help = ".  Type ZARN alone for help.\n";

// The message is kept without the common tail, which the loop adds before it compares.
struct ErrorCase {
  std::vector<const char*> args;
  std::string message;
};

// Texts are compared byte for byte, so the missing colon after ERROR in the unknown-option message
// is pinned too. An empty switch or option letter is quoted as ''.
TEST(CommandLine, ReportsEachErrorInItsOwnWords) {
  const std::vector<ErrorCase> cases = {
      {{"/p9"}, "ERROR: Invalid port"},
      {{"/p-1"}, "ERROR: Invalid port"},
      {{"/pCOM9"}, "ERROR: Invalid port"},
      {{"/q", "/p1"}, "ERROR Unknown option: 'q'"},
      {{"x", "/p1"}, "ERROR: 'x' is not a valid switch delimiter"},
      {{"/g3"}, "ERROR: Invalid graphics mode"},
      {{"/g-1"}, "ERROR: Invalid graphics mode"},
      {{"/cs16"}, "ERROR: Invalid sysop colour"},
      {{"/cs-1"}, "ERROR: Invalid sysop colour"},
      {{"/cu99"}, "ERROR: Invalid user colour"},
      {{"/cm16"}, "ERROR: Invalid message colour"},
      {{"/cq3"}, "ERROR: Unknown colour option: 'q'"},
      {{"/nx", "Someone"}, "ERROR: Unknown name option: 'x'"},
      {{"/sq10"}, "ERROR: Unknown speed option: 'q'"},
      {{"/"}, "ERROR Unknown option: ''"},
      {{""}, "ERROR: '' is not a valid switch delimiter"},
      {{"/c"}, "ERROR: Unknown colour option: ''"},
  };
  for (const ErrorCase& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.message;
    EXPECT_EQ(p.error, c.message + help);
    // A refused /p does not count as a port given, and neither does a good /p1 behind the error,
    // because reading has ended by then.
    EXPECT_FALSE(p.port_given) << c.message;
  }
}

// /cs99 would bring its own message and /p1 would set port 0; the first message and the two
// defaults show that neither was read.
TEST(CommandLine, StopsAtTheFirstError) {
  Parsed p = parse({"/g3", "/cs99", "/p1"});
  EXPECT_EQ(p.error, "ERROR: Invalid graphics mode" + help);
  EXPECT_EQ(p.s.sysop_colour, 14);
  EXPECT_EQ(p.s.port, -1);
}

// The port is the stored number, one below the written one: COM3 is 2, and 0 becomes -1.
struct PortCase {
  const char* arg;
  int port;
};

// A missing number reads as 0, hence -1 for /p, /pC and /pCOM. 65537 is 1 when cut to 16 bits,
// which gives port 0, whereas /p9 is an error.
TEST(CommandLine, ReadsThePort) {
  const std::vector<PortCase> cases = {
      {"/p0", -1}, {"/p", -1},  {"/p1", 0},    {"/p8", 7},  {"/pCOM3", 2}, {"/pcom3", 2},
      {"/P2", 1},  {"/pC", -1}, {"/pCOM", -1}, {"/p 4", 3}, {"/p+2", 1},   {"/p65537", 0},
  };
  for (const PortCase& c : cases) {
    Parsed p = parse({c.arg});
    EXPECT_TRUE(p.ok) << c.arg;
    // The flag is true even where the port is -1, so /p0 can be told from no /p at all.
    EXPECT_TRUE(p.port_given) << c.arg;
    EXPECT_EQ(p.s.port, c.port) << c.arg;
  }
  EXPECT_EQ(parse({"/p1", "/p2"}).s.port, 1);
}

// No parser runs here; the values are those of a newly made Settings. The minimum speed's number,
// 80, is larger than the maximum's, 35, so code must not count on their order.
TEST(CommandLine, LeavesDefaultsWhereNothingIsSaid) {
  Settings s;
  EXPECT_EQ(s.port, -1);
  EXPECT_EQ(s.forced_baud, 0);
  EXPECT_EQ(s.graphics_mode, 1);
  EXPECT_EQ(s.sysop_colour, 14);
  EXPECT_EQ(s.user_colour, 3);
  EXPECT_EQ(s.highlight_colour, 15);
  EXPECT_STREQ(s.log_file_name, "Zarn.Log");
  EXPECT_STREQ(s.language_file_name, "Zarn.Lng");
  EXPECT_TRUE(s.log_at_start);
  EXPECT_EQ(s.starting_speed, 50);
  EXPECT_EQ(s.minimum_speed, 80);
  EXPECT_EQ(s.maximum_speed, 35);
  EXPECT_TRUE(s.backspace_type);
}

// A bare /g means mode 0, not the default of 1. The letter after /c may be in either case, and m
// sets the highlight colour.
TEST(CommandLine, ReadsNumbersAndColours) {
  Parsed p = parse({"/p1", "/b19200", "/g", "/cs256", "/cu7", "/cM12", "/ss10", "/sx50", "/sm20"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.s.forced_baud, 19200);
  EXPECT_EQ(p.s.graphics_mode, 0);
  EXPECT_EQ(p.s.sysop_colour, 0);  // only the low 8 bits count
  EXPECT_EQ(p.s.user_colour, 7);
  EXPECT_EQ(p.s.highlight_colour, 12);
  EXPECT_EQ(p.s.starting_speed, 10);
  EXPECT_EQ(p.s.maximum_speed, 50);  // no check of order or range
  EXPECT_EQ(p.s.minimum_speed, 20);
  EXPECT_EQ(parse({"/g2x"}).s.graphics_mode, 2);
  // -1 kept as an unsigned 16-bit number is 65535.
  EXPECT_EQ(parse({"/b-1"}).s.forced_baud, 65535);
}

// A switch with text joined to it uses that text; a bare one takes the next argument. Underscores
// in the user's and the sysop's name become spaces, so a name needs no quoting.
TEST(CommandLine, TextSwitchesTakeTheirOwnRestOrTheFollowingArgument) {
  Parsed p = parse({"/jHello there", "/h", "Welcome!", "/fOther.Lng", "/nuJohn_Smith", "/ns", "Kim_Lark",
                    "/nbHarbour Lights", "/p1"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_STREQ(p.s.jam_sentence, "Hello there");
  EXPECT_STREQ(p.s.highlight_text, "Welcome!");
  EXPECT_STREQ(p.s.language_file_name, "Other.Lng");
  EXPECT_STREQ(p.s.user_name, "John Smith");
  EXPECT_STREQ(p.s.sysop_name, "Kim Lark");
  EXPECT_STREQ(p.s.board_name, "Harbour Lights");

  // The following argument is taken whatever it holds, so no port is given here.
  Parsed swallowed = parse({"/j", "/p1"});
  // A missing port is no error to the parser; command_stage() is what refuses it.
  EXPECT_TRUE(swallowed.ok);
  EXPECT_FALSE(swallowed.port_given);
  EXPECT_STREQ(swallowed.s.jam_sentence, "/p1");

  // Given last, with nothing to take, the text becomes empty.
  EXPECT_STREQ(parse({"/jx", "/j"}).s.jam_sentence, "");

  // The console's socket is a text switch too; empty, it offers none.
  EXPECT_STREQ(parse({"/o/run/zarn/node%n.sock", "/p1"}).s.console_path, "/run/zarn/node%n.sock");
  EXPECT_STREQ(parse({"/O", "/tmp/x.sock"}).s.console_path, "/tmp/x.sock");
  EXPECT_STREQ(parse({"/p1"}).s.console_path, "");
}

// The names and sentences keep 80 characters, but a file name has more room: 300 letters and
// "/Zarn.Lng" make 309 characters, all kept.
TEST(CommandLine, CutsLongTextsAtTheirFields) {
  std::string long_text(500, 'a');
  std::string name = "/nu" + long_text;
  Parsed p = parse({name.c_str(), "/j", long_text.c_str()});
  EXPECT_EQ(std::string(p.s.user_name), std::string(80, 'a'));
  EXPECT_EQ(std::string(p.s.jam_sentence), std::string(80, 'a'));
  std::string path = "/f" + std::string(300, 'd') + "/Zarn.Lng";
  EXPECT_EQ(std::string(parse({path.c_str()}).s.language_file_name), path.substr(2));
}

// A board that writes UTF-8 has its texts converted to the code page; file names stay the
// bytes they are, since they name files.
TEST(CommandLine, TextsInUtf8AreConvertedAndCutAfterwards) {
  std::string many = "/nu";
  for (int i = 0; i < 100; ++i) many += "\xC3\xA9";
  // The byte 82 alone is not valid UTF-8, so the board name is taken to be in the code page
  // already. The sentence is split after \xA7 because a hex escape would otherwise swallow the a
  // that follows.
  Parsed p = parse({"/nuRen\xC3\xA9_Dub\xC3\xA9", "/ns", "Zo\xC3\xAB \xE2\x82\xAC", "/nbCaf\x82 Lights",
                    "/h\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Welcome",
                    "/jBonjour, \xC3\xA7"
                    "a va?",
                    "/f/srv/caf\xC3\xA9/Zarn.Lng", "/l/var/log/caf\xC3\xA9.log", "/p1"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_STREQ(p.s.user_name, "Ren\x82 Dub\x82");
  EXPECT_STREQ(p.s.sysop_name, "Zo\x89 ?");
  EXPECT_STREQ(p.s.board_name, "Caf\x82 Lights");
  EXPECT_STREQ(p.s.highlight_text, "\xC9\xCD\xBB Welcome");
  EXPECT_STREQ(p.s.jam_sentence,
               "Bonjour, \x87"
               "a va?");
  EXPECT_STREQ(p.s.language_file_name, "/srv/caf\xC3\xA9/Zarn.Lng");
  EXPECT_STREQ(p.s.log_file_name, "/var/log/caf\xC3\xA9.log");
  // 200 bytes of UTF-8 are 100 characters of the code page, cut at 80.
  EXPECT_EQ(std::string(parse({many.c_str()}).s.user_name), std::string(80, '\x82'));
}

// The name may be joined to the switch or its sign, or be the next argument, but an argument that
// starts like a switch is left alone: /p1 still sets the port, and -x does not become the log's
// name.
TEST(CommandLine, ReadsTheLogSwitch) {
  Parsed off = parse({"/l-", "/p1"});
  EXPECT_FALSE(off.s.log_at_start);
  EXPECT_TRUE(off.port_given);
  EXPECT_STREQ(off.s.log_file_name, "Zarn.Log");

  Parsed on = parse({"/l-", "/l+", "Other.Log"});
  EXPECT_TRUE(on.s.log_at_start);
  EXPECT_STREQ(on.s.log_file_name, "Other.Log");

  Parsed named = parse({"/lOther.Log", "/p1"});
  EXPECT_TRUE(named.s.log_at_start);
  EXPECT_STREQ(named.s.log_file_name, "Other.Log");
  EXPECT_TRUE(named.port_given);

  EXPECT_STREQ(parse({"/l-/var/log/zarn.log"}).s.log_file_name, "/var/log/zarn.log");
  EXPECT_STREQ(parse({"/l", "-x"}).s.log_file_name, "Zarn.Log");
  Parsed d = parse({"/d-"});
  EXPECT_FALSE(d.s.backspace_type);
  EXPECT_TRUE(parse({"/d-", "/dx"}).s.backspace_type == false);
}

std::string captured;
// The sink gets no context argument, so the text has to gather in a global; appending lets several
// prints add up to one text.
void capture(const char* text, std::size_t length) { captured.append(text, length); }

class CommandStage : public ::testing::Test {
 protected:
  void SetUp() override {
    captured.clear();
    set_stdout_sink(capture);
    settings = Settings{};
  }
  // The sink is taken off so that output after the test no longer lands in captured.
  void TearDown() override {
    set_stdout_sink(nullptr);
    settings = Settings{};
  }
};

TEST_F(CommandStage, WithoutArgumentsPrintsBannerAndUsage) {
  EXPECT_FALSE(command_stage(0, nullptr));
  EXPECT_EQ(captured.rfind("Zarn - BBS Sysop Emulation - Version 1.00 beta/43\n", 0), 0u);
  EXPECT_NE(captured.find("\n\nUsage:    ZARN <options>\n"), std::string::npos);
  EXPECT_NE(captured.find("    /n<t>\"<text>\" Change names, where <t> is\n"), std::string::npos);
  const std::string last = "    /d<+/->       Backspace type (+ adds an extra \" \\b\") Default: +\n\n";
  // Needed before the subtraction below: on a shorter text the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(captured.size(), last.size());
  EXPECT_EQ(captured.substr(captured.size() - last.size()), last);
  // The count of 24 fixes the length of the whole text, so a usage line added or dropped fails
  // here.
  EXPECT_EQ(std::count(captured.begin(), captured.end(), '\n'), 2 + 1 + 20 + 1);
}

TEST_F(CommandStage, RefusesACommandLineWithoutPort) {
  const char* args[] = {"/g2", "/fNoSuch.Lng"};
  EXPECT_FALSE(command_stage(2, args));
  EXPECT_NE(captured.find("\n\nCOM port must be specified.  Type ZARN alone for help.\n"), std::string::npos);
}

// /p9 leaves no port given either, yet only the parser's message may appear, not the one about the
// COM port as well.
TEST_F(CommandStage, PrintsOneErrorAfterTheBanner) {
  const char* args[] = {"/p9", "/q"};
  EXPECT_FALSE(command_stage(2, args));
  EXPECT_NE(captured.find("\n\nERROR: Invalid port.  Type ZARN alone for help.\n"), std::string::npos);
  EXPECT_EQ(captured.find("COM port"), std::string::npos);
}

// The stored port is -1 here, the same as the default, so the stage has to go by whether /p was
// given and not by the number.
TEST_F(CommandStage, AcceptsAValidCommandLine) {
  const char* args[] = {"/p0", "/nu", "Dana_Lee_Reed"};
  EXPECT_TRUE(command_stage(3, args));
  EXPECT_EQ(settings.port, -1);
  EXPECT_STREQ(settings.user_name, "Dana Lee Reed");
}

}  // namespace
}  // namespace zarn
