// A whole conversation of 1,000 turns with the built door over a loopback telnet connection at the
// fastest typing speeds, and how closely the simulated typing keeps to the pauses its draws ask for
// on the system clock.
#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "common/random.h"
#include "common/settings.h"
#include "common/text.h"
#include "conversation/typing.h"
#include "platform/link/fossil.h"
#include "tests/support/loopback.h"

namespace {

using namespace zarn;

// Lines that would end the conversation early are left out.
std::vector<std::string> caller_lines() {
  std::vector<std::string> lines;
  for (const std::string& line : zarn::bench::corpus_lines()) {
    // The cast to unsigned char matters because std::tolower is undefined for a negative char,
    // which any byte above 0x7F may be. Only the copy is lowered; the list keeps the line as it
    // was written.
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The match is on a substring, so "Goodbye then" is dropped as well as "bye".
    if (lower.find("bye") == std::string::npos) lines.push_back(line);
  }
  // Without a corpus the three fixed lines stand in, so the list is never empty and the modulo by
  // its size in the turn loop cannot divide by zero.
  if (lines.empty()) lines = {"I feel sad about my job", "My mother never calls", "I dream of the sea"};
  return lines;
}

// Reads until the reply to the line just sent is over: the sysop colour, then an empty line.
bool read_reply(int s, std::string& seen) {
  static const std::string sysop = "\x1b[0;33;1m";
  seen.clear();
  char buffer[4096];
  for (;;) {
    // Each pass searches all that has been gathered so far, so a colour sequence or an empty line
    // split between two reads is still found. An empty line ahead of the colour does not end the
    // reply.
    std::size_t start = seen.find(sysop);
    if (start != std::string::npos && seen.find("\r\n\r\n", start) != std::string::npos) return true;
    ssize_t n = read(s, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
}

void BM_ConversationOverTelnet(benchmark::State& state) {
  const int turns = static_cast<int>(state.range(0));
  static const std::vector<std::string> lines = caller_lines();
  // The process id in the name keeps two runs at the same time out of each other's folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zarn-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(ZARN_SOURCE_DIR "/Zarn.Lng", dir / "Zarn.Lng",
                             std::filesystem::copy_options::overwrite_existing);
  double seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    int port = zarn::testing::free_tcp_port();
    pid_t door = fork();
    // The child leaves by _exit when something fails, so that it neither flushes the stream
    // buffers inherited from the benchmark nor runs its exit handlers.
    if (door == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::string com = "tcp:127.0.0.1:" + std::to_string(port);
      setenv("ZARN_COM1", com.c_str(), 1);
      std::freopen("/dev/null", "r", stdin);
      std::freopen("door.out", "w", stdout);
      execl(ZARN_BINARY_DIR "/zarn", "zarn", "/p1", "/ss0", "/sm0", "/sx0", static_cast<char*>(nullptr));
      _exit(127);
    }
    int s = zarn::testing::dial_loopback(port, 200, std::chrono::milliseconds(20));
    if (s < 0) {
      state.SkipWithError("the door does not answer");
      kill(door, SIGTERM);
      waitpid(door, nullptr, 0);
      return;
    }
    std::string seen;
    auto begin = std::chrono::steady_clock::now();
    for (int turn = 0; turn < turns; ++turn) {
      std::string line = lines[static_cast<std::size_t>(turn) % lines.size()] + "\r\r";
      // The next line goes out only after the reply to this one has been read, so the turns never
      // overlap. A short write counts as a break, too.
      if (write(s, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || !read_reply(s, seen)) {
        state.SkipWithError("the conversation broke off");
        // This leaves the turn loop only: the farewell and the wait below still run, and the child
        // is still reaped.
        break;
      }
    }
    // The wall time covers the turns alone, while the processor time added below is that of the
    // child's whole life, start and farewell included.
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const char bye[] = "bye\r\r";
    if (write(s, bye, sizeof bye - 1) < 0) state.SkipWithError("no farewell sent");
    read_reply(s, seen);
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child, where getrusage would give the sum over all
    // children waited for.
    wait4(door, &status, 0, &usage);
    close(s);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the door did not end with 0");
    cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  // For example, 1,000 turns in 2 seconds make 500 turns a second and 2 ms a turn.
  double n = static_cast<double>(state.iterations()) * turns;
  state.counters["turns_per_s"] = n / seconds;
  state.counters["cpu_us_per_turn"] = cpu_seconds / n * 1e6;
  state.counters["wall_ms_per_turn"] = seconds / n * 1e3;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConversationOverTelnet)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A caller who is always there and never types: every byte is taken and forgotten.
class SilentLink final : public FossilDriver {
 public:
  uint16_t initialise(int) override { return FossilSignature; }
  void deinitialise(int) override {}
  void set_parameters(int, uint8_t) override {}
  void transmit(int, uint8_t) override {}
  uint8_t receive(int) override { return 0; }
  uint16_t status(int) override { return StatusCarrier; }
};

// The sum of the pauses that the draws ask for while text is typed from seed, replayed in the
// order the typist makes them.
int64_t requested_ms(const std::string& text, uint32_t seed, int start, int slowest, int fastest) {
  // The draws here must match those of say() in number, order and bounds, even where the value is
  // not used: one draw more or less would shift all that follow.
  seed_random(seed);
  int64_t t = 0;
  int u = start;
  bool shift = false;
  // A draw below times * u, plus a fixed part: with u at 10, pause(4, 1) adds 10 ms to a draw
  // below 40. u is captured by reference, so each pause uses the speed of that moment.
  auto pause = [&](int times, int plus) { t += rand_below(times * u) + plus * u; };
  for (unsigned char ch : text) {
    bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    // The test for a letter comes first, so other characters take no draw here.
    if (letter && rand_below(30) == 0) {
      rand_below(26);
      // The slowdown comes before the pauses of the slip, which are therefore already longer.
      u = std::min(u + 20, slowest);
      if (rand_below(4) != 0) pause(7, 7), pause(6, 2);
      else pause(2, 2);
    }
    // The state carries over from one character to the next. A draw is made only while it is set
    // or when a capital sets it; a small letter with it unset takes none.
    if (shift) {
      shift = false;
      if (rand_below(5) == 0) shift = true;
    } else if (ch >= 'A' && ch <= 'Z') {
      shift = true;
      if (rand_below(5) == 0) shift = false;
    }
    pause(4, 1);
    // A blank is 0x20, just below the range, and gets no extra pause.
    if (ch >= 0x21 && ch <= 0x7E && !letter && !(ch >= '0' && ch <= '9')) pause(1, 1);
    // The speed drifts by -5 to +4 for each character. A larger u is slower, so fastest is the
    // lower limit.
    u += rand_below(10) - 5;
    u = std::min(std::max(u, fastest), slowest);
  }
  pause(2, 2);
  pause(4, 1);
  return t;
}

void BM_TypingKeepsToItsPauses(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  std::string text;
  const char* words[] = {"Well,", "I",   "think", "that", "you", "should", "Tell", "me",   "more",  "about",
                         "it.",   "Why", "do",    "you",  "say", "so?",    "OK;",  "then", "again!"};
  // 7 and 19 have no common factor, so all 19 words come up before one repeats: indices 0, 7, 14,
  // 2 and so on.
  for (std::size_t i = 0; text.size() < length; ++i) text += std::string(words[(i * 7) % 19]) + " ";
  text.resize(length);
  SilentLink link;
  set_fossil(&link);
  settings = Settings{};
  settings.port = 0;
  double asked = 0, taken = 0;
  uint32_t seed = 1;
  for (auto _ : state) {
    // The typing has to begin at the same speed as the replay, whatever an earlier iteration left
    // behind.
    typing_delay = settings.starting_speed;
    int64_t ms =
        requested_ms(text, seed, settings.starting_speed, settings.minimum_speed, settings.maximum_speed);
    // The replay has used up draws; seeding again rewinds the generator for the real typing.
    seed_random(seed);
    char buffer[TextSize];
    copy_text(buffer, sizeof buffer, text.c_str());
    auto begin = std::chrono::steady_clock::now();
    say(buffer, sizeof buffer);
    taken += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    asked += static_cast<double>(ms) / 1000;
    ++seed;
  }
  // The link lives on this function's stack, so it is taken out before the function returns.
  set_fossil(nullptr);
  state.counters["asked_s"] = asked;
  state.counters["taken_s"] = taken;
  // The sign is kept: 102 seconds taken for 100 asked give +2, typing that is too fast gives a
  // negative figure.
  state.counters["error_percent"] = (taken - asked) / asked * 100;
}
BENCHMARK(BM_TypingKeepsToItsPauses)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
