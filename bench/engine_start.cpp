// Start-up of the reply engine over many keywords: the parse and the preparation of the automata,
// how long they take together, and the memory the preparation holds and needs at its peak per
// byte of keyword text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/generated_language.h"
#include "common/settings.h"
#include "conversation/turn.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "platform/system/process.h"

namespace {

using namespace zarn;

[[noreturn]] void parse_failed(int code) {
  std::fprintf(stderr, "the generated file did not parse (exit code %d)\n", code);
  std::abort();
}

void unload() {
  release_conversation_engine();
  free_database();
  if (language_file_is_open()) language_file_close();
  reader_reset();
}

void parse(const std::string& path) {
  unload();
  settings = Settings{};
  if (!language_file_open(path.c_str())) parse_failed(10);
  parse_language_file();
}

// Kilobytes of the process's resident memory line of /proc/self/status.
double status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field));
  return 0;
}

// Heap blocks in use, the large ones that malloc maps on their own included.
std::size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

void BM_EngineReady(benchmark::State& state) {
  const std::string path = zarn::bench::generated_language_file(static_cast<int>(state.range(0)));
  set_stdout_sink([](const char*, std::size_t) {});
  set_exit_handler(parse_failed);
  for (auto _ : state) {
    state.PauseTiming();
    unload();
    state.ResumeTiming();
    parse(path);
    prepare_conversation_engine();
  }

  // Memory of one preparation, measured on a fresh parse.
  parse(path);
  double keyword_text = 0;
  for (const KeywordEntry* e = response_database.keywords; e; e = e->next)
    keyword_text += static_cast<double>(std::strlen(e->text));
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const double rss_before = status_kb("VmRSS:");
  const std::size_t heap_before = heap_in_use();
  prepare_conversation_engine();
  const std::size_t heap_after = heap_in_use();
  const double peak = status_kb("VmHWM:");
  state.counters["keyword_text_bytes"] = keyword_text;
  state.counters["held_per_byte"] = static_cast<double>(heap_after - heap_before) / keyword_text;
  state.counters["peak_per_byte"] = (peak - rss_before) * 1024 / keyword_text;
  unload();
  set_exit_handler(nullptr);
  set_stdout_sink(nullptr);
}
// 100,000 keywords, and about 1 MB of keyword text.
BENCHMARK(BM_EngineReady)->Arg(100000)->Arg(120000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
