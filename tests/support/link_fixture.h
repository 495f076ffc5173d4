// A test of the link and the ways out: the virtual clock, the fake driver and keyboard, the exit
// trap, and the program's state put back before and after.
#pragma once

#include <gtest/gtest.h>

#include "support/conversation_world.h"

namespace zarn::testing {

class LinkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    settings.port = 0;
    fossil_.attach(clock_);
  }
  void TearDown() override { reset_program_state(); }

  VirtualClock clock_;
  FakeFossil fossil_;
  FakeKeyboard keys_{clock_};
  ExitTrap trap_;
};

}  // namespace zarn::testing
