// Any bytes as a command line, split into arguments at NUL bytes: the parse and the stage around
// it either accept it, with every setting inside its range and every text cut to its field, or
// print one message that ends in the pointer to the usage text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/link/fossil.h"
#include "platform/system/process.h"
#include "startup/command_line.h"
#include "startup/startup.h"

namespace {

std::string printed;

void collect(const char* text, std::size_t length) { printed.append(text, length); }

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "command_line: %s\n", what);
  std::abort();
}

bool terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

void check_accepted(const zarn::Settings& s) {
  using namespace zarn;
  if (s.port < -1 || s.port > 7) fail("port out of range");
  if (s.graphics_mode < 0 || s.graphics_mode > 2) fail("graphics mode out of range");
  if (s.sysop_colour > 15 || s.user_colour > 15 || s.highlight_colour > 15) fail("colour out of range");
  if (!terminated(s.jam_sentence, NameSize) || !terminated(s.highlight_text, NameSize) ||
      !terminated(s.user_name, NameSize) || !terminated(s.sysop_name, NameSize) ||
      !terminated(s.board_name, NameSize) || !terminated(s.log_file_name, PathSize) ||
      !terminated(s.language_file_name, PathSize))
    fail("a text field is not terminated");
  for (const char* name : {s.user_name, s.sysop_name, s.board_name})
    if (std::strchr(name, '_')) fail("an underscore survived in a name");
}

bool ends_with(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zarn;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\0') {
      if (i > start || i < bytes.size()) args.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  int argc = static_cast<int>(argv.size());

  // The parse alone, into a record of its own.
  Settings parsed;
  bool port_given = true;
  std::string error;
  bool ok = parse_command_line(argc, argv.data(), parsed, port_given, error);
  if (ok) {
    if (!error.empty()) fail("accepted with an error message");
    check_accepted(parsed);
  } else {
    if (port_given) fail("refused, yet the port counts as given");
    if (!ends_with(error, ".  Type ZARN alone for help.\n")) fail("an error without the pointer to help");
  }

  // The whole stage on the program's own settings: banner, then usage, error or nothing.
  settings = Settings{};
  printed.clear();
  set_stdout_sink(collect);
  bool go_on = command_stage(argc, argv.data());
  set_stdout_sink(nullptr);
  set_console_descriptor(1);
  close_all_ports();
  // A drop file decides for itself: it may give the port, or fail to be read.
  bool drop_file = parsed.drop_file_name[0] != '\0';
  if (!drop_file && go_on != (ok && port_given)) fail("the stage and the parse disagree");
  if (go_on && !ok) fail("the stage went on after a refused command line");
  if (go_on) check_accepted(settings);
  else if (!ends_with(printed, "\n")) fail("the stage ended without a whole message");
  settings = Settings{};
  return 0;
}
