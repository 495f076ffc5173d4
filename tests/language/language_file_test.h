// A language file in a temporary file, parsed with the program's way out caught; the program's
// state is put back as a program starts before each case.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/settings.h"
#include "common/text.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "startup/program_state.h"
#include "support/exit_trap.h"

namespace zarn::testing {

class LanguageFileTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_globals(); }

  void TearDown() override {
    reset_globals();
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  // The state the parse touches, with the rest of the program's, as a program starts: between
  // the cases of a test.
  static void reset_globals() { reset_program_state(); }

  // Writes the file and opens it as start-up does; settings name it.
  void write_file(const std::string& content) {
    if (path_.empty()) {
      std::string pattern = ::testing::TempDir() + "zarn_lng_XXXXXX";
      int fd = ::mkstemp(pattern.data());
      ASSERT_GE(fd, 0);
      ::close(fd);
      path_ = pattern;
    }
    language_file_close();
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    copy_text(settings.language_file_name, sizeof settings.language_file_name, path_.c_str());
    ASSERT_TRUE(language_file_open(path_.c_str()));
  }

  // Parses content; the exit code, or -1 when the parse returned. Standard output goes to output_.
  int parse(const std::string& content) {
    write_file(content);
    ExitTrap trap;
    int code = exit_code_of([] { parse_language_file(); });
    output_ = trap.screen();
    return code;
  }

  // The report that a fault on that line gives.
  std::string report(int line, const std::string& message) const {
    return "\nERROR: On line " + std::to_string(line) + " of language file \"" + path_ + "\": " + message +
           "!\n";
  }

  std::string path_;
  std::string output_;
};

// Byte offset at which line n (from 1) of content begins.
inline int32_t offset_of_line(const std::string& content, int n) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = content.find('\n', at) + 1;
  return static_cast<int32_t>(at);
}

// content with every LF turned into CR LF.
inline std::string dos_text(const std::string& content) {
  std::string out;
  for (char c : content) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace zarn::testing
