// Any bytes as a language file: the parse either succeeds or ends through the way out, and in
// both cases leaves nothing allocated and reads nothing outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "common/text.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "platform/system/process.h"

namespace {

struct ParseEnded {};

[[noreturn]] void end_parse(int) { throw ParseEnded{}; }

void discard(const char*, std::size_t) {}

std::string temp_path() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/zarn_fuzz_" + std::to_string(::getpid()) + ".lng";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zarn;
  static const std::string path = temp_path();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  settings = Settings{};
  copy_text(settings.language_file_name, sizeof settings.language_file_name, path.c_str());
  reader_reset();
  set_exit_handler(end_parse);
  set_stdout_sink(discard);
  if (language_file_open(path.c_str())) {
    try {
      parse_language_file();
      // A parsed database must answer from every list it holds.
      pick_random_reply();
      for (const KeywordEntry* e = response_database.keywords; e; e = e->next) pick_set_reply(e);
      read_line_at(response_database.closing_offset);
    } catch (const ParseEnded&) {
    }
  }
  language_file_close();
  free_database();
  set_exit_handler(nullptr);
  set_stdout_sink(nullptr);
  return 0;
}
