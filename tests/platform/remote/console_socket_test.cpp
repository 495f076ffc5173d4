/*
 * Runs the console's listening side and its watchers in one process, over real socket files in a
 * temporary folder. The console sends the global screen to its watchers and takes keys from one of
 * them. Both sides share that screen, so a test draws on it, serves, and then receives a watcher's
 * copy back into it. Nothing is served in the background: connections, screens and keys move when
 * the test calls console_socket_serve, with time taken from a virtual clock. Calls that wait for
 * the console's answer therefore run on a second thread while the first keeps serving.
 */
#include "platform/remote/console_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/remote/console_attach.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "platform/system/process.h"
#include "startup/program_state.h"
#include "support/exit_trap.h"
#include "support/fake_keyboard.h"
#include "support/screen_state.h"
#include "support/virtual_clock.h"

namespace zarn {
namespace {

using testing::fill_row;
using testing::screen_row_text;

// A socket file with a listener behind it, or none (closed without removing the file).
int listen_at(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the copy stops one byte short, so the path keeps its ending NUL.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  EXPECT_EQ(::listen(fd, 1), 0);
  return fd;
}

// A bare connection that skips console_attach, for a watcher that never reads. The connect
// succeeds before the console accepts it, as the listener's queue holds it until the next serve.
int connect_raw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Gives 0 when there is no such file; an existing one has its type bits set, so it cannot give 0.
// lstat looks at the name itself and does not follow a link.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    char pattern[] = "/tmp/zarn-console-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    // The run folder does not exist yet: opening the console makes it. Tests that put other files
    // there first make it themselves.
    path = dir + "/run/node7.sock";
  }
  void TearDown() override {
    // Some tests have closed the console already, so closing with none open must do no harm.
    console_socket_close(0);
    std::filesystem::remove_all(dir);
    reset_program_state();
  }

  ConsoleOpening open(const std::string& where) {
    std::string why;
    return console_socket_open(where.c_str(), 7, "Dana Lee", why);
  }

  // The watcher connects while the console takes it in, as the program's polls would.
  AttachedConsole attach() {
    AttachedConsole console;
    std::string error;
    std::atomic<bool> done{false};
    bool attached = false;
    // console_attach waits for the console's greeting, which comes from this thread's serving;
    // called here directly it would wait on itself. The results are read after the join, so
    // attached and error need no lock.
    std::thread watcher([&] {
      attached = console_attach(path.c_str(), console, error);
      done = true;
    });
    while (!done) {
      console_socket_serve();
      std::this_thread::yield();
    }
    watcher.join();
    EXPECT_TRUE(attached) << error;
    // The screen of the moment comes first; the tests look at what follows.
    serve();
    // The event that ends the loop is used up as well, so a test cannot count on seeing it later.
    while (console_attach_receive(console) == AttachEvent::Screen) {
    }
    return console;
  }

  // One polling pass, a screen's time after the last.
  void serve() {
    clock.advance_ms(20);
    console_socket_serve();
  }

  testing::VirtualClock clock;
  std::string dir;
  std::string path;
};

// An unknown node (-1) leaves nothing in place of %n. In "%%n-%n" with node 4 the %% becomes a
// plain %, the n after it stays a letter, and the last %n becomes 4. A % before another letter or
// at the end is kept.
TEST(ConsoleSocketPath, TakesTheNodeNumber) {
  struct Case {
    const char* pattern;
    int node;
    const char* path;
  } cases[] = {
      {"/run/zarn/node%n.sock", 3, "/run/zarn/node3.sock"},
      {"/run/zarn/node%n.sock", 12, "/run/zarn/node12.sock"},
      {"/run/zarn/node%n.sock", -1, "/run/zarn/node.sock"},
      {"/run/zarn/%%n-%n.sock", 4, "/run/zarn/%n-4.sock"},
      {"/run/zarn/odd%", 4, "/run/zarn/odd%"},
      {"/run/zarn/%x", 4, "/run/zarn/%x"},
  };
  for (const Case& c : cases) EXPECT_EQ(console_socket_path(c.pattern, c.node), c.path) << c.pattern;
}

