// The heap running out while the language file is parsed and the engine is prepared: every failed
// allocation, the engine's included, takes the parser's "Out of memory" way out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "conversation/turn.h"
#include "language/database.h"
#include "language/language_file_test.h"

namespace {

// The allocations of this test binary. Once a test has counted down to zero, one fails; the
// reserve the program gives back on that makes room for the rest.
long allocations_left = -1;

void* allocate(std::size_t size) {
  for (;;) {
    if (allocations_left != 0) {
      if (allocations_left > 0) --allocations_left;
      if (void* block = std::malloc(size ? size : 1)) return block;
    }
    allocations_left = -1;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace zarn {
namespace {

class OutOfMemory : public testing::LanguageFileTest {
 protected:
  void TearDown() override {
    allocations_left = -1;
    watch_memory(false);
    release_conversation_engine();
    LanguageFileTest::TearDown();
  }
};

std::string many_keywords() {
  std::string text = "!Begin General\nbye\nfarewell\ncomplaint\nSysop\nUser\nBoard\n!End\n!Begin Response\n";
  for (int k = 0; k < 3000; ++k)
    text += "word" + std::to_string(k) + " and more\n" + (k % 3 == 2 ? "  A reply.\n" : "");
  text += "  Last.\n!End\n!Begin RandomResponse\nGo on.\n!End\n!Begin Personal\nI\nyou\nmy\nyour\n!End\n";
  return text;
}

TEST_F(OutOfMemory, AFailedAllocationInThePreparationEndsWithTheParsersMessage) {
  const std::string text = many_keywords();
  // Allocations the whole load makes, counted on one that has room (the second, once the trap's
  // own texts have grown).
  long made = 0;
  for (int run = 0; run < 2; ++run) {
    write_file(text);
    testing::ExitTrap trap;
    const long before = 1L << 40;
    allocations_left = before;
    ASSERT_EQ(testing::exit_code_of(load_language), -1) << trap.screen();
    made = before - allocations_left;
    allocations_left = -1;
    release_conversation_engine();
    reset_globals();
  }
  ASSERT_GT(made, 4);
  // The first, one in the middle and the last allocation of the load fail in turn.
  for (long fail_at : {0L, made / 2, made - 1}) {
    SCOPED_TRACE(fail_at);
    write_file(text);
    testing::ExitTrap failing;
    allocations_left = fail_at;
    EXPECT_EQ(testing::exit_code_of(load_language), 1);
    allocations_left = -1;
    watch_memory(false);
    EXPECT_NE(failing.screen().find("\": Out of memory!\n"), std::string::npos) << failing.screen();
    release_conversation_engine();
    reset_globals();
  }
}

}  // namespace
}  // namespace zarn
