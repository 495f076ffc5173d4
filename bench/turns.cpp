// Whole turns (normalise, closing test, select, compose) over recorded caller lines, against the
// shipped language file and against generated files of many keywords.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/generated_language.h"
#include "common/random.h"
#include "common/settings.h"
#include "conversation/keyword_matcher.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "platform/system/process.h"

namespace {

using namespace zarn;

std::vector<std::string> caller_lines() { return zarn::bench::corpus_lines(); }

// Drops what an earlier benchmark loaded before reading the new file. The engine is prepared last,
// once parsing has filled the database.
void load(const std::string& path) {
  free_database();
  release_conversation_engine();
  reader_reset();
  settings.user_name[0] = settings.sysop_name[0] = settings.board_name[0] = '\0';
  // Without the file there would be nothing meaningful to time, so the whole run stops.
  if (!language_file_open(path.c_str())) std::abort();
  // Whatever parsing prints is swallowed here, so that it cannot mix with the benchmark's report.
  set_stdout_sink([](const char*, std::size_t) {});
  parse_language_file();
  set_stdout_sink(nullptr);
  prepare_conversation_engine();
}

void run_turns(benchmark::State& state) {
  // Read once and shared by every benchmark in this file, outside the timed loop.
  static const std::vector<std::string> lines = caller_lines();
  static ConversationState conversation;
  if (lines.empty()) {
    state.SkipWithError("no caller lines found");
    return;
  }
  // The same seed and a new conversation each time, so that repeated runs draw the same random
  // numbers.
  seed_random(1);
  start_conversation(conversation);
  std::size_t next = 0;
  for (auto _ : state) {
    TurnResult turn = take_turn(conversation, lines[next].c_str());
    benchmark::DoNotOptimize(turn.text);
    // Restarting happens inside the timed loop, so its cost is part of the measured turn.
    if (turn.ended) start_conversation(conversation);
    // Wraps to the first line; with no lines at all the index would already be out of range, hence
    // the early return above.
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
  load(zarn::bench::generated_language_file(static_cast<int>(state.range(0))));
  run_turns(state);
  state.counters["keywords"] = static_cast<double>(state.range(0));
}
// Tenfold steps show how the cost of a turn grows with the number of keywords.
BENCHMARK(BM_TurnsGeneratedKeywords)->Arg(1000)->Arg(10000)->Arg(100000);

// A search per keyword and per personal word, to show what the automata save.
void BM_TurnsShippedFileWordByWord(benchmark::State& state) {
  load(ZARN_SOURCE_DIR "/Zarn.Lng");
  // load has just prepared the engine, so it must be released after loading, not before.
  release_conversation_engine();
  run_turns(state);
}
BENCHMARK(BM_TurnsShippedFileWordByWord);

}  // namespace
