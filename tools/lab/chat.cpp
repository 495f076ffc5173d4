#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "common/name_macros.h"
#include "common/random.h"
#include "common/settings.h"
#include "conversation/turn.h"
#include "tools/lab/lab.h"

namespace zarn::lab {

namespace {

// The longest line the program collects from a caller.
constexpr std::size_t CallerLineMax = TextSize - 2;

void take_names(const std::string& names) {
  char* fields[] = {settings.user_name, settings.sysop_name, settings.board_name};
  std::size_t from = 0;
  for (char* field : fields) {
    std::size_t comma = names.find(',', from);
    std::string name = names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    copy_text(field, NameSize, name.c_str());
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

ConversationState state;

}  // namespace

int run_chat(int argc, char** argv) {
  std::string path = argv[0];
  uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--names" && i + 1 < argc) {
      take_names(argv[++i]);
    } else {
      std::fprintf(stderr, "zarn-lab chat: unknown option %s\n", argv[i]);
      return 2;
    }
  }

  ParseResult parse = parse_file(path);
  if (!parse.parsed) {
    if (parse.line > 0)
      std::fprintf(stderr, "%s:%d: error: %s\n", path.c_str(), static_cast<int>(parse.line), parse.message.c_str());
    else
      std::fprintf(stderr, "%s: error: %s\n", path.c_str(), parse.message.c_str());
    return 2;
  }
  seed_random(seed);
  start_conversation(state);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > CallerLineMax) line.resize(CallerLineMax);
    TurnResult turn = take_turn(state, line.c_str());
    if (turn.text) {
      expand_name_macros(turn.text, turn.capacity);
      std::fputs(turn.text, stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    }
    if (turn.ended) break;
  }
  unload();
  return 0;
}

}  // namespace zarn::lab
