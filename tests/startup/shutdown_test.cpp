/*
 * Checks what the ways out of the program leave behind: exit code, driver calls, local screen text
 * and reset globals. A table of actions runs against the fake driver and keyboard, and the exit
 * trap turns the end of the process into an exception, so the checks after it can still run. A
 * separate test covers local mode.
 */
#include "startup/shutdown.h"

#include <gtest/gtest.h>

#include "support/link_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "console/log.h"
#include "console/sysop_keys.h"
#include "platform/system/signals.h"
#include "support/exit_trap.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"
#include "support/screen_text.h"
#include "support/virtual_clock.h"
#include "terminal/link.h"
#include "terminal/local_screen.h"
#include "terminal/output.h"

namespace zarn {
namespace {

using testing::exit_code_of;
using testing::ExitTrap;
using testing::local_screen_text;

class ShutdownTest : public testing::LinkFixture {
 protected:
  void SetUp() override {
    // The base goes first: it resets the program's state and sets the port to 0, which would
    // overwrite the values below.
    LinkFixture::SetUp();
    settings.port = 2;
    // Differs from the 25 expected afterwards, so that check passes only if the way out writes the
    // row.
    status_row = 24;
  }
};

TEST_F(ShutdownTest, EveryWayOutClosesTheDriverOnlyWhenItIsStillInUse) {
  struct Case {
    const char* way;
    bool logging;
    std::function<void(testing::FakeFossil&, testing::FakeKeyboard&)> act;
    int code;
    int deinitialised;
    std::string screen;
  };
  const std::vector<Case> cases = {
      {"normal end", false, [](auto&, auto&) { shutdown(0); }, 0, 1, "*** ZARN: Done.\n "},
      {"normal end, log on", true, [](auto&, auto&) { shutdown(0); }, 0, 1,
       "*** Log file closed\n*** ZARN: Done.\n "},
      {"Esc", true,
       [](auto&, auto& keys) {
         // Due from virtual time 0, so the poll below need not wait for it.
         keys.type("\x1B");
         poll();
       },
       0, 0, "*** Exit requested\n*** Log file closed\n*** ZARN: Done.\n "},
      {"carrier lost", true,
       [](auto& driver, auto&) {
         driver.carrier = false;
         poll();
       },
       1, 0, "*** CARRIER DROPPED\n\n*** Log file closed\n*** ZARN: Done.\n "},
  };
  // The cases share one fixture, and a way out leaves the port at -1 and the log off, so the
  // starting state is rebuilt every time.
  for (const Case& c : cases) {
    settings.port = 2;
    fossil_.carrier = true;
    fossil_.deinitialised = 0;
    fossil_.sent.clear();
    status_row = 24;
    log_on = c.logging;
    // The collected text is static and is otherwise cleared only when a trap is built; without
    // this, a case would also see the text of those before it.
    ExitTrap::screen().clear();
    // An action that merely returns yields -1, which matches no expected code.
    EXPECT_EQ(exit_code_of([&] { c.act(fossil_, keys_); }), c.code) << c.way;
    EXPECT_EQ(fossil_.deinitialised, c.deinitialised) << c.way;
    EXPECT_EQ(local_screen_text(), c.screen) << c.way;
    EXPECT_EQ(settings.port, -1) << c.way;
    EXPECT_FALSE(log_on) << c.way;
    EXPECT_EQ(status_row, 25) << c.way;
    EXPECT_EQ(current_colour, 7) << c.way;
    EXPECT_EQ(fossil_.sent, "") << c.way << ": nothing reaches the caller on the way out";
  }
}

TEST_F(ShutdownTest, LocalModeEndsWithoutTheDriver) {
  settings.port = -1;
  EXPECT_EQ(exit_code_of([] { shutdown(0); }), 0);
  // Status requests count too, so zero also rules out a carrier check through the driver.
  EXPECT_EQ(fossil_.calls, 0);
  EXPECT_EQ(local_screen_text(), "*** ZARN: Done.\n ");
}

}  // namespace
}  // namespace zarn
