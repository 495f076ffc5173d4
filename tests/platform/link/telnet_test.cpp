/*
 * Feeds a telnet codec byte strings, with no socket, and compares what comes out. Caller bytes go
 * through telnet_decode, which adds the data to one string and puts its replies in codec.wire.
 * Bytes to send go through telnet_encode into that same wire. The decode helper runs start, decode
 * and stop for the tests of the caller's side, while the other two drive the codec themselves.
 */
#include "platform/link/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarn {
namespace {

using namespace std::string_literals;

struct Decoded {
  std::string data;
  std::string answer;
};

// Clears the offers telnet_start put in the wire, so answer holds replies alone. One codec takes
// the chunks in turn, so a command or CR LF cut between two reads must be remembered.
Decoded decode(const std::vector<std::string>& chunks, bool negotiate) {
  TelnetCodec codec;
  telnet_start(codec, negotiate);
  codec.wire.clear();
  Decoded out;
  for (const std::string& chunk : chunks)
    telnet_decode(codec, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(), out.data);
  out.answer = codec.wire;
  telnet_stop(codec);
  return out;
}

TEST(TelnetCodec, CallerBytesLoseEveryCommandAndOneLineEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::string data;
  };
  // In "\r\r\n" the first CR stays, the second stays and takes the LF with it, leaving "\r\r". A
  // doubled FF inside a subnegotiation does not end it; FF F0 does.
  const std::vector<Case> cases = {
      {"plain text", {"hello"}, "hello"},
      {"doubled FF is one data byte",
       {"a\xFF\xFF"
        "b"},
       "a\xFF"
       "b"},
      {"NOP, AYT, GA",
       {"a\xFF\xF1\xFF\xF6\xFF\xF9"
        "b"},
       "ab"},
      {"negotiation", {"\xFF\xFB\x18x\xFF\xFD\x01y\xFF\xFC\x01\xFF\xFE\x03z"}, "xyz"},
      {"terminal type", {"\xFF\xFA\x18\x00VT100\xFF\xF0q"s}, "q"},
      {"window size with FF in it", {"\xFF\xFA\x1F\x00\xFF\xFF\x00\x18\xFF\xF0!"s}, "!"},
      {"CR LF", {"ab\r\ncd"}, "ab\rcd"},
      {"CR NUL", {"a\r\0b"s}, "a\rb"},
      {"CR alone", {"a\rb"}, "a\rb"},
      {"CR CR LF", {"\r\r\n"}, "\r\r"},
      {"LF alone", {"a\nb"}, "a\nb"},
      {"NUL not after CR", {"a\0b"s}, "a\0b"s},
      {"CR LF across reads", {"a\r", "\nb"}, "a\rb"},
      {"command across reads",
       {"a\xFF", "\xFB",
        "\x01"
        "b"},
       "ab"},
      {"subnegotiation across reads",
       {"\xFF\xFA\x18", "xx\xFF",
        "\xF0"
        "c"},
       "c"},
      {"negotiation between CR and LF", {"\r\xFF\xF1\n"}, "\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.chunks, true).data, c.data) << c.what;
}

TEST(TelnetCodec, OffersEchoGoAheadSuppressionAndBinary) {
  TelnetCodec codec;
  telnet_start(codec, true);
  EXPECT_EQ(codec.wire, "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"s);
  telnet_stop(codec);

  telnet_start(codec, false);
  // The codec is used again after telnet_stop, so the first round's offers must be gone too.
  EXPECT_EQ(codec.wire, "");
  telnet_stop(codec);
}

TEST(TelnetCodec, AnswersTheCallersNegotiation) {
  struct Case {
    const char* what;
    bool negotiated;
    std::string from_caller;
    std::string answer;
  };
  // The reply depends on what was offered: DO 01 after our offer gets silence, without one it gets
  // WILL 01.
  const std::vector<Case> cases = {
      {"our offers accepted: nothing more to say", true, "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00",
       ""},
      {"an option we do not have is refused", true, "\xFF\xFB\x18", "\xFF\xFE\x18"},
      {"asked to do echo without an offer", false, "\xFF\xFD\x01", "\xFF\xFB\x01"},
      {"asked to do something unknown", false, "\xFF\xFD\x27", "\xFF\xFC\x27"},
      {"the caller may not echo", false, "\xFF\xFB\x01", "\xFF\xFE\x01"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode({c.from_caller}, c.negotiated).answer, c.answer) << c.what;
}

TEST(TelnetCodec, DoublesFFWhenSending) {
  TelnetCodec codec;
  telnet_start(codec, false);
  const uint8_t data[] = {'a', 0xFF, 'b', 0xFF, 0xFF, '\r', '\n'};
  telnet_encode(codec, data, sizeof data);
  EXPECT_EQ(codec.wire,
            "a\xFF\xFF"
            "b\xFF\xFF\xFF\xFF\r\n");
  telnet_stop(codec);
}

}  // namespace
}  // namespace zarn
