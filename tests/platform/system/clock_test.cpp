#include "platform/system/clock.h"

#include <gtest/gtest.h>

namespace zarn {
namespace {

int calls[6];
template <int N>
void count(int64_t) {
  ++calls[N];
}

// A node with a local terminal, a console socket and a caller has more parts that owe output
// before a sleep than the table once held; the last of them was the caller's link, which then
// never got a byte.
TEST(WaitHooks, EveryHookRunsOnceBeforeAWaitHoweverManyThereAre) {
  void (*hooks[])(int64_t) = {count<0>, count<1>, count<2>, count<3>, count<4>, count<5>};
  for (auto hook : hooks) add_wait_hook(hook);
  add_wait_hook(count<5>);
  run_wait_hooks(0);
  for (int n : calls) EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace zarn
