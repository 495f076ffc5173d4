#include <gtest/gtest.h>

#include <string>

#include "platform/link/charset.h"

namespace zarn {
namespace {

std::string decode(const std::string& bytes, Utf8Decoder& decoder, int64_t now_us = 0) {
  std::string out;
  utf8_decode(decoder, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_us, out);
  return out;
}

std::string decode(const std::string& bytes) {
  Utf8Decoder decoder;
  return decode(bytes, decoder);
}

TEST(Charset, DecodesTheCallersCharactersIntoOneCodePageByteEach) {
  struct Case {
    const char* utf8;
    const char* codepage;
  };
  const Case cases[] = {
      {"caf\xC3\xA9", "caf\x82"},  // é
      {"\xC3\x9C"
       "ber",
       "\x9A"
       "ber"},                                   // Ü
      {"\xE2\x95\x94\xE2\x95\x90", "\xC9\xCD"},  // box corners and lines
      {"\xC3\x9F", "\xE1"},                      // ß
      {"\xE2\x82\xAC", "?"},                     // € has no code-page form
      {"\xF0\x9F\x98\x80!", "?!"},               // nor has an emoji
      {"\xC3"
       "a",
       "?a"},                   // a sequence broken off: one '?', the byte after kept
      {"\x80\xBF", "??"},       // continuation bytes alone
      {"\xC0\xAF", "??"},       // an overlong form
      {"\xED\xA0\x80", "???"},  // a surrogate
      {"\xF5\x80", "??"},       // beyond Unicode
      {"\xE2\x95"
       "x",
       "?x"},
      {"plain\r\n\x08\x7F", "plain\r\n\x08\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.utf8), c.codepage) << c.utf8;
}

TEST(Charset, ACharacterSplitAcrossReadsIsWaitedForButNeverForLong) {
  Utf8Decoder decoder;
  EXPECT_EQ(decode("ab\xC3", decoder, 0), "ab");
  EXPECT_EQ(decode("\xA9", decoder, 1000), "\x82");
  EXPECT_EQ(decode("\xE2\x95", decoder, 2000000), "");
  std::string out;
  utf8_give_up_stale(decoder, 2000000 + Utf8StaleUs - 1, out);
  EXPECT_EQ(out, "");
  utf8_give_up_stale(decoder, 2000000 + Utf8StaleUs, out);
  EXPECT_EQ(out, "?");
  EXPECT_EQ(decode("\x94z", decoder, 3000000), "?z");  // the late rest is a broken piece of its own
}

TEST(Charset, ABoardsTextIsTakenAsUtf8OnlyWhenItCanBeNothingElse) {
  struct Case {
    const char* given;
    const char* codepage;
  };
  const Case cases[] = {
      {"Ren\xC3\xA9 Dub\xC3\xA9", "Ren\x82 Dub\x82"},            // UTF-8
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},  // box characters
      {"Zo\xC3\xAB pays \xE2\x82\xAC"
       "5",
       "Zo\x89 pays ?5"},                                // a letter the code page lacks
      {"Ren\x82 Dub\x82", "Ren\x82 Dub\x82"},            // code-page bytes, as today
      {"\xC9\xCD\xCD\xBB", "\xC9\xCD\xCD\xBB"},          // code-page box characters
      {"Ren\xC3\xA9 and \x82", "Ren\xC3\xA9 and \x82"},  // UTF-8 and a stray byte: bytes
      {"caf\xC3", "caf\xC3"},                            // a character cut off at the end
      {"\xC0\xA9", "\xC0\xA9"},                          // an overlong form is no UTF-8
      {"plain_name", "plain_name"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(board_text_in_codepage(c.given), c.codepage) << c.given;
}

TEST(Charset, EncodesEveryCodePageByteAndDecodesItBack) {
  std::string out;
  encode_codepage_byte(0xC9, out);
  EXPECT_EQ(out, "\xE2\x95\x94");  // ╔
  out.clear();
  encode_codepage_byte(0x82, out);
  EXPECT_EQ(out, "\xC3\xA9");
  for (int b = 0; b < 0x80; ++b) {
    out.clear();
    encode_codepage_byte(static_cast<unsigned char>(b), out);
    EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;  // controls and colour codes pass as they are
  }
  for (int b = 0x80; b < 0x100; ++b) {
    out.clear();
    encode_codepage_byte(static_cast<unsigned char>(b), out);
    EXPECT_GE(out.size(), 2u) << b;
    EXPECT_EQ(decode(out), std::string(1, static_cast<char>(b))) << b;
  }
}

}  // namespace
}  // namespace zarn
