/*
 * Runs whole calls in a ConsoleWorld and checks the log they leave on disk, together with the
 * sysop's screen, the status line and the exit code. Each test first schedules the caller's text,
 * the sysop's keys and outside events at virtual milliseconds, then calls run, which plays them to
 * the end of the call. masked_stamps hides the times, so that complete logs can be compared as
 * strings built from opened, heard, said and closed. The cases cover the format, switching the
 * log, each kind of ending, files that fail or vanish, control characters and a second process.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/console_world.h"
#include "platform/system/language_file.h"
#include "platform/system/log_file.h"

namespace zarn {
namespace {

using testing::closed;
using testing::ConsoleWorld;
using testing::Farewell;
using testing::in_order;
using testing::masked_stamps;
using testing::opened;

// An entry is the speaker, the line and an empty line, each line ended by CR LF.
std::string said(const std::string& line) { return "Zarn: " + line + "\r\n\r\n"; }
std::string heard(const std::string& line) { return "Guest: " + line + "\r\n\r\n"; }

// Reads the disk directly, in binary so that CR LF arrives unchanged. It can be used while the
// program still has the log open; a path that cannot be opened gives an empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ConversationLog, AShortConversationReadsAsTheTenLinesOfTheFormat) {
  ConsoleWorld world;
  // This sentence becomes Zarn's opening line, so the log begins with an entry of the program,
  // before the caller has typed anything.
  copy_text(settings.jam_sentence, NameSize, "Hello, who is there?");
  // The second Enter ends the caller's input, so one line of text needs two.
  world.caller(10000, "Just me\r\r");
  world.keys.press_esc(10750);  // while the reply is typed, so it is never logged
  EXPECT_EQ(world.run(), 0);

  std::string log = world.log_text();
  // rfind with position 0 tests only the start of the text. The stamp can be compared in full
  // because it comes from the virtual clock.
  EXPECT_EQ(log.rfind("\r\n*** Log opened: Wed, Jan 1, 1992 3:05:09 pm\r\n\r\n", 0), 0u) << log;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without CR LF at the end of the file";
    // The CR LF stays on each piece, as the pattern in masked_stamps matches a stamp only with its
    // line end.
    lines.push_back(masked_stamps(log.substr(at, end + 2 - at)));
    at = end + 2;
  }
  const std::vector<std::string> expected = {
      "\r\n",
      "*** Log opened: <stamp>\r\n",
      "\r\n",
      "Zarn: Hello, who is there?\r\n",
      "\r\n",
      "Guest: Just me\r\n",
      "\r\n",
      "\r\n",
      "*** Log closed: <stamp>\r\n",
      "\r\n",
  };
  EXPECT_EQ(lines, expected);
}

TEST(ConversationLog, AltLTwiceLeavesAClosingAndAnOpeningStampAndLogsNothingBetween) {
  // In local mode the caller's text and the sysop's keys come from the same keyboard and must be
  // kept apart. Alt-L has the PC scan code 0x26, which is the character &, hence the search for it
  // at the end.
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    ConsoleWorld world(remote);
    world.caller(1000, "I feel lost\r\r");
    // Closes the log at 8000; the line sent at 9000 falls into the gap, and the key at 20000 opens
    // the log again before the goodbye at 22000.
    world.keys.press_alt_l(8000);
    world.caller(9000, "I feel sad\r\r");
    world.keys.press_alt_l(20000);
    world.caller(22000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);

    // The gap shows as a closing stamp followed directly by an opening one. The exchange about
    // feeling sad took place but must be missing here.
    EXPECT_EQ(masked_stamps(world.log_text()), opened() + heard("I feel lost") +
                                                   said("Why do you feel lost?") + closed() + opened() +
                                                   heard("bye") + said(Farewell) + closed());
    EXPECT_TRUE(
        in_order(world.screen(), {"*** Log file opened\n", "*** Log file closed\n", "*** Log file opened\n",
                                  "*** Log file closed\n", "*** ZARN: Done."}))
        << world.screen();
    // Only changes are noted, so LOG stands once for each open period; the closing at the end of
    // the run adds no entry.
    EXPECT_EQ(world.log_fields, (std::vector<std::string>{"LOG", "NOLOG", "LOG"}));
    // The Alt-L keys in local mode gave the caller's line nothing.
    EXPECT_EQ(world.screen().find('&'), std::string::npos);
  }
}

TEST(ConversationLog, WithLoggingOffNothingReachesAnyFile) {
  ConsoleWorld world;
  // Set after the world is built and before run, which is when the program looks at it.
  settings.log_at_start = false;
  world.caller(1000, "I feel lost\r\r");
  world.keys.press_alt_c(8000);
  world.keys.type("hello\r", 8100);
  world.caller(8200, "hi\r");
  // Esc in a real chat ends the chat and not the call, which goes on until the carrier drops at
  // 20000 and gives exit code 1.
  world.keys.press_esc(8300);
  world.caller(9000, "I feel sad\r\r");
  world.link.drop_carrier_at_ms(20000);
  EXPECT_EQ(world.run(), 1);

  EXPECT_NE(world.screen().find("*** REAL SysOp chat exited"), std::string::npos) << world.screen();
  EXPECT_NE(world.screen().find("*** CARRIER DROPPED"), std::string::npos);
  // Lists the whole directory of the log instead of testing one name, so a file written under any
  // other name there would be noticed as well.
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(world.log_path()).parent_path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"Zarn.Lng"});
  EXPECT_EQ(world.log_fields, std::vector<std::string>{"NOLOG"});
}

// Every way out of a conversation leaves every entry in the file, and the file holds each entry
// as soon as it is written, while the program still runs.
TEST(ConversationLog, EveryWayOutLeavesEveryEntryAndTheClosingStamp) {
  struct Case {
    const char* name;
    std::function<void(ConsoleWorld&)> end;  // from 9000 ms on
    int code;
    std::string tail;  // the log after the first reply
  };
  // A lost carrier leaves its own entry before the closing stamp. The signal cases expect the same
  // tail and the same exit code 1.
  const std::string dropped = "*** CARRIER DROPPED\r\n\r\n" + closed();
  const Case cases[] = {
      {"the closing keyword", [](ConsoleWorld& w) { w.caller(9000, "bye\r\r"); }, 0,
       heard("bye") + said(Farewell) + closed()},
      {"Esc", [](ConsoleWorld& w) { w.keys.press_esc(9000); }, 0, closed()},
      {"carrier lost", [](ConsoleWorld& w) { w.link.drop_carrier_at_ms(9000); }, 1, dropped},
      {"SIGHUP", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGHUP); }); }, 1, dropped},
      {"SIGTERM", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGTERM); }); }, 1, dropped},
      // Every signal whose default would end the process without a word ends it like SIGTERM.
      {"SIGQUIT", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGQUIT); }); }, 1, dropped},
      {"SIGUSR1", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGUSR1); }); }, 1, dropped},
      {"SIGUSR2", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGUSR2); }); }, 1, dropped},
      {"SIGALRM", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGALRM); }); }, 1, dropped},
      {"SIGVTALRM", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGVTALRM); }); }, 1, dropped},
      {"SIGPROF", [](ConsoleWorld& w) { w.at_ms(9000, [] { std::raise(SIGPROF); }); }, 1, dropped},
      {"language file error",
       [](ConsoleWorld& w) {
         // The file read from now on has lost its lines, as a file cut short under the program.
         w.at_ms(9000, [&w] {
           // A new, empty file beside the log takes the place of the open language file. The
           // program is not told, and notices only when it next needs a line from it.
           std::string emptied = w.log_path() + ".lng";
           std::ofstream(emptied) << "";
           language_file_close();
           language_file_open(emptied.c_str());
         });
         // Makes the program look for a reply after the exchange of files. The caller's line is
         // logged, no reply follows, and the closing stamp still comes.
         w.caller(9500, "more\r\r");
       },
       1, heard("more") + closed()},
      {"carrier lost right after the caller's last line",
       [](ConsoleWorld& w) {
         // The carrier drops one millisecond after the line was queued, so input that has already
         // arrived must still be read and logged before the call ends.
         w.caller(9000, "I am off now\r\r");
         w.link.drop_carrier_at_ms(9001);
       },
       1, heard("I am off now") + dropped},
      {"carrier lost in real chat",
       [](ConsoleWorld& w) {
         w.keys.press_alt_c(9000);
         // Chat keys are logged as they are typed, without a speaker. No Enter follows, so the
         // carrier entry stands directly behind the question mark.
         w.keys.type("still there?", 9100);
         w.link.drop_carrier_at_ms(12000);
       },
       1, "*** REAL SysOp chat entered\r\n\r\nstill there?" + dropped},
      {"SIGTERM in real chat",
       [](ConsoleWorld& w) {
         w.keys.press_alt_c(9000);
         w.keys.type("still there?", 9100);
         // The same chat ended by a signal: the unfinished line must be kept here too.
         w.at_ms(12000, [] { std::raise(SIGTERM); });
       },
       1, "*** REAL SysOp chat entered\r\n\r\nstill there?" + dropped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world;
    world.caller(1000, "I feel lost\r\r");
    std::string on_disk;
    // Reads the file at 8500, before any case starts its ending at 9000. Entries still held in a
    // buffer of the program would be missing from this copy.
    world.at_ms(8500, [&] { on_disk = file_text(world.log_path()); });
    c.end(world);
    EXPECT_EQ(world.run(), c.code) << world.screen();

    // Shared by all cases: the whole log as it stood at 8500, which must also be the unchanged
    // beginning of the final log.
    std::string before_end = opened() + heard("I feel lost") + said("Why do you feel lost?");
    EXPECT_EQ(masked_stamps(on_disk), before_end);
    EXPECT_EQ(masked_stamps(world.log_text()), before_end + c.tail);
    // log_on is global and outlives the run, so the closing must have switched it off.
    EXPECT_FALSE(log_on);
  }
}

TEST(ConversationLog, AnExistingLogIsAppendedToAndKeepsItsMode) {
  struct Case {
    const char* name;
    bool exists;
    std::string earlier;
    mode_t mode;      // of an existing file
    mode_t expected;  // after the run
  };
  // The modes differ from 0600 in two rows, so a program that forced its own mode on an existing
  // file would be caught.
  const Case cases[] = {
      {"created", false, "", 0, 0600},
      {"earlier calls", true, "\r\n*** Log opened: then\r\n\r\nGuest: hi\r\n\r\n", 0644, 0644},
      {"an unfinished last line", true, "half a line", 0640, 0640},
      {"empty", true, "", 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world;
    if (c.exists) {
      std::ofstream(world.log_path(), std::ios::binary) << c.earlier;
      // The mode is set explicitly because a file made by ofstream gets one that depends on the
      // process's umask.
      ASSERT_EQ(::chmod(world.log_path().c_str(), c.mode), 0);
    }
    world.caller(1000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);
    std::string log = world.log_text();
    // The earlier bytes must stand unchanged at the front. Since the opening stamp starts with CR
    // LF, half a line is ended by it and the stamp still begins a line of its own.
    ASSERT_EQ(log.compare(0, c.earlier.size(), c.earlier), 0) << log;
    EXPECT_EQ(masked_stamps(log.substr(c.earlier.size())),
              opened() + heard("bye") + said(Farewell) + closed());
    struct stat st {};
    ASSERT_EQ(::stat(world.log_path().c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, c.expected);
  }
}

TEST(ConversationLog, AFileThatCannotBeOpenedLeavesLoggingOffAndTheCallGoesOn) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> prepare;
  };
  // A pipe whose reader has stopped: full, its writes would wait for ever.
  int reader = -1;
  auto stopped_reader = [&reader](const std::string& p) {
    ::mkfifo(p.c_str(), 0600);
    // Opening for both directions does not wait for a partner and gives the pipe a reader, so
    // writes do not fail for lack of one. Without blocking, the loop below ends when a write finds
    // the pipe full.
    reader = ::open(p.c_str(), O_RDWR | O_NONBLOCK);
    while (::write(reader, "stale log text ", 15) > 0) {
    }
  };
  // Each row puts something other than a regular file under the log's name. Opening a pipe nobody
  // reads could block, /dev/null would swallow the text, and /dev/full refuses each write.
  const Case cases[] = {
      {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a pipe nobody reads", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
      {"a pipe whose reader stopped", stopped_reader},
      {"a device", [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }},
      {"a device that takes no writes",
       [](const std::string& p) { std::filesystem::create_symlink("/dev/full", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world;
    // Must come before run, because the program opens its log when the call starts.
    c.prepare(world.log_path());
    world.caller(1000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);
    // All cases lead to the same notice, whatever kept the file from being opened.
    std::string notice = "*** Unable to open log file - open on other node?\"" + world.log_path() + "\".\n";
    EXPECT_NE(world.screen().find(notice), std::string::npos) << world.screen();
    EXPECT_EQ(world.screen().find("*** Log file opened"), std::string::npos);
    EXPECT_EQ(world.log_fields, std::vector<std::string>{"NOLOG"});
    // The goodbye is echoed on the wire, so the failed log did not disturb the link.
    EXPECT_NE(world.wire().find("bye\r\n"), std::string::npos) << "the call left remote mode";
    EXPECT_EQ(world.link.deinitialised, 1);
    // The descriptor had to stay open during the run to keep the pipe full. Setting it back to -1
    // keeps the next case from closing it a second time.
    if (reader >= 0) ::close(reader);
    reader = -1;
  }
}

// A disk that fills, or a file at its size limit, during the call: the sysop is told once, the
// status line says NOLOG, and the call goes on to its normal end.
TEST(ConversationLog, AFileThatStopsTakingWritesSwitchesToNoLogAndTheCallGoesOn) {
  ConsoleWorld world;
  world.caller(1000, "I feel lost\r\r");
  world.caller(9000, "bye\r\r");
  // Room for part of the opening stamp only (the program ignores SIGXFSZ).
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // Only the soft limit is lowered, so the old value can be put back. The limit holds for the
  // whole process, and it is set after the world has been built so that files made there are not
  // cut.
  rlimit limited = before;
  // The opening stamp is longer than 10 bytes, so its first write can store only a part of it.
  limited.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  // The result is kept until the limit has been restored, so the checks run without it.
  int code = world.run();
  ::setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_EQ(code, 0);
  // The bytes that did fit must be taken back, leaving no half stamp in the file.
  EXPECT_EQ(file_text(world.log_path()), "") << "a torn entry is cut off again";
  std::string notice = "*** Unable to write log file - disk full?\"" + world.log_path() + "\".\n";
  EXPECT_NE(world.screen().find(notice), std::string::npos) << world.screen();
  // First and last occurrence are the same position only if the notice appears exactly once.
  EXPECT_EQ(world.screen().find(notice), world.screen().rfind(notice)) << "told once";
  EXPECT_EQ(world.screen().find("*** Log file opened"), std::string::npos) << world.screen();
  EXPECT_EQ(world.screen().find("*** Log file closed"), std::string::npos) << world.screen();
  EXPECT_EQ(world.log_fields, std::vector<std::string>{"NOLOG"});
  EXPECT_NE(world.wire().find("bye\r\n"), std::string::npos) << "the call went on";
  EXPECT_FALSE(log_on);
}

// The log removed, or moved away, while a call runs: the sysop is told, and the rest of the call
// goes into a log made anew under its name, which begins as every log does. Keys of a real chat
// count as much as the entries.
TEST(ConversationLog, ALogRemovedDuringTheCallIsMadeAnewUnderItsName) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> take_away;
  };
  // In both rows an open descriptor still points to the old file, so writes to it would succeed
  // while nothing appeared under the log's name.
  const Case cases[] = {
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }},
      {"moved away", [](const std::string& p) { ::rename(p.c_str(), (p + ".1").c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleWorld world;
    world.caller(1000, "I feel lost\r\r");
    // Falls after the first exchange and before the next line at 10000, whose entry is the first
    // that needs the new file.
    world.at_ms(9000, [&] { c.take_away(world.log_path()); });
    world.caller(10000, "I feel sad\r\r");
    world.keys.press_alt_c(18000);
    world.keys.type("hi", 18500);
    // The second removal comes in the middle of the real chat, between the keys hi at 18500 and
    // the exclamation mark at 19500.
    world.at_ms(19000, [&] { ::unlink(world.log_path().c_str()); });
    // This single key must be enough to make the log anew; it is the first text after the new
    // opening stamp.
    world.keys.type("!", 19500);
    world.caller(19700, "ok\r");
    world.keys.press_esc(20000);
    world.caller(30000, "bye\r\r");
    EXPECT_EQ(world.run(), 0);
    std::string notice = "*** Log file \"" + world.log_path() + "\" was moved or removed - opened anew\n";
    std::size_t first = world.screen().find(notice);
    ASSERT_NE(first, std::string::npos) << world.screen();
    // The search starts behind the first notice, so a second one is required: one for each
    // removal.
    EXPECT_NE(world.screen().find(notice, first + 1), std::string::npos) << "told once for each";
    // The file under the log's name holds only what followed the second removal. The sad exchange
    // and the chat's beginning went into the file that was taken away at 19000.
    EXPECT_EQ(masked_stamps(world.log_text()), opened() + "!ok\r\n*** REAL SysOp chat exited\r\n\r\n" +
                                                   heard("bye") + said(Farewell) + closed());
  }
}

// What the caller types and the name the board hands over are stored so that showing the log on
// a terminal runs none of it: control characters in caret form, the code page's letters as they are.
TEST(ConversationLog, ControlCharactersAreStoredVisiblyAndHarmlessly) {
  ConsoleWorld world;
  // The name is written in front of each line of the caller, so it needs the same treatment as the
  // typed text.
  copy_text(settings.user_name, NameSize, "Eve\x1b]0;x\x07");
  // Mixes terminal sequences with single control bytes, bytes from 0x80 up and a tab. Caret form
  // adds 0x40 to the code: 0x1B becomes ^[, 0x07 ^G, 0x01 ^A and 0x1F ^_. The tab and the high
  // bytes are expected unchanged.
  world.caller(1000, "a\x1b[2Jb\x1b]52;c;eA==\x07\x1b[6nc\x01\x1f\x80\x9b\xe9\xff\td\r\r");
  world.caller(9000, "bye\r\r");
  EXPECT_EQ(world.run(), 0);
  std::string log = world.log_text();
  EXPECT_NE(log.find("Eve^[]0;x^G: a^[[2Jb^[]52;c;eA==^G^[[6nc^A^_\x80\x9b\xe9\xff\td\r\n\r\n"),
            std::string::npos)
      << log;
  for (char c : log) {
    // char may be signed; without the cast a byte such as 0xE9 would be negative and fail the
    // comparison with 0x20.
    unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 0x20 || u == '\r' || u == '\n' || u == '\t' || u == '\b') << "control byte " << int(u);
  }
}

// Another node's copy of the program holds the log: this one runs without it until the sysop
// tries Alt-L again after the other has let go.
TEST(ConversationLog, ASecondProcessOnTheSameLogRunsWithoutItUntilItIsFree) {
  ConsoleWorld world;
  // Two pipes order the processes: the child reports on ready whether it has the log, and the
  // parent closes release to let it go.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    ::alarm(20);  // never outlives a parent that failed
    // The child plays the other node and opens the log through the program's own function, so it
    // takes whatever hold the program itself would take.
    char ok = log_file_open(world.log_path().c_str()) ? '1' : '0';
    // Eleven bytes with a bare line feed; the final log shows that line ended by CR LF.
    if (ok == '1') log_file_write("other node\n", 11);
    (void)!::write(ready[1], &ok, 1);
    // Nothing is ever sent on this pipe. The read returns when the parent closes its end, and
    // _exit then releases the log without running the test program's own clean-up in the child.
    char c;
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  // Waits at most ten seconds for the child's answer, so that the call below starts only when the
  // log is already held.
  pollfd wait_ready{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait_ready, 1, 10000), 1) << "the other node never took the log";
  char ok = '0';
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');

  // -1 marks a child not yet waited for; the check after the run relies on it.
  int child_status = -1;
  world.caller(1000, "I feel lost\r\r");
  // The child still holds the log at 8000, so this attempt must fail and repeat the notice from
  // the start.
  world.keys.press_alt_l(8000);
  // Waiting for the child here makes certain that it has ended, and its hold with it, before the
  // next Alt-L at 10000.
  world.at_ms(9000, [&] {
    ::close(release[1]);
    ::waitpid(child, &child_status, 0);
  });
  world.keys.press_alt_l(10000);
  world.caller(12000, "bye\r\r");
  EXPECT_EQ(world.run(), 0);
  ::close(ready[0]);
  // If the call ended before 9000 the action did not run, so the child is released and collected
  // here instead.
  if (child_status == -1) {
    ::close(release[1]);
    ::waitpid(child, &child_status, 0);
  }
  EXPECT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);

  std::string notice = "*** Unable to open log file - open on other node?\"" + world.log_path() + "\".\n";
  EXPECT_TRUE(in_order(world.screen(), {notice, notice, "*** Log file opened\n", "*** Log file closed\n"}))
      << world.screen();
  // The child's line stands first, then a log that begins at the successful Alt-L. The exchange
  // about feeling lost belongs to the time without a log and is missing.
  EXPECT_EQ(masked_stamps(world.log_text()),
            "other node\r\n" + opened() + heard("bye") + said(Farewell) + closed());
  EXPECT_EQ(world.log_fields, (std::vector<std::string>{"NOLOG", "LOG"}));
  // The line that is missing from the log was still echoed to the caller, so the conversation
  // itself went on as usual.
  EXPECT_NE(world.wire().find("I feel lost\r\n"), std::string::npos);
  EXPECT_EQ(world.link.deinitialised, 1);
}

}  // namespace
}  // namespace zarn
