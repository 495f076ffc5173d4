// The driver's backends over real descriptors: a telnet caller on a loopback socket, a socket
// handed over by the board, a serial line made of a pty pair, standard input and output.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/settings.h"
#include "platform/link/charset.h"
#include "platform/link/fossil.h"
#include "platform/screen/keyboard.h"
#include "platform/system/signals.h"
#include "support/exit_trap.h"
#include "support/fake_keyboard.h"
#include "support/loopback.h"
#include "support/screen_text.h"
#include "support/virtual_clock.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace zarn {
namespace {

using namespace std::string_literals;
using testing::exit_code_of;
using testing::ExitTrap;
using testing::local_screen_text;

class NoKeys final : public Keyboard {
 public:
  bool key_waiting() override { return false; }
  unsigned char read_code() override { return 0; }
};

// The keys a sysop presses while the node waits for its caller: an arrow key, then Esc.
class ArrowThenEsc final : public Keyboard {
 public:
  bool key_waiting() override { return next_ < sizeof codes_; }
  unsigned char read_code() override { return next_ < sizeof codes_ ? codes_[next_++] : 0; }

 private:
  const unsigned char codes_[3] = {0, 72, 27};
  std::size_t next_ = 0;
};

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads from fd until want bytes have come or the time is up.
std::string read_some(int fd, std::size_t want, int timeout_ms = 3000) {
  std::string got;
  int64_t end = now_ms() + timeout_ms;
  while (got.size() < want) {
    int left = static_cast<int>(end - now_ms());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0) break;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, want - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

void write_all(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the caller sends, as the program's link_read hands it over, polling in between.
std::string take_from_caller(std::size_t want) {
  std::string got;
  int64_t end = now_ms() + 3000;
  while (got.size() < want && now_ms() < end) {
    if (link_ready()) got += static_cast<char>(link_read());
    else poll();
  }
  return got;
}

// What a pass produced goes out when the program waits: a short pause ends it.
void end_pass() { pause_ms(1); }

// Polls until the program ends, for at most a few seconds; the exit code, or -1 if it went on.
int code_of_polling() {
  return exit_code_of([] {
    int64_t end = now_ms() + 5000;
    while (now_ms() < end) poll();
  });
}

class LinkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = settings;
    set_fossil(nullptr);
    set_keyboard(&keys_);
    pending_key = 0;
  }
  void TearDown() override {
    close_all_ports();
    for (int n = 1; n <= 8; ++n) unsetenv(("ZARN_COM" + std::to_string(n)).c_str());
    restore_signals();
    set_keyboard(nullptr);
    settings = saved_;
  }
  void use(int port, const std::string& value) {
    settings.port = static_cast<int16_t>(port);
    setenv(("ZARN_COM" + std::to_string(port + 1)).c_str(), value.c_str(), 1);
  }

  NoKeys keys_;
  ExitTrap trap_;
  Settings saved_;
};

TEST_F(LinkBackendTest, EscWhileATcpPortWaitsForItsCallerEndsTheProgram) {
  use(0, "tcp:127.0.0.1:" + std::to_string(zarn::testing::free_tcp_port()));
  ArrowThenEsc keys;
  set_keyboard(&keys);
  EXPECT_EQ(exit_code_of([] { link_open(); }), 0);
  EXPECT_NE(local_screen_text().find("*** Exit requested\n"), std::string::npos) << local_screen_text();
  set_keyboard(&keys_);
}

TEST_F(LinkBackendTest, TelnetCallerOverLoopbackAndHangingUp) {
  int port = zarn::testing::free_tcp_port();
  use(0, "tcp:127.0.0.1:" + std::to_string(port));
  int caller = -1;
  std::thread dial([&] {
    caller = testing::dial_loopback(port, 300, std::chrono::milliseconds(10));
    if (caller < 0) kill(getpid(), SIGTERM);  // ends the program's wait for a caller
  });
  current_colour = 7;  // the waiting notice changes it
  link_open();
  dial.join();
  ASSERT_GE(caller, 0);

  EXPECT_EQ(read_some(caller, 12), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s);
  // The colour of the waiting notice, chosen while the port was not open yet, follows.
  EXPECT_EQ(read_some(caller, 9), "\x1B[0;37;1m");
  write_all(caller, "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00"s + "hi\r\n\xFF\xFF\r\0"s +
                        "\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0."s);
  EXPECT_EQ(take_from_caller(6), "hi\r\xFF\r.");

  const unsigned char colour[] = {0x1B, '[', '0', ';', '3', '7', ';', '1', 'm'};
  link_send_raw(colour, sizeof colour);
  for (char ch : "Hello\n\xFF"s) link_send_char(static_cast<unsigned char>(ch));
  end_pass();
  EXPECT_EQ(read_some(caller, 18), "\x1B[0;37;1mHello\r\n\xFF\xFF");

  close(caller);
  EXPECT_EQ(code_of_polling(), 1);
  EXPECT_NE(local_screen_text().find("*** CARRIER DROPPED\n\n"), std::string::npos);
}

// The board has negotiated on the socket it hands over; a socket that nobody negotiated on (one
// from systemd) gets the program's own offers when asked.
TEST_F(LinkBackendTest, HandedOverSocketIsDecodedAndNegotiatedOnlyWhenAsked) {
  struct Case {
    const char* value_suffix;
    std::string from_caller;
    std::string program_reads;
    std::string answer_then_a;
  };
  const std::vector<Case> cases = {
      {"", "\xFF\xFB\x01q\r\n", "q\r",
       "\xFF\xFE\x01"
       "A\xFF\xFF"},
      {",raw", "\xFF\xFBq\r\n", "\xFF\xFBq\r\n", "A\xFF"},
      // A terminal whose Backspace key sends DEL erases like one that sends BS.
      {",raw", "ab\x7F", "ab\b", "A\xFF"},
      // The client agrees to the offers; nothing more is said about them.
      {",negotiate", "\xFF\xFD\x01\xFF\xFD\x03q\r\n", "q\r",
       "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"
       "A\xFF\xFF"},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    use(2, "fd:" + std::to_string(pair[0]) + c.value_suffix);
    link_open();
    write_all(pair[1], c.from_caller);
    EXPECT_EQ(take_from_caller(c.program_reads.size()), c.program_reads) << c.value_suffix;
    link_send_char('A');
    link_send_char(0xFF);
    end_pass();
    EXPECT_EQ(read_some(pair[1], c.answer_then_a.size()), c.answer_then_a) << c.value_suffix;

    // Writing to a caller who has gone neither kills nor blocks; the next poll finds him gone.
    close(pair[1]);
    for (int i = 0; i < 5000; ++i) link_send_char('z');
    EXPECT_EQ(code_of_polling(), 1) << c.value_suffix;
    close_all_ports();
  }
}

// With nobody watching a node sleeps until something comes; a character the caller's terminal
// left unfinished is given up as '?' after half a second all the same, or it would hold the
// line up for as long as the caller stays silent.
TEST_F(LinkBackendTest, AnUnfinishedCharacterIsGivenUpThoughNothingElseWakesTheNode) {
  testing::VirtualClock clock;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("ZARN_CHARSET", "utf-8", 1);
  use(0, "fd:" + std::to_string(pair[0]) + ",raw");
  link_open();
  unsetenv("ZARN_CHARSET");
  write_all(pair[1], "ok\xC3");
  clock.advance_ms(1000);
  EXPECT_EQ(take_from_caller(2), "ok");
  int64_t begun = clock.now_ms();
  while (!link_ready()) poll();
  EXPECT_EQ(clock.now_ms(), begun + Utf8StaleUs / 1000);
  EXPECT_EQ(link_read(), '?');
  EXPECT_EQ(clock.endless_waits, 0);
  close(pair[1]);
}

// A caller who keeps the connection but reads nothing: the socket's window fills, and the
// program neither blocks nor waits for ever. The sysop's Esc acts; a minute in which the line took
// nothing is a lost carrier; a line that takes a little now and then is not.
TEST_F(LinkBackendTest, AStalledSocketWithAFullWindowNeverHoldsTheProgram) {
  struct Case {
    const char* name;
    int64_t esc_at_ms;  // -1: no Esc
    bool caller_reads_at_50s;
    int code;
    int64_t end_ms;
  };
  const std::vector<Case> cases = {
      {"Esc", 5000, false, 0, 5000},
      {"a minute without progress", -1, false, 1, 60000},
      {"progress at 50 s", -1, true, 1, 110000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::VirtualClock clock;
    testing::FakeKeyboard keys(clock);
    if (c.esc_at_ms >= 0) keys.press_esc(c.esc_at_ms);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    use(0, "fd:" + std::to_string(pair[0]) + ",raw");
    link_open();
    // The caller types on meanwhile: what the program has not taken yet fills its input.
    write_all(pair[1], std::string(6000, 'k'));
    bool read_once = false;
    // The room the caller's reading makes ends the program's wait, as room on a socket does.
    if (c.caller_reads_at_50s)
      clock.add_event_source(
          [&] {
            if (!read_once && clock.now_ms() >= 50000) {
              read_once = true;
              read_some(pair[1], 8192, 100);
              return clock.now_us();
            }
            return read_once ? INT64_MAX : 50000000;
          },
          0);
    // A program that would wait on for ever is stopped after 200 virtual seconds.
    clock.add_event_source([&clock] {
      if (clock.now_ms() > 200000) throw testing::ProgramExit{-2};
      return INT64_MAX;
    });
    int64_t wall_start = now_ms();
    int code = exit_code_of([] {
      for (;;) link_send_char('x');
    });
    EXPECT_EQ(code, c.code);
    EXPECT_GE(clock.now_ms(), c.end_ms);
    EXPECT_LE(clock.now_ms(), c.end_ms + 1000);
    EXPECT_LT(now_ms() - wall_start, 3000) << "the program waited on the line";
    if (c.code == 1) {
      EXPECT_NE(local_screen_text().find("*** CARRIER DROPPED\n\n"), std::string::npos);
    }
    close(pair[1]);
    close_all_ports();
    restore_signals();
    settings.port = 0;
  }
}

TEST_F(LinkBackendTest, PortThatCannotBeOpenedSaysWhyOnStandardError) {
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t size = sizeof a;
  getsockname(busy, reinterpret_cast<sockaddr*>(&a), &size);
  std::string in_use = "tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  struct Case {
    std::string value;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"fd:987", "not open"},
      {"fd:x1", "does not name a descriptor"},
      {"fd:", "does not name a descriptor"},
      {"tcp:nohost", "is not HOST:PORT"},
      {in_use, "Address already in use"},
      {"/nonexistent/ttyZ", "No such file"},
      {"/dev/null", "not a serial device"},
      {"modem", "is none of"},
  };
  for (const Case& c : cases) {
    use(0, c.value);
    FILE* capture = tmpfile();
    int saved_stderr = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    uint16_t answer = fossil().initialise(0);
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    std::string text(4096, '\0');
    rewind(capture);
    text.resize(fread(text.data(), 1, text.size(), capture));
    fclose(capture);
    EXPECT_NE(answer, FossilSignature) << c.value;
    EXPECT_EQ(text.rfind("zarn: COM1 (ZARN_COM1=" + c.value + "): ", 0), 0u) << text;
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(port_error(), text) << "the line the sysop's screen shows";
  }
  close(busy);
}

