/*
 * Checks expand_name_macros, which replaces @ and a letter in place by a name from the global
 * settings. The fixture sets the names before each test and restores the settings afterwards;
 * expand runs a text in a buffer of a chosen capacity and checks that nothing beyond it was
 * touched. The tests go from the letters themselves to splitting names, names that look like
 * macros, and growth beyond the buffer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/name_macros.h"
#include "common/settings.h"
#include "common/text.h"

namespace zarn {
namespace {

class NameMacros : public ::testing::Test {
 protected:
  void SetUp() override { set_names("Dana Lee Reed", "Alex", "Harbor Line"); }
  // The settings are global, so names left here would reach tests that run later in the same
  // process.
  void TearDown() override { settings = Settings{}; }

  static void set_names(const char* user, const char* sysop, const char* board) {
    copy_text(settings.user_name, NameSize, user);
    copy_text(settings.sysop_name, NameSize, sysop);
    copy_text(settings.board_name, NameSize, board);
  }

  // Expands in a buffer of capacity bytes, with guard bytes behind it that must stay untouched.
  static std::string expand(const std::string& text, std::size_t capacity) {
    // The text with its terminator has to fit at the start; only the growth may be cut.
    EXPECT_LT(text.size(), capacity) << "the text must fit its buffer before it grows";
    std::string buffer(capacity + 8, '#');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    // The expansion works in place and must return the pointer it was given.
    char* result = expand_name_macros(buffer.data(), capacity);
    EXPECT_EQ(result, buffer.data());
    EXPECT_EQ(buffer.substr(capacity), std::string(8, '#')) << "wrote past the buffer";
    return std::string(buffer.c_str());
  }
};

TEST_F(NameMacros, FillsInEveryLetterInBothCases) {
  struct Case {
    const char* in;
    const char* out;
  };
  // F is the caller's whole name, U the part before the first space and L the part after it. The
  // sysop's name has M, S and Y in the same way.
  const Case cases[] = {
      {"Hello @U, I am @S of @B.", "Hello Dana, I am Alex of Harbor Line."},
      {"@F|@f", "Dana Lee Reed|Dana Lee Reed"},
      {"@L|@l", "Lee Reed|Lee Reed"},
      {"@U|@u", "Dana|Dana"},
      {"@M|@m", "Alex|Alex"},
      {"@S|@s", "Alex|Alex"},
      {"@Y|@y", "Alex|Alex"},
      {"@B|@b", "Harbor Line|Harbor Line"},
      {"@U@L", "DanaLee Reed"},
      {"no macro here", "no macro here"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in, 2048), c.out) << c.in;
}

TEST_F(NameMacros, LeavesAnAtThatIsNoMacro) {
  const char* const texts[] = {"mail me @ home", "@x @1 @@", "last @", "@", "@\t@\n"};
  for (const char* text : texts) EXPECT_EQ(expand(text, 2048), text);
  // The first @ is followed by another @ and stays; the second still starts a macro.
  EXPECT_EQ(expand("@@U", 2048), "@Dana");
}

TEST_F(NameMacros, SplitsNamesAtTheFirstSpaceOnly) {
  struct Case {
    const char* user;
    const char* sysop;
    const char* in;
    const char* out;
  };
  // A name without a space serves as both its first and its last part. A leading space leaves the
  // first part empty, a second space stays with the last part, and a tab does not split.
  const Case cases[] = {
      {"J", "Kim", "Hi @U! @L @S @Y", "Hi J! J Kim Kim"},
      {"", "", "Hi @U! [@L] [@F]", "Hi ! [] []"},
      {" Lead", "Trail ", "[@U][@L][@S][@Y]", "[][Lead][Trail][]"},
      {"Tab\tName", "A  B", "[@U][@L][@S][@Y]", "[Tab\tName][Tab\tName][A][ B]"},
  };
  for (const Case& c : cases) {
    set_names(c.user, c.sysop, "Board");
    EXPECT_EQ(expand(c.in, 2048), c.out) << c.in;
  }
}

TEST_F(NameMacros, DoesNotSearchWhatItPutIn) {
  // Names that contain macros must come out literally, which shows that the search goes on behind
  // the inserted text.
  set_names("@U@U", "@M x", "@b");
  EXPECT_EQ(expand("@U/@M/@Y/@B", 2048), "@U@U/@M x/x/@b");
}

TEST_F(NameMacros, CutsTheGrownTextAtItsBuffer) {
  struct Case {
    const char* in;
    std::size_t capacity;
    const char* out;
  };
  // The capacity counts the terminator: 10 bytes hold 9 characters, so ab leaves room for 7 of the
  // name, Dana Le.
  const Case cases[] = {
      {"@F", 6, "Dana "},                  // the name itself is cut
      {"ab@Fcd", 10, "abDana Le"},         // the name fits part-way, the rest is lost
      {"@U and more", 12, "Dana and mo"},  // the tail is cut behind the name
      {"@U@U@U@U", 12, "DanaDanaDan"},     // every macro that still fits
      {"x@Sy", 7, "xAlexy"},               // exactly full
      {"@L", 3, "Le"},
  };
  for (const Case& c : cases) EXPECT_EQ(expand(c.in, c.capacity), c.out) << c.in;
  // Shrinking never needs room.
  set_names("", "", "");
  // The 7 characters and the terminator fill the 8 bytes before anything is expanded, and empty
  // names only shorten the text.
  EXPECT_EQ(expand("a@Ub@Sc", 8), "abc");
}

}  // namespace
}  // namespace zarn
