// Whole turns (normalise, closing test, select, compose) over recorded caller lines, against the
// shipped language file and against generated files of many keywords.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "common/random.h"
#include "common/settings.h"
#include "conversation/keyword_matcher.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/language_file.h"
#include "platform/process.h"

namespace {

using namespace zarn;

std::vector<std::string> caller_lines() { return zarn::bench::corpus_lines(); }

void load(const std::string& path) {
  free_database();
  release_conversation_engine();
  reset_reader();
  settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
  if (!language_file_open(path.c_str())) std::abort();
  set_stdout_sink([](const char*, std::size_t) {});
  parse_language_file();
  set_stdout_sink(nullptr);
  prepare_conversation_engine();
}

// Words that the caller lines use, so that the generated keywords do match now and then.
std::string generated_file(int keywords) {
  std::string path = std::string(ZARN_BINARY_DIR) + "/bench-" + std::to_string(keywords) + ".lng";
  std::ofstream out(path);
  out << "!Begin General\nbye\nFarewell.\nSaid that.\nKim\nGuest\nBoard\n!End\n!Begin Response\n";
  uint32_t x = 2463534242u;
  const char* letters = "ABCDEFGHIJKLMNOPRSTUWY";
  const char* common[] = {"mother", "job", "dream", "sad", "computer", "friend", "afraid", "i feel"};
  for (int k = 0; k < keywords; ++k) {
    if (k % 50 == 0) out << common[(k / 50) % 8] << "\n";
    else {
      std::string word;
      for (int n = 4 + static_cast<int>(x % 6); n > 0; --n) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        word += letters[x % 22];
      }
      out << word << "\n";
    }
    if (k % 5 == 4) out << "  Reply " << k << " about *.\n  Another reply " << k << ".\n";
  }
  out << "  Last reply.\n!End\n!Begin RandomResponse\nGo on.\nI see.\nGo on.\n!End\n"
         "!Begin Personal\nI am\nyou are\nmy\nyour\nme\nyou\nI\nyou\n!End\n";
  return path;
}

void run_turns(benchmark::State& state) {
  static const std::vector<std::string> lines = caller_lines();
  static ConversationState conversation;
  if (lines.empty()) {
    state.SkipWithError("no caller lines found");
    return;
  }
  seed_random(1);
  start_conversation(conversation);
  std::size_t next = 0;
  for (auto _ : state) {
    TurnResult turn = take_turn(conversation, lines[next].c_str());
    benchmark::DoNotOptimize(turn.text);
    if (turn.ended) start_conversation(conversation);
    if (++next == lines.size()) next = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_TurnsShippedFile(benchmark::State& state) {
  load(ZARN_SOURCE_DIR "/Zarn.Lng");
  run_turns(state);
}
BENCHMARK(BM_TurnsShippedFile);

void BM_TurnsGeneratedKeywords(benchmark::State& state) {
  load(generated_file(static_cast<int>(state.range(0))));
  run_turns(state);
  state.counters["keywords"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_TurnsGeneratedKeywords)->Arg(1000)->Arg(10000)->Arg(100000);

// A search per keyword and per personal word, to show what the automata save.
void BM_TurnsShippedFileWordByWord(benchmark::State& state) {
  load(ZARN_SOURCE_DIR "/Zarn.Lng");
  release_conversation_engine();
  run_turns(state);
}
BENCHMARK(BM_TurnsShippedFileWordByWord);

}  // namespace