// A serial line from socat: the program has one end of a pty pair, the test the other.
TEST_F(LinkBackendTest, PtyPairFromSocatServesAsASerialLine) {
  char dir_template[] = "/tmp/zarn-serial-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string line = dir + "/line", modem = dir + "/modem";
  pid_t socat = fork();
  if (socat == 0) {
    std::string a = "pty,raw,echo=0,link=" + line, b = "pty,raw,echo=0,link=" + modem;
    execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(socat, 0);
  struct stat st {};
  for (int i = 0; i < 500 && (stat(line.c_str(), &st) != 0 || stat(modem.c_str(), &st) != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int other_end = open(modem.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other_end, 0) << "socat made no pty pair";

  use(1, line);
  link_open();
  for (char ch : "Hi\n\b"s) link_send_char(static_cast<unsigned char>(ch));
  end_pass();
  EXPECT_EQ(read_some(other_end, 7), "Hi\r\n\b \b");
  write_all(other_end, "k\xFF\r\n"s);
  EXPECT_EQ(take_from_caller(4), "k\xFF\r\n") << "a serial line passes bytes unchanged";

  link_set_speed(19200);
  int probe = open(line.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  tcgetattr(probe, &t);
  close(probe);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  // The other side hangs up: a pty has no DCD, so the hang-up is the loss of carrier.
  close(other_end);
  kill(socat, SIGTERM);
  waitpid(socat, nullptr, 0);
  EXPECT_EQ(code_of_polling(), 1);
  EXPECT_NE(local_screen_text().find("*** CARRIER DROPPED\n\n"), std::string::npos);
  unlink(line.c_str());
  unlink(modem.c_str());
  rmdir(dir.c_str());
}

TEST_F(LinkBackendTest, StandardIoOnATerminalIsRawUntilTheEnd) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios before{};
  tcgetattr(terminal, &before);

  use(0, "stdio");
  int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(terminal, STDIN_FILENO);
  dup2(terminal, STDOUT_FILENO);

  uint16_t answer = fossil().initialise(0);
  termios during{};
  tcgetattr(STDIN_FILENO, &during);
  write_all(master, "x\r\x03");
  std::string read_back;
  int64_t end = now_ms() + 3000;
  while (read_back.size() < 3 && now_ms() < end)
    if (fossil().status(0) & StatusDataReady) read_back += static_cast<char>(fossil().receive(0));
  fossil().transmit(0, '\n');
  end_pass();
  std::string on_terminal = read_some(master, 2, 300);
  fossil().deinitialise(0);
  termios after{};
  tcgetattr(STDIN_FILENO, &after);
  uint16_t after_hangup = 0;
  if (fossil().initialise(0) == FossilSignature) {
    close(master);
    after_hangup = fossil().status(0);
    fossil().deinitialise(0);
  }

  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  close(terminal);

  EXPECT_EQ(answer, FossilSignature);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(read_back, "x\r\x03") << "no translation of the caller's keys";
  EXPECT_EQ(on_terminal, "\n") << "no translation of the program's bytes";
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after_hangup & StatusCarrier, 0) << "the terminal hung up";
}

}  // namespace
}  // namespace zarn
