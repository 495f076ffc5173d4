// A language file written from a test's text, opened and parsed the way start-up does it, with
// the keyword matcher prepared; everything is given back when it goes.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "conversation/keyword_matcher.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "support/exit_trap.h"

namespace zarn::testing {

class LoadedLanguage {
 public:
  explicit LoadedLanguage(const std::string& text) : saved_(settings) {
    char name[] = "/tmp/zarn-lang-XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
    reader_reset();
    language_file_open(path_.c_str());
    ExitTrap trap;  // swallows the parse's notices
    parse_language_file();
    prepare_conversation_engine();
  }
  ~LoadedLanguage() {
    release_conversation_engine();
    free_database();
    language_file_close();
    reader_reset();
    settings = saved_;
    std::remove(path_.c_str());
  }
  const std::string& path() const { return path_; }
  LoadedLanguage(const LoadedLanguage&) = delete;
  LoadedLanguage& operator=(const LoadedLanguage&) = delete;

 private:
  Settings saved_;
  std::string path_;
};

// A whole file around the given Response, RandomResponse and Personal bodies.
inline std::string language_text(const std::string& response, const std::string& random,
                                 const std::string& personal = "") {
  return "!Begin General\nbye\nFarewell, @U.\nYou said that already.\nKim Lark\nGuest\nHarbour\n!End\n"
         "!Begin Response\n" +
         response + "!End\n!Begin RandomResponse\n" + random + "!End\n!Begin Personal\n" + personal +
         "!End\n";
}

}  // namespace zarn::testing
