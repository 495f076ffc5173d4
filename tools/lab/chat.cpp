/*
 * Holds a conversation over standard input and output: each input line becomes one turn, and the
 * reply is written with its name macros filled in. The options are read first, so the names are in
 * the settings before the language file is parsed, and the conversation starts only after a good
 * parse. A bad option or a failed parse returns 2.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/name_macros.h"
#include "common/random.h"
#include "common/settings.h"
#include "conversation/turn.h"
#include "platform/system/process.h"
#include "tools/lab/callers.h"
#include "tools/lab/lab.h"
#include "tools/lab/source.h"

namespace zarn::lab {

namespace {

// Fills user, sysop and board name in that order. "A,B" leaves the board name as it was, "A,,C"
// empties the sysop name, and whatever follows a third comma is ignored.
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
  std::string path = find_language_file(argv[0]);
  // The clock's seed is cut to the range 0 to 65535; a number given with --seed replaces it uncut.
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
    report_parse_fault(path, parse);
    return 2;
  }
  seed_random(seed);
  start_conversation(state);

  // Whatever one read gives is answered before the next: a line typed at a terminal at once,
  // a file in blocks, with one write for each.
  std::vector<char> input(1 << 16);
  std::size_t held = 0;  // bytes of input not yet answered, from its start
  std::string said;
  bool ended = false;
  // Ends the line in place, so line[length] must be writable: it is the line feed, or a spare byte
  // behind the last line. An empty line is still a turn.
  auto answer = [&said, &ended](char* line, std::size_t length) {
    if (length > 0 && line[length - 1] == '\r') --length;
    if (length > CallerLineMax) length = CallerLineMax;
    line[length] = '\0';
    TurnResult turn = take_turn(state, line);
    if (turn.text) {
      // The expansion works in the turn's own buffer, within its capacity, and returns the new
      // length. As an argument it is finished before append copies the text.
      said.append(turn.text, expand_name_macros(turn.text, turn.length, turn.capacity));
      said += '\n';
    }
    ended = turn.ended;
  };
  while (!ended) {
    // A full buffer without a line end is doubled, since a read into no room would give 0 and pass
    // for the end of the input.
    if (held == input.size()) input.resize(2 * input.size());
    const std::size_t got = stdin_read(input.data() + held, input.size() - held);
    if (got == 0) {
      // A last line without its line end is a line too.
      if (held > 0) {
        input.push_back('\0');
        answer(input.data(), held);
      }
      break;
    }
    std::size_t from = 0;
    const std::size_t end = held + got;
    // The search starts behind the held bytes, which contain no line end. With "ab" held and
    // "c\nd" read, it answers "abc" and holds "d".
    for (std::size_t at = held; at < end && !ended; ++at) {
      const void* line_end = std::memchr(input.data() + at, '\n', end - at);
      if (!line_end) break;
      at = static_cast<std::size_t>(static_cast<const char*>(line_end) - input.data());
      answer(input.data() + from, at - from);
      from = at + 1;
    }
    // Once the conversation has ended, the rest of the block is dropped unanswered.
    held = ended ? 0 : end - from;
    std::memmove(input.data(), input.data() + from, held);
    stdout_write(said.data(), said.size());
    said.clear();
  }
  // Sends the reply to a last line without a line end; on the other way out the text is already
  // written and empty.
  stdout_write(said.data(), said.size());
  unload();
  return 0;
}

}  // namespace zarn::lab
