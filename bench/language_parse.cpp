// Parsing generated language files: time per file, and the heap that the database takes per
// keyword and per reply.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/settings.h"
#include "common/text.h"
#include "language/database.h"
#include "language/parser.h"
#include "language/reader.h"
#include "platform/system/language_file.h"
#include "platform/system/process.h"

namespace {

using namespace zarn;

constexpr int KeywordsPerSet = 4;
constexpr int RepliesPerSet = 3;

// A language file of the given number of keywords, in sets of KeywordsPerSet.
std::string generate(int keywords) {
  std::string text =
      "; generated\n!Begin General\nbye\nIt was good to talk to you.\nYou said that already.\n"
      "Kim Lark\nGuest\nHarbour Lights\n!End\n\n!Begin Response\n";
  for (int k = 0; k < keywords; ++k) {
    text += "keyword number " + std::to_string(k) + "\n";
    // The replies follow the last keyword of a set, and the second test closes a set that is not
    // full: 10 keywords give replies after numbers 3, 7 and 9.
    if (k % KeywordsPerSet == KeywordsPerSet - 1 || k == keywords - 1)
      for (int r = 0; r < RepliesPerSet; ++r)
        text += "  Tell me more about that, reply " + std::to_string(r) + " of this set.\n";
  }
  text +=
      "!End\n\n!Begin RandomResponse\nPlease go on, @U.\nI see.\nWhat does that tell you?\n"
      "!End\n\n!Begin Personal\nI\nyou\nmy\nyour\n!End\n";
  return text;
}

std::string write_file(int keywords) {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The process id and the keyword count keep runs and sizes
  // apart.
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/zarn_bench_" + std::to_string(::getpid()) +
                     "_" + std::to_string(keywords) + ".lng";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before anyone opens the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << generate(keywords);
  return path;
}

[[noreturn]] void parse_failed(int code) {
  std::fprintf(stderr, "the generated file did not parse (exit code %d)\n", code);
  std::abort();
}

void start_parse(const std::string& path) {
  // The database of the previous parse goes first, so each parse starts from an empty one and the
  // heap figures do not include older entries.
  free_database();
  settings = Settings{};
  copy_text(settings.language_file_name, sizeof settings.language_file_name, path.c_str());
  reader_reset();
  if (!language_file_open(path.c_str())) parse_failed(10);
}

// The heap a block really takes: what it can hold and the size word in front of it.
double chunk(void* block) { return static_cast<double>(malloc_usable_size(block) + sizeof(size_t)); }

void BM_ParseLanguageFile(benchmark::State& state) {
  const int keywords = static_cast<int>(state.range(0));
  const std::string path = write_file(keywords);
  set_stdout_sink([](const char*, std::size_t) {});
  set_exit_handler(parse_failed);

  for (auto _ : state) {
    // Freeing the last database and opening the file are kept out of the measured time.
    state.PauseTiming();
    start_parse(path);
    state.ResumeTiming();
    parse_language_file();
  }

  // Heap of one parse, measured on a fresh one.
  start_parse(path);
  // Taken after start_parse, so that the difference holds only what the parse itself leaves
  // allocated.
  std::size_t before = mallinfo2().uordblks;
  parse_language_file();
  std::size_t after = mallinfo2().uordblks;

  double entries = 0, entry_bytes = 0, text_bytes = 0, replies = 0, reply_bytes = 0;
  const ResponseRef* previous = nullptr;
  for (KeywordEntry* e = response_database.keywords; e; e = e->next) {
    ++entries;
    entry_bytes += chunk(e);
    text_bytes += chunk(e->text);
    // Neighbouring keywords that point to the same reply list have it counted once. With 1,000
    // keywords in sets of 4 sharing their lists, that is 250 lists and 750 replies.
    if (e->replies != previous)
      for (ResponseRef* r = e->replies; r; r = r->next) {
        ++replies;
        reply_bytes += chunk(r);
      }
    previous = e->replies;
  }
  // This is the growth of the whole heap, replies included, spread over the keywords; the counters
  // after it split out the single kinds of block.
  state.counters["heap_per_keyword"] = static_cast<double>(after - before) / entries;
  state.counters["entry_bytes"] = entry_bytes / entries;
  state.counters["text_bytes"] = text_bytes / entries;
  state.counters["reply_bytes"] = reply_bytes / replies;
  // The count is for one iteration; the flag multiplies it by the iterations and divides by the
  // time.
  state.counters["keywords_per_s"] =
      benchmark::Counter(static_cast<double>(keywords), benchmark::Counter::kIsIterationInvariantRate);

  language_file_close();
  free_database();
  set_exit_handler(nullptr);
  set_stdout_sink(nullptr);
  ::unlink(path.c_str());
}

// Two sizes a hundredfold apart show whether the time per keyword stays level as the file grows.
BENCHMARK(BM_ParseLanguageFile)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
