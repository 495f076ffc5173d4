// A whole program in a test: a language file in a scratch folder, the virtual clock, a fake
// link and a fake keyboard, and the program's state put back as a program starts.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/random.h"
#include "common/settings.h"
#include "console/log.h"
#include "console/sysop_keys.h"
#include "conversation/listen.h"
#include "conversation/turn.h"
#include "conversation/typing.h"
#include "language/database.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "platform/system/log_file.h"
#include "platform/system/signals.h"
#include "startup/program_state.h"
#include "startup/startup.h"
#include "support/exit_trap.h"
#include "support/fake_fossil.h"
#include "support/fake_keyboard.h"
#include "support/screen_state.h"
#include "support/virtual_clock.h"
#include "terminal/link.h"
#include "terminal/output.h"

namespace zarn::testing {

// A small language file: one keyword set, one random reply that can be chosen, one pair.
inline const char* small_language =
    "!Begin General\n"
    "bye\n"
    "It was good to talk to you. Goodbye!\n"
    "You said that already.\n"
    "Kim Lark\n"
    "Guest\n"
    "Harbour Lights\n"
    "!End\n"
    "!Begin Response\n"
    "I feel\n"
    "  Why do you feel *?\n"
    "!End\n"
    "!Begin RandomResponse\n"
    "Please go on.\n"
    "Please go on.\n"
    "!End\n"
    "!Begin Personal\n"
    "I\n"
    "you\n"
    "!End\n";

// A language file whose replies hold no letters to mistype but "Cats." and "Go on.".
inline const char* cat_language =
    "!Begin General\nbye\nGoodbye.\nSaid that.\nKim Lark\nGuest\nHarbour Lights\n!End\n"
    "!Begin Response\ncat\n  Cats.\n!End\n"
    "!Begin RandomResponse\nGo on.\nGo on.\n!End\n"
    "!Begin Personal\nI\nyou\n!End\n";

// The bytes that select a role's colour on the caller's terminal in the current graphics mode.
inline std::string code_of(int role) {
  const ColourCode& code = ColourCodeTable[settings.graphics_mode][role_colour(role)];
  return std::string(reinterpret_cast<const char*>(code.bytes), code.length);
}

class ConversationWorld {
 public:
  // remote: a caller on COM1 through the fake link; otherwise local mode at the fake keyboard.
  explicit ConversationWorld(const std::string& language_text, bool remote = true) {
    reset_program_state();
    char pattern[] = "/tmp/zarn-world-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/Zarn.Lng", std::ios::binary) << language_text;
    copy_text(settings.language_file_name, PathSize, (dir_ + "/Zarn.Lng").c_str());
    copy_text(settings.log_file_name, PathSize, log_path().c_str());
    settings.port = remote ? 0 : -1;
    link.attach(clock);
  }
  ~ConversationWorld() {
    reset_program_state();
    std::filesystem::remove_all(dir_);
  }

  // Runs the program from the parse of the language file on; returns its exit code.
  int run() {
    language_file_open(settings.language_file_name);
    return exit_code_of([] { run_door(); });
  }

  std::string log_path() const { return dir_ + "/Zarn.Log"; }
  std::string log_text() const {
    std::ifstream in(log_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::string& screen_text() const { return ExitTrap::screen(); }
  const std::string& wire() const { return link.sent; }

  VirtualClock clock;
  FakeFossil link;
  FakeKeyboard keys{clock};
  ExitTrap trap;

 private:
  std::string dir_;
};

}  // namespace zarn::testing
