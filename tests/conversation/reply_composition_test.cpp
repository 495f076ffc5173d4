/*
 * Checks how an echo's personal words are exchanged and how the echo is then put into a reply,
 * first on worked examples and then by comparing the fast routines with the plain ones. Pairs
 * hangs a test's own list into response_database, which the routines read, and puts the old list
 * back when it goes. swapped and composed wrap the in-place routines with full-size buffers. The
 * exchange runs with or without a prepared matcher; that state is shared, so tests which prepare
 * it for a list call personal_words_reset before moving on to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "conversation/personal_words.h"
#include "conversation/reply_composition.h"
#include "language/database.h"
#include "support/random_text.h"

namespace zarn {
namespace {

// Personal pairs put in place of the database's for one test, in the stored form.
class Pairs {
 public:
  explicit Pairs(std::vector<std::pair<std::string, std::string>> words) : words_(std::move(words)) {
    saved_ = response_database.personal_pairs;
    // Sized once before any address is taken, so the links to the next element stay valid. The
    // text pointers lead into words_, which must not change either while the list is in use.
    pairs_.resize(words_.size());
    for (std::size_t i = 0; i < words_.size(); ++i)
      pairs_[i] = PersonalPair{words_[i].first.data(), words_[i].second.data(),
                               i + 1 < words_.size() ? &pairs_[i + 1] : nullptr};
    // An empty list becomes a null head, as there is no first element to point to.
    response_database.personal_pairs = pairs_.empty() ? nullptr : &pairs_[0];
  }
  // Runs even when a failed assertion leaves the test early, so later tests do not see a list that
  // is gone.
  ~Pairs() { response_database.personal_pairs = saved_; }

 private:
  std::vector<std::pair<std::string, std::string>> words_;
  std::vector<PersonalPair> pairs_;
  PersonalPair* saved_;
};

std::string swapped(const std::string& echo) {
  // The exchange works in place and can make the text longer, so it gets a whole buffer and not
  // one of the echo's size.
  char text[TextSize];
  copy_text(text, sizeof text, echo.c_str());
  swap_personal_words(text);
  return text;
}

std::string composed(const std::string& reply_line, const std::string& echo) {
  char reply[TextSize];
  char text[TextSize];
  copy_text(reply, sizeof reply, reply_line.c_str());
  copy_text(text, sizeof text, echo.c_str());
  compose_reply(reply, text);
  return reply;
}

const std::vector<std::pair<std::string, std::string>> IAndMy = {{" I ", " YOU "}, {" MY ", " YOUR "}};

TEST(PersonalWords, EachWordIsExchangedOnceAndNeverBack) {
  Pairs pairs(IAndMy);
  struct Case {
    const char* echo;
    const char* swapped;
  };
  // Pairs work in both directions. An inserted word has '!' for its leading blank until the end,
  // which keeps it from being exchanged back. In " YOU YOU I I  " the first search gives " YOU
  // YOU!YOU!YOU  "; the search for YOU then finds only the first word, because the second is
  // followed by '!'. Words are compared whole, so I'M and MINE stay.
  const Case cases[] = {
      {" I LOVE YOU  ", " YOU LOVE I  "},
      {" MY DOG LIKES YOUR CAT  ", " YOUR DOG LIKES MY CAT  "},
      {" I I  ", " YOU YOU  "},
      // A word right in front of an exchanged one has lost its trailing blank to the '!'.
      {" YOU YOU I I  ", " I YOU YOU YOU  "},
      {" I'M HERE  ", " I'M HERE  "},
      {" MINE  ", " MINE  "},
  };
  for (const Case& c : cases) EXPECT_EQ(swapped(c.echo), c.swapped) << c.echo;
}

// Each search starts again from the beginning of the echo, so a word that begins at a blank inside
// an inserted word and runs on behind it is exchanged too.
TEST(PersonalWords, EverySearchStartsFromTheBeginningOfTheEcho) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> pairs;
    const char* echo;
    const char* swapped;
  };
  // In the first case " A B B  " becomes "!C A B  ". The blank inside the inserted word starts a
  // new " A B ", and the next search turns it into "!C!C A  ". The last two cases show the limit:
  // after MY the text is "!YOUR DOG  ", and without its leading blank YOUR DOG is not found by the
  // later pair.
  const Case cases[] = {
      {{{" A B ", " C A "}}, " A B B  ", " C C A  "},
      {{{" A B ", " C A "}}, " A B B B  ", " C C C A  "},
      {{{" C A ", " A B "}}, " A B B  ", " C C A  "},
      // A later pair's word that an exchange brought in across the inserted word's tail.
      {{{" X Y ", " Z X "}, {" X W ", " V "}}, " X Y W  ", " Z V  "},
      {{{" MY ", " YOUR "}, {" YOUR DOG ", " HIS CAT "}}, " MY DOG  ", " YOUR DOG  "},
      {{{" I ", " YOU "}, {" YOU ARE ", " I AM "}}, " I ARE  ", " YOU ARE  "},
  };
  for (const Case& c : cases) {
    Pairs pairs(c.pairs);
    EXPECT_EQ(swapped(c.echo), c.swapped) << c.echo;
    prepare_personal_matcher();
    EXPECT_EQ(swapped(c.echo), c.swapped) << c.echo << " prepared";
    // The matcher was prepared for this case's list, so it is dropped before the next case brings
    // another.
    personal_words_reset();
    char plain[TextSize];
    copy_text(plain, sizeof plain, c.echo);
    swap_personal_words_plain(plain);
    EXPECT_EQ(std::string(plain), c.swapped) << c.echo << " plain";
  }
}

TEST(PersonalWords, APairWhoseWordHoldsTheOtherComesToAnEnd) {
  struct Case {
    const char* first;
    const char* second;
    const char* echo;
    const char* swapped;
  };
  // AM occurs again inside the inserted I AM, so searching from the front each time would never
  // end; each AM is to be exchanged once. In the second case " I AM  " becomes " I!I AM  ", and
  // the search for I AM in the other direction then finds nothing, as both of its possible starts
  // are broken by the '!'.
  const Case cases[] = {
      {" AM ", " I AM ", " AM AM  ", " I AM I AM  "},
      {" AM ", " I AM ", " I AM  ", " I I AM  "},
      {" I AM ", " AM ", " AM  ", " I AM  "},
      {" YOU ", " YOU YOU ", " YOU  ", " YOU YOU  "},
      {" A ", " A ", " A A  ", " A A  "},
  };
  for (const Case& c : cases) {
    Pairs pairs({std::pair<std::string, std::string>{c.first, c.second}});
    EXPECT_EQ(swapped(c.echo), c.swapped) << c.echo;
    char plain[TextSize];
    copy_text(plain, sizeof plain, c.echo);
    swap_personal_words_plain(plain);
    EXPECT_EQ(std::string(plain), c.swapped) << c.echo << " plain";
  }
}

TEST(PersonalWords, OpenPairsAreThoseWhoseInsertedWordHoldsTheOther) {
  struct Case {
    const char* first;
    const char* second;
    bool open;
  };
  // What counts is whether the other word fits inside the inserted one behind its leading blank,
  // which turns into '!'. " I AM " holds " AM " at offset 2 and is open. " A " matches itself only
  // at offset 0 and is not. AMY does not hold AM, because the closing blank is missing.
  const Case cases[] = {
      {" AM ", " I AM ", true},
      {" I AM ", " AM ", true},
      {" YOU ", " YOU YOU ", true},
      {" A ", " A ", false},
      {" A B ", " C A ", false},
      {" I ", " YOU ", false},
      {" AM ", " AMY ", false},
      // Words of their own '!' can run across inserted words side by side.
      {" !B ", " B ", true},
      {" B! ", " C ", false},
  };
  for (const Case& c : cases) {
    std::string first = c.first, second = c.second;
    // The pair stands alone, outside the database's list: the answer depends on its two words
    // only.
    PersonalPair pair{first.data(), second.data(), nullptr};
    EXPECT_EQ(pair_is_open(pair), c.open) << c.first << "/" << c.second;
  }
}

TEST(PersonalWords, GrowingEchoIsCutAtItsBuffer) {
  Pairs pairs({std::pair<std::string, std::string>{" I ", " SOMEBODY ELSE ENTIRELY "}});
  std::string echo;
  // Each " I" of two bytes turns into 23, so the thousand of them would need about 23000 bytes.
  for (int i = 0; i < 1000; ++i) echo += " I";
  echo += "  ";
  std::string out = swapped(echo);
  // The buffer is filled to its last byte before the terminator, and the marks are turned back
  // into blanks even though the text was cut. The first 27 bytes are one whole insertion of 23 and
  // the start of the next.
  EXPECT_EQ(out.size(), TextSize - 1);
  EXPECT_EQ(out.find('!'), std::string::npos);
  EXPECT_EQ(out.substr(0, 27), " SOMEBODY ELSE ENTIRELY SOM");
}

TEST(Composition, WorkedExamples) {
  Pairs pairs(IAndMy);
  struct Case {
    const char* reply_line;
    const char* echo;
    const char* said;
  };
  // The echo ends at its first full stop, so " SAD . MY DOG DIED . " gives only "sad". After the
  // exchange A to Z are lower-cased, hence "you love i", while the national letter keeps its form.
  // Blanks go before '.', '?' and '!' but not before a comma, and tabs are left alone. A star that
  // comes from the echo is not replaced again. The literals with \x9A are split because B and E
  // are hexadecimal digits and would be read as part of the escape.
  const Case cases[] = {
      {"Why do you say *?", " I LOVE YOU ", "Why do you say you love i?"},
      {"Why are you *?", " SAD . MY DOG DIED . ", "Why are you sad?"},
      {"Why are you *?", " ", "Why are you?"},
      {"Why are you *?", " . ", "Why are you?"},
      {"You said * and then *.", " MY CAT ", "You said your cat and then your cat."},
      {"Tell me more .", " ANYTHING ", "Tell me more."},
      {"Yes , indeed", " ", "Yes , indeed"},
      {"  So   *  ! ", " I WIN ", "So you win!"},
      {"Tabs\t\tstay  here", " ", "Tabs\t\tstay here"},
      {"Why * ?",
       " \x9A"
       "BER ALL ",
       "Why \x9A"
       "ber all?"},
      {"No star here.", " I WIN ", "No star here."},
      {"Echo: *", " A * B . C ", "Echo: a * b"},
      {"*", " ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(composed(c.reply_line, c.echo), c.said) << c.reply_line;
}

TEST(Composition, SubstitutionIsCutAtTheBuffer) {
  // With no pairs the echo goes in with its words unchanged, only lower-cased.
  Pairs pairs({});
  std::string echo = " " + std::string(1500, 'W') + " ";
  std::string said = composed("* and * and *", echo);
  // Cut at the buffer during substitution, then shortened by the tidying of the echo's blanks.
  EXPECT_GT(said.size(), TextSize - 8);
  EXPECT_LT(said.size(), TextSize);
  // The 1500 letters take up 0 to 1499 once the leading blank is gone. Finding " and w" right
  // behind them shows that the blanks where echo and reply meet were reduced to one.
  EXPECT_EQ(said.substr(1500, 6), " and w");
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// With the automaton of personal words prepared, the exchange gives what a search per pair gives.
TEST(PersonalWords, PreparedExchangeAgreesWithThePlainOne) {
  uint32_t x = 777;
  auto next = [&x](uint32_t n) {
    // A fixed start makes every run draw the same cases. The low eight bits are dropped because in
    // a generator of this kind they repeat after a short period.
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  const char* words[] = {"I", "YOU", "AM", "ARE", "I AM", "YOU ARE", "MY", "ME", "A", "A A"};
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<std::string, std::string>> list;
    for (std::size_t n = 1 + next(5); n > 0; --n)
      list.push_back({std::string(" ") + words[next(10)] + " ", std::string(" ") + words[next(10)] + " "});
    Pairs pairs(list);
    for (int e = 0; e < 10; ++e) {
      std::string echo = " ";
      for (std::size_t n = next(8); n > 0; --n) echo += std::string(words[next(10)]) + " ";
      echo += " ";
      // Taken before the matcher is prepared, so this is the result of the search per pair. The
      // reset below brings that state back for the next echo.
      std::string plain = swapped(echo);
      prepare_personal_matcher();
      std::string prepared = swapped(echo);
      personal_words_reset();
      ASSERT_EQ(prepared, plain) << "round " << round << " echo «" << echo << "»";
    }
  }
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

// Pairs of one and of several words whose heads and tails overlap, over echoes of their words,
// short ones and ones that reach the buffer's limit: the fast exchange and composition, prepared
// and not, give what the plain ones give.
TEST(PersonalWords, FastAndPlainAgreeOnRandomPairs) {
  testing::RandomText draw{4242};
  // The draws count on sixteen words, ten tokens and five replies. Some words hold a '!'
  // themselves, the very byte that marks an exchange, or a full stop, which ends an echo when
  // composing.
  const char* words[] = {"A", "B",   "C",    "A B", "B A",     "C A", "A B C", "B C",
                         "I", "YOU", "I AM", "AM",  "YOU ARE", "A.B", "X!",    "!A"};
  const char* tokens[] = {"A", "B", "C", "I", "YOU", "AM", "ARE", ".", "X!", "Q"};
  const char* replies[] = {"Why *?", "*", "So * and *.", "  Tell me  more ! ", "No star"};
  for (int round = 0; round < 400; ++round) {
    std::vector<std::pair<std::string, std::string>> list;
    for (uint32_t n = 1 + draw.next() % 6; n > 0; --n)
      list.push_back({std::string(" ") + words[draw.next() % 16] + " ",
                      std::string(" ") + words[draw.next() % 16] + " "});
    Pairs pairs(list);
    for (int e = 0; e < 8; ++e) {
      std::string echo = " ";
      // The last echo of each round has 700 to 1099 tokens, enough to come near the buffer's limit
      // or pass it; the others have at most eleven.
      const uint32_t count = e == 7 ? 700 + draw.next() % 400 : draw.next() % 12;
      for (uint32_t n = count; n > 0; --n) echo += std::string(tokens[draw.next() % 10]) + " ";
      // May cut through the middle of a token, which leaves a last word without its closing blank.
      if (echo.size() > TextSize - 2) echo.resize(TextSize - 2);
      char plain[TextSize];
      copy_text(plain, sizeof plain, echo.c_str());
      swap_personal_words_plain(plain);
      const char* reply = replies[draw.next() % 5];
      // Composing overwrites the reply, so the plain version gets copies of its own and the echo
      // stays as drawn for the fast runs.
      char plain_reply[TextSize], plain_echo[TextSize];
      copy_text(plain_reply, sizeof plain_reply, reply);
      copy_text(plain_echo, sizeof plain_echo, echo.c_str());
      compose_reply_plain(plain_reply, plain_echo);
      // The unprepared pass comes first, and each pass ends with a reset, so the matcher is built
      // anew for every echo and never outlives the list it was made from.
      for (bool prepared : {false, true}) {
        if (prepared) prepare_personal_matcher();
        ASSERT_EQ(swapped(echo), plain)
            << "round " << round << (prepared ? " prepared" : "") << " echo «" << echo << "»";
        ASSERT_EQ(composed(reply, echo), plain_reply) << "round " << round << " echo «" << echo << "»";
        personal_words_reset();
      }
    }
  }
}

}  // namespace
}  // namespace zarn
