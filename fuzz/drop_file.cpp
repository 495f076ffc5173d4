// Any bytes as a drop file, under each of the names that choose its kind and one that leaves it to
// the shape: the parse accepts or refuses, never reads past its lines, and what it accepts fits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/settings.h"
#include "startup/drop_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "drop file: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace zarn;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"DOOR32.SYS", "door.sys", "DORINFO12.DEF", "/tmp/drop"}) {
    DropFile drop;
    std::string error;
    if (!parse_drop_file(name, text, drop, error)) {
      if (error.rfind("ERROR: Drop file \"", 0) != 0 || error.back() != '\n')
        fail("a refusal without its message");
      continue;
    }
    if (!error.empty()) fail("accepted with an error message");
    if (drop.port < -1 || drop.port > 7) fail("a port out of range");
    if (drop.graphics_mode < -1 || drop.graphics_mode > 2) fail("a graphics mode out of range");
    if (drop.seconds_left < 0 || drop.node_number < -1) fail("a negative time or node");
    for (const char* t : {drop.user_name, drop.sysop_name, drop.board_name})
      if (std::strlen(t) >= NameSize) fail("a name longer than its field");
    if (drop.link[0] != '\0' && std::strncmp(drop.link, "fd:", 3) != 0)
      fail("a link other than a descriptor");
    Settings s;
    apply_drop_file(drop, s);
  }
  return 0;
}
