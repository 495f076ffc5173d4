/*
 * Checks the reading of the drop files a board leaves for a door, and how their fields join the
 * command line. The *_lines() helpers each build a good file; a test changes or cuts lines, joins
 * them with crlf() and gives the text to parse_drop_file, which fills a DropFile or an error
 * naming the file and line. The DropFileStage tests write such a text to a scratch folder, run
 * command_stage() with /x, and look at the settings, the ports and the console descriptor. Those
 * are global, so the fixture puts them back after each test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/link/fossil.h"
#include "platform/system/process.h"
#include "startup/command_line.h"
#include "startup/drop_file.h"
#include "startup/startup.h"

namespace zarn {
namespace {

// The lines of a file, each ended by CR LF as boards write them.
std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The tests change these by line number: 1 is the connection type, 2 the descriptor, 6 the name, 7
// the alias, 9 the minutes left, 10 the emulation and 11 the node. All eleven lines are needed.
std::vector<std::string> door32_lines() {
  return {"2", "5", "0", "Some BBS 1.0", "1", "Dana Lee Reed", "dreed", "100", "45", "1", "3"};
}

std::vector<std::string> door_sys_lines() {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM2:";
  lines[1] = "2400";
  lines[3] = "4";
  lines[9] = "DANA LEE REED";
  lines[17] = "2700";
  lines[18] = "45";
  lines[19] = "NG";
  lines[34] = "Kim Lark";
  lines[35] = "dreed";
  return lines;
}

std::vector<std::string> dorinfo_lines() {
  return {"Harbour Lights",
          "Kim",
          "Lark",
          "COM1",
          "2400 BAUD,N,8,1",
          "0",
          "Dana",
          "Reed",
          "Middletown",
          "1",
          "10",
          "60",
          "-1"};
}

// The name only helps to choose the kind and is never opened, since the text is passed in. EXPECT
// is used because ASSERT cannot stand in a function that returns a value; after a failure the test
// goes on with what was filled.
DropFile parsed(const char* name, const std::string& text) {
  DropFile drop;
  std::string error;
  EXPECT_TRUE(parse_drop_file(name, text, drop, error)) << name << ": " << error;
  return drop;
}

// The last name in each list says nothing about the kind, so the parser has to tell it from the
// lines. For the others the case of the letters and the folder do not matter.
TEST(DropFile, ReadsEachKindByNameOrByShape) {
  for (const char* name : {"/bbs/node3/DOOR32.SYS", "door32.sys", "Door32.Sys", "/tmp/caller.drop"}) {
    DropFile d = parsed(name, crlf(door32_lines()));
    EXPECT_EQ(d.kind, DropKind::Door32) << name;
    // This kind holds no port number. A connection of type 2 is given port 0, and descriptor 5
    // becomes that port's link.
    EXPECT_EQ(d.port, 0) << name;
    EXPECT_STREQ(d.link, "fd:5") << name;
    EXPECT_STREQ(d.user_name, "Dana Lee Reed") << name;
    EXPECT_EQ(d.seconds_left, 45 * 60) << name;
    EXPECT_EQ(d.graphics_mode, 1) << name;
    EXPECT_EQ(d.node_number, 3) << name;
  }
  for (const char* name : {"DOOR.SYS", "door.sys", "/tmp/other.txt"}) {
    DropFile d = parsed(name, crlf(door_sys_lines()));
    EXPECT_EQ(d.kind, DropKind::DoorSys) << name;
    // COM2: is stored as 1, counted from zero like the /p switch.
    EXPECT_EQ(d.port, 1) << name;
    EXPECT_STREQ(d.link, "") << name;
    EXPECT_STREQ(d.user_name, "DANA LEE REED") << name;  // kept as the board wrote it
    EXPECT_STREQ(d.sysop_name, "Kim Lark") << name;
    EXPECT_EQ(d.seconds_left, 2700) << name;
    EXPECT_EQ(d.graphics_mode, 0) << name;
    EXPECT_EQ(d.node_number, 4) << name;
  }
  for (const char* name : {"DORINFO1.DEF", "dorinfo7.def", "/tmp/board.info"}) {
    DropFile d = parsed(name, crlf(dorinfo_lines()));
    EXPECT_EQ(d.kind, DropKind::DorInfo) << name;
    EXPECT_EQ(d.port, 0) << name;
    EXPECT_STREQ(d.user_name, "Dana Reed") << name;
    EXPECT_STREQ(d.sysop_name, "Kim Lark") << name;
    EXPECT_STREQ(d.board_name, "Harbour Lights") << name;
    EXPECT_EQ(d.graphics_mode, 1) << name;
    EXPECT_EQ(d.seconds_left, 3600) << name;
  }
  // The node is the digit in the file's name, as no line holds it; a file with another name gives
  // -1.
  EXPECT_EQ(parsed("DORINFO7.DEF", crlf(dorinfo_lines())).node_number, 7);
  EXPECT_EQ(parsed("info.def", crlf(dorinfo_lines())).node_number, -1);
}

TEST(DropFile, ReadsTheFieldsInTheirForms) {
  // One line of a good file is changed to value, and the remaining members are what the whole file
  // must then give. Fields the change does not touch keep their usual results, which shows that it
  // had no side effect.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line;  // 1-based line to change
    const char* value;
    int16_t port;
    const char* link;
    int16_t graphics;
    int32_t seconds;
    const char* user;
  };
  // Emulations do not map one to one: 2 gives graphics mode 2, but 4 gives 1. In DOOR.SYS zero
  // seconds fall back on the minutes, 45 * 60 = 2700. In DORINFO any graphics number but 0 means
  // 1, shown by "2", and an empty last name leaves no blank behind the first.
  const Case cases[] = {
      {"door32.sys", door32_lines(), 1, "0", -1, "", 1, 2700, "Dana Lee Reed"},         // local mode
      {"door32.sys", door32_lines(), 1, "1", 0, "fd:5,raw", 1, 2700, "Dana Lee Reed"},  // a serial handle
      {"door32.sys", door32_lines(), 10, "0", 0, "fd:5", 0, 2700, "Dana Lee Reed"},
      {"door32.sys", door32_lines(), 10, "2", 0, "fd:5", 2, 2700, "Dana Lee Reed"},
      {"door32.sys", door32_lines(), 10, "4", 0, "fd:5", 1, 2700, "Dana Lee Reed"},
      {"door32.sys", door32_lines(), 6, "", 0, "fd:5", 1, 2700, "dreed"},  // the alias stands in
      {"door.sys", door_sys_lines(), 1, "COM0:", -1, "", 0, 2700, "DANA LEE REED"},
      {"door.sys", door_sys_lines(), 1, "com8:", 7, "", 0, 2700, "DANA LEE REED"},
      {"door.sys", door_sys_lines(), 18, "0", 1, "", 0, 45 * 60, "DANA LEE REED"},  // minutes, then
      {"door.sys", door_sys_lines(), 20, "GR", 1, "", 1, 2700, "DANA LEE REED"},
      {"door.sys", door_sys_lines(), 20, "7E", 1, "", 0, 2700, "DANA LEE REED"},
      {"dorinfo1.def", dorinfo_lines(), 4, "COM0", -1, "", 1, 3600, "Dana Reed"},
      {"dorinfo1.def", dorinfo_lines(), 10, "0", 0, "", 0, 3600, "Dana Reed"},
      {"dorinfo1.def", dorinfo_lines(), 10, "2", 0, "", 1, 3600, "Dana Reed"},
      {"dorinfo1.def", dorinfo_lines(), 8, "", 0, "", 1, 3600, "Dana"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    lines[static_cast<std::size_t>(c.line - 1)] = c.value;
    std::string what = std::string(c.name) + " line " + std::to_string(c.line) + " = " + c.value;
    DropFile d = parsed(c.name, crlf(lines));
    EXPECT_EQ(d.port, c.port) << what;
    EXPECT_STREQ(d.link, c.link) << what;
    EXPECT_EQ(d.graphics_mode, c.graphics) << what;
    EXPECT_EQ(d.seconds_left, c.seconds) << what;
    EXPECT_STREQ(d.user_name, c.user) << what;
  }
  // LF alone and a last line without its end are read the same.
  std::string lf;
  for (const std::string& line : door32_lines()) lf += line + "\n";
  lf.pop_back();
  // The node stands on the last line, so a result of 3 shows that a line without an end is still
  // read.
  EXPECT_EQ(parsed("door32.sys", lf).node_number, 3);
}

// Names in UTF-8 are converted to the code page, and cut at 80 characters after; the bytes of a
// board that writes the code page are kept.
TEST(DropFile, NamesInUtf8AreConvertedToTheCodePage) {
  std::vector<std::string> door32 = door32_lines();
  door32[5] = "Ren\xC3\xA9 Dub\xC3\xA9";
  EXPECT_STREQ(parsed("door32.sys", crlf(door32)).user_name, "Ren\x82 Dub\x82");
  door32[5] = "";
  door32[6] = "\xE2\x98\x85star";  // the alias, with a character the code page lacks
  // The name is empty, so the alias is converted instead; the three bytes of the star become a
  // single question mark.
  EXPECT_STREQ(parsed("door32.sys", crlf(door32)).user_name, "?star");

  std::vector<std::string> door_sys = door_sys_lines();
  door_sys[9] = "REN\xC3\x89 DUB\xC3\x89";
  // 89 followed by a blank is not valid UTF-8, so the byte is kept.
  door_sys[34] = "Zo\x89 Lark";  // the code page already
  DropFile d = parsed("DOOR.SYS", crlf(door_sys));
  EXPECT_STREQ(d.user_name, "REN\x90 DUB\x90");
  EXPECT_STREQ(d.sysop_name, "Zo\x89 Lark");

  std::vector<std::string> dorinfo = dorinfo_lines();
  dorinfo[0] = "\xC3\x89toile du Nord";
  dorinfo[6] = "Ren\xC3\xA9";
  dorinfo[7] = "";
  for (int i = 0; i < 90; ++i) dorinfo[7] += "\xC3\xA9";
  d = parsed("DORINFO1.DEF", crlf(dorinfo));
  EXPECT_STREQ(d.board_name, "\x90toile du Nord");
  // The limit holds for the joined name: "Ren", the accented letter and the blank are 5
  // characters, which leaves 75 of the 90 in the last name.
  EXPECT_EQ(std::string(d.user_name), "Ren\x82 " + std::string(75, '\x82'));
}

TEST(DropFile, AFaultyFileNamesItselfAndItsLine) {
  // A row either changes a line or cuts the file short. The message is the middle part of the
  // error; the file's name before it and the full stop after it are added in the loop.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line;  // line to change, 0 for none
    const char* value;
    std::size_t keep;  // lines kept, 0 for all
    const char* message;
  };
  const Case cases[] = {
      {"door32.sys", door32_lines(), 1, "3", 0,
       "line 1: \"3\" is not a connection type (0 local, 1 serial, 2 telnet)"},
      {"door32.sys", door32_lines(), 2, "five", 0, "line 2: \"five\" is not a descriptor"},
      {"door32.sys", door32_lines(), 9, "-5", 0, "line 9: \"-5\" is not the minutes left"},
      {"door32.sys", door32_lines(), 10, "5", 0, "line 10: \"5\" is not an emulation (0 to 4)"},
      {"door32.sys", door32_lines(), 11, "node3", 0, "line 11: \"node3\" is not a node number"},
      // A field is quoted as it may be shown: a terminal runs none of it.
      {"door32.sys", door32_lines(), 9, "\x1b]0;owned\x07\x1b[2J\x7f", 0,
       "line 9: \"^[]0;owned^G^[[2J^?\" is not the minutes left"},
      {"DOOR.SYS", door_sys_lines(), 1, "\x1b[31mCOM1:", 0,
       "line 1: \"^[[31mCOM1:\" is not a COM port (COM0: to COM8:)"},
      {"door32.sys", door32_lines(), 0, "", 8,
       "line 9: missing, the file ends after line 8 of the 11 that are needed"},
      {"DOOR.SYS", door_sys_lines(), 1, "COM9:", 0, "line 1: \"COM9:\" is not a COM port (COM0: to COM8:)"},
      {"DOOR.SYS", door_sys_lines(), 1, "LPT1:", 0, "line 1: \"LPT1:\" is not a COM port (COM0: to COM8:)"},
      {"DOOR.SYS", door_sys_lines(), 4, "", 0, "line 4: \"\" is not a node number"},
      {"DOOR.SYS", door_sys_lines(), 18, "lots", 0, "line 18: \"lots\" is not the seconds left"},
      {"DOOR.SYS", door_sys_lines(), 19, "4 5", 0, "line 19: \"4 5\" is not the minutes left"},
      {"DOOR.SYS", door_sys_lines(), 20, "", 0, "line 20: empty, where GR, NG, RIP or 7E belongs"},
      {"DOOR.SYS", door_sys_lines(), 0, "", 31,
       "line 32: missing, the file ends after line 31 of the 35 that are needed"},
      {"DORINFO1.DEF", dorinfo_lines(), 4, "1", 0, "line 4: \"1\" is not a COM port (COM0 to COM8)"},
      {"DORINFO1.DEF", dorinfo_lines(), 10, "ANSI", 0,
       "line 10: \"ANSI\" is not a graphics mode (0 none, else ANSI)"},
      {"DORINFO1.DEF", dorinfo_lines(), 12, "", 0, "line 12: \"\" is not the minutes left"},
      {"DORINFO1.DEF", dorinfo_lines(), 0, "", 0 + 1,
       "line 2: missing, the file ends after line 1 of the 12 that are needed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = c.lines;
    if (c.line > 0) lines[static_cast<std::size_t>(c.line - 1)] = c.value;
    // Shrinking drops the lines from the end, so line numbers before the cut stay as they were.
    if (c.keep > 0) lines.resize(c.keep);
    DropFile drop;
    std::string error;
    EXPECT_FALSE(parse_drop_file(c.name, crlf(lines), drop, error)) << c.message;
    EXPECT_EQ(error, "ERROR: Drop file \"" + std::string(c.name) + "\" " + c.message + ".\n");
  }
  DropFile drop;
  std::string error;
  // Neither the name nor the lines fit a kind, so the error names the three kinds instead of a
  // line.
  EXPECT_FALSE(parse_drop_file("/tmp/notes.txt", "hello\r\nthere\r\n", drop, error));
  EXPECT_EQ(error, "ERROR: Drop file \"/tmp/notes.txt\" is none of DOOR32.SYS, DOOR.SYS and DORINFOn.DEF.\n");
  // Unlike parse_drop_file, this one opens the file itself; the reason behind the colon is the
  // system's own text for the failure.
  EXPECT_FALSE(read_drop_file("/nonexistent/DOOR.SYS", drop, error));
  EXPECT_EQ(error, "ERROR: Drop file \"/nonexistent/DOOR.SYS\" cannot be read: No such file or directory.\n");
}

std::string captured;
// The unnamed namespace keeps this and captured apart from functions and variables of the same
// names in other test sources.
void capture(const char* text, std::size_t length) { captured.append(text, length); }

// The command stage with a drop file in a scratch folder.
class DropFileStage : public ::testing::Test {
 protected:
  void SetUp() override {
    captured.clear();
    set_stdout_sink(capture);
    settings = Settings{};
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array and not
    // a pointer to a literal. dir_ then keeps a copy, as the array ends with SetUp.
    char pattern[] = "/tmp/zarn-drop-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  // What a test may have changed outlives it: a caller on standard output moves the console
  // descriptor away from 1, a drop file's link stays with its port, and ZARN_COM2 would decide
  // port 1 for the next test.
  void TearDown() override {
    set_stdout_sink(nullptr);
    set_console_descriptor(1);
    close_all_ports();
    unsetenv("ZARN_COM2");
    settings = Settings{};
    std::filesystem::remove_all(dir_);
  }
  // Binary mode keeps the CR LF as given. The stream is a temporary, closed at the end of its
  // statement, so the file is complete when the path is returned.
  std::string write(const char* name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  bool stage(std::vector<const char*> args) {
    return command_stage(static_cast<int>(args.size()), args.data());
  }
  std::string dir_;
};

TEST_F(DropFileStage, TheCommandLineWinsWhereverItStands) {
  std::string path = write("DOOR.SYS", crlf(door_sys_lines()));
  std::string x = "/x" + path;
  // /nu stands before /x and /g after it, and both override the file. /t counts minutes, so 10
  // gives 600 seconds in place of the file's 2700. What the switches leave unsaid, such as the
  // sysop, port and node, comes from the file.
  ASSERT_TRUE(stage({"/nuAnn", x.c_str(), "/g2", "/t10"})) << captured;
  EXPECT_STREQ(settings.user_name, "Ann");
  EXPECT_EQ(settings.graphics_mode, 2);
  EXPECT_EQ(settings.time_limit_seconds, 600);
  EXPECT_STREQ(settings.sysop_name, "Kim Lark");
  EXPECT_EQ(settings.port, 1);
  EXPECT_EQ(settings.node_number, 4);

  // The stage writes into the global settings, so without this the values of the run before could
  // pass for those of the next.
  settings = Settings{};
  ASSERT_TRUE(stage({"/x", path.c_str()})) << captured;
  EXPECT_STREQ(settings.user_name, "DANA LEE REED");
  EXPECT_EQ(settings.graphics_mode, 0);
  EXPECT_EQ(settings.time_limit_seconds, 2700);

  settings = Settings{};
  ASSERT_TRUE(stage({"/p0", x.c_str()})) << captured;
  // /p0 stores -1, the same as the default, and still beats the file's COM2:, so the choice cannot
  // rest on the number alone.
  EXPECT_EQ(settings.port, -1);
}

TEST_F(DropFileStage, DOOR32sDescriptorServesThePortUnlessTheCommandLineNamesOne) {
  std::string x = "/x" + write("door32.sys", crlf(door32_lines()));
  ASSERT_TRUE(stage({x.c_str()})) << captured;
  EXPECT_EQ(settings.port, 0);
  EXPECT_EQ(port_configuration(0), "fd:5");
  // Port 0 has to lose the fd:5 of this run, or the last expectation of the test could not tell
  // whether the second run had set it.
  close_all_ports();
  settings = Settings{};
  setenv("ZARN_COM2", "tcp:127.0.0.1:2323", 1);
  // With /p2 the file's descriptor goes unused: port 1 takes its setting from ZARN_COM2, whose
  // number counts from one, and port 0 keeps its ordinary device.
  ASSERT_TRUE(stage({x.c_str(), "/p2"})) << captured;
  EXPECT_EQ(settings.port, 1);
  EXPECT_EQ(port_configuration(1), "tcp:127.0.0.1:2323");
  EXPECT_EQ(port_configuration(0), "/dev/ttyS0");
}

TEST_F(DropFileStage, AFaultyDropFileEndsTheStageAfterTheBanner) {
  std::vector<std::string> lines = door_sys_lines();
  lines[18] = "soon";
  std::string path = write("DOOR.SYS", crlf(lines));
  std::string x = "/x" + path;
  EXPECT_FALSE(stage({x.c_str(), "/p1"}));
  EXPECT_EQ(captured.rfind("Zarn - BBS Sysop Emulation", 0), 0u);
  EXPECT_NE(
      captured.find("\n\nERROR: Drop file \"" + path + "\" line 19: \"soon\" is not the minutes left.\n"),
      std::string::npos)
      << captured;
}

TEST_F(DropFileStage, ACallerOnStandardOutputSendsTheSysopsTextsToStandardError) {
  setenv("ZARN_COM2", "stdio", 1);
  std::string x = "/x" + write("DOOR.SYS", crlf(door_sys_lines()));  // COM2:
  ASSERT_TRUE(stage({x.c_str()}));
  EXPECT_NE(console_descriptor(), 1);
  // Put back by hand between the runs, so that each one shows its own effect and not that of the
  // run before.
  set_console_descriptor(1);
  ASSERT_TRUE(stage({"/p2"}));
  EXPECT_NE(console_descriptor(), 1);
  set_console_descriptor(1);
  ASSERT_TRUE(stage({"/p1"}));
  // Port 0 is not the one on stdio, so the sysop's texts may stay on standard output.
  EXPECT_EQ(console_descriptor(), 1);
  // A drop file whose port cannot be read: standard output might be the caller's.
  std::string broken = "/x" + write("door.sys", "COMX:\r\n");
  EXPECT_FALSE(stage({broken.c_str()}));
  EXPECT_NE(console_descriptor(), 1);
}

// /t is given in minutes and stored in seconds, 45 as 2700, while /w stays in minutes. A negative
// or missing number gives 0, and of two /t the later counts. A bare /x takes the next argument
// even if it looks like a switch.
TEST(CommandLineLimits, ReadsTheTimeAndSilenceLimitsAndTheDropFile) {
  struct Case {
    std::vector<const char*> args;
    int32_t seconds;
    int16_t silence;
    const char* drop;
  };
  const Case cases[] = {
      {{"/t45"}, 2700, 0, ""},      {{"/T1", "/w5"}, 60, 5, ""},     {{"/t0", "/w0"}, 0, 0, ""},
      {{"/t-3", "/w-1"}, 0, 0, ""}, {{"/t", "/W"}, 0, 0, ""},        {{"/xdoor32.sys"}, 0, 0, "door32.sys"},
      {{"/x", "/p1"}, 0, 0, "/p1"}, {{"/t30", "/t20"}, 1200, 0, ""},
  };
  for (const Case& c : cases) {
    // A local Settings is enough, as only the parser runs: it stores the drop file's name without
    // opening it, so no door32.sys has to exist.
    Settings s;
    bool port_given = false;
    std::string error;
    EXPECT_TRUE(parse_command_line(static_cast<int>(c.args.size()), c.args.data(), s, port_given, error))
        << error;
    EXPECT_EQ(s.time_limit_seconds, c.seconds) << c.args[0];
    EXPECT_EQ(s.silence_minutes, c.silence) << c.args[0];
    EXPECT_STREQ(s.drop_file_name, c.drop) << c.args[0];
  }
}

}  // namespace
}  // namespace zarn
