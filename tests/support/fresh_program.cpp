// Every test starts from the program's state as a program starts, and leaves it so: whatever a
// test before it did, and whether or not its fixture remembers to.
#include <gtest/gtest.h>

#include "startup/program_state.h"

namespace zarn::testing {
namespace {

class FreshProgram : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { reset_program_state(); }
  void OnTestEnd(const ::testing::TestInfo&) override { reset_program_state(); }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgram);
  return true;
}();

}  // namespace
}  // namespace zarn::testing