TEST_F(ConsoleSocketTest, ReplacesAStaleSocketAndLeavesALiveOneAndOtherFilesAlone) {
  ASSERT_EQ(::mkdir((dir + "/run").c_str(), 0755), 0);
  ::close(listen_at(path));  // a copy that died: the file stays, nobody answers
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  // Attaching shows that the new socket answers, where a look at the file could not tell it from
  // the stale one.
  AttachedConsole watcher = attach();
  EXPECT_EQ(watcher.node, 7);
  console_attach_close(watcher);
  console_socket_close(0);

  std::string live = dir + "/run/live.sock";
  // Nobody accepts here, but the listener's queue lets a connect succeed, which the stale file
  // above would refuse.
  int other_copy = listen_at(live);
  std::string why;
  EXPECT_EQ(console_socket_open(live.c_str(), 7, "", why), ConsoleOpening::InUse);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(console_socket_active());
  EXPECT_TRUE(S_ISSOCK(mode_of(live)));
  ::close(other_copy);

  std::string plain = dir + "/run/plain";
  std::ofstream(plain) << "not a socket";
  EXPECT_EQ(open(plain), ConsoleOpening::Failed);
  EXPECT_TRUE(S_ISREG(mode_of(plain)));
  // A Unix socket address has room for 108 bytes on Linux, so this name cannot fit.
  EXPECT_EQ(open(dir + "/run/" + std::string(120, 'x')), ConsoleOpening::Failed);
  // Two folders are missing here, not just the last one, which the console would make.
  EXPECT_EQ(open(dir + "/missing/deeper/node.sock"), ConsoleOpening::Failed);
  EXPECT_FALSE(console_socket_active());
}

TEST_F(ConsoleSocketTest, WatchersSeeTheScreenAndOneAtATimeHasTheKeys) {
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  AttachedConsole first = attach();
  AttachedConsole second = attach();
  EXPECT_TRUE(first.keys);
  EXPECT_FALSE(second.keys);
  EXPECT_EQ(second.node, 7);
  EXPECT_EQ(second.caller, "Dana Lee");

  fill_row(3, "I feel lost");
  video_set_cursor(3, 11);
  serve();
  for (AttachedConsole* watcher : {&first, &second}) {
    // The watcher's screen is drawn into the same global the program draws on. Without the reset
    // the row would still hold what fill_row wrote, and the checks would pass with nothing
    // received. The received copy also restores the screen, so the serve after the loop finds it
    // unchanged.
    video_reset();
    EXPECT_EQ(console_attach_receive(*watcher), AttachEvent::Screen);
    EXPECT_EQ(screen_row_text(3), "I feel lost");
    EXPECT_EQ(video.cursor_row, 3);
    EXPECT_EQ(video.cursor_column, 11);
    EXPECT_EQ(console_attach_receive(*watcher), AttachEvent::Nothing);
  }
  serve();  // nothing changed: nothing sent
  EXPECT_EQ(console_attach_receive(first), AttachEvent::Nothing);

  const uint8_t alt_l_then_x[] = {0, 38, 'x'};
  const uint8_t y[] = {'y'};
  console_attach_send_keys(first, alt_l_then_x, sizeof alt_l_then_x);
  console_attach_send_keys(second, y, sizeof y);  // watching only: not typed
  serve();
  std::vector<int> codes;
  while (keyboard_ready()) codes.push_back(keyboard_read());
  EXPECT_EQ(codes, (std::vector<int>{0, 38, 'x'}));

  // The sysop leaves: the watcher who remains is given the keys and told.
  console_attach_close(first);
  // The console learns of the closed connection while serving, and passes the keys on in that same
  // pass.
  serve();
  EXPECT_EQ(console_attach_receive(second), AttachEvent::Keys);
  EXPECT_TRUE(second.keys);
  console_attach_send_keys(second, y, sizeof y);
  serve();
  ASSERT_TRUE(keyboard_ready());
  EXPECT_EQ(keyboard_read(), 'y');
  console_attach_close(second);
}

TEST_F(ConsoleSocketTest, AnExtendedKeyStaysWholeBetweenTheTwoKeyboards) {
  testing::FakeKeyboard local;
  local.press_alt_c();
  local.type("a");
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  AttachedConsole watcher = attach();
  ASSERT_TRUE(keyboard_ready());
  EXPECT_EQ(keyboard_read(), 0);  // the local Alt-C begins
  const uint8_t alt_l[] = {0, 38};
  console_attach_send_keys(watcher, alt_l, sizeof alt_l);
  serve();
  std::vector<int> codes;
  while (keyboard_ready()) codes.push_back(keyboard_read());
  // 46 completes the Alt-C whose 0 was read before the watcher's keys came. The watcher's pair
  // follows whole, ahead of the local 'a' still waiting. Had 0, 38 come in before the 46, the
  // program would have read two broken keys.
  EXPECT_EQ(codes, (std::vector<int>{46, 0, 38, 'a'}));
  console_attach_close(watcher);
  console_socket_close(0);
  EXPECT_EQ(&keyboard(), &local);  // the local keyboard alone again
}

