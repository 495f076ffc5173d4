#include "terminal/link.h"

#include <gtest/gtest.h>

#include <signal.h>
#include "support/link_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/call_limits.h"
#include "common/settings.h"
#include "console/log.h"
#include "console/sysop_keys.h"
#include "platform/screen/keyboard.h"
#include "platform/system/signals.h"
#include "support/console_watcher.h"
#include "support/exit_trap.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"
#include "support/screen_text.h"
#include "support/virtual_clock.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {
namespace {

using testing::exit_code_of;
using testing::ExitTrap;
using testing::local_screen_text;

class LinkTest : public testing::LinkFixture {};

TEST_F(LinkTest, LocalModeNeverTouchesTheDriver) {
  settings.port = -1;
  link_open();
  link_set_speed(19200);
  link_send_char('a');
  link_send_char('\n');
  const unsigned char code[] = {0x1B, '[', '0', 'm'};
  link_send_raw(code, sizeof code);
  keys_.type("hi");
  EXPECT_TRUE(link_ready());
  EXPECT_EQ(link_read(), 'h');
  poll();
  pause_ms(250);
  link_close();
  EXPECT_EQ(fossil_.calls, 0);
  EXPECT_EQ(local_screen_text(), "*** Local Mode Established\n");
}

TEST_F(LinkTest, LocalKeysReachTheCallerThroughThePendingKey) {
  settings.port = -1;
  EXPECT_FALSE(link_ready());

  // poll reads the waiting key and keeps it for the caller's input.
  keys_.type("a");
  poll();
  EXPECT_EQ(pending_key, 'a');
  EXPECT_TRUE(link_ready());
  // A key typed after it waits its turn.
  keys_.type("b");
  EXPECT_EQ(link_read(), 'a');
  EXPECT_EQ(pending_key, 0);
  EXPECT_EQ(link_read(), 'b');
  EXPECT_FALSE(link_ready());

  // An extended key is the sysop's and delivers no character.
  keys_.type(std::string("\0\x3B", 2));
  poll();
  EXPECT_EQ(pending_key, 0);
  EXPECT_FALSE(link_ready());
  EXPECT_EQ(keys_.codes_read, 4);
}

TEST_F(LinkTest, WithAPortLocalKeysAreThrownAwayAndEscStillEnds) {
  keys_.type("xyz");
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_EQ(pending_key, 0);
  EXPECT_EQ(fossil_.sent, "");
  EXPECT_FALSE(link_ready());

  keys_.type("\x1B");
  EXPECT_EQ(exit_code_of([] { poll(); }), 0);
  EXPECT_EQ(local_screen_text(), "*** Exit requested\n*** ZARN: Done.\n ");
  EXPECT_EQ(fossil_.deinitialised, 0);
  EXPECT_EQ(settings.port, -1);
}

TEST_F(LinkTest, OpeningAnswersOrEndsAtOnce) {
  link_open();
  EXPECT_EQ(fossil_.initialised, 1);
  EXPECT_EQ(local_screen_text(), "");

  fossil_.present = false;
  EXPECT_EQ(exit_code_of([] { link_open(); }), 1);
  // Straight out, past shutdown: the driver is not deinitialised and nothing else is shown.
  EXPECT_EQ(local_screen_text(), "Error: No Fossil Installed!\n ");
  EXPECT_EQ(current_colour, 7);
  EXPECT_EQ(fossil_.deinitialised, 0);
}

// A port that waits for its caller (tcp:) gives up when a signal comes: the sysop's interrupt
// ends the program as Esc does, a hang-up signal as the lost carrier.
TEST_F(LinkTest, ASignalWhileThePortWaitsForItsCallerEndsAsItDoesAnywhere) {
  struct Case {
    int signal_number;
    int code;
    std::string screen;
  };
  const Case cases[] = {
      {SIGINT, 0, "*** Exit requested\n*** ZARN: Done.\n "},
      {SIGTERM, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
  };
  for (const Case& c : cases) {
    ExitTrap::screen().clear();
    settings.port = 0;
    fossil_.present = false;
    fossil_.on_initialise = [&c] { raise(c.signal_number); };
    EXPECT_EQ(exit_code_of([] { link_open(); }), c.code) << c.signal_number;
    EXPECT_EQ(local_screen_text(), c.screen) << c.signal_number;
    EXPECT_EQ(fossil_.deinitialised, 0);
    restore_signals();
  }
}

TEST_F(LinkTest, ForcedSpeedSendsItsParameterByte) {
  struct Case {
    uint16_t speed;
    std::string parameters;
  };
  const std::vector<Case> cases = {
      {300, "\x43"},   {600, "\x63"},   {1200, "\x83"}, {2400, "\xA3"}, {4800, "\xC3"}, {9600, "\xE3"},
      {19200, "\x03"}, {38400, "\x23"}, {110, ""},      {57600, ""},    {0, ""},        {19201, ""},
  };
  for (const Case& c : cases) {
    fossil_.parameter_bytes.clear();
    link_set_speed(c.speed);
    EXPECT_EQ(fossil_.parameter_bytes, c.parameters) << c.speed;
  }
}

TEST_F(LinkTest, TextGoesOutWithLineEndsAndErasingBackspaces) {
  struct Case {
    std::string text;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"\n", "\r\n"},       {"\b", "\b \b"},          {"\r", "\r"},
      {"ab\nc", "ab\r\nc"}, {"\xFF\x1B", "\xFF\x1B"}, {std::string("\0", 1), std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    fossil_.sent.clear();
    for (char ch : c.text) link_send_char(static_cast<unsigned char>(ch));
    EXPECT_EQ(fossil_.sent, c.wire);
  }
  // Colour codes go out as they are, a line feed or a zero byte among them included.
  fossil_.sent.clear();
  const unsigned char avatar[] = {0x16, 0x01, 0x00, 0x0A, 0x08};
  link_send_raw(avatar, sizeof avatar);
  EXPECT_EQ(fossil_.sent, std::string("\x16\x01\x00\x0A\x08", 5));
}

TEST_F(LinkTest, RemoteInputComesFromTheDriver) {
  EXPECT_FALSE(link_ready());
  fossil_.queue("ok");
  keys_.type("L");  // the sysop's key is not the caller's
  EXPECT_TRUE(link_ready());
  EXPECT_EQ(link_read(), 'o');
  EXPECT_EQ(link_read(), 'k');
  EXPECT_FALSE(link_ready());
}

TEST_F(LinkTest, LostCarrierEndsWithItsNoticeWithAndWithoutLog) {
  struct Case {
    bool logging;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {false, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {true, "*** CARRIER DROPPED\n\n*** Log file closed\n*** ZARN: Done.\n "},
  };
  for (const Case& c : cases) {
    settings.port = 0;
    fossil_.carrier = true;
    fossil_.sent.clear();
    ExitTrap::screen().clear();
    log_on = c.logging;
    poll();
    fossil_.carrier = false;
    EXPECT_EQ(exit_code_of([] { poll(); }), 1);
    EXPECT_EQ(local_screen_text(), c.screen);
    EXPECT_FALSE(log_on);
    EXPECT_EQ(settings.port, -1);
    EXPECT_EQ(fossil_.sent, "") << "nothing goes to the driver after the carrier is lost";
    EXPECT_EQ(fossil_.deinitialised, 0);
  }
}

// The waiting loop gives the processor back until the status line's clock moves on, when someone
// sees it: one pass a second, each at the turn of the second, not a spin and not four times a
// second. With nobody watching it sleeps until something comes; a watcher who attaches brings the
// clock back, and when the last one leaves it stops again. The hang-up ends the last wait, and
// the pass behind it finds the carrier gone.
TEST_F(LinkTest, WaitingForTheCallerWakesOnceASecondOnlyWhileSomeoneWatches) {
  struct Case {
    const char* name;
    int64_t attach_ms;  // -1: nobody watches
    int64_t leave_ms;
    std::vector<int64_t> woke_ms;
  };
  const std::vector<Case> cases = {
      {"watched throughout", 0, INT64_MAX, {1000, 2000, 3000, 4000, 5000, 5003}},
      {"nobody watching", -1, INT64_MAX, {5003}},
      {"a watcher from 1.5 s to 3.5 s", 1500, 3500, {1500, 2000, 3000, 3500, 5003}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<testing::ConsoleWatcher> watcher;
    int64_t start = clock_.now_ms();
    if (c.attach_ms >= 0)
      watcher =
          std::make_unique<testing::ConsoleWatcher>(clock_, c.attach_ms == 0 ? 0 : start + c.attach_ms,
                                                    c.leave_ms == INT64_MAX ? INT64_MAX : start + c.leave_ms);
    if (watcher) {
      ASSERT_TRUE(watcher->opened());
    }
    if (c.attach_ms == 0) {
      ASSERT_TRUE(console_socket_watched());
    }
    fossil_.drop_carrier_at_ms(start + 5003);
    std::vector<int64_t> woke_ms;
    int code = exit_code_of([&] {
      while (!link_ready()) {
        poll();
        woke_ms.push_back(clock_.now_ms() - start);
      }
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(woke_ms, c.woke_ms);
    fossil_.carrier = true;
    settings.port = 0;  // the way out closed the link
    clock_.advance_ms(10000 - clock_.now_ms() % 10000);
  }
}

// A node that nobody watches wakes for the call's limits: at the end of the caller's allowed
// silence, and at the end of the call's time, not before.
TEST_F(LinkTest, WithNobodyWatchingOnlyALimitOfTheCallEndsTheWait) {
  struct Case {
    int32_t time_limit_seconds;
    int16_t silence_minutes;
    int64_t woke_ms;
  };
  for (const Case& c : {Case{0, 2, 120000}, Case{90, 2, 90000}, Case{600, 0, 600000}}) {
    settings.time_limit_seconds = c.time_limit_seconds;
    settings.silence_minutes = c.silence_minutes;
    int64_t start = clock_.now_ms();
    start_call_limits();
    int waits = clock_.waits;
    poll();
    EXPECT_EQ(clock_.now_ms() - start, c.woke_ms)
        << c.time_limit_seconds << " s, " << c.silence_minutes << " min";
    EXPECT_TRUE(call_limit_passed());
    EXPECT_EQ(clock_.waits - waits, 1);
    call_limits_reset();
  }
  settings.time_limit_seconds = 0;
  settings.silence_minutes = 0;
}

TEST_F(LinkTest, AKeyFromTheCallerIsTakenTheMomentItArrives) {
  fossil_.queue_at_ms(1234, "k");
  keys_.type("\x1B", 3000);
  while (!link_ready()) poll();
  EXPECT_EQ(clock_.now_ms(), 1234);
  EXPECT_EQ(link_read(), 'k');
}

TEST_F(LinkTest, AFloodIsTakenAFewMillisecondsAtATimeAndATypistsKeyAtOnce) {
  // A byte every 100 microseconds for 20 ms, then a typist's key.
  for (int i = 0; i < 200; ++i) fossil_.queue_at_us(1000000 + i * 100, std::string(1, 'a'));
  fossil_.queue_at_ms(1500, "k");
  std::vector<int64_t> read_us;
  int waits_before = clock_.waits;
  while (read_us.size() < 201) {
    poll();
    while (link_ready()) {
      link_read();
      read_us.push_back(clock_.now_us());
    }
  }
  EXPECT_EQ(read_us.front(), 1000000);
  EXPECT_EQ(read_us.back(), 1500000);
  // The flood's 20 ms go in about ten passes, not two hundred, none holding a byte for longer
  // than the gathering lasts.
  EXPECT_LE(clock_.waits - waits_before, 16);
  for (std::size_t i = 0; i < 200; ++i)
    EXPECT_LE(read_us[i] - (1000000 + static_cast<int64_t>(i) * 100), 2000) << i;
}

TEST_F(LinkTest, SignalsEndThroughTheNextPoll) {
  struct Case {
    int signal_number;
    int16_t port;
    int code;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {SIGTERM, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGHUP, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGHUP, -1, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGQUIT, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGUSR1, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGUSR2, -1, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGALRM, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGVTALRM, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGPROF, 0, 1, "*** CARRIER DROPPED\n\n*** ZARN: Done.\n "},
      {SIGINT, 0, 0, "*** Exit requested\n*** ZARN: Done.\n "},
      {SIGINT, -1, 0, "*** Exit requested\n*** ZARN: Done.\n "},
  };
  for (const Case& c : cases) {
    settings.port = c.port;
    install_signal_handlers();
    raise(c.signal_number);
    ExitTrap::screen().clear();
    EXPECT_EQ(exit_code_of([] { poll(); }), c.code) << c.signal_number;
    EXPECT_EQ(local_screen_text(), c.screen) << c.signal_number;
    EXPECT_EQ(fossil_.deinitialised, 0);
    restore_signals();
  }
}

// A host that runs the program's code in its own process (a fuzzer timing its inputs with
// SIGALRM) gets its own handlers back, not the default actions that would end it.
TEST_F(LinkTest, TheHandlersThatStoodBeforeAreGivenBack) {
  static volatile sig_atomic_t host_alarms = 0;
  struct sigaction host {
  }, before{};
  host.sa_handler = [](int) { host_alarms = host_alarms + 1; };
  sigemptyset(&host.sa_mask);
  sigaction(SIGALRM, &host, &before);
  install_signal_handlers();
  restore_signals();
  raise(SIGALRM);
  EXPECT_EQ(host_alarms, 1);
  sigaction(SIGALRM, &before, nullptr);
}

TEST_F(LinkTest, AFileSizeLimitDoesNotEndTheProgram) {
  install_signal_handlers();
  raise(SIGXFSZ);
  EXPECT_EQ(exit_code_of([] { poll(); }), -1);
}

// A caller whose line takes nothing more: the program waits for room as it waits anywhere, so
// the sysop's keys, signals and the carrier act at once, and the status line's clock goes on.
TEST_F(LinkTest, ALineThatTakesNothingNeverHoldsTheProgram) {
  struct Case {
    const char* name;
    std::function<void(int64_t)> event;
    int code;
    int64_t end_ms;  // after the event
    std::string notice;
  };
  auto signal_at = [this](int64_t ms, int number) {
    fossil_.on_status = [this, ms, number] {
      if (clock_.now_ms() < ms) return;
      int raised = number;
      fossil_.on_status = nullptr;  // this closure ends here
      raise(raised);
    };
  };
  // A signal wakes a real wait at once; on the virtual clock it is noticed at the next pass.
  const std::vector<Case> cases = {
      {"Esc", [this](int64_t at) { keys_.press_esc(at); }, 0, 0, "*** Exit requested\n"},
      {"SIGINT", [&](int64_t at) { signal_at(at, SIGINT); }, 0, 1000, "*** Exit requested\n"},
      {"SIGTERM", [&](int64_t at) { signal_at(at, SIGTERM); }, 1, 1000, "*** CARRIER DROPPED\n"},
      {"hang-up", [this](int64_t at) { fossil_.drop_carrier_at_ms(at); }, 1, 1000, "*** CARRIER DROPPED\n"},
  };
  std::vector<std::string> clocks_shown;
  clock_.add_event_source([&] {
    if (status_row == 24) {
      std::string row = testing::screen_row_text(24);
      if (clocks_shown.empty() || clocks_shown.back() != row) clocks_shown.push_back(row);
    }
    return INT64_MAX;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConsoleWatcher watcher(clock_);  // who sees the clock; the way out closes the console
    install_signal_handlers();
    setup_status_row();
    clocks_shown.clear();
    fossil_.stall_output_until_ms(INT64_MAX);
    int64_t event = clock_.now_ms() + 4500;
    c.event(event);
    ExitTrap::screen().clear();
    int code = exit_code_of([] {
      for (;;) put_char('x', RoleUser);
    });
    EXPECT_EQ(code, c.code);
    EXPECT_GE(clock_.now_ms(), event);
    EXPECT_LE(clock_.now_ms(), event + c.end_ms);
    EXPECT_NE(local_screen_text().find(c.notice), std::string::npos) << local_screen_text();
    EXPECT_EQ(fossil_.sent, "");
    EXPECT_GE(clocks_shown.size(), 4u) << "the status line's clock went on second by second";
    fossil_.on_status = nullptr;
    restore_signals();
    reset_program_state();
    settings.port = 0;
    clock_.advance_ms(10000 - clock_.now_ms() % 10000);
  }
}

TEST_F(LinkTest, OutputWaitsForRoomAndGoesOnWhenTheLineTakesIt) {
  for (bool watched : {true, false}) {
    SCOPED_TRACE(watched ? "watched" : "nobody watching");
    std::unique_ptr<testing::ConsoleWatcher> watcher;
    if (watched) watcher = std::make_unique<testing::ConsoleWatcher>(clock_);
    int64_t start = clock_.now_ms();
    int waits = clock_.waits;
    fossil_.sent.clear();
    current_colour = 255;
    fossil_.stall_output_until_ms(start + 3200);
    keys_.type("zz", start + 1500);  // the sysop's keys are read and thrown away meanwhile
    put_char('a', RoleUser);
    EXPECT_EQ(clock_.now_ms(), start + 3200);
    EXPECT_EQ(fossil_.sent, "\x1B[0;36ma");
    EXPECT_TRUE(keys_.codes.empty());
    // Second by second for a watcher; for nobody, only the keys and the room end the wait.
    EXPECT_GE(clock_.waits - waits, watched ? 4 : 2);
    EXPECT_LE(clock_.waits - waits, watched ? 6 : 3);
    clock_.advance_ms(10000 - clock_.now_ms() % 10000);
  }
}

// The rest of a pause is not the caller's, but the sysop's Esc still acts in it.
TEST_F(LinkTest, EscActsInTheRestOfAPauseWhileTheCallersKeysWait) {
  fossil_.queue("typed ahead");
  keys_.press_esc(300);
  EXPECT_EQ(exit_code_of([] { pause_ms(2000); }), 0);
  EXPECT_EQ(clock_.now_ms(), 300);
  EXPECT_NE(local_screen_text().find("*** Exit requested\n"), std::string::npos);
}

TEST_F(LinkTest, InterruptWaitsUntilRealChatIsOver) {
  install_signal_handlers();
  raise(SIGINT);
  real_chat_active = true;
  poll();
  real_chat_active = false;
  EXPECT_EQ(exit_code_of([] { poll(); }), 0);
}

TEST_F(LinkTest, PauseLastsWhatWasAskedAndNoMore) {
  const std::vector<int32_t> requests = {0, 1, 5, 9, 10, 11, 55, 500, 32767};
  for (int32_t ms : requests) {
    int64_t start = clock_.now_ms();
    pause_ms(ms);
    EXPECT_EQ(clock_.now_ms() - start, ms);
  }
  int64_t start = clock_.now_ms();
  pause_ms(-20);
  EXPECT_EQ(clock_.now_ms(), start);
}

TEST_F(LinkTest, ShortPauseIsNotLengthenedByWaitingInput) {
  // Input that keeps the time slice short, or none at all: neither may push a short pause to a whole slice.
  for (int32_t ms : {0, 3, 9}) {
    int64_t start = clock_.now_ms();
    fossil_.queue_at_ms(start + 7, "x");
    pause_ms(ms);
    EXPECT_EQ(clock_.now_ms() - start, ms);
    while (link_ready()) link_read();
    clock_.advance_ms(20);
  }
}

TEST_F(LinkTest, PauseSubtractsWhatItsPollTook) {
  struct Case {
    int32_t request;
    int64_t poll_takes;
    int64_t total;
  };
  // The last: two minutes of real chat inside the pause's poll, and the pause returns at once.
  const std::vector<Case> cases = {{100, 30, 100}, {100, 100, 100}, {100, 160, 160}, {500, 120000, 120000}};
  for (const Case& c : cases) {
    bool once = true;
    fossil_.on_status = [&] {
      if (once) clock_.advance_ms(c.poll_takes);
      once = false;
    };
    int64_t start = clock_.now_ms();
    pause_ms(c.request);
    EXPECT_EQ(clock_.now_ms() - start, c.total);
  }
  fossil_.on_status = nullptr;
}

TEST_F(LinkTest, TimeSliceEndsAtInputOrAtTheNextSecond) {
  // With nobody watching, at input only.
  keys_.type("q", 7000);
  release_time_slice();
  EXPECT_EQ(clock_.now_ms(), 7000);
  keyboard_read();
  clock_.advance_ms(3000);

  testing::ConsoleWatcher watcher(clock_);
  int64_t start = clock_.now_ms();
  release_time_slice();
  EXPECT_EQ(clock_.now_ms() - start, 1000);
  clock_.advance_ms(250);
  release_time_slice();
  EXPECT_EQ(clock_.now_ms(), 12000) << "the wake-up follows the clock's seconds, not the last one";

  start = clock_.now_ms();
  keys_.type("q", start + 4);
  release_time_slice();
  EXPECT_EQ(clock_.now_ms() - start, 4);
  poll();  // takes the key away

  start = clock_.now_ms();
  fossil_.queue("w");
  release_time_slice();
  EXPECT_EQ(clock_.now_ms(), start);
}

}  // namespace
}  // namespace zarn
