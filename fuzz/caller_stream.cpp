// Any bytes as a caller: they pass the telnet decoder in the chunks a socket would deliver, at the
// moments the input chooses, and then take_key, listen and the turns of a whole conversation on
// a small language file, with the sysop's keys in between. The run must end through the way
// out with exit code 0 or 1, within the program's buffers, with every log it opened closed.
//
// Input: one byte of settings, then records: a control byte (low 6 bits: the pause before it in
// twentieths of a second, so that the three seconds after an Enter can be met or missed; top 2
// bits: 0 to 2 caller bytes, 3 a sysop key), a length byte (for a sysop key, which key) and that
// many caller bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/link/telnet.h"
#include "support/conversation_world.h"

namespace {

using zarn::testing::ConversationWorld;

// A small language file with every feature the turns use: several keywords to a set, name
// macros in keywords and replies, '*' and '~', a long reply for the word wrap, a keyword with a
// national letter, two-word personal pairs. Small, so that the engine is prepared quickly.
const char* const language_text =
    "!Begin General\n"
    "bye\n"
    "Goodbye, @U. Call @B again.\n"
    "You said that already, @F.\n"
    "Morgan Tate\n"
    "friend of mine\n"
    "The Quiet Harbour\n"
    "!End\n"
    "!Begin Response\n"
    "i feel\n"
    "i am\n"
    "  Why do you feel *?\n"
    "  How long have you been *, @L?\n"
    "\t*\n"
    "my mother\n"
    "my father\n"
    "  Tell me more about your family, @U.\n"
    "  ~\n"
    "@S\n"
    "@B\n"
    "  I am @M (@S @Y) of @B. What is it?\n"
    "you\n"
    "  We were talking about you, not me. * * * is what you said about me; we were talking "
    "about you, not me, and that is where we stay, because this is your time and not mine, and "
    "every word of it belongs to you, @F, so tell me about yourself.\n"
    "m\x84"
    "dchen\n"
    "  ~ *\n"
    ".\n"
    "  Go on.\n"
    "!End\n"
    "!Begin RandomResponse\n"
    "Please go on, @U.\n"
    "I see.\n"
    "What does that tell you?\n"
    "I see.\n"
    "!End\n"
    "!Begin Personal\n"
    "i am\n"
    "you are\n"
    "i\n"
    "you\n"
    "my\n"
    "your\n"
    "me\n"
    "you\n"
    "!End\n";

// Speeds a command line can give, the odd ones included.
const int16_t speeds[8] = {0, 1, 35, 50, 80, 400, 32767, -5};

void press_sysop_key(ConversationWorld& world, uint8_t which, int64_t at_ms) {
  switch (which % 6) {
    case 0: world.keys.press_alt_c(at_ms); break;
    case 1: world.keys.press_alt_l(at_ms); break;
    case 2: world.keys.press_esc(at_ms); break;
    case 3: world.keys.type("ok", at_ms); break;                  // the sysop's words in real chat
    case 4: world.keys.press({0, zarn::scan::F1}, at_ms); break;  // an extended key of no meaning
    default: world.keys.press({8}, at_ms); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zarn;
  if (size == 0) return 0;
  ConversationWorld world(language_text);
  uint8_t setup = data[0];
  settings.graphics_mode = static_cast<int16_t>((setup & 3) == 3 ? 1 : setup & 3);
  bool telnet = (setup & 4) == 0;
  int16_t speed = speeds[(setup >> 3) & 7];
  settings.starting_speed = speed;
  settings.minimum_speed = speed < 80 ? 80 : speed;
  settings.maximum_speed = speed < 35 ? speed : 35;
  if (setup & 0x40) copy_text(settings.jam_sentence, NameSize, "Hello @U, what is on your mind? *~");
  settings.log_at_start = (setup & 0x80) != 0;

  TelnetCodec codec;
  telnet_start(codec, true);
  int64_t at_ms = 0;
  std::size_t i = 1;
  while (i + 1 < size) {
    uint8_t control = data[i];
    uint8_t length = data[i + 1];
    i += 2;
    at_ms += (control & 0x3F) * 50;
    if ((control >> 6) == 3) {
      press_sysop_key(world, length, at_ms);
      continue;
    }
    std::size_t n = length < size - i ? length : size - i;
    std::string decoded;
    if (telnet) telnet_decode(codec, data + i, n, decoded);
    else decoded.assign(reinterpret_cast<const char*>(data + i), n);
    i += n;
    world.link.queue_at_ms(at_ms, decoded);
  }
  telnet_stop(codec);
  world.link.drop_carrier_at_ms(at_ms + 3500);

  int code = world.run();
  if (code != 0 && code != 1) {
    std::fprintf(stderr, "caller_stream: the program ended with %d\n", code);
    std::abort();
  }
  if (std::strlen(InputBuffer) >= TextSize) std::abort();
  // However it ended, a log that was ever opened ends with its closing stamp: the last thing
  // written, so the caller's own words (real chat logs them byte for byte) cannot forge it.
  std::string log = world.log_text();
  if (!log.empty()) {
    std::size_t last = log.rfind("\r\n*** Log closed: ");
    if (last == std::string::npos || log.find("\r\n", last + 2) != log.size() - 4 ||
        log.compare(log.size() - 4, 4, "\r\n\r\n") != 0) {
      std::fprintf(stderr, "caller_stream: the log does not end with its closing stamp:\n%s\n", log.c_str());
      std::abort();
    }
  }
  // For looking at what a seed does: ZARN_FUZZ_SHOW=1 fuzz_caller_stream SEED
  if (std::getenv("ZARN_FUZZ_SHOW"))
    std::fprintf(stderr, "exit %d\n--- wire\n%s\n--- log\n%s\n", code, world.wire().c_str(),
                 world.log_text().c_str());
  return 0;
}