TEST_F(ConsoleSocketTest, AWatcherThatStopsReadingIsDroppedAndNeverWaitedFor) {
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  AttachedConsole reading = attach();
  int stalled = connect_raw(path);
  serve();  // taken in; it never reads from here on
  int screens = 0;
  // Each pass changes row 5, so each has a new screen to send. The reading watcher empties its
  // socket every time, while the stalled one's fills up.
  for (int pass = 0; pass < 400; ++pass) {
    fill_row(5, "screen " + std::to_string(pass));
    serve();
    while (console_attach_receive(reading) == AttachEvent::Screen) ++screens;
  }
  EXPECT_EQ(screens, 400);  // the watcher that reads misses nothing
  EXPECT_EQ(screen_row_text(5), "screen 399");
  // The stalled one was given what fit and then let go: its socket ends after what it holds.
  char buffer[console_wire::MaxMessage];
  ssize_t n = 0;
  int held = 0;
  while ((n = ::recv(stalled, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) ++held;
  // 0 means the console closed its end and the queued messages are used up. A connection still
  // open would give -1, as MSG_DONTWAIT does not wait for more.
  EXPECT_EQ(n, 0) << "still connected";
  EXPECT_GT(held, 1);
  EXPECT_LT(held, 400);
  ::close(stalled);
  console_attach_close(reading);
}

TEST_F(ConsoleSocketTest, EveryWatcherGetsTheLastScreenAndHowTheCallEnded) {
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  AttachedConsole first = attach();
  AttachedConsole second = attach();
  fill_row(10, "*** ZARN: Done.");
  // Sets the reason only; the close that follows supplies the exit code. No serve comes between,
  // so the last screen has to go out on the way to closing.
  console_socket_ending("the sysop pressed Esc");
  console_socket_close(0);
  EXPECT_EQ(mode_of(path), 0u);
  for (AttachedConsole* watcher : {&first, &second}) {
    video_reset();
    EXPECT_EQ(console_attach_receive(*watcher), AttachEvent::Screen);
    EXPECT_EQ(screen_row_text(10), "*** ZARN: Done.");
    EXPECT_EQ(console_attach_receive(*watcher), AttachEvent::Ended);
    EXPECT_EQ(watcher->exit_code, 0);
    EXPECT_EQ(watcher->how, "the sysop pressed Esc");
  }

  // Any way out through the process's end closes it, with the code it ends with.
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  AttachedConsole third = attach();
  fill_row(11, "*** Error on line 3");
  // The trap lets the test go on after platform_exit and look at what the watcher was sent. No
  // reason was set this time, so the text comes from the console itself.
  testing::ExitTrap trap;
  EXPECT_EQ(testing::exit_code_of([] { platform_exit(1); }), 1);
  EXPECT_FALSE(console_socket_active());
  EXPECT_EQ(mode_of(path), 0u);
  EXPECT_EQ(console_attach_receive(third), AttachEvent::Screen);
  EXPECT_EQ(screen_row_text(11), "*** Error on line 3");
  EXPECT_EQ(console_attach_receive(third), AttachEvent::Ended);
  EXPECT_EQ(third.exit_code, 1);
  EXPECT_EQ(third.how, "the call ended on a fault");
}

TEST_F(ConsoleSocketTest, FindsTheConsolesThatAnswer) {
  ASSERT_EQ(::mkdir((dir + "/run").c_str(), 0700), 0);
  ::close(listen_at(dir + "/run/node2.sock"));  // stale
  std::ofstream(dir + "/run/notes.txt") << "x";
  ASSERT_EQ(open(path), ConsoleOpening::Opened);
  std::vector<FoundConsole> found;
  std::atomic<bool> done{false};
  // console_find asks each socket who it is, and this console answers only while the loop below
  // serves it. The stale socket and the text file must be passed over, leaving one entry.
  std::thread finder([&] {
    found = console_find((dir + "/run").c_str());
    done = true;
  });
  while (!done) {
    console_socket_serve();
    std::this_thread::yield();
  }
  finder.join();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, path);
  EXPECT_EQ(found[0].node, 7);
  EXPECT_EQ(found[0].caller, "Dana Lee");
  // No watcher has attached, so the keys are still to be had.
  EXPECT_TRUE(found[0].keys_free);
}

}  // namespace
}  // namespace zarn
